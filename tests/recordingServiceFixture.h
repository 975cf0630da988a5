#pragma once

// The recording service over the stand-in recorder, for the recording suites. The service logs
// through the one log: it runs here on the in-memory system, with a temporary Documents folder,
// the level set to 2 and the clock held, so the day's file is known.

#include "controller/screenRecorder.h"
#include "memory/memoryDesktop.h"
#include "memory/memorySystem.h"
#include "simrecorder/recorderControl.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

class RecordingServiceFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The texts of the service's log lines, after their "[LEVEL][file(line)] " prefix, each
    // with "E " or "I " before it.
    std::vector<std::string> serviceLines() const;
    // The error lines among them (the previews of a recording log information lines).
    std::vector<std::string> serviceErrors() const;
    // The writer thread writes in the background: waits for the lines, with a generous limit.
    std::vector<std::string> waitForServiceLines(std::size_t count) const;
    // The settings record of the library's last initialisation.
    RecordSettings lastSettings() const;

    QTemporaryDir dir;
    std::string documents;
    kuvos::MemorySystem system{""};
    kuvos::MemoryDesktop desktop;
    std::thread writer;
    RecordingService* service = nullptr;
};
