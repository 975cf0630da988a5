/*
 * Runs a MeetingController against the simulated SDK, with the outer window either on an in-memory
 * desktop or on a real X display. SetUp() makes that window, start() loads a scenario and builds
 * the controller, and only then can join() or enter() be called. What happens is read back from
 * three places: the reports and statuses that the sink collects, and the calls in the simulator's
 * trace file.
 */
#include "meetingFixture.h"

#include "common/windowHelpers.h"
#include "simsdk/simControl.h"
#include "traceFile.h"
#include "xDisplay.h"

#include <QFile>
#include <QJsonDocument>
#include <QTest>

#include <algorithm>

// GoogleTest finds this by argument lookup and so prints an object in a failed check as compact
// JSON.
void PrintTo(const QJsonObject& object, std::ostream* out)
{
    *out << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

QJsonArray parseArray(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).array();
}

QJsonObject parseObject(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

MeetingFixture::MeetingFixture(const kuvos::Rect& outerRect, const MeetingDesktop& where)
    : outerRect(outerRect), where(where)
{
    // On X11 nothing is installed here, so SetUp() asks the back end already in place for the
    // window's rectangle.
    if (!where.x11) {
        installed.emplace(desktop);
    }
}

void MeetingFixture::SetUp()
{
    ASSERT_TRUE(traceDir.isValid());
    if (where.x11) {
        if (!hasWindowManager()) {
            // Skipping leaves SetUp() and the case body does not run, but TearDown() still does,
            // with controller and holder still empty.
            GTEST_SKIP() << "needs an X display with a window manager";
        }
        outerWidget = std::make_unique<QWidget>();
        outerWidget->setWindowTitle(QString::fromLatin1(where.title));
        outerWidget->setWindowFlags(Qt::FramelessWindowHint);
        outerWidget->setGeometry(outerRect.left, outerRect.top, outerRect.width(), outerRect.height());
        outerWidget->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(outerWidget.get()));
        // The manager may place it first where it likes and take the asked place a moment later.
        kuvos::Rect seen;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                outerHandle = findWindowByTitle(QString::fromLatin1(where.title));
                return outerHandle != 0 && kuvos::windows().windowRect(outerHandle, &seen) &&
                       seen.left == outerRect.left && seen.top == outerRect.top &&
                       seen.right == outerRect.right && seen.bottom == outerRect.bottom;
            },
            waitLimitMs));
        return;
    }
    kuvos::MemoryWindow outer;
    outer.title = outerTitle;
    outer.windowRect = outerRect;
    outerHandle = desktop.addWindow(outer);
}

void MeetingFixture::TearDown()
{
    // The controller was given a bare pointer to the holder, so it has to go first.
    controller.reset();
    holder.reset();
    kuvsim_set_trace_file(nullptr);
    kuvsim_reset(nullptr);
}

void MeetingFixture::start(const QByteArray& scenario, bool customMode, int joinWatchMs)
{
    kuvsim_reset(scenario.constData());
    kuvsim_set_trace_file(tracePath().toUtf8().constData());
    holder = std::make_unique<SDKInterfaceWrap>();
    KUVSDK::InitParam init;
    init.enableCustomizedUI = true;
    // A failed ASSERT leaves only this function, and the case goes on with no controller unless it
    // checks HasFatalFailure().
    ASSERT_EQ(holder->InitSDK(&init), 0);
    // The sink is filled before the controller exists, so nothing it reports from its construction
    // on is missed. The two lists are not emptied here: a second start() in one case adds to them.
    sink.message = [this](const QJsonObject& msg) { reports.push_back(msg); };
    sink.meetingStatus = [this](KUVSDK::MeetingStatus status, int result) {
        statuses.push_back({status, result});
    };
    controller = std::make_unique<MeetingController>(sink, holder.get(), joinWatchMs);
    controller->setCustomMode(customMode);
    controller->setOuterWndName(QString::fromLatin1(where.title));
}

int MeetingFixture::join()
{
    JoinMeetingInfo info;
    info.wndName = QString::fromLatin1(where.title);
    info.meetingNum = QStringLiteral("123456789");
    info.phone = QString::fromLatin1(myPhone);
    return controller->joinMeeting(info);
}

bool MeetingFixture::waitForStatus(int status)
{
    return QTest::qWaitFor(
        [&] {
            // Searches all statuses recorded so far, so one that has already passed counts, and
            // waiting for a second occurrence returns at once.
            return std::any_of(statuses.begin(), statuses.end(),
                               [status](const std::pair<int, int>& s) { return s.first == status; });
        },
        waitLimitMs);
}

void MeetingFixture::enter()
{
    ASSERT_EQ(join(), 0);
    ASSERT_TRUE(waitForStatus(KUVSDK::MeetingInProgress));
}

bool MeetingFixture::settle()
{
    // Waits until the simulator has no event left, so that a case can also check that something
    // did not happen.
    return QTest::qWaitFor([] { return kuvsim_pending_events() == 0; }, waitLimitMs);
}

std::vector<QJsonObject> MeetingFixture::reportsOf(const char* type) const
{
    std::vector<QJsonObject> found;
    for (const QJsonObject& report : reports) {
        if (report.value(QStringLiteral("type")).toString() == QLatin1String(type)) {
            found.push_back(report);
        }
    }
    return found;
}

QString MeetingFixture::tracePath() const
{
    return traceDir.filePath(QStringLiteral("trace.jsonl"));
}

std::vector<QJsonObject> MeetingFixture::traceArgs(const char* object, const char* op) const
{
    std::vector<QJsonObject> found;
    for (const QJsonObject& entry : traceLines(tracePath())) {
        // Only entries of kind "call" with this object and op are taken. An entry without "args"
        // adds an empty object, so the size of the result is still the number of calls.
        if (entry.value(QStringLiteral("kind")).toString() == QLatin1String("call") &&
            entry.value(QStringLiteral("object")).toString() == QLatin1String(object) &&
            entry.value(QStringLiteral("op")).toString() == QLatin1String(op)) {
            found.push_back(entry.value(QStringLiteral("args")).toObject());
        }
    }
    return found;
}
