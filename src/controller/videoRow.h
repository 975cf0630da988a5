#pragma once

#include "kuvsdk/kuvsdk.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <vector>

class VideoDialog;

// One row of six video windows over the outer window: the slot windows, which show the
// roster's slots, or the pop-up windows, which show the pop-up users. It shows and hides the
// windows and gives back the SDK's codes; the meeting controller reports them. It owns its
// windows.
//
// GUI thread only, as the windows are. The mutex keeps the list whole for any reader; the
// row takes no other lock while it holds it.
class VideoRow final
{
public:
    static constexpr int windowCount = 6;

    // The outcome of a show: the index of the window that shows the participant now (-1 when
    // none does) and the SDK's code of the showing (0, or the failure, the window being shown
    // all the same).
    struct Shown
    {
        int index = -1;
        int code = 0;

        bool shown() const { return index >= 0; }
    };

    explicit VideoRow(bool popUp);
    ~VideoRow();

    // Makes the six windows, each shown at its first placement with its container and hidden
    // again; titled "p0" to "p5" in the pop-up row, "0" to "5" in the slot row. Gives the codes
    // of the containers that failed, in window order. A row that has its windows keeps them
    // and gives no code: a second set would pile up unplaced windows with the same titles.
    std::vector<int> create(const QString& outerWndName, KUVSDK::ICustomizedUIMgr* uiMgr);
    // Deletes the windows, their containers and elements with them.
    void destroy();

    // Shows the user in the window at the index; not shown for an index outside the row.
    Shown showAt(int index, unsigned int userId);
    // Hides the window at the index if it is visible.
    void hideAt(int index);
    // Shows the user in the first window, in index order, that has the phone or is hidden.
    Shown showPhone(const QString& phone, unsigned int userId);
    // Hides the first visible window with the phone; false when none shows it.
    bool hidePhone(const QString& phone);
    void hideAll();

    // The visible windows in index order, for a relayout.
    std::vector<VideoDialog*> visibleWindows() const;

private:
    mutable QMutex windowsMutex;
    QList<VideoDialog*> windows;
    const bool popUp;

    Q_DISABLE_COPY(VideoRow)
};
