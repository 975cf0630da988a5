#pragma once

// A render element that shows one participant's video: once bound to a participant and
// shown, it draws the participant's live synthetic picture into its container's window.

#include "simVideoElement.h"

#include <QString>
#include <QTimer>

#include "kuvsdk/kuvObjects.h"

class SimCanvas;

class SimNormalVideoElement final : public SimVideoElement<KUVSDK::INormalVideoRenderElement>
{
public:
    // `canvas` is the container's window, or null when the container draws nowhere.
    explicit SimNormalVideoElement(SimCanvas* canvas);

    int Subscribe(unsigned int userId) override;
    int Unsubscribe() override;
    unsigned int GetSubscribedUserId() override;

    void markReleased() override;

private:
    void changed() override;
    void drawFrame();

    SimCanvas* canvas;
    unsigned int subscribed = 0;
    QString userName;
    QTimer frames;
    int frame = 0;
};
