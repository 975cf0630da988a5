#pragma once

// A render element of a video container. The operations shared by every kind live here; the
// kind that shows one participant adds its own (simNormalVideoElement.h).

#include "simObject.h"

#include "kuvsdk/kuvObjects.h"

template <class Interface> class SimVideoElement : public Interface, public SimObject
{
public:
    explicit SimVideoElement(int kind);

    int GetElementKind() override;
    KUVSDK::Rect GetRect() override;
    int SetRect(KUVSDK::Rect area) override;
    int Show() override;
    int Hide() override;
    bool IsShown() override;
    int SetBackgroundColor(unsigned int rgb) override;
    int ShowNameLabel(bool shown) override;
    int Release(int flags) override;

protected:
    KUVSDK::Rect area() const { return rect; }
    bool shownNow() const { return shown; }
    // Called after the rectangle or the shown state changed.
    virtual void changed() {}

private:
    int kind;
    KUVSDK::Rect rect;
    bool shown = false;
    bool nameLabel = true;
    unsigned int background = 0;
};

using SimPlainVideoElement = SimVideoElement<KUVSDK::IVideoRenderElement>;
