/*
 * Keeps a row of video windows and shows users in them, either by index or by phone. create fills
 * the list; before it, and after destroy, every show gives index -1 and every hide does nothing.
 * Each public method that touches the list locks the mutex itself, so none of them may call
 * another while holding it.
 */
#include "controller/videoRow.h"

#include "form/videoDialog.h"

#include <QMutexLocker>

namespace {

// Hands the user to the window's video and shows the window, also when the SDK refused.
VideoRow::Shown showIn(VideoDialog* window, int index, unsigned int userId)
{
    VideoRow::Shown shown;
    shown.code = window->showUser(userId);
    window->show();
    shown.index = index;
    return shown;
}

} // namespace

VideoRow::VideoRow(bool popUp) : popUp(popUp) {}

VideoRow::~VideoRow()
{
    destroy();
}

std::vector<int> VideoRow::create(const QString& outerWndName, KUVSDK::ICustomizedUIMgr* uiMgr)
{
    std::vector<int> failures;
    QMutexLocker lock(&windowsMutex);
    if (!windows.isEmpty()) {
        return failures;
    }
    for (int i = 0; i < windowCount; ++i) {
        // The order matters: setIndex places the window, which takes the outer window's name to
        // find the rectangle and the index for the column. The container comes after that, because
        // it is created on the native window with the client area of that moment.
        VideoDialog* window = new VideoDialog(popUp);
        window->setOuterWndName(outerWndName);
        window->applyWindowFlags();
        window->show();
        window->setIndex(i);
        window->setWindowTitle(popUp ? QStringLiteral("p%1").arg(i) : QString::number(i));
        const int code = window->createContainer(uiMgr);
        if (code != 0) {
            failures.push_back(code);
        }
        window->hide();
        // A window whose container failed is added too, so that list positions and window indexes
        // stay equal.
        windows.append(window);
    }
    return failures;
}

void VideoRow::destroy()
{
    QMutexLocker lock(&windowsMutex);
    qDeleteAll(windows);
    windows.clear();
}

VideoRow::Shown VideoRow::showAt(int index, unsigned int userId)
{
    QMutexLocker lock(&windowsMutex);
    if (index < 0 || index >= windows.size()) {
        return Shown();
    }
    return showIn(windows.at(index), index, userId);
}

void VideoRow::hideAt(int index)
{
    QMutexLocker lock(&windowsMutex);
    if (index >= 0 && index < windows.size() && windows.at(index)->isVisible()) {
        windows.at(index)->hide();
    }
}

VideoRow::Shown VideoRow::showPhone(const QString& phone, unsigned int userId)
{
    QMutexLocker lock(&windowsMutex);
    for (VideoDialog* window : qAsConst(windows)) {
        if (window->hasPhone(phone) || !window->isVisible()) {
            // Set before the showing so that hidePhone can find the window later. If every window
            // is visible with some other phone, the loop ends and the index stays -1.
            window->setPhone(phone);
            return showIn(window, window->getIndex(), userId);
        }
    }
    return Shown();
}

bool VideoRow::hidePhone(const QString& phone)
{
    QMutexLocker lock(&windowsMutex);
    for (VideoDialog* window : qAsConst(windows)) {
        // The row takes no phone off a window it hides, so a hidden one may still carry it; the
        // visibility check passes over it.
        if (window->hasPhone(phone) && window->isVisible()) {
            window->hide();
            return true;
        }
    }
    return false;
}

void VideoRow::hideAll()
{
    QMutexLocker lock(&windowsMutex);
    for (VideoDialog* window : qAsConst(windows)) {
        window->hide();
    }
}

// The pointers stay owned by the row and are valid only until destroy.
std::vector<VideoDialog*> VideoRow::visibleWindows() const
{
    std::vector<VideoDialog*> visible;
    QMutexLocker lock(&windowsMutex);
    for (VideoDialog* window : windows) {
        if (window->isVisible()) {
            visible.push_back(window);
        }
    }
    return visible;
}
