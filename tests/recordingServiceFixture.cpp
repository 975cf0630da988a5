/*
 * Puts the recording service into a known world for each case: a temporary folder, a held clock,
 * an in-memory desktop, a fresh global log and a reset recorder library. What the service logs
 * passes through theLog to a writer thread and into the day's file, which the readers here open
 * and parse anew on each call. The back ends and the log are process-wide, so teardown stops the
 * service first, then the writer, and removes the back ends last.
 */
#include "recordingServiceFixture.h"

#include "common/log.h"

#include "kuvos/system.h"
#include "kuvos/windows.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QString>

#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>

void RecordingServiceFixture::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    documents = dir.path().toStdString() + "/Documents";
    QDir().mkpath(QString::fromStdString(documents + "/KUVLog"));
    std::ofstream(documents + "/KUVLog/kuv.ini") << "[Log]\nLevel=2\n";
    system.setDocumentsFolder(documents);
    std::tm moment{};
    moment.tm_year = 2026 - 1900;
    // Months count from 0, so 11 is December and the day's file is 2026-12-30.log, the name
    // serviceLines opens.
    moment.tm_mon = 11;
    moment.tm_mday = 30;
    moment.tm_hour = 10;
    moment.tm_isdst = -1;
    system.setCurrentTime(std::mktime(&moment));
    kuvos::setSystem(&system);
    desktop.setScreenSize(kuvos::Size{1366, 768});
    kuvos::setWindows(&desktop);
    theLog = std::make_shared<CLog>();
    writer = std::thread([log = theLog] { log->run(); });
    kuvrec_reset("{}");
    service = RecordingService::instance();
}

void RecordingServiceFixture::TearDown()
{
    service->stop();
    kuvrec_reset("{}");
    theLog->stop();
    writer.join();
    theLog.reset();
    kuvos::setWindows(nullptr);
    kuvos::setSystem(nullptr);
}

std::vector<std::string> RecordingServiceFixture::serviceLines() const
{
    std::vector<std::string> texts;
    std::ifstream file(documents + "/KUVLog/2026-12-30.log");
    for (std::string line; std::getline(file, line);) {
        const std::size_t at = line.find("[screenRecorder.cpp(");
        if (at == std::string::npos) {
            continue;
        }
        // Searching back from at - 1 steps over the file tag's own bracket to the level's:
        // "[ERROR][screenRecorder.cpp(9)] x" becomes "E x".
        const std::size_t level = line.rfind('[', at - 1);
        const std::size_t text = line.find("] ", at);
        texts.push_back(line.substr(level, 2) == "[E" ? "E " + line.substr(text + 2)
                                                      : "I " + line.substr(text + 2));
    }
    return texts;
}

std::vector<std::string> RecordingServiceFixture::serviceErrors() const
{
    std::vector<std::string> errors;
    for (const std::string& line : serviceLines()) {
        if (line.compare(0, 2, "E ") == 0) {
            errors.push_back(line);
        }
    }
    return errors;
}

// On a timeout it returns the lines there are, so the caller still has to check the count.
std::vector<std::string> RecordingServiceFixture::waitForServiceLines(std::size_t count) const
{
    QDeadlineTimer deadline(10000);
    while (serviceLines().size() < count && !deadline.hasExpired()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return serviceLines();
}

RecordSettings RecordingServiceFixture::lastSettings() const
{
    RecordSettings settings;
    // A member the library leaves unwritten shows as 0xEE bytes and not as a plausible zero.
    std::memset(&settings, 0xEE, sizeof settings);
    EXPECT_TRUE(kuvrec_last_init(&settings, nullptr));
    return settings;
}
