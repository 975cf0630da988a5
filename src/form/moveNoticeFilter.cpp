/*
 * Swallows move events at the native windows it is installed on and lets all other events through.
 */
#include "form/moveNoticeFilter.h"

#include <QEvent>
#include <QWindow>

void MoveNoticeFilter::watch(QWindow* window)
{
    if (window) {
        window->installEventFilter(this);
    }
}

bool MoveNoticeFilter::eventFilter(QObject* watched, QEvent* event)
{
    return event->type() == QEvent::Move && watched->isWindowType();
}
