// The recording service over the stand-in recorder, and "startRecord"/"stopRecord" end to end.

#include "agentHarness.h"
#include "commands.h"
#include "controller/screenRecorder.h"
#include "common/log.h"
#include "mediaProbe.h"
#include "reports.h"
#include "silentAudioServer.h"
#include "memory/memoryDesktop.h"
#include "memory/memorySystem.h"
#include "simrecorder/recorderControl.h"

#include "kuvos/system.h"
#include "kuvos/windows.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

std::int32_t le32(const unsigned char* bytes, int offset)
{
    return std::int32_t(std::uint32_t(bytes[offset]) | std::uint32_t(bytes[offset + 1]) << 8 |
                        std::uint32_t(bytes[offset + 2]) << 16 | std::uint32_t(bytes[offset + 3]) << 24);
}

bool allZero(const unsigned char* bytes, int from, int to)
{
    for (int i = from; i < to; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

// A device entry as the stand-in builds it: the id, then the name at byte 260, then the flag.
std::vector<unsigned char> entryBytes(const std::string& id, const std::string& name, unsigned char flag)
{
    std::vector<unsigned char> entry(521, 0);
    std::memcpy(entry.data(), id.data(), id.size());
    std::memcpy(entry.data() + 260, name.data(), name.size());
    entry[520] = flag;
    return entry;
}

// The service logs through the one log: it runs here on the in-memory system, with a
// temporary Documents folder, the level set to 2 and the clock held, so the day's file is known.
class RecordingServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        documents = dir.path().toStdString() + "/Documents";
        QDir().mkpath(QString::fromStdString(documents + "/KUVLog"));
        std::ofstream(documents + "/KUVLog/kuv.ini") << "[Log]\nLevel=2\n";
        system.setDocumentsFolder(documents);
        std::tm moment{};
        moment.tm_year = 2026 - 1900;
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

    void TearDown() override
    {
        service->stop();
        kuvrec_reset("{}");
        theLog->stop();
        writer.join();
        theLog.reset();
        kuvos::setWindows(nullptr);
        kuvos::setSystem(nullptr);
    }

    // The texts of the service's log lines, after their "[LEVEL][file(line)] " prefix.
    std::vector<std::string> serviceLines() const
    {
        std::vector<std::string> texts;
        std::ifstream file(documents + "/KUVLog/2026-12-30.log");
        for (std::string line; std::getline(file, line);) {
            const std::size_t at = line.find("[screenRecorder.cpp(");
            if (at == std::string::npos) {
                continue;
            }
            const std::size_t level = line.rfind('[', at - 1);
            const std::size_t text = line.find("] ", at);
            texts.push_back(line.substr(level, 2) == "[E" ? "E " + line.substr(text + 2)
                                                          : "I " + line.substr(text + 2));
        }
        return texts;
    }

    // The error lines among them (the previews of a recording log information lines).
    std::vector<std::string> serviceErrors() const
    {
        std::vector<std::string> errors;
        for (const std::string& line : serviceLines()) {
            if (line.compare(0, 2, "E ") == 0) {
                errors.push_back(line);
            }
        }
        return errors;
    }

    // The writer thread writes in the background: wait for the lines, with a generous limit.
    std::vector<std::string> waitForServiceLines(std::size_t count) const
    {
        QDeadlineTimer deadline(10000);
        while (serviceLines().size() < count && !deadline.hasExpired()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return serviceLines();
    }

    RecordSettings lastSettings() const
    {
        RecordSettings settings;
        std::memset(&settings, 0xEE, sizeof settings);
        EXPECT_TRUE(kuvrec_last_init(&settings, nullptr));
        return settings;
    }

    QTemporaryDir dir;
    std::string documents;
    kuvos::MemorySystem system{""};
    kuvos::MemoryDesktop desktop;
    std::thread writer;
    RecordingService* service = nullptr;
};

TEST_F(RecordingServiceTest, settingsRecordHoldsTheScreenThePathAndTheFlaggedDevices)
{
    kuvrec_reset(R"({"start": {"result": 77},
                     "microphones": [{"id": "mic-1", "name": "Desk", "flag": 0},
                                     {"id": "mic-2", "name": "Headset", "flag": 1}],
                     "speakers": [{"id": "spk-1", "name": "Front", "flag": 1},
                                  {"id": "spk-2", "name": "Rear", "flag": 1},
                                  {"id": "spk-3", "name": "Hdmi", "flag": 0}]})");
    const QByteArray path("C:\\Users\\kuv\\Videos\\lesson.mp4");
    EXPECT_FALSE(service->start(path));

    RecordSettings settings;
    RecordCallbacks callbacks;
    ASSERT_TRUE(kuvrec_last_init(&settings, &callbacks));
    const auto* bytes = reinterpret_cast<const unsigned char*>(&settings);
    EXPECT_EQ(le32(bytes, 0), 0);
    EXPECT_EQ(le32(bytes, 4), 0);
    EXPECT_EQ(le32(bytes, 8), 1366);
    EXPECT_EQ(le32(bytes, 12), 768);
    EXPECT_EQ(le32(bytes, 16), 100);
    EXPECT_EQ(le32(bytes, 20), 1280000);
    EXPECT_EQ(le32(bytes, 24), 30);
    EXPECT_EQ(le32(bytes, 28), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(bytes + 32), path.size()), path);
    EXPECT_TRUE(allZero(bytes, 32 + path.size(), 813));
    EXPECT_EQ(std::vector<unsigned char>(bytes + 813, bytes + 1334), entryBytes("mic-2", "Headset", 1));
    // Of two flagged speakers the last one is taken.
    EXPECT_EQ(std::vector<unsigned char>(bytes + 1334, bytes + 1855), entryBytes("spk-2", "Rear", 1));

    EXPECT_EQ(callbacks.onStarted, nullptr);
    // The error notification tells of a recording that broke off.
    EXPECT_NE(callbacks.onError, nullptr);
    EXPECT_EQ(callbacks.onProgress, nullptr);
    EXPECT_NE(callbacks.onPreviewImage, nullptr);
    EXPECT_EQ(callbacks.onStopped, nullptr);
}

struct DeviceCase
{
    const char* name;
    const char* scenario;
    bool micChosen;
    bool speakerChosen;
};

// Only the flag value 1 chooses a device.
const DeviceCase deviceCases[] = {
    {"NoDeviceFlagged",
     R"({"microphones": [{"id": "m", "flag": 0}, {"id": "n", "flag": 2}], "speakers": [{"id": "s", "flag": 255}]})",
     false, false},
    {"NoDevicesAtAll", R"({})", false, false},
    {"OnlyTheMicrophoneFlagged",
     R"({"microphones": [{"id": "m", "flag": 1}], "speakers": [{"id": "s", "flag": 0}]})", true, false},
    {"OnlyTheSpeakerFlagged", R"({"speakers": [{"id": "s", "flag": 1}]})", false, true},
};

class DeviceChoiceTest : public RecordingServiceTest, public ::testing::WithParamInterface<DeviceCase>
{
};

TEST_P(DeviceChoiceTest, unflaggedFieldsStayZero)
{
    const DeviceCase& devices = GetParam();
    QJsonObject scenario = QJsonDocument::fromJson(devices.scenario).object();
    scenario.insert(QStringLiteral("start"), QJsonObject{{QStringLiteral("result"), 3}});
    kuvrec_reset(QJsonDocument(scenario).toJson().constData());
    EXPECT_FALSE(service->start("/tmp/x.mkv"));
    const RecordSettings settings = lastSettings();
    const auto* bytes = reinterpret_cast<const unsigned char*>(&settings);
    EXPECT_EQ(!allZero(bytes, 813, 1334), devices.micChosen);
    EXPECT_EQ(!allZero(bytes, 1334, 1855), devices.speakerChosen);
    if (devices.micChosen) {
        EXPECT_EQ(settings.microphone.flag, 1);
    }
    if (devices.speakerChosen) {
        EXPECT_EQ(settings.speaker.flag, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceChoiceTest, ::testing::ValuesIn(deviceCases),
                         [](const ::testing::TestParamInfo<DeviceCase>& info) { return info.param.name; });

struct PathCase
{
    const char* name;
    QByteArray path;
    bool accepted;
};

QByteArray pathOfLength(int bytes)
{
    QByteArray path("/tmp/");
    path.append(QByteArray(bytes - path.size() - 4, 'p'));
    path.append(".mkv");
    return path;
}

const PathCase pathCases[] = {
    {"PercentSigns", "/tmp/100% %d %s %n.mkv", true},
    {"NonAscii", "/tmp/\xe8\xaf\xbe\xe5\xa0\x82 M\xc3\xbcller \xf0\x9f\x8e\xa5.mp4", true},
    {"Backslashes", "C:\\Users\\kuv\\Videos\\a b.mp4", true},
    {"LongestThatFits", pathOfLength(780), true},
    {"OneByteTooLong", pathOfLength(781), false},
    {"FarTooLong", pathOfLength(5000), false},
    {"ZeroByteInside", QByteArray("/tmp/a.mkv\0/etc/b.mkv", 21), false},
};

class PathTest : public RecordingServiceTest, public ::testing::WithParamInterface<PathCase>
{
};

TEST_P(PathTest, reachesTheLibraryUnchangedOrIsRefusedWithoutRetries)
{
    const PathCase& path = GetParam();
    kuvrec_reset(R"({"start": {"result": 3}})");
    EXPECT_FALSE(service->startWithRetry(path.path));
    if (path.accepted) {
        const RecordSettings settings = lastSettings();
        EXPECT_EQ(QByteArray(settings.path), path.path);
        EXPECT_EQ(kuvrec_call_count("recorder_start"), 4);
    } else {
        // Never cut: a cut path would name another file than the one asked for.
        EXPECT_EQ(kuvrec_call_count("recorder_init"), 0);
        EXPECT_EQ(kuvrec_call_count("recorder_start"), 0);
        const std::vector<std::string> lines = waitForServiceLines(1);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].substr(0, 2), "E ");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PathTest, ::testing::ValuesIn(pathCases),
                         [](const ::testing::TestParamInfo<PathCase>& info) { return info.param.name; });

// What the path names decides before the library is called: refused with one line naming
// the path and why, or handed on. Each case makes its path in the test's folder.
struct PathKindCase
{
    const char* name;
    std::function<QByteArray(const QString& folder, const QString& logFolder)> make;
    const char* refusal; // the line's text before ": <path>"; null: handed to the library
};

QByteArray made(bool done, const QString& path)
{
    return done ? path.toUtf8() : QByteArray();
}

QByteArray fileWith(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return made(file.open(QIODevice::WriteOnly) && file.write(content) == content.size(), path);
}

const PathKindCase pathKindCases[] = {
    {"NewFile", [](const QString& f, const QString&) { return (f + QStringLiteral("/new.mp4")).toUtf8(); },
     nullptr},
    {"ExistingFile",
     [](const QString& f, const QString&) { return fileWith(f + QStringLiteral("/old.mp4"), "old"); },
     nullptr},
    {"FileInALinkedFolder",
     [](const QString& f, const QString&) {
         return made(QDir().mkdir(f + QStringLiteral("/real")) &&
                         QFile::link(f + QStringLiteral("/real"), f + QStringLiteral("/linked")),
                     f + QStringLiteral("/linked/x.mp4"));
     },
     nullptr},
    {"Pipe",
     [](const QString& f, const QString&) {
         const QString path = f + QStringLiteral("/pipe.mp4");
         return made(mkfifo(path.toUtf8().constData(), 0600) == 0, path);
     },
     "E Record path is a pipe"},
    {"Device", [](const QString&, const QString&) { return QByteArray("/dev/null"); },
     "E Record path is a device"},
    {"Folder",
     [](const QString& f, const QString&) {
         return made(QDir().mkdir(f + QStringLiteral("/d.mp4")), f + QStringLiteral("/d.mp4"));
     },
     "E Record path is a folder"},
    {"LinkToAFile",
     [](const QString& f, const QString&) {
         return made(!fileWith(f + QStringLiteral("/target.txt"), "keep me").isEmpty() &&
                         QFile::link(f + QStringLiteral("/target.txt"), f + QStringLiteral("/link.mp4")),
                     f + QStringLiteral("/link.mp4"));
     },
     "E Record path is a link, not followed"},
    {"DanglingLink",
     [](const QString& f, const QString&) {
         return made(QFile::link(f + QStringLiteral("/nowhere.mp4"), f + QStringLiteral("/dangling.mp4")),
                     f + QStringLiteral("/dangling.mp4"));
     },
     "E Record path is a link, not followed"},
    {"Socket",
     [](const QString& f, const QString&) {
         const QString path = f + QStringLiteral("/socket.mp4");
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::strncpy(address.sun_path, path.toUtf8().constData(), sizeof address.sun_path - 1);
         const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
         const bool bound = ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
         ::close(socket);
         return made(bound, path);
     },
     "E Record path is neither a file nor a folder"},
    {"MissingFolder",
     [](const QString& f, const QString&) { return (f + QStringLiteral("/absent/x.mp4")).toUtf8(); },
     "E Record folder missing"},
    {"FolderThatIsAFile",
     [](const QString& f, const QString&) {
         return made(!fileWith(f + QStringLiteral("/plain"), "x").isEmpty(),
                     f + QStringLiteral("/plain/x.mp4"));
     },
     "E Record folder is no folder to write in"},
    {"TheDaysLog",
     [](const QString&, const QString& log) { return (log + QStringLiteral("/2026-12-30.log")).toUtf8(); },
     "E Record path lies in the log folder"},
    {"AFolderInTheLogFolder",
     [](const QString&, const QString& log) {
         return made(QDir().mkdir(log + QStringLiteral("/old")), log + QStringLiteral("/old/x.mp4"));
     },
     "E Record path lies in the log folder"},
    {"TheLogFolderThroughALink",
     [](const QString& f, const QString& log) {
         return made(QFile::link(log, f + QStringLiteral("/logs")), f + QStringLiteral("/logs/x.mp4"));
     },
     "E Record path lies in the log folder"},
    {"TheLogFolderByADetour",
     [](const QString&, const QString& log) { return (log + QStringLiteral("/../KUVLog/kuv.ini")).toUtf8(); },
     "E Record path lies in the log folder"},
};

class PathKindTest : public RecordingServiceTest, public ::testing::WithParamInterface<PathKindCase>
{
};

TEST_P(PathKindTest, isRefusedOnceWithItsReasonOrHandedOn)
{
    const PathKindCase& kind = GetParam();
    kuvrec_reset(R"({"start": {"result": 3}})");
    const QString logFolder = QString::fromStdString(documents + "/KUVLog");
    const QByteArray path = kind.make(dir.path(), logFolder);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_FALSE(service->startWithRetry(path));
    if (!kind.refusal) {
        EXPECT_EQ(kuvrec_call_count("recorder_start"), 4);
        return;
    }
    EXPECT_EQ(kuvrec_call_count("recorder_init"), 0);
    EXPECT_EQ(kuvrec_call_count("recorder_get_speakers"), 0);
    const std::vector<std::string> expected{std::string(kind.refusal) + ": " + path.toStdString()};
    EXPECT_EQ(waitForServiceLines(expected.size()), expected);
    // The day's log still begins with the log's start line.
    std::ifstream log(documents + "/KUVLog/2026-12-30.log");
    std::string first;
    EXPECT_TRUE(std::getline(log, first) && first.find("KUV start") != std::string::npos) << first;
    QFile target(dir.path() + QStringLiteral("/target.txt"));
    if (target.exists()) {
        ASSERT_TRUE(target.open(QIODevice::ReadOnly));
        EXPECT_EQ(target.readAll(), QByteArray("keep me"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PathKindTest, ::testing::ValuesIn(pathKindCases),
                         [](const ::testing::TestParamInfo<PathKindCase>& info) { return info.param.name; });

TEST_F(RecordingServiceTest, aLineEndInARefusedPathStaysInItsLine)
{
    const QByteArray path = dir.path().toUtf8() + "/absent\n2026-12-30 10:00:00 [INFO] forged/x.mp4";
    EXPECT_FALSE(service->startWithRetry(path));
    const std::vector<std::string> expected{"E Record folder missing: " + dir.path().toStdString() +
                                            "/absent\\x0a2026-12-30 10:00:00 [INFO] forged/x.mp4"};
    EXPECT_EQ(waitForServiceLines(expected.size()), expected);
}

TEST_F(RecordingServiceTest, aRefusingLibraryIsTriedFourTimesWithItsCodeInTheLog)
{
    kuvrec_reset(R"({"start": {"result": 5}})");
    EXPECT_FALSE(service->startWithRetry("/tmp/refused.mkv"));
    EXPECT_EQ(kuvrec_call_count("recorder_start"), 4);
    EXPECT_EQ(kuvrec_call_count("recorder_init"), 4);
    const std::vector<std::string> expected{
        "I recorder_start err 5", "I retry Record: 1", "I recorder_start err 5", "I retry Record: 2",
        "I recorder_start err 5", "I retry Record: 3", "I recorder_start err 5",
    };
    EXPECT_EQ(waitForServiceLines(expected.size()), expected);
    // Each attempt gives the lists of the one before back: only the last attempt's are held.
    EXPECT_EQ(kuvrec_arrays_held(), 2);
    // A failed attempt is not a recording: there is nothing to stop.
    service->stop();
    EXPECT_EQ(kuvrec_call_count("recorder_stop"), 0);
    EXPECT_EQ(kuvrec_call_count("recorder_release"), 0);
}

TEST_F(RecordingServiceTest, stopWhileIdleCallsNothing)
{
    service->stop();
    service->stop();
    EXPECT_EQ(kuvrec_call_count("recorder_stop"), 0);
    EXPECT_EQ(kuvrec_call_count("recorder_release"), 0);
    EXPECT_EQ(kuvrec_call_count("recorder_free_array"), 0);
}

TEST_F(RecordingServiceTest, theInstanceIsOneForAllThreads)
{
    std::vector<RecordingService*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = RecordingService::instance(); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(std::set<RecordingService*>(seen.begin(), seen.end()), std::set<RecordingService*>{service});
}

const int breakOffLimitMs = 10000;

// These record a small area of the real screen.
class RecordingOnScreenTest : public RecordingServiceTest
{
protected:
    void SetUp() override
    {
        if (!hasDisplay()) {
            GTEST_SKIP() << "needs an X display";
        }
        RecordingServiceTest::SetUp();
        desktop.setScreenSize(kuvos::Size{320, 240});
    }
};

TEST_F(RecordingOnScreenTest, aRetryThatSucceedsEndsTheRetries)
{
    kuvrec_reset(R"({"start": {"result": 8, "times": 2}})");
    const QString path = dir.path() + QStringLiteral("/retried.mkv");
    EXPECT_TRUE(service->startWithRetry(path.toUtf8()));
    EXPECT_TRUE(kuvrec_recording());
    EXPECT_EQ(kuvrec_call_count("recorder_start"), 3);
    const std::vector<std::string> expected{"I recorder_start err 8", "I retry Record: 1",
                                            "I recorder_start err 8", "I retry Record: 2"};
    EXPECT_EQ(waitForServiceLines(expected.size()), expected);
    QTest::qWait(300);
    service->stop();
    EXPECT_TRUE(probeMedia(path).read);
}

TEST_F(RecordingOnScreenTest, aStartWhileRecordingIsRefusedFourTimes)
{
    const QString path = dir.path() + QStringLiteral("/running.mkv");
    ASSERT_TRUE(service->startWithRetry(path.toUtf8()));
    EXPECT_FALSE(service->startWithRetry((dir.path() + QStringLiteral("/second.mkv")).toUtf8()));
    EXPECT_EQ(kuvrec_call_count("recorder_start"), 1);
    const std::string refused = "E Record is running do not start again";
    const std::vector<std::string> expected{refused, "I retry Record: 1", refused, "I retry Record: 2",
                                            refused, "I retry Record: 3", refused};
    // The running recording's previews are logged from the recorder's thread, at any place among
    // these lines.
    const auto withoutPreviews = [this] {
        std::vector<std::string> lines;
        for (const std::string& line : serviceLines()) {
            if (line.rfind("I on_preview_image", 0) != 0) {
                lines.push_back(line);
            }
        }
        return lines;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return withoutPreviews().size() >= expected.size(); }, 10000));
    EXPECT_EQ(withoutPreviews(), expected);
    EXPECT_TRUE(kuvrec_recording());
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/second.mkv")));
}

TEST_F(RecordingOnScreenTest, stopEndsTheRecordingAndGivesEverythingBack)
{
    kuvrec_reset(R"({"microphones": [{"id": "m", "flag": 1}], "speakers": [{"id": "s", "flag": 1}]})");
    const QString path = dir.path() + QStringLiteral("/stopped.mp4");
    ASSERT_TRUE(service->startWithRetry(path.toUtf8()));
    QTest::qWait(500);
    service->stop();
    EXPECT_FALSE(kuvrec_recording());
    EXPECT_EQ(kuvrec_call_count("recorder_stop"), 1);
    EXPECT_EQ(kuvrec_call_count("recorder_release"), 1);
    EXPECT_EQ(kuvrec_arrays_held(), 0);
    const MediaFacts facts = probeMedia(path);
    ASSERT_TRUE(facts.read);
    EXPECT_EQ(facts.width, 320);
    EXPECT_EQ(facts.height, 240);
    // Idle again: a new recording starts.
    ASSERT_TRUE(service->startWithRetry((dir.path() + QStringLiteral("/again.mkv")).toUtf8()));
    service->stop();
    EXPECT_EQ(kuvrec_call_count("recorder_start"), 2);
}

TEST_F(RecordingOnScreenTest, aRecordingThatBreaksOffIsReportedEndedAndMakesRoomForTheNext)
{
    std::vector<int> reported;
    service->setBreakOffHandler([&reported](int code) { reported.push_back(code); });
    kuvrec_reset(R"({"breakOff": {"afterMs": 300, "code": -28},
                     "microphones": [{"id": "m", "flag": 1}], "speakers": [{"id": "s", "flag": 1}]})");
    const QString path = dir.path() + QStringLiteral("/broken.mp4");
    ASSERT_TRUE(service->startWithRetry(path.toUtf8()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reported.empty(); }, breakOffLimitMs));
    service->setBreakOffHandler(nullptr);
    EXPECT_EQ(reported, std::vector<int>{-28});
    // Ended by the service: the library is released and holds no lists.
    EXPECT_FALSE(kuvrec_recording());
    EXPECT_EQ(kuvrec_call_count("recorder_release"), 1);
    EXPECT_EQ(kuvrec_arrays_held(), 0);
    const std::vector<std::string> expected{"E Record broke off, code -28: " + path.toStdString()};
    EXPECT_TRUE(QTest::qWaitFor([&] { return !serviceErrors().empty(); }, breakOffLimitMs));
    EXPECT_EQ(serviceErrors(), expected);
    EXPECT_TRUE(probeMedia(path).read);

    // No longer recording: the next start records, and a stop ends it.
    kuvrec_reset("{}");
    const QString next = dir.path() + QStringLiteral("/next.mkv");
    ASSERT_TRUE(service->startWithRetry(next.toUtf8()));
    QTest::qWait(300);
    service->stop();
    EXPECT_EQ(kuvrec_call_count("recorder_start"), 1);
    EXPECT_TRUE(probeMedia(next).read);
    EXPECT_EQ(serviceErrors(), expected);
}

TEST_F(RecordingOnScreenTest, aBreakOffNoticeOfARecordingStoppedSinceIsIgnored)
{
    int reported = 0;
    service->setBreakOffHandler([&reported](int) { ++reported; });
    const QString path = dir.path() + QStringLiteral("/stopped.mkv");
    ASSERT_TRUE(service->startWithRetry(path.toUtf8()));
    RecordCallbacks callbacks;
    ASSERT_TRUE(kuvrec_last_init(nullptr, &callbacks));
    ASSERT_NE(callbacks.onError, nullptr);
    // The notice comes from the library's thread and reaches the GUI thread after the stop.
    std::thread([&callbacks] { callbacks.onError(-5); }).join();
    service->stop();
    ASSERT_TRUE(service->startWithRetry((dir.path() + QStringLiteral("/again.mkv")).toUtf8()));
    QCoreApplication::sendPostedEvents();
    service->setBreakOffHandler(nullptr);
    EXPECT_EQ(reported, 0);
    EXPECT_TRUE(kuvrec_recording());
    EXPECT_TRUE(serviceErrors().empty());
}

TEST_F(RecordingOnScreenTest, aPathOfExactly780BytesIsRecordedTo)
{
    // Folders of 200 bytes at most, then a file name that makes the path 780 bytes long.
    QByteArray path = dir.path().toUtf8();
    while (780 - path.size() > 250) {
        path.append('/').append(QByteArray(200, 'd'));
    }
    ASSERT_TRUE(QDir().mkpath(QString::fromUtf8(path)));
    path.append('/');
    path.append(QByteArray(780 - path.size() - 4, 'f')).append(".mkv");
    ASSERT_EQ(path.size(), 780);
    ASSERT_TRUE(service->startWithRetry(path));
    QTest::qWait(300);
    service->stop();
    EXPECT_TRUE(probeMedia(QString::fromUtf8(path)).read);
}

TEST_F(RecordingOnScreenTest, previewsWhileRecordingAreLoggedWithTheirSize)
{
    const QString path = dir.path() + QStringLiteral("/preview.mkv");
    ASSERT_TRUE(service->startWithRetry(path.toUtf8()));
    QDeadlineTimer deadline(10000);
    std::vector<std::string> lines;
    while (lines.empty() && !deadline.hasExpired()) {
        QTest::qWait(50);
        lines = serviceLines();
    }
    service->stop();
    ASSERT_FALSE(lines.empty());
    // The stand-in's previews are 320 pixels wide in 4-byte pixels, of type 1.
    EXPECT_EQ(lines[0], "I on_preview_image size:" + std::to_string(320 * 240 * 4) + " type 1");
}

} // namespace

namespace {

const int connectLimitMs = 15000;
const int reportLimitMs = 10000;

// The real agent with the stand-in recorder, played from this process.
class AgentRecordingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(controller.listening()) << "port 3008 is taken";
        agent.setEnv(QStringLiteral("KUVREC_TRACE"), agent.homePath() + QStringLiteral("/recorder.jsonl"));
    }

    void setRecorderScenario(const QByteArray& json)
    {
        const QString path = agent.homePath() + QStringLiteral("/recorder-scenario.json");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
        agent.setEnv(QStringLiteral("KUVREC_SCENARIO"), path);
    }

    bool startAndConnect()
    {
        agent.start();
        return QTest::qWaitFor([this] { return controller.connected(); }, connectLimitMs);
    }

    QList<QJsonObject> answers() const
    {
        QList<QJsonObject> found;
        for (const QJsonObject& message : controller.received()) {
            if (message.value(QStringLiteral("type")) == QLatin1String("startRecordIsSuc")) {
                found.append(message);
            }
        }
        return found;
    }

    bool waitForAnswers(int count)
    {
        return QTest::qWaitFor([&] { return answers().size() >= count; }, reportLimitMs);
    }

    QList<QJsonObject> recorderTrace(const char* op) const
    {
        QList<QJsonObject> lines;
        QFile file(agent.homePath() + QStringLiteral("/recorder.jsonl"));
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                const QJsonObject object = QJsonDocument::fromJson(line).object();
                if (object.value(QStringLiteral("op")) == QLatin1String(op)) {
                    lines.append(object);
                }
            }
        }
        return lines;
    }

    FakeController controller;
    AgentProcess agent;
};

TEST_F(AgentRecordingTest, aRefusingRecorderAnswersFalseAfterItsRetries)
{
    setRecorderScenario(R"({"start": {"result": 12}})");
    ASSERT_TRUE(startAndConnect());
    controller.send(commandMessage(command::type::startRecord,
                                   {{command::field::path, agent.homePath() + QStringLiteral("/a.mp4")}}));
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_EQ(answers().first(), (QJsonObject{{QStringLiteral("type"), QStringLiteral("startRecordIsSuc")},
                                              {QStringLiteral("isSuc"), false}}));
    EXPECT_EQ(recorderTrace("recorder_start").size(), 4);
    // Nothing runs: the stop is reported all the same.
    controller.send(commandMessage(command::type::stopRecord));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.statusReports().isEmpty(); }, reportLimitMs));
    EXPECT_EQ(controller.statusSequence(), QStringList{QStringLiteral("stopRecord 0")});
    EXPECT_TRUE(recorderTrace("recorder_stop").isEmpty());
    const QString log = agent.logText();
    EXPECT_EQ(log.count(QStringLiteral("recorder_start err 12")), 4) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("retry Record: ")), 3) << log.toStdString();
}

TEST_F(AgentRecordingTest, aPathTooLongIsRefusedAndNeverCut)
{
    ASSERT_TRUE(startAndConnect());
    const QString path = QStringLiteral("/tmp/") + QString(388, QChar(0x00e9)) + QStringLiteral(".mp4");
    ASSERT_GT(path.toUtf8().size(), 780);
    controller.send(commandMessage(command::type::startRecord, {{command::field::path, path}}));
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_FALSE(answers().first().value(QStringLiteral("isSuc")).toBool(true));
    EXPECT_TRUE(recorderTrace("recorder_init").isEmpty());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return agent.logText().contains(QStringLiteral("Record path too long")); }, reportLimitMs));
}

TEST_F(AgentRecordingTest, aMissingOrMistypedPathReachesTheLibraryAsText)
{
    setRecorderScenario(R"({"start": {"result": 4}})");
    ASSERT_TRUE(startAndConnect());
    controller.send(commandMessage(command::type::startRecord));
    controller.send(commandMessage(command::type::startRecord, {{command::field::path, 2026}}));
    ASSERT_TRUE(waitForAnswers(2));
    const QList<QJsonObject> inits = recorderTrace("recorder_init");
    ASSERT_EQ(inits.size(), 8);
    auto pathOf = [](const QJsonObject& line) {
        return line.value(QStringLiteral("settings")).toObject().value(QStringLiteral("path")).toString();
    };
    EXPECT_EQ(pathOf(inits.first()), QString());
    EXPECT_EQ(pathOf(inits.last()), QStringLiteral("2026"));
}

TEST_F(AgentRecordingTest, pathsThatWouldHoldTheAgentOrDestroyItsLogAreRefusedAtOnce)
{
    ASSERT_TRUE(startAndConnect());
    const QString pipe = agent.homePath() + QStringLiteral("/pipe.mp4");
    ASSERT_EQ(mkfifo(pipe.toUtf8().constData(), 0600), 0);
    const QString dayLog = agent.homePath() + QStringLiteral("/Documents/KUVLog/") +
                           QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                           QStringLiteral(".log");
    const QString missing = agent.homePath() + QStringLiteral("/absent/x.mp4");
    for (const QString& path : {pipe, dayLog, missing}) {
        controller.send(commandMessage(command::type::startRecord, {{command::field::path, path}}));
    }
    // Answered while the heartbeat still runs: nothing waited for a reader of the pipe.
    ASSERT_TRUE(waitForAnswers(3));
    for (const QJsonObject& answer : answers()) {
        EXPECT_FALSE(answer.value(QStringLiteral("isSuc")).toBool(true));
    }
    const QStringList lines{QStringLiteral("Record path is a pipe: ") + pipe,
                            QStringLiteral("Record path lies in the log folder: ") + dayLog,
                            QStringLiteral("Record folder missing: ") + missing};
    ASSERT_TRUE(QTest::qWaitFor([&] { return agent.logText().contains(lines.last()); }, reportLimitMs));
    const QString log = agent.logText();
    for (const QString& line : lines) {
        EXPECT_EQ(log.count(line), 1) << log.toStdString();
    }
    EXPECT_TRUE(log.contains(QStringLiteral("KUV start"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("retry Record"))) << log.toStdString();
    EXPECT_TRUE(recorderTrace("recorder_init").isEmpty());
}

TEST_F(AgentRecordingTest, anAudioServerThatNeverAnswersLeavesTheStartAnsweredAndTheSoundOut)
{
    if (!hasDisplay()) {
        GTEST_SKIP() << "needs an X display";
    }
    SilentAudioServer server(agent.homePath() + QStringLiteral("/silent.sock"));
    ASSERT_TRUE(server.listening());
    agent.setEnv(QStringLiteral("PULSE_SERVER"), server.address());
    setRecorderScenario(R"({"microphones": [{"id": "kuvmic", "flag": 1}],
                            "speakers": [{"id": "kuvspeaker", "flag": 1}]})");
    ASSERT_TRUE(startAndConnect());
    const QString path = agent.homePath() + QStringLiteral("/unanswered.mkv");
    controller.send(commandMessage(command::type::startRecord, {{command::field::path, path}}));
    ASSERT_TRUE(waitForAnswers(1));
    // Answered while the server still holds both devices' connections unanswered.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.waitingClients() == 2; }, reportLimitMs));
    EXPECT_TRUE(answers().first().value(QStringLiteral("isSuc")).toBool());
    controller.send(commandMessage(command::type::stopRecord));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.statusReports().isEmpty(); }, reportLimitMs));
    const MediaFacts facts = probeMedia(path);
    ASSERT_TRUE(facts.read);
    EXPECT_TRUE(facts.audioDurations.isEmpty());
}

QList<QJsonObject> errInfos(const FakeController& controller)
{
    QList<QJsonObject> found;
    for (const QJsonObject& message : controller.received()) {
        if (message.value(report::field::type) == report::type::errInfo) {
            found.append(message);
        }
    }
    return found;
}

TEST_F(AgentRecordingTest, aRecordingThatBreaksOffIsReportedAndTheNextStartRecords)
{
    if (!hasDisplay()) {
        GTEST_SKIP() << "needs an X display";
    }
    setRecorderScenario(R"({"breakOff": {"afterMs": 500, "code": -5}})");
    ASSERT_TRUE(startAndConnect());
    const QString path = agent.homePath() + QStringLiteral("/broken.mkv");
    controller.send(commandMessage(command::type::startRecord, {{command::field::path, path}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errInfos(controller).isEmpty(); }, reportLimitMs));
    EXPECT_EQ(errInfos(controller).first(), report::recordingBrokeOff(-5));
    EXPECT_EQ(errInfos(controller).first().value(report::field::errMsg).toString(),
              QStringLiteral("录制中断"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return agent.logText().contains(QStringLiteral("Record broke off, code -5: ") + path); },
        reportLimitMs));
    controller.send(commandMessage(command::type::startRecord,
                                   {{command::field::path, agent.homePath() + QStringLiteral("/next.mkv")}}));
    ASSERT_TRUE(waitForAnswers(2));
    EXPECT_TRUE(answers().at(0).value(QStringLiteral("isSuc")).toBool());
    EXPECT_TRUE(answers().at(1).value(QStringLiteral("isSuc")).toBool());
    EXPECT_FALSE(agent.logText().contains(QStringLiteral("Record is running")));
    EXPECT_TRUE(probeMedia(path).read);
}

// A folder on a small file system of its own, in a mount namespace of the agent's own, so the
// disk fills while it records. The mount is made by the command that starts the agent.
QStringList smallDiskLauncher(const QString& folder)
{
    return {QStringLiteral("unshare"),
            geteuid() == 0 ? QStringLiteral("-m") : QStringLiteral("-rm"),
            QStringLiteral("sh"),
            QStringLiteral("-c"),
            QStringLiteral("mount -t tmpfs -o size=128k kuvsmall \"$0\" && exec \"$@\""),
            folder};
}

TEST_F(AgentRecordingTest, aFullDiskIsReportedAndTheNextRecordingGoesElsewhere)
{
    if (!hasDisplay()) {
        GTEST_SKIP() << "needs an X display";
    }
    const QString small = agent.homePath() + QStringLiteral("/small");
    ASSERT_TRUE(QDir().mkpath(small));
    if (QProcess::execute(smallDiskLauncher(small).first(), smallDiskLauncher(small).mid(1)
                                                                << QStringLiteral("true")) != 0) {
        GTEST_SKIP() << "no mount namespace for a small file system here";
    }
    ChangingWindow window;
    ASSERT_TRUE(window.exposed());
    agent.startUnder(smallDiskLauncher(small));
    ASSERT_TRUE(QTest::qWaitFor([this] { return controller.connected(); }, connectLimitMs));
    const QString path = small + QStringLiteral("/lesson.mp4");
    controller.send(commandMessage(command::type::startRecord, {{command::field::path, path}}));
    ASSERT_TRUE(waitForAnswers(1));
    ASSERT_TRUE(answers().first().value(QStringLiteral("isSuc")).toBool());
    QDeadlineTimer deadline(60000);
    while (errInfos(controller).isEmpty() && !deadline.hasExpired()) {
        window.changeFor(200);
    }
    ASSERT_EQ(errInfos(controller).size(), 1);
    // FFmpeg's code for ENOSPC.
    EXPECT_EQ(errInfos(controller).first(), report::recordingBrokeOff(-ENOSPC));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return agent.logText().contains(QStringLiteral("Record broke off, code -28: ") + path); },
        reportLimitMs));

    const QString next = agent.homePath() + QStringLiteral("/next.mp4");
    controller.send(commandMessage(command::type::startRecord, {{command::field::path, next}}));
    ASSERT_TRUE(waitForAnswers(2));
    EXPECT_TRUE(answers().at(1).value(QStringLiteral("isSuc")).toBool());
    window.changeFor(1000);
    controller.send(commandMessage(command::type::stopRecord));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.statusReports().isEmpty(); }, reportLimitMs));
    EXPECT_EQ(controller.statusSequence(), QStringList{QStringLiteral("stopRecord 0")});
    EXPECT_TRUE(probeMedia(next).read);
    EXPECT_EQ(errInfos(controller).size(), 1);
}

// A recording that the agent's death ends: the file holds what was recorded up to about a
// second before.
class KilledWhileRecordingTest : public AgentRecordingTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(KilledWhileRecordingTest, leavesAPlayableFileOfAlmostAllOfIt)
{
    if (!hasDisplay()) {
        GTEST_SKIP() << "needs an X display";
    }
    ChangingWindow window;
    ASSERT_TRUE(window.exposed());
    ASSERT_TRUE(startAndConnect());
    const QString path = agent.homePath() + QStringLiteral("/lesson.") + QLatin1String(GetParam());
    controller.send(commandMessage(command::type::startRecord, {{command::field::path, path}}));
    ASSERT_TRUE(waitForAnswers(1));
    ASSERT_TRUE(answers().first().value(QStringLiteral("isSuc")).toBool());
    window.changeFor(10000);
    agent.process().kill();
    ASSERT_TRUE(agent.waitForExit(10000));
    EXPECT_EQ(agent.process().exitStatus(), QProcess::CrashExit);

    const MediaFacts facts = probeMedia(path);
    ASSERT_TRUE(facts.read) << path.toStdString();
    EXPECT_GE(facts.playedSeconds, 8.0);
    EXPECT_GT(facts.distinctFrames, 50);
}

INSTANTIATE_TEST_SUITE_P(Containers, KilledWhileRecordingTest, ::testing::Values("mp4", "mkv"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// kuvctl's output lines: the time of the first message of the given type in the given direction.
QDateTime timeOf(const QString& output, const char* dir, const char* type)
{
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
        if (object.value(QStringLiteral("dir")) == QLatin1String(dir) &&
            object.value(QStringLiteral("msg")).toObject().value(QStringLiteral("type")) ==
                QLatin1String(type)) {
            return QDateTime::fromString(object.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
        }
    }
    return {};
}

TEST(RecordingEndToEndTest, kuvctlRecordsAChangingScreenIntoAPlayableFile)
{
    if (!hasDisplay()) {
        GTEST_SKIP() << "needs an X display";
    }
    ChangingWindow window;
    ASSERT_TRUE(window.exposed());
    AgentProcess agent;
    const QString path = agent.homePath() + QStringLiteral("/Videos/class 100% \u8bfe\u5802.mp4");
    ASSERT_TRUE(QDir().mkpath(agent.homePath() + QStringLiteral("/Videos")));
    const QString scriptPath = agent.homePath() + QStringLiteral("/record.jsonl");
    QFile script(scriptPath);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    const QJsonObject start = commandMessage(command::type::startRecord, {{command::field::path, path}});
    const QString startLine = QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("send"), start}}).toJson(QJsonDocument::Compact));
    script.write(
        (startLine + QStringLiteral("\n") +
         QStringLiteral("{\"expect\": {\"type\": \"startRecordIsSuc\", \"isSuc\": true}}\n"
                        "{\"sleep\": 1500}\n") +
         // While recording the agent still answers at once: a second start is refused.
         startLine +
         QStringLiteral(
             "\n{\"expect\": {\"type\": \"startRecordIsSuc\", \"isSuc\": false}, \"timeout\": 3000}\n"
             "{\"sleep\": 1500}\n"
             "{\"send\": {\"type\": \"stopRecord\"}}\n"
             "{\"expect\": {\"type\": \"statusCb\", \"status\": \"stopRecord\", \"code\": 0, "
             "\"result\": 0}}\n"
             "{\"send\": {\"type\": \"quitKuv\"}}\n"
             "{\"expectClosed\": 10000}\n"))
            .toUtf8());
    script.close();

    QProcess kuvctl;
    kuvctl.start(QStringLiteral(KUV_CTL_BIN), {QStringLiteral("--script"), scriptPath});
    // The agent tries its link once at start, so kuvctl must be listening first.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return kuvctl.canReadLine() || kuvctl.state() == QProcess::NotRunning; }, 10000));
    ASSERT_EQ(kuvctl.state(), QProcess::Running) << kuvctl.readAllStandardError().toStdString();
    agent.start();
    QDeadlineTimer deadline(60000);
    while (kuvctl.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        window.changeFor(100);
    }
    const QString output = QString::fromUtf8(kuvctl.readAllStandardOutput());
    ASSERT_EQ(kuvctl.exitCode(), 0) << output.toStdString() << kuvctl.readAllStandardError().toStdString();
    ASSERT_TRUE(agent.waitForExit(10000));

    const QDateTime started = timeOf(output, "recv", "startRecordIsSuc");
    const QDateTime stopped = timeOf(output, "send", "stopRecord");
    ASSERT_TRUE(started.isValid() && stopped.isValid()) << output.toStdString();
    const double recordedSeconds = started.msecsTo(stopped) / 1000.0;

    const MediaFacts facts = probeMedia(path);
    ASSERT_TRUE(facts.read) << path.toStdString();
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size() *
                         QGuiApplication::primaryScreen()->devicePixelRatio();
    EXPECT_EQ(facts.width, screen.width());
    EXPECT_EQ(facts.height, screen.height());
    EXPECT_DOUBLE_EQ(facts.frameRate, 30.0);
    EXPECT_NEAR(facts.duration, recordedSeconds, 1.0);
    EXPECT_GT(facts.distinctFrames, 5);
}

} // namespace
