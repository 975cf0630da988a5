// The recording service over the stand-in recorder, recording a small area of the real screen:
// retries, stops, break-offs and previews of running recordings, read back with FFmpeg's tools.

#include "recordingServiceFixture.h"
#include "mediaProbe.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// An unset DISPLAY and an empty one both count as no display.
bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}
// Upper limit for each wait on a break-off. The break-off is scripted to come after 300 ms, so a
// passing test leaves the wait early and only a failing one uses it up.
const int breakOffLimitMs = 10000;

// These record a small area of the real screen.
class RecordingOnScreenTest : public RecordingServiceFixture
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp at once, so the base SetUp does not run and googletest
        // leaves out the test body.
        if (!hasDisplay()) {
            GTEST_SKIP() << "needs an X display";
        }
        RecordingServiceFixture::SetUp();
        // Previews and files are checked against this size below: 320 by 240 gives previews of 320
        // * 240 * 4 = 307200 bytes.
        desktop.setScreenSize(kuvos::Size{320, 240});
    }
};

TEST_F(RecordingOnScreenTest, ARetryThatSucceedsEndsTheRetries)
{
    // The first two starts fail with code 8 and the third succeeds, which makes three calls in
    // all.
    kuvrec_reset(R"({"start": {"result": 8, "times": 2}})");
    const QString path = dir.path() + QStringLiteral("/retried.mkv");
    EXPECT_TRUE(service->startWithRetry(path.toUtf8()));
    EXPECT_TRUE(kuvrec_recording());
    EXPECT_EQ(kuvrec_call_count("recorder_start"), 3);
    // The first attempt has no number of its own, so "retry Record: 2" announces the third
    // attempt, the one that succeeds.
    const std::vector<std::string> expected{"I recorder_start err 8", "I retry Record: 1",
                                            "I recorder_start err 8", "I retry Record: 2"};
    EXPECT_EQ(waitForServiceLines(expected.size()), expected);
    // Lets the recording run for a moment, so that the file holds something to read back.
    QTest::qWait(300);
    service->stop();
    EXPECT_TRUE(probeMedia(path).read);
}

TEST_F(RecordingOnScreenTest, AStartWhileRecordingIsRefusedFourTimes)
{
    const QString path = dir.path() + QStringLiteral("/running.mkv");
    ASSERT_TRUE(service->startWithRetry(path.toUtf8()));
    EXPECT_FALSE(service->startWithRetry((dir.path() + QStringLiteral("/second.mkv")).toUtf8()));
    // The count stays at the first recording's one call: the refusals happen before the library is
    // asked, and only the log shows that there were four.
    EXPECT_EQ(kuvrec_call_count("recorder_start"), 1);
    const std::string refused = "E Record is running do not start again";
    // One attempt and three retries: four refusals with three retry lines between them, seven
    // lines in all.
    const std::vector<std::string> expected{refused, "I retry Record: 1", refused, "I retry Record: 2",
                                            refused, "I retry Record: 3", refused};
    // The running recording's previews are logged from the recorder's thread, at any place among
    // these lines.
    const auto withoutPreviews = [this] {
        std::vector<std::string> lines;
        for (const std::string& line : serviceLines()) {
            // rfind with position 0 matches only at the start of the line, so this is a plain test
            // for a prefix.
            if (line.rfind("I on_preview_image", 0) != 0) {
                lines.push_back(line);
            }
        }
        return lines;
    };
    // Waits on the filtered count, because previews could bring the raw count to seven before the
    // last refusal is logged.
    EXPECT_TRUE(QTest::qWaitFor([&] { return withoutPreviews().size() >= expected.size(); }, 10000));
    EXPECT_EQ(withoutPreviews(), expected);
    EXPECT_TRUE(kuvrec_recording());
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/second.mkv")));
}

TEST_F(RecordingOnScreenTest, StopEndsTheRecordingAndGivesEverythingBack)
{
    // One flagged device in each list, so that both lists are in use and the check for zero held
    // arrays after the stop covers both.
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
    // Counts both recordings, as nothing resets the recorder between them.
    EXPECT_EQ(kuvrec_call_count("recorder_start"), 2);
}

TEST_F(RecordingOnScreenTest, ARecordingThatBreaksOffIsReportedEndedAndMakesRoomForTheNext)
{
    std::vector<int> reported;
    // The handler writes to a local vector by reference, so it has to be taken off again before
    // the test returns.
    service->setBreakOffHandler([&reported](int code) { reported.push_back(code); });
    kuvrec_reset(R"({"breakOff": {"afterMs": 300, "code": -28},
                     "microphones": [{"id": "m", "flag": 1}], "speakers": [{"id": "s", "flag": 1}]})");
    const QString path = dir.path() + QStringLiteral("/broken.mp4");
    ASSERT_TRUE(service->startWithRetry(path.toUtf8()));
    // qWaitFor keeps the event loop running, which a notice handed over from another thread needs
    // in order to arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reported.empty(); }, breakOffLimitMs));
    service->setBreakOffHandler(nullptr);
    EXPECT_EQ(reported, std::vector<int>{-28});
    // Ended by the service: the library is released and holds no lists.
    EXPECT_FALSE(kuvrec_recording());
    EXPECT_EQ(kuvrec_call_count("recorder_release"), 1);
    EXPECT_EQ(kuvrec_arrays_held(), 0);
    const std::vector<std::string> expected{"E Record broke off, code -28: " + path.toStdString()};
    // The log line may come later than the handler's call, so it gets a wait of its own.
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

TEST_F(RecordingOnScreenTest, ABreakOffNoticeOfARecordingStoppedSinceIsIgnored)
{
    int reported = 0;
    service->setBreakOffHandler([&reported](int) { ++reported; });
    const QString path = dir.path() + QStringLiteral("/stopped.mkv");
    ASSERT_TRUE(service->startWithRetry(path.toUtf8()));
    RecordCallbacks callbacks;
    // Passes null for the settings, as only the callbacks are wanted here.
    ASSERT_TRUE(kuvrec_last_init(nullptr, &callbacks));
    ASSERT_NE(callbacks.onError, nullptr);
    // The notice comes from the library's thread and reaches the GUI thread after the stop.
    std::thread([&callbacks] { callbacks.onError(-5); }).join();
    // The thread has been joined, so the notice was given before this stop, but the GUI thread has
    // not run its event loop since.
    service->stop();
    ASSERT_TRUE(service->startWithRetry((dir.path() + QStringLiteral("/again.mkv")).toUtf8()));
    // Delivers the waiting notice while the second recording runs. A check for "is something
    // recording" alone would end this recording for the first one's error.
    QCoreApplication::sendPostedEvents();
    service->setBreakOffHandler(nullptr);
    EXPECT_EQ(reported, 0);
    EXPECT_TRUE(kuvrec_recording());
    EXPECT_TRUE(serviceErrors().empty());
}

TEST_F(RecordingOnScreenTest, APathOfExactly780BytesIsRecordedTo)
{
    // Folders of 200 bytes at most, then a file name that makes the path 780 bytes long.
    QByteArray path = dir.path().toUtf8();
    // Each round adds 201 bytes. From a folder of 30 bytes the path grows to 231, 432 and 633,
    // where 147 are left. The loop leaves 50 to 250 bytes, enough for the slash and ".mkv" and
    // short enough for a file name under the usual limit of 255.
    while (780 - path.size() > 250) {
        path.append('/').append(QByteArray(200, 'd'));
    }
    ASSERT_TRUE(QDir().mkpath(QString::fromUtf8(path)));
    path.append('/');
    // The size is taken after the slash was added: at 634 bytes, 142 letters and the 4 bytes of
    // ".mkv" make 780.
    path.append(QByteArray(780 - path.size() - 4, 'f')).append(".mkv");
    ASSERT_EQ(path.size(), 780);
    ASSERT_TRUE(service->startWithRetry(path));
    QTest::qWait(300);
    service->stop();
    EXPECT_TRUE(probeMedia(QString::fromUtf8(path)).read);
}

TEST_F(RecordingOnScreenTest, PreviewsWhileRecordingAreLoggedWithTheirSize)
{
    const QString path = dir.path() + QStringLiteral("/preview.mkv");
    ASSERT_TRUE(service->startWithRetry(path.toUtf8()));
    QDeadlineTimer deadline(10000);
    std::vector<std::string> lines;
    // Ends at the first logged line or after ten seconds, whichever comes first.
    while (lines.empty() && !deadline.hasExpired()) {
        QTest::qWait(50);
        lines = serviceLines();
    }
    service->stop();
    // Stops the test here when nothing was logged, since lines[0] of an empty vector must not be
    // read.
    ASSERT_FALSE(lines.empty());
    // The stand-in's previews are 320 pixels wide in 4-byte pixels, of type 1.
    EXPECT_EQ(lines[0], "I on_preview_image size:" + std::to_string(320 * 240 * 4) + " type 1");
}

} // namespace
