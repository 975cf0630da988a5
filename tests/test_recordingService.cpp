// The recording service over the stand-in recorder, in memory: the settings record it hands
// the library, the devices and paths it takes or refuses, its retries and its one instance.

#include "recordingServiceFixture.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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

// Puts four bytes together, lowest first. The shifts are done unsigned, so that a high top byte
// does not overflow a signed int. The bytes 00 88 13 00 give 0x138800, which is 1280000.
std::int32_t le32(const unsigned char* bytes, int offset)
{
    return std::int32_t(std::uint32_t(bytes[offset]) | std::uint32_t(bytes[offset + 1]) << 8 |
                        std::uint32_t(bytes[offset + 2]) << 16 | std::uint32_t(bytes[offset + 3]) << 24);
}

// The end is not included, so neighbouring fields can share a bound: 813 to 1334 and 1334 to 1855
// do not overlap. An empty range counts as zero.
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
    // 260 bytes of id, 260 of name and one of flag make 521. Starting from zeros also ends both
    // texts and fills up their fields. The copies check no length, so id and name must each be
    // shorter than 260 bytes.
    std::vector<unsigned char> entry(521, 0);
    std::memcpy(entry.data(), id.data(), id.size());
    std::memcpy(entry.data() + 260, name.data(), name.size());
    entry[520] = flag;
    return entry;
}

// Adds nothing to the fixture. It gives these tests their own suite name and is the base of the
// parameterized classes below.
class RecordingServiceTest : public RecordingServiceFixture
{
};

TEST_F(RecordingServiceTest, SettingsRecordHoldsTheScreenThePathAndTheFlaggedDevices)
{
    // The start is made to fail with code 77, as only the record handed over at init matters here.
    // The flagged microphone stands second and two speakers are flagged, so taking simply the
    // first entry would show.
    kuvrec_reset(R"({"start": {"result": 77},
                     "microphones": [{"id": "mic-1", "name": "Desk", "flag": 0},
                                     {"id": "mic-2", "name": "Headset", "flag": 1}],
                     "speakers": [{"id": "spk-1", "name": "Front", "flag": 1},
                                  {"id": "spk-2", "name": "Rear", "flag": 1},
                                  {"id": "spk-3", "name": "Hdmi", "flag": 0}]})");
    const QByteArray path("C:\\Users\\kuv\\Videos\\lesson.mp4");
    // Calls start and not startWithRetry, so there is a single attempt and the last init is its
    // own.
    EXPECT_FALSE(service->start(path));

    RecordSettings settings;
    RecordCallbacks callbacks;
    ASSERT_TRUE(kuvrec_last_init(&settings, &callbacks));
    // Read as raw bytes, so that the offsets are checked as well as the values: a field moved by
    // padding would fail here even if its name still worked.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&settings);
    // Eight 32-bit numbers fill bytes 0 to 31. The path follows from 32 to 812, the microphone
    // entry from 813 to 1333 and the speaker entry from 1334 to 1854.
    EXPECT_EQ(le32(bytes, 0), 0);
    EXPECT_EQ(le32(bytes, 4), 0);
    EXPECT_EQ(le32(bytes, 8), 1366);
    EXPECT_EQ(le32(bytes, 12), 768);
    EXPECT_EQ(le32(bytes, 16), 100);
    EXPECT_EQ(le32(bytes, 20), 1280000);
    EXPECT_EQ(le32(bytes, 24), 30);
    EXPECT_EQ(le32(bytes, 28), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(bytes + 32), path.size()), path);
    // The path is 30 bytes long, so everything from byte 62 up to the microphone entry must be
    // zero, with nothing left behind the name.
    EXPECT_TRUE(allZero(bytes, 32 + path.size(), 813));
    EXPECT_EQ(std::vector<unsigned char>(bytes + 813, bytes + 1334), entryBytes("mic-2", "Headset", 1));
    // Of two flagged speakers the last one is taken.
    EXPECT_EQ(std::vector<unsigned char>(bytes + 1334, bytes + 1855), entryBytes("spk-2", "Rear", 1));

    // Only two of the five callbacks are set. The others must be null rather than left with chance
    // values.
    EXPECT_EQ(callbacks.onStarted, nullptr);
    // The error notification tells of a recording that broke off.
    EXPECT_NE(callbacks.onError, nullptr);
    EXPECT_EQ(callbacks.onProgress, nullptr);
    EXPECT_NE(callbacks.onPreviewImage, nullptr);
    EXPECT_EQ(callbacks.onStopped, nullptr);
}

struct DeviceCase
{
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must differ from case to case.
    const char* name;
    // The device lists only. The test adds the start result itself.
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

TEST_P(DeviceChoiceTest, UnflaggedFieldsStayZero)
{
    const DeviceCase& devices = GetParam();
    QJsonObject scenario = QJsonDocument::fromJson(devices.scenario).object();
    // Added to every case so that the start fails and no recording is left running. The settings
    // can still be read from the last init.
    scenario.insert(QStringLiteral("start"), QJsonObject{{QStringLiteral("result"), 3}});
    // The byte array made by toJson lives until the end of this statement, so the pointer stays
    // valid for the whole call.
    kuvrec_reset(QJsonDocument(scenario).toJson().constData());
    EXPECT_FALSE(service->start("/tmp/x.mkv"));
    const RecordSettings settings = lastSettings();
    const auto* bytes = reinterpret_cast<const unsigned char*>(&settings);
    // One byte other than zero is enough to count as chosen. An entry copied without being chosen
    // would show by its id, even with flag 0.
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
    // A QByteArray and not a C string, because one case holds a zero byte and its full length has
    // to reach the service.
    QByteArray path;
    bool accepted;
};

// Counts the 5 bytes of "/tmp/" and the 4 of ".mkv" in the length: 780 gives 771 letters between
// them. The length must be at least 9.
QByteArray pathOfLength(int bytes)
{
    QByteArray path("/tmp/");
    path.append(QByteArray(bytes - path.size() - 4, 'p'));
    path.append(".mkv");
    return path;
}

// The path field has 781 bytes, one of them for the closing zero, so 780 fits and 781 does not.
// The last case gives its length of 21 by hand, because a plain literal would end at the zero byte
// after 10.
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

TEST_P(PathTest, ReachesTheLibraryUnchangedOrIsRefusedWithoutRetries)
{
    const PathCase& path = GetParam();
    // The library refuses every start, so an accepted path shows itself by four attempts and a
    // refused one by none.
    kuvrec_reset(R"({"start": {"result": 3}})");
    EXPECT_FALSE(service->startWithRetry(path.path));
    if (path.accepted) {
        const RecordSettings settings = lastSettings();
        // Reads the field up to its first zero byte, so this also shows that the path is closed by
        // one, even at full length.
        EXPECT_EQ(QByteArray(settings.path), path.path);
        EXPECT_EQ(kuvrec_call_count("recorder_start"), 4);
    } else {
        // Never cut: a cut path would name another file than the one asked for.
        EXPECT_EQ(kuvrec_call_count("recorder_init"), 0);
        EXPECT_EQ(kuvrec_call_count("recorder_start"), 0);
        const std::vector<std::string> lines = waitForServiceLines(1);
        // A single line means no retry was announced. The assertion also guards the access to
        // lines[0].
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
    // Runs inside the test, when the folders exist. An empty result means that the case could not
    // be set up.
    std::function<QByteArray(const QString& folder, const QString& logFolder)> make;
    const char* refusal; // the line's text before ": <path>"; null: handed to the library
};

// Turns a failed set-up into an empty path, which the test stops on. Otherwise a file that was
// never made could lead to a refusal for another reason.
QByteArray made(bool done, const QString& path)
{
    return done ? path.toUtf8() : QByteArray();
}

// The file is closed when the function returns, so its content is written out before the service
// looks at the path.
QByteArray fileWith(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return made(file.open(QIODevice::WriteOnly) && file.write(content) == content.size(), path);
}

// Links are judged by where they stand: one among the folders of the path is followed, while one
// as the last part is refused. The log folder is found by the place a path leads to, so a link or
// a ".." into it counts as well.
const PathKindCase pathKindCases[] = {
    {"NewFile", [](const QString& f, const QString&) { return (f + QStringLiteral("/new.mp4")).toUtf8(); },
     nullptr},
    {"ExistingFile",
     [](const QString& f, const QString&) { return fileWith(f + QStringLiteral("/old.mp4"), "old"); },
     nullptr},
    {"FileInALinkedFolder",
     [](const QString& f, const QString&) {
         // The && keeps the order: the link is made only once its folder exists.
         return made(QDir().mkdir(f + QStringLiteral("/real")) &&
                         QFile::link(f + QStringLiteral("/real"), f + QStringLiteral("/linked")),
                     f + QStringLiteral("/linked/x.mp4"));
     },
     nullptr},
    {"Pipe",
     [](const QString& f, const QString&) {
         const QString path = f + QStringLiteral("/pipe.mp4");
         // Opening a pipe for writing can block until someone reads from it, so such a path has to
         // be recognized without being opened.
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
         // The target's content is compared at the end of the test, to show that nothing was
         // written through the link.
         return made(!fileWith(f + QStringLiteral("/target.txt"), "keep me").isEmpty() &&
                         QFile::link(f + QStringLiteral("/target.txt"), f + QStringLiteral("/link.mp4")),
                     f + QStringLiteral("/link.mp4"));
     },
     "E Record path is a link, not followed"},
    {"DanglingLink",
     [](const QString& f, const QString&) {
         // The target does not exist, so a check that follows links would find nothing and take
         // this for a new file.
         return made(QFile::link(f + QStringLiteral("/nowhere.mp4"), f + QStringLiteral("/dangling.mp4")),
                     f + QStringLiteral("/dangling.mp4"));
     },
     "E Record path is a link, not followed"},
    {"Socket",
     [](const QString& f, const QString&) {
         const QString path = f + QStringLiteral("/socket.mp4");
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // Copies one byte less than the field holds, so the zero from the initialization still
         // ends the name.
         std::strncpy(address.sun_path, path.toUtf8().constData(), sizeof address.sun_path - 1);
         const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
         // bind creates the socket's file and closing the socket does not remove it, so the path
         // still names a socket when the service sees it.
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
         // The folder part exists but is an ordinary file, which sets this case apart from the
         // missing folder above.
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
         // The path's text lies wholly outside the log folder. Only following the link shows where
         // the file would end up.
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

TEST_P(PathKindTest, IsRefusedOnceWithItsReasonOrHandedOn)
{
    const PathKindCase& kind = GetParam();
    kuvrec_reset(R"({"start": {"result": 3}})");
    const QString logFolder = QString::fromStdString(documents + "/KUVLog");
    const QByteArray path = kind.make(dir.path(), logFolder);
    // Ends the test when the case could not be set up, before an empty path is passed to the
    // service.
    ASSERT_FALSE(path.isEmpty());
    EXPECT_FALSE(service->startWithRetry(path));
    // No refusal text means the path is handed on: the scripted failure is then met four times, as
    // in any retried start.
    if (!kind.refusal) {
        EXPECT_EQ(kuvrec_call_count("recorder_start"), 4);
        return;
    }
    // Neither init nor the speaker list was asked for, so the decision falls before the first call
    // to the library.
    EXPECT_EQ(kuvrec_call_count("recorder_init"), 0);
    EXPECT_EQ(kuvrec_call_count("recorder_get_speakers"), 0);
    // The line names the path as it was given, not the place a link leads to. Being the only line,
    // it also shows that no retry followed.
    const std::vector<std::string> expected{std::string(kind.refusal) + ": " + path.toStdString()};
    EXPECT_EQ(waitForServiceLines(expected.size()), expected);
    // The day's log still begins with the log's start line.
    std::ifstream log(documents + "/KUVLog/2026-12-30.log");
    std::string first;
    EXPECT_TRUE(std::getline(log, first) && first.find("KUV start") != std::string::npos) << first;
    // Exists only in the case of a link to a file. In the other cases this check is passed over.
    QFile target(dir.path() + QStringLiteral("/target.txt"));
    if (target.exists()) {
        ASSERT_TRUE(target.open(QIODevice::ReadOnly));
        EXPECT_EQ(target.readAll(), QByteArray("keep me"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PathKindTest, ::testing::ValuesIn(pathKindCases),
                         [](const ::testing::TestParamInfo<PathKindCase>& info) { return info.param.name; });

TEST_F(RecordingServiceTest, ALineEndInARefusedPathStaysInItsLine)
{
    // The text after the line end looks like a log entry of its own, and would read as one if the
    // line end were written as it is.
    const QByteArray path = dir.path().toUtf8() + "/absent\n2026-12-30 10:00:00 [INFO] forged/x.mp4";
    EXPECT_FALSE(service->startWithRetry(path));
    // The line end is expected as the four characters \x0a, so the log gains one line and not two.
    const std::vector<std::string> expected{"E Record folder missing: " + dir.path().toStdString() +
                                            "/absent\\x0a2026-12-30 10:00:00 [INFO] forged/x.mp4"};
    EXPECT_EQ(waitForServiceLines(expected.size()), expected);
}

TEST_F(RecordingServiceTest, ARefusingLibraryIsTriedFourTimesWithItsCodeInTheLog)
{
    kuvrec_reset(R"({"start": {"result": 5}})");
    EXPECT_FALSE(service->startWithRetry("/tmp/refused.mkv"));
    EXPECT_EQ(kuvrec_call_count("recorder_start"), 4);
    // Every attempt begins again with init, not only with the start.
    EXPECT_EQ(kuvrec_call_count("recorder_init"), 4);
    // Four failures with three retry lines between them. After the fourth no further retry is
    // announced.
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

TEST_F(RecordingServiceTest, StopWhileIdleCallsNothing)
{
    service->stop();
    // The second call shows that a stop leaves the idle service as it was.
    service->stop();
    EXPECT_EQ(kuvrec_call_count("recorder_stop"), 0);
    EXPECT_EQ(kuvrec_call_count("recorder_release"), 0);
    EXPECT_EQ(kuvrec_call_count("recorder_free_array"), 0);
}

TEST_F(RecordingServiceTest, TheInstanceIsOneForAllThreads)
{
    // Sized before the threads start and never resized. Each thread writes only its own element,
    // so no lock is needed.
    std::vector<RecordingService*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // The index is captured by value, because the loop changes it while the threads already
        // run.
        threads.emplace_back([&seen, i] { seen[i] = RecordingService::instance(); });
    }
    // All threads must have ended before their results are read.
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Equal pointers fall together in the set, so a second instance or a null would leave more
    // than one element and fail the comparison.
    EXPECT_EQ(std::set<RecordingService*>(seen.begin(), seen.end()), std::set<RecordingService*>{service});
}
} // namespace
