#pragma once

// The registration of one listener with one SDK object. The SDK goes on calling a listener
// until it is told otherwise, so the registration is taken back when the object is let go
// (clear) and when the owner of the subscription goes (the destructor). Registrations change
// only on the GUI thread, where the SDK delivers: debug and sanitizer builds stop at a change
// from any other, as the holder's fan-out does for events.

#include "sdk/resultCodes.h"
#include "sdk/uiThread.h"

#include <QtGlobal>

template <class Object> class SdkSubscription final
{
public:
    SdkSubscription() = default;
    ~SdkSubscription() { clear(); }
    SdkSubscription(const SdkSubscription&) = delete;
    SdkSubscription& operator=(const SdkSubscription&) = delete;

    // Registers the listener with the object and returns the SDK's result, 7 for no object.
    // A different object held before is cleared first; the same object is registered again.
    template <class Listener> int listen(Object* target, Listener* listener);
    // Takes the listener back from the object held, if any, and lets it go.
    void clear();

    Object* object() const { return held; }

private:
    Object* held = nullptr;
};

template <class Object>
template <class Listener>
int SdkSubscription<Object>::listen(Object* target, Listener* listener)
{
    Q_ASSERT_X(onUiThread(), "SdkSubscription",
               "an SDK listener changed on a thread other than the GUI thread");
    if (held != target) {
        clear();
    }
    if (!target) {
        return resultCode::serviceMissing;
    }
    held = target;
    return held->SetEvent(listener);
}

template <class Object> void SdkSubscription<Object>::clear()
{
    Q_ASSERT_X(onUiThread(), "SdkSubscription",
               "an SDK listener changed on a thread other than the GUI thread");
    if (held) {
        held->SetEvent(nullptr);
        held = nullptr;
    }
}
