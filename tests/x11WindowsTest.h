#pragma once

#include "x11TestClient.h"
#include "x11/x11Windows.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace x11test {

// The window services under test on a desktop with a window manager, the test's own client
// beside them; skipped without a display or a manager.
class X11WindowsTest : public ::testing::Test
{
protected:
    void SetUp() override;

    WindowTraits traits(const std::string& name, std::uint32_t pid);

    // Gives the window the foreground, from outside, and waits until it has it.
    void activate(xcb_window_t window);

    // A managed window whose moves tell when the manager has caught up. Create it before
    // activating anything: the manager gives new windows the focus.
    xcb_window_t createMarker();

    // The manager handles the services' requests in order, so once a later move of the marker
    // shows, whatever was sent before it has been handled too.
    void settle(xcb_window_t marker);

    std::unique_ptr<TestClient> client;
    kuvos::X11Windows services;
};

} // namespace x11test
