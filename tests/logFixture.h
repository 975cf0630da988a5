#pragma once

// What the log's suites share: the log runs on the in-memory system, with real files in a
// temporary Documents folder and a clock held at 2026-12-30 10:00:00, so the day's file and
// every time stamp are known.

#include "common/log.h"

#include "kuvos/system.h"
#include "memory/memorySystem.h"
#include "scopedBackEnd.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The local time of that moment, as the in-memory clock takes it.
std::time_t localMoment(int year, int month, int day, int hour, int minute, int second);

class LogTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A new log with its writer thread.
    void startLog();
    void startWriter();
    void stopWriter();

    std::string logFolder() const { return documents + "/KUVLog"; }
    std::string logFile(const std::string& date = "2026-12-30") const;

    void writeIni(const std::string& content);

    std::vector<std::string> lines(const std::string& date = "2026-12-30") const;
    bool contains(const std::string& text, const std::string& date = "2026-12-30") const;
    // The writer runs on its own thread: wait for the line, with a generous limit.
    bool waitForLine(const std::string& text, const std::string& date = "2026-12-30") const;

    // Logs an information line and an error line for case i and waits for the error line:
    // whether the information line was written then, nothing if the error line never came.
    // Lines of one thread keep their order, so once the error line is there the information
    // line is there too if it was queued.
    std::optional<bool> infoLineWritten(std::size_t i) const;

    kuvos::MemorySystem system{""};
    const ScopedBackEnd<kuvos::System> installed{system};
    std::string temp;
    std::string documents;
    std::shared_ptr<CLog> writerLog;
    std::thread writer;
};
