#pragma once

#include <QObject>

class QWindow;

// Keeps the window system's notices of a move from a window that the agent places itself.
//
// Qt on X11 answers every move notice of a widget's window by reading the window's frame from
// the server again: a round trip per window and move, twelve for one relayout. The agent places
// these windows around Qt and asks Qt nothing of their position, so a move notice stops at the
// native window: Qt's window takes the geometry it brings, the widget keeps its own until its
// next resize notice, which still reaches it and brings the position along.
class MoveNoticeFilter final : public QObject
{
public:
    MoveNoticeFilter() = default;

    // Watches the native window of a widget; Qt makes a new one when the widget's flags change,
    // so the widget calls this again at each QEvent::WinIdChange.
    void watch(QWindow* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Q_DISABLE_COPY(MoveNoticeFilter)
};
