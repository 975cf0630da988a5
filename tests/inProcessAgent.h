#pragma once

#include "agentHarness.h"
#include "scopedBackEnd.h"

#include "application.h"
#include "memory/memoryDesktop.h"
#include "memory/memorySystem.h"

#include <QTemporaryDir>

#include <memory>

// The agent's Application built inside the test process and linked to a FakeController on a
// free loopback port, on an in-memory OS: process ends are recorded instead of carried out and
// the desktop holds only the windows the test makes. Cases of dispatch and reports need no
// agent process and no fixed port this way. Only one may exist at a time, in an executable
// whose main makes no application object (inProcessMain.cpp).
class InProcessAgent final
{
public:
    InProcessAgent();
    ~InProcessAgent();
    InProcessAgent(const InProcessAgent&) = delete;
    InProcessAgent& operator=(const InProcessAgent&) = delete;

    // Waits, with a generous limit, until the link works both ways: the agent's side of the
    // handshake completes a moment after the controller's, and until then whatever the agent
    // sends is lost. One round trip ("stopRecord" and its report) proves it; the controller
    // then forgets what it received.
    bool connect();

    Application& app() { return *application; }
    FakeController& controller() { return *fake; }
    kuvos::MemorySystem& system() { return memorySystem; }
    kuvos::MemoryDesktop& desktop() { return memoryDesktop; }

private:
    QTemporaryDir documents;
    kuvos::MemorySystem memorySystem;
    kuvos::MemoryDesktop memoryDesktop;
    ScopedBackEnd<kuvos::System> systemGuard{memorySystem};
    ScopedBackEnd<kuvos::Windows> windowsGuard{memoryDesktop};
    int argc = 1;
    char programName[16] = "kuvagent";
    char* argv[2] = {programName, nullptr};
    std::unique_ptr<Application> application;
    std::unique_ptr<FakeController> fake;
};
