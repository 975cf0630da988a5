#pragma once

// A render element that shows one participant's video.

#include "simVideoElement.h"

#include "kuvsdk/kuvObjects.h"

class SimNormalVideoElement final : public SimVideoElement<KUVSDK::INormalVideoRenderElement>
{
public:
    SimNormalVideoElement();

    int Subscribe(unsigned int userId) override;
    int Unsubscribe() override;
    unsigned int GetSubscribedUserId() override;

private:
    unsigned int subscribed = 0;
};
