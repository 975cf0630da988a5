#pragma once

// Helpers over the window services for the agent's own windows and the outer window (the
// controller's window, known only by its title): finding it, placing a window over it,
// and handing the foreground back to it. Called on the thread that owns the agent's windows.
//
// When no window has the outer window's title there is no rectangle to lay a window out on:
// outerWindowRect then says so, and the callers skip the placement, so the window keeps the
// place it has until the outer window is back.

#include "kuvos/windows.h"

#include <QRect>
#include <QString>

#include <utility>
#include <vector>

// The top-level window with this title, or 0; titles match without regard to letter case, as
// the desktop's own search compares them. An empty title names no window, since every
// untitled window would match it.
kuvos::WindowHandle findWindowByTitle(const QString& title);

// Restores a minimised window and gives it the foreground and the top of the z-order, but
// only while the foreground is the caller's own or nobody's; hidden and child windows and
// the null handle are left alone.
void bringWindowToFront(kuvos::WindowHandle window);

// bringWindowToFront on the window with this title, unless it is minimised.
void raiseOuterWindow(const QString& title);

// raiseOuterWindow once the events at hand have been handled: the calls of one turn of the
// event loop (every window of a relayout reports its move) give one raise.
void raiseOuterWindowSoon(const QString& title);

// The outer window's screen rectangle, frame included; false (rect untouched) when no window
// has this title. The window found last is asked again without a search while it lives and
// keeps its title; a window that is gone is looked for anew.
bool outerWindowRect(const QString& title, kuvos::Rect* rect);

// Moving placements of several windows, sent together (one flush on X11).
void placeMoving(const std::vector<std::pair<kuvos::WindowHandle, QRect>>& placements);

// First placement: the window goes to the bottom of the z-order without being activated.
void placeFirst(kuvos::WindowHandle window, int x, int y, int width, int height);
void placeFirst(kuvos::WindowHandle window, const QRect& rect);

// Moving placement: position and size only; the z-order is untouched.
void placeMoving(kuvos::WindowHandle window, int x, int y, int width, int height);
void placeMoving(kuvos::WindowHandle window, const QRect& rect);

// The title of the meeting SDK's annotation window, which must not cover the outer window.
QString annotationWindowTitle();

// One round of the watch over the outer window, from a single look at the desktop: false when
// no window has the title (nothing else is done then); a minimised outer window is left as it
// is; otherwise the annotation window is minimised and the outer window brought to the front
// as bringWindowToFront does.
bool watchOuterWindow(const QString& title);
