#pragma once

// What the camera shows in the settings preview. Like a real SDK, the simulation draws into a
// window of its own, a child of the window the caller handed over, placed on the rectangle the
// caller named. The test picture changes all the time (the camera's name, a clock, a moving
// pattern) and follows the mirror and rotation settings, so a capture of the caller's window
// carries real pixels that differ from frame to frame.

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QRasterWindow>
#include <QRect>
#include <QString>

class SimPreviewWindow final : public QRasterWindow
{
public:
    // Shown at once; null when there is no GUI application or the handle names no window that
    // this process can draw into.
    static SimPreviewWindow* open(WId parent, const QRect& area);
    // Ends the picture and deletes the window (with the wrapper of a foreign parent).
    void discard();

    void setDeviceName(const QString& name);
    void setMirrored(bool value);
    void setQuarterTurns(unsigned int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    SimPreviewWindow(QWindow* parent, QWindow* foreignParent, const QRect& area);

    // The wrapper of a parent window that belongs to another program; it owns this window.
    QPointer<QWindow> foreign;
    // Where the caller asked for the picture, in its window.
    QRect area;
    QBasicTimer frameTimer;
    QElapsedTimer clock;
    QString deviceName;
    bool mirrored = false;
    unsigned int quarterTurns = 0;
};
