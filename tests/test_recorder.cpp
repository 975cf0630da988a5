// The stand-in recorder on its own: its lists, its failures and the files it writes.

#include "mediaProbe.h"
#include "silentAudioServer.h"
#include "simrecorder/recorderControl.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Drives the recorder's C functions directly and judges them by their return codes, by the
// callbacks they make and by what probeMedia reads from the finished file. The callbacks are plain
// functions with no argument to carry a context, so they leave their results in the atomics below,
// and the fixture zeroes the counters before each case. A typical case fills the settings, then
// calls recorder_init, recorder_start and recorder_stop in that order and probes the file only
// afterwards. Scenarios given to kuvrec_reset as JSON inject failures and devices. Cases whose
// display, Xvfb or pulseaudio is absent skip themselves.
std::atomic<int> previewCalls{0};
std::atomic<int> previewSize{0};
std::atomic<int> previewWidth{0};
std::atomic<int> previewHeight{0};
std::atomic<int> previewType{0};
std::atomic<bool> previewBytesReadable{false};
std::atomic<int> startedCalls{0};
std::atomic<int> stoppedCalls{0};
std::atomic<int> errorCalls{0};
std::atomic<int> errorCode{0};

void onPreview(const unsigned char* data, int size, int width, int height, int type)
{
    // Touch every byte: a size larger than the buffer shows under the address sanitizer.
    unsigned sum = 0;
    for (int i = 0; i < size; ++i) {
        sum += data[i];
    }
    previewBytesReadable = sum != 0 || size > 0;
    previewSize = size;
    previewWidth = width;
    previewHeight = height;
    previewType = type;
    // Counted last: a test that sees the new count also sees values at least as recent as this
    // call's. Counting first would let a waiting test read the size of no picture at all.
    ++previewCalls;
}

void onStarted()
{
    ++startedCalls;
}

void onStopped()
{
    ++stoppedCalls;
}

void onError(int code)
{
    errorCode = code;
    // Raised after the code is stored, because the tests wait for errorCalls to leave 0 and then
    // read errorCode straight away.
    ++errorCalls;
}

// Looks only at the variable, without connecting, so a display that is named but unreachable still
// counts as present. The environment is read on each call, so a case that changes DISPLAY changes
// the answer.
bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

class StandInRecorderTest : public ::testing::Test
{
protected:
    // Zeroes the counters and the error code, but not the preview's size, dimensions and type.
    // Those keep the values of an earlier case until a preview arrives, so check previewCalls
    // before relying on them.
    void SetUp() override
    {
        kuvrec_reset("{}");
        previewCalls = 0;
        startedCalls = 0;
        stoppedCalls = 0;
        errorCalls = 0;
        errorCode = 0;
    }
    // GoogleTest runs this even when an ASSERT has left the case early, so an injected failure
    // does not reach the next case.
    void TearDown() override { kuvrec_reset("{}"); }

    // A small area of the screen, so the cases stay quick.
    static RecordSettings settingsFor(const QString& path, int width = 320, int height = 240)
    {
        RecordSettings settings;
        // The zeroes matter beyond tidiness: both devices start with an empty id and flag 0, and
        // the path below gets its terminating zero from here.
        std::memset(&settings, 0, sizeof settings);
        settings.width = width;
        settings.height = height;
        settings.scalePercent = 100;
        settings.videoBitRate = 1280000;
        settings.frameRate = 30;
        const QByteArray bytes = path.toUtf8();
        // Copies the bytes without a terminator and relies on the zeroed field for it, so a path
        // has to be shorter than the field by at least one byte. The length is counted in UTF-8
        // bytes, not in characters.
        std::memcpy(settings.path, bytes.constData(), std::size_t(bytes.size()));
        return settings;
    }

    static RecordCallbacks allCallbacks()
    {
        RecordCallbacks callbacks{};
        callbacks.onStarted = onStarted;
        callbacks.onError = onError;
        callbacks.onPreviewImage = onPreview;
        callbacks.onStopped = onStopped;
        return callbacks;
    }

    QTemporaryDir dir;
};

TEST_F(StandInRecorderTest, ListsTheScenariosDevicesAndTakesTheArraysBack)
{
    kuvrec_reset(R"({"microphones": [{"id": "mic-a", "name": "Desk mic", "flag": 0},
                                     {"id": "mic-b", "name": "Headset", "flag": 1}],
                     "speakers": [{"id": "spk-a", "name": "Speakers", "flag": 258}]})");
    RecorderDevice* mics = nullptr;
    RecorderDevice* speakers = nullptr;
    ASSERT_EQ(recorder_get_mics(&mics), 2);
    ASSERT_EQ(recorder_get_speakers(&speakers), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(mics[0].identification), "mic-a");
    // One field holds both texts: the id from byte 0 and the name from byte 260, each ended by a
    // zero.
    EXPECT_STREQ(reinterpret_cast<const char*>(mics[1].identification + 260), "Headset");
    EXPECT_EQ(mics[0].flag, 0);
    EXPECT_EQ(mics[1].flag, 1);
    // The flag is one byte: 258 keeps its low byte.
    EXPECT_EQ(speakers[0].flag, 2);
    EXPECT_EQ(kuvrec_arrays_held(), 2);

    recorder_free_array(mics);
    // An array the recorder did not hand out. The count of held arrays goes from 2 to 1 through
    // the microphones alone, and giving back this one must neither lower it nor touch the stack.
    RecorderDevice stranger{};
    recorder_free_array(&stranger);
    EXPECT_EQ(kuvrec_arrays_held(), 1);
    recorder_free_array(speakers);
    EXPECT_EQ(kuvrec_arrays_held(), 0);
}

TEST_F(StandInRecorderTest, LongIdsAreCutAtACharacterBoundary)
{
    // The id comes to 257 + 2 + 2 = 261 bytes. The name begins at byte 260 and the id needs a
    // terminating zero, so 259 bytes fit: the letters and one character. Keeping 260 would leave
    // half of the second character.
    std::string id(257, 'a');
    id += "\xc3\xa4\xc3\xa4"; // two 2-byte characters: only the first fits
    kuvrec_reset(("{\"microphones\": [{\"id\": \"" + id + "\", \"flag\": 1}]}").c_str());
    RecorderDevice* mics = nullptr;
    ASSERT_EQ(recorder_get_mics(&mics), 1);
    const std::string kept(reinterpret_cast<const char*>(mics[0].identification));
    EXPECT_EQ(kept, std::string(257, 'a') + "\xc3\xa4");
    recorder_free_array(mics);
}

TEST_F(StandInRecorderTest, ExampleScenariosLoad)
{
    const QDir examples(QStringLiteral(KUV_SOURCE_DIR "/examples/recorder"));
    const QStringList files = examples.entryList({QStringLiteral("*.json")}, QDir::Files);
    // Without this an empty or misplaced folder would pass, as the loop would have nothing to
    // check.
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        QFile file(examples.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        kuvrec_reset(file.readAll().constData());
        // Not initialised, but the scenario was read (a broken one answers 6).
        EXPECT_EQ(recorder_start(), 1) << name.toStdString();
    }
}

// One scenario with the codes that successive starts must return. The name becomes part of the
// test's name, so it has to be unique and made of letters, digits and underscores.
struct StartFailureCase
{
    const char* name;
    const char* scenario;
    bool initialise;
    std::vector<int> results; // of successive recorder_start calls
};

// The length of results sets how often recorder_start is called. With {9, 9, 4} the injection
// answers twice and is then used up, so the third start gets through to the missing folder and
// fails there with 4. An injection without "times" goes on answering, as the four 42s show.
const StartFailureCase startFailures[] = {
    {"NotInitialised", "{}", false, {1, 1}},
    {"InjectedAlways", R"({"start": {"result": 42}})", true, {42, 42, 42, 42}},
    {"InjectedTwiceThenTheOutputPathFails", R"({"start": {"result": 9, "times": 2}})", true, {9, 9, 4}},
    {"BrokenScenario", "[1, 2]", true, {6}},
    // A misspelt key or a value of the wrong type is refused, not ignored.
    {"MisspeltKey", R"({"start": {"reslut": 42}})", true, {6, 6}},
    {"UnknownTopLevelKey", R"({"microphone": []})", true, {6}},
    {"TextForANumber", R"({"start": {"result": "42"}})", true, {6}},
    {"ObjectForADeviceList", R"({"speakers": {"id": "spk"}})", true, {6}},
    {"SyntaxError", R"({"start": {"result": 42})", true, {6}},
};

// The base is already a GoogleTest fixture, so the parameter is added through WithParamInterface.
// TestWithParam would bring in a second ::testing::Test base.
class StartFailureTest : public StandInRecorderTest, public ::testing::WithParamInterface<StartFailureCase>
{
};

TEST_P(StartFailureTest, GivesTheCodes)
{
    const StartFailureCase& failure = GetParam();
    kuvrec_reset(failure.scenario);
    if (failure.initialise) {
        // A folder that does not exist: a start that gets past the injection fails to write.
        const RecordSettings settings = settingsFor(dir.path() + QStringLiteral("/missing/out.mkv"));
        const RecordCallbacks callbacks{};
        recorder_init(&settings, &callbacks);
    }
    for (const int expected : failure.results) {
        // Without a display the screen fails before the path is tried.
        EXPECT_EQ(recorder_start(), expected == 4 && !hasDisplay() ? 3 : expected);
    }
    EXPECT_FALSE(kuvrec_recording());
    // Failed starts count too, and the count begins anew with the kuvrec_reset above: for {9, 9,
    // 4} it is 3.
    EXPECT_EQ(kuvrec_call_count("recorder_start"), int(failure.results.size()));
}

INSTANTIATE_TEST_SUITE_P(Cases, StartFailureTest, ::testing::ValuesIn(startFailures),
                         [](const ::testing::TestParamInfo<StartFailureCase>& info) {
                             return info.param.name;
                         });

TEST_F(StandInRecorderTest, WithoutADisplayTheStartFails)
{
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    const RecordSettings settings = settingsFor(dir.path() + QStringLiteral("/out.mkv"));
    recorder_init(&settings, nullptr);
    // EXPECT rather than ASSERT, so that a failure still reaches the lines that put DISPLAY back.
    // Leaving here would make the later cases skip for want of a display.
    EXPECT_EQ(recorder_start(), 3);
    if (!display.isNull()) {
        qputenv("DISPLAY", display);
    }
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/out.mkv")));
}

TEST_F(StandInRecorderTest, AnAreaOutsideTheScreenIsRefused)
{
    if (!hasDisplay()) {
        GTEST_SKIP() << "needs an X display";
    }
    // X gives a screen's width and height as 16-bit numbers, so no screen is large enough for this
    // area, whatever display the test runs on.
    RecordSettings settings = settingsFor(dir.path() + QStringLiteral("/out.mkv"), 100000, 100000);
    recorder_init(&settings, nullptr);
    EXPECT_EQ(recorder_start(), 3);
}

struct ContainerCase
{
    const char* name;
    const char* fileName;
    const char* formatName; // as ffprobe names it, a part of its list
    const char* codec;
};

// The container follows the name; names FFmpeg does not know as a video file get Matroska.
const ContainerCase containers[] = {
    {"Mp4", "class.mp4", "mp4", "h264"},
    {"Matroska", "class.mkv", "matroska", "h264"},
    {"Avi", "class.avi", "avi", "mpeg4"},
    {"UnknownExtension", "class.recording", "matroska", "h264"},
    {"NoExtension", "class", "matroska", "h264"},
    {"PictureName", "still.png", "matroska", "h264"},
    {"PercentAndNonAscii", "100% Klassenzimmer \xe8\xaf\xbe\xe5\xa0\x82.mp4", "mp4", "h264"},
};

class ContainerTest : public StandInRecorderTest, public ::testing::WithParamInterface<ContainerCase>
{
};

TEST_P(ContainerTest, WritesAPlayableFileAtExactlyThePath)
{
    if (!hasDisplay()) {
        GTEST_SKIP() << "needs an X display";
    }
    const ContainerCase& container = GetParam();
    const QString path = dir.path() + QLatin1Char('/') + QString::fromUtf8(container.fileName);
    const RecordSettings settings = settingsFor(path);
    const RecordCallbacks callbacks = allCallbacks();
    recorder_init(&settings, &callbacks);
    ASSERT_EQ(recorder_start(), 0);
    EXPECT_TRUE(kuvrec_recording());
    // A start during a recording answers 2 and must leave the running one alone; the checks of the
    // file and of the single onStarted call below would show a restart.
    EXPECT_EQ(recorder_start(), 2);
    QTest::qWait(700);
    EXPECT_EQ(recorder_stop(), 0);
    EXPECT_EQ(recorder_stop(), 1);

    // The folder may hold this one name and nothing else. That rules out an extension added to
    // "class", a temporary file left beside the recording, and a percent sign or non-ASCII
    // character that was changed on the way.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QString::fromUtf8(container.fileName)});
    const MediaFacts facts = probeMedia(path);
    ASSERT_TRUE(facts.read) << path.toStdString();
    // ffprobe names a format by a list of its aliases, such as "matroska,webm", so the expected
    // name has to be one entry of the list and not the whole text.
    EXPECT_TRUE(facts.formatName.split(QLatin1Char(',')).contains(QLatin1String(container.formatName)))
        << facts.formatName.toStdString();
    EXPECT_EQ(facts.codec, QLatin1String(container.codec));
    EXPECT_EQ(facts.width, 320);
    EXPECT_EQ(facts.height, 240);
    // 0.7 seconds at 30 frames a second make about 21 frames; the low bound leaves room for a slow
    // machine.
    EXPECT_GT(facts.frames, 5);
    EXPECT_EQ(startedCalls.load(), 1);
    EXPECT_EQ(stoppedCalls.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ContainerTest, ::testing::ValuesIn(containers),
                         [](const ::testing::TestParamInfo<ContainerCase>& info) { return info.param.name; });

TEST_F(StandInRecorderTest, APathIsAFileNeverAProtocol)
{
    if (!hasDisplay()) {
        GTEST_SKIP() << "needs an X display";
    }
    const QString before = QDir::currentPath();
    // The path has to be relative to test this: FFmpeg would take a leading "pipe:" for its pipe
    // protocol, while an absolute path begins with a slash and would hide the difference. Hence
    // the change of folder.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const RecordSettings settings = settingsFor(QStringLiteral("pipe:1.mkv"));
    recorder_init(&settings, nullptr);
    const int result = recorder_start();
    QTest::qWait(300);
    recorder_stop();
    // The old folder is restored before the result is asserted, since a failing ASSERT returns at
    // once and would leave the process in a folder that is about to be deleted.
    QDir::setCurrent(before);
    ASSERT_EQ(result, 0);
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/pipe:1.mkv")));
}

// What the stand-in finds at the path: it writes only a plain file, never through a link, and
// never waits on what it opens.
struct PathKindCase
{
    const char* name;
    std::function<QString(const QString& folder)> make; // returns the path to record to
};

// Each entry makes its object inside the running test, because the temporary folder does not exist
// yet when this table is built. An empty string reports that the object could not be made.
const PathKindCase refusedPaths[] = {
    {"PipeWithoutReader",
     [](const QString& folder) {
         const QString path = folder + QStringLiteral("/pipe.mkv");
         // Opening a pipe for writing normally blocks until someone reads from it, so a recorder
         // that simply opened this path would hang in recorder_start instead of answering.
         return mkfifo(path.toUtf8().constData(), 0600) == 0 ? path : QString();
     }},
    {"Folder",
     [](const QString& folder) {
         const QString path = folder + QStringLiteral("/folder.mkv");
         return QDir().mkdir(path) ? path : QString();
     }},
    {"Device", [](const QString&) { return QStringLiteral("/dev/null"); }},
    {"LinkToAFile",
     [](const QString& folder) {
         const QString target = folder + QStringLiteral("/target.txt");
         QFile file(target);
         if (!file.open(QIODevice::WriteOnly) || file.write("keep me") != 7) {
             return QString();
         }
         const QString path = folder + QStringLiteral("/link.mkv");
         return QFile::link(target, path) ? path : QString();
     }},
};

class RefusedPathTest : public StandInRecorderTest, public ::testing::WithParamInterface<PathKindCase>
{
};

TEST_P(RefusedPathTest, IsRefusedAtOnceAndLeftAlone)
{
    if (!hasDisplay()) {
        GTEST_SKIP() << "needs an X display";
    }
    const QString path = GetParam().make(dir.path());
    // Tells a failed preparation from a refusal by the recorder, which is what the case is about.
    ASSERT_FALSE(path.isEmpty());
    const RecordSettings settings = settingsFor(path);
    recorder_init(&settings, nullptr);
    EXPECT_EQ(recorder_start(), 4);
    EXPECT_FALSE(kuvrec_recording());
    QFile target(dir.path() + QStringLiteral("/target.txt"));
    // Only the link's entry creates this file. For it the content must be unchanged: opening the
    // link with truncation would already have emptied the target, even if the start failed
    // afterwards.
    if (target.exists()) {
        ASSERT_TRUE(target.open(QIODevice::ReadOnly));
        EXPECT_EQ(target.readAll(), QByteArray("keep me"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedPathTest, ::testing::ValuesIn(refusedPaths),
                         [](const ::testing::TestParamInfo<PathKindCase>& info) { return info.param.name; });

TEST_F(StandInRecorderTest, APipeWithAReaderIsRefusedToo)
{
    if (!hasDisplay()) {
        GTEST_SKIP() << "needs an X display";
    }
    const QString path = dir.path() + QStringLiteral("/read.mkv");
    ASSERT_EQ(mkfifo(path.toUtf8().constData(), 0600), 0);
    // Without O_NONBLOCK this open would itself wait for a writer. With a reader present a
    // writer's open succeeds at once, so the refusal has to come from the kind of file and not
    // from a failed open.
    const int reader = ::open(path.toUtf8().constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const RecordSettings settings = settingsFor(path);
    recorder_init(&settings, nullptr);
    EXPECT_EQ(recorder_start(), 4);
    char byte;
    // 0 means that no writer has the pipe open and -1 that there is nothing to read; 1 would mean
    // that the recorder had written into it.
    EXPECT_LE(::read(reader, &byte, 1), 0);
    ::close(reader);
}

TEST_F(StandInRecorderTest, RecordsTheScreensChangesWithPreviewsOfTheRealSize)
{
    if (!hasDisplay()) {
        GTEST_SKIP() << "needs an X display";
    }
    ChangingWindow window;
    ASSERT_TRUE(window.exposed());
    const QString path = dir.path() + QStringLiteral("/screen.mkv");
    // Half of the captured area in the file.
    RecordSettings settings = settingsFor(path, 400, 300);
    // 400 x 300 at 50 percent gives the 200 x 150 expected of the file. The preview is expected at
    // 320 x 240 with 4 bytes a pixel, 307200 bytes, so its size is neither the area's nor the
    // file's.
    settings.scalePercent = 50;
    const RecordCallbacks callbacks = allCallbacks();
    recorder_init(&settings, &callbacks);
    ASSERT_EQ(recorder_start(), 0);
    window.changeFor(2200);
    recorder_stop();

    EXPECT_GE(previewCalls.load(), 2);
    EXPECT_EQ(previewType.load(), int(RecorderPreviewBgra));
    EXPECT_EQ(previewWidth.load(), 320);
    EXPECT_EQ(previewHeight.load(), 240);
    EXPECT_EQ(previewSize.load(), 320 * 240 * 4);
    EXPECT_TRUE(previewBytesReadable.load());

    const MediaFacts facts = probeMedia(path);
    ASSERT_TRUE(facts.read);
    EXPECT_EQ(facts.width, 200);
    EXPECT_EQ(facts.height, 150);
    EXPECT_DOUBLE_EQ(facts.frameRate, 30.0);
    EXPECT_NEAR(facts.duration, 2.2, 0.6);
    // Counts pictures that differ. A file that repeated its first picture would have the right
    // length and rate and fail only here.
    EXPECT_GT(facts.distinctFrames, 5);
}

TEST_F(StandInRecorderTest, ReleaseEndsARunningRecordingAndNeedsANewInit)
{
    if (!hasDisplay()) {
        GTEST_SKIP() << "needs an X display";
    }
    const QString path = dir.path() + QStringLiteral("/released.mkv");
    const RecordSettings settings = settingsFor(path);
    recorder_init(&settings, nullptr);
    ASSERT_EQ(recorder_start(), 0);
    QTest::qWait(300);
    // No stop comes before it, so the release itself has to finish the file, which the probe at
    // the end reads. The start that follows answers 1, as it does before any init.
    EXPECT_EQ(recorder_release(), 0);
    EXPECT_FALSE(kuvrec_recording());
    EXPECT_EQ(recorder_start(), 1);
    EXPECT_TRUE(probeMedia(path).read);
}

// Takes what the process writes to stderr for the scope's length.
class StderrCapture
{
public:
    explicit StderrCapture(const QString& path) : file(path)
    {
        // Text still in the buffer belongs to the time before the capture and would otherwise end
        // up in the file. The redirection works on descriptor 2 itself, so it also catches what
        // libraries write.
        std::fflush(stderr);
        saved = ::dup(2);
        const int target = ::open(path.toUtf8().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(target, 2);
        ::close(target);
    }
    ~StderrCapture() { restore(); }
    QString text()
    {
        // Ends the capture before reading, so that buffered text is flushed into the file.
        // Whatever is written to stderr after the first call of text() is no longer caught.
        restore();
        QFile read(file);
        return read.open(QIODevice::ReadOnly) ? QString::fromUtf8(read.readAll()) : QString();
    }

private:
    void restore()
    {
        if (saved >= 0) {
            std::fflush(stderr);
            ::dup2(saved, 2);
            ::close(saved);
            // Marks the descriptor as given back. The destructor calls restore() again after
            // text(), and without this it would duplicate and close a number that may by then
            // belong to another file.
            saved = -1;
        }
    }
    QString file;
    int saved = -1;
};

// A private PulseAudio server with two null sources, for the cases with sound.
class AudioServer
{
public:
    explicit AudioServer(const QString& folder) : socket(folder + QStringLiteral("/pulse.sock"))
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (program.isEmpty()) {
            return;
        }
        server.setProcessChannelMode(QProcess::MergedChannels);
        // With -n the server loads no default script, so it has just the modules listed here. It
        // runs without a PID file so as not to collide with a server the user already has, and it
        // does not exit while idle between the cases' connections.
        server.start(program,
                     {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                      QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=false"),
                      QStringLiteral("-L"),
                      QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket,
                      QStringLiteral("-L"), QStringLiteral("module-null-source source_name=kuvmic"),
                      QStringLiteral("-L"), QStringLiteral("module-null-source source_name=kuvspeaker")});
        // A started process is not yet one that accepts connections; the socket's appearance shows
        // that the module has been loaded.
        running =
            server.waitForStarted(10000) && QTest::qWaitFor([this] { return QFile::exists(socket); }, 10000);
    }
    ~AudioServer()
    {
        // The check has to come before freeze() as well: without a process processId() is 0, and
        // kill() with 0 signals the whole process group, the test included.
        if (server.state() != QProcess::NotRunning) {
            freeze(false);
            server.kill();
            server.waitForFinished(5000);
        }
    }
    bool isRunning() const { return running; }
    QString address() const { return QStringLiteral("unix:") + socket; }
    // Stops the server's process in its tracks, or lets it go on: its clients' reads wait.
    void freeze(bool frozen) { ::kill(pid_t(server.processId()), frozen ? SIGSTOP : SIGCONT); }

private:
    QString socket;
    QProcess server;
    bool running = false;
};

// Sets an environment variable for the scope's length.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const QByteArray& value) : name(name), before(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing, so each is put back as it was.
        if (before.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, before);
        }
    }

private:
    // Holds the pointer, not a copy, so the text has to outlive the object; the cases pass
    // literals.
    const char* name;
    QByteArray before;
};

// Works on its own copy of the settings. The ids have to match the source names that AudioServer
// gives its two null sources, and each must fit its field with the terminating zero.
RecordSettings withDevices(RecordSettings settings, const char* microphone, const char* speaker)
{
    std::strcpy(reinterpret_cast<char*>(settings.microphone.identification), microphone);
    settings.microphone.flag = 1;
    std::strcpy(reinterpret_cast<char*>(settings.speaker.identification), speaker);
    settings.speaker.flag = 1;
    return settings;
}

// Cases with sound: a display, and a private audio server that the recorder is pointed at.
class SoundRecorderTest : public StandInRecorderTest
{
protected:
    void SetUp() override
    {
        StandInRecorderTest::SetUp();
        if (!hasDisplay()) {
            GTEST_SKIP() << "needs an X display";
        }
        audio = std::make_unique<AudioServer>(dir.path());
        if (!audio->isRunning()) {
            GTEST_SKIP() << "needs pulseaudio";
        }
        server = std::make_unique<ScopedEnv>("PULSE_SERVER", audio->address().toUtf8());
    }

    // Members are destroyed in reverse order: PULSE_SERVER is put back first, then the server is
    // killed, and last the base class removes the folder that holds its socket.
    std::unique_ptr<AudioServer> audio;
    std::unique_ptr<ScopedEnv> server;
};

TEST_F(SoundRecorderTest, TheChosenDevicesAddASoundStreamEachThatKeepsTime)
{
    const QString path = dir.path() + QStringLiteral("/sound.mp4");
    const RecordSettings settings = withDevices(settingsFor(path), "kuvmic", "kuvspeaker");
    recorder_init(&settings, nullptr);
    ASSERT_EQ(recorder_start(), 0);
    QTest::qWait(2500);
    recorder_stop();
    const MediaFacts facts = probeMedia(path);
    ASSERT_TRUE(facts.read);
    ASSERT_EQ(facts.audioDurations.size(), 2);
    for (const double seconds : facts.audioDurations) {
        EXPECT_NEAR(seconds, 2.5, 1.0);
    }
}

TEST_F(SoundRecorderTest, ASoundServerThatStopsAnsweringDoesNotHoldTheStop)
{
    const QString path = dir.path() + QStringLiteral("/frozen.mkv");
    const RecordSettings settings = withDevices(settingsFor(path), "kuvmic", "kuvspeaker");
    const RecordCallbacks callbacks = allCallbacks();
    recorder_init(&settings, &callbacks);
    ASSERT_EQ(recorder_start(), 0);
    // More than one preview shows that the recording is under way before the server is frozen, so
    // the case tests the stop and not the start.
    ASSERT_TRUE(QTest::qWaitFor([] { return previewCalls.load() > 1; }, 10000));
    audio->freeze(true);
    // What the server sent before it froze is read first; then the sound threads wait in their
    // reads for good. The picture goes on meanwhile.
    QTest::qWait(3000);
    StderrCapture errors(dir.path() + QStringLiteral("/stderr.txt"));
    // Returns although both sound threads wait in their reads.
    EXPECT_EQ(recorder_stop(), 0);
    const QString said = errors.text();
    EXPECT_TRUE(said.contains(QStringLiteral("the sound of kuvmic does not answer: its stream ends here")))
        << said.toStdString();
    EXPECT_EQ(stoppedCalls.load(), 1);
    const MediaFacts facts = probeMedia(path);
    ASSERT_TRUE(facts.read);
    EXPECT_GT(facts.frames, 5);
    // Both streams stay in the file although their sound ended early; only their length suffers.
    EXPECT_EQ(facts.audioDurations.size(), 2);
    // The server answers again: the threads left behind end without writing.
    audio->freeze(false);
}

TEST_F(StandInRecorderTest, WithoutAnAudioServerTheFileHasThePicturesOnly)
{
    if (!hasDisplay()) {
        GTEST_SKIP() << "needs an X display";
    }
    // Nothing listens at this address, so connecting fails at once. Setting it also keeps the
    // recorder away from a sound server that the machine may be running.
    const ScopedEnv server("PULSE_SERVER", "unix:" + dir.path().toUtf8() + "/no-server.sock");
    const QString path = dir.path() + QStringLiteral("/silent.mp4");
    const RecordSettings settings = withDevices(settingsFor(path), "kuvmic", "kuvspeaker");
    recorder_init(&settings, nullptr);
    ASSERT_EQ(recorder_start(), 0);
    QTest::qWait(500);
    recorder_stop();
    const MediaFacts facts = probeMedia(path);
    ASSERT_TRUE(facts.read);
    EXPECT_GT(facts.frames, 5);
    EXPECT_TRUE(facts.audioDurations.isEmpty());
}

TEST_F(StandInRecorderTest, AScenariosBreakOffEndsTheRecordingAndCallsOnErrorWithItsCode)
{
    if (!hasDisplay()) {
        GTEST_SKIP() << "needs an X display";
    }
    kuvrec_reset(R"({"breakOff": {"afterMs": 300, "code": -77}})");
    const QString path = dir.path() + QStringLiteral("/broken.mkv");
    const RecordSettings settings = settingsFor(path);
    const RecordCallbacks callbacks = allCallbacks();
    recorder_init(&settings, &callbacks);
    ASSERT_EQ(recorder_start(), 0);
    ASSERT_TRUE(QTest::qWaitFor([] { return errorCalls.load() > 0; }, 10000));
    EXPECT_EQ(errorCode.load(), -77);
    EXPECT_EQ(errorCalls.load(), 1);
    EXPECT_FALSE(kuvrec_recording());
    // Ended already: a stop finds nothing, a release is still taken.
    EXPECT_EQ(recorder_stop(), 1);
    EXPECT_EQ(recorder_release(), 0);
    // A recording that breaks off reports onStopped as well as onError, and the stop and release
    // after it must not report it a second time.
    EXPECT_EQ(stoppedCalls.load(), 1);
    EXPECT_TRUE(probeMedia(path).read);
}

// A display of its own that the test can take away while it is recorded.
class PrivateDisplay
{
public:
    PrivateDisplay()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (program.isEmpty()) {
            return;
        }
        // Starts between 700 and 899 so that test processes running side by side seldom try the
        // same number: process 12345 starts at 845. The loop then steps past each number whose
        // lock file exists.
        int number = 700 + int(QCoreApplication::applicationPid() % 200);
        while (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))) {
            ++number;
        }
        name = QStringLiteral(":%1").arg(number);
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The screen is exactly as large as the default area of settingsFor, so a larger area
        // would be refused on this display.
        server.start(program,
                     {name, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("320x240x24"),
                      QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
        running =
            server.waitForStarted(10000) && QTest::qWaitFor([&] { return QFile::exists(socket); }, 10000);
    }
    ~PrivateDisplay() { end(); }
    // May be called more than once: the test ends the display in the middle of a recording and the
    // destructor calls this again.
    void end()
    {
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished(5000);
        }
    }
    bool isRunning() const { return running; }
    QByteArray display() const { return name.toUtf8(); }

private:
    QProcess server;
    QString name;
    bool running = false;
};

TEST_F(StandInRecorderTest, AScreenThatGoesAwayBreaksTheRecordingOffWithFfmpegsCode)
{
    PrivateDisplay screen;
    if (!screen.isRunning()) {
        GTEST_SKIP() << "needs Xvfb";
    }
    const ScopedEnv display("DISPLAY", screen.display());
    const QString path = dir.path() + QStringLiteral("/gone.mp4");
    const RecordSettings settings = settingsFor(path);
    const RecordCallbacks callbacks = allCallbacks();
    recorder_init(&settings, &callbacks);
    ASSERT_EQ(recorder_start(), 0);
    ASSERT_TRUE(QTest::qWaitFor([] { return previewCalls.load() > 1; }, 10000));
    screen.end();
    ASSERT_TRUE(QTest::qWaitFor([] { return errorCalls.load() > 0; }, 10000));
    // FFmpeg's error codes are negative; which one comes depends on how the loss is noticed, so
    // only the sign is checked.
    EXPECT_LT(errorCode.load(), 0);
    // Unlike after a scenario's break-off, where the stop answers 1, the recording here still
    // takes its stop.
    EXPECT_EQ(recorder_stop(), 0);
    const MediaFacts facts = probeMedia(path);
    ASSERT_TRUE(facts.read);
    EXPECT_GT(facts.frames, 5);
}

TEST_F(StandInRecorderTest, AnAudioServerThatNeverAnswersDoesNotHoldTheStart)
{
    if (!hasDisplay()) {
        GTEST_SKIP() << "needs an X display";
    }
    // Differs from an address without a server: the connection is made but gets no answer, so
    // nothing fails at once and only a time limit can end the wait.
    SilentAudioServer server(dir.path() + QStringLiteral("/silent.sock"));
    ASSERT_TRUE(server.listening());
    const ScopedEnv address("PULSE_SERVER", server.address().toUtf8());
    const QString path = dir.path() + QStringLiteral("/unanswered.mp4");
    const RecordSettings settings = withDevices(settingsFor(path), "kuvmic", "kuvspeaker");
    recorder_init(&settings, nullptr);
    // Opened before the start, so that the messages are caught whether they come during the start
    // or later while recording.
    StderrCapture errors(dir.path() + QStringLiteral("/stderr.txt"));
    ASSERT_EQ(recorder_start(), 0);
    // The start is back while both devices' connections still wait for an answer: it did not
    // wait for libpulse to give up on them (a connection made late is waited for here).
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.waitingClients() == 2; }, 10000));
    QTest::qWait(500);
    recorder_stop();
    const QString said = errors.text();
    EXPECT_TRUE(
        said.contains(QStringLiteral("the audio server does not answer for kuvmic: recording without it")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("the audio server does not answer for kuvspeaker")))
        << said.toStdString();
    const MediaFacts facts = probeMedia(path);
    ASSERT_TRUE(facts.read);
    EXPECT_GT(facts.frames, 5);
    EXPECT_TRUE(facts.audioDurations.isEmpty());
}

} // namespace
