#include "meetingFixture.h"

#include "simsdk/simControl.h"
#include "traceFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QTest>

#include <algorithm>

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

MeetingFixture::MeetingFixture(const kuvos::Rect& outerRect) : outerRect(outerRect) {}

void MeetingFixture::SetUp()
{
    ASSERT_TRUE(traceDir.isValid());
    kuvos::MemoryWindow outer;
    outer.title = outerTitle;
    outer.windowRect = outerRect;
    outerHandle = desktop.addWindow(outer);
}

void MeetingFixture::TearDown()
{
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
    ASSERT_EQ(holder->InitSDK(&init), 0);
    controller = std::make_unique<MeetingController>(holder.get(), joinWatchMs);
    QObject::connect(controller.get(), &MeetingController::sendMsg,
                     [this](const QJsonObject& msg) { reports.push_back(msg); });
    QObject::connect(controller.get(), &MeetingController::meetingStatus,
                     [this](KUVSDK::MeetingStatus status, int result) {
                         statuses.push_back({status, result});
                     });
    controller->setCustomMode(customMode);
    controller->setOuterWndName(QString::fromLatin1(outerTitle));
}

int MeetingFixture::join()
{
    JoinMeetingInfo info;
    info.wndName = QString::fromLatin1(outerTitle);
    info.meetingNum = QStringLiteral("123456789");
    info.phone = QString::fromLatin1(myPhone);
    return controller->joinMeeting(info);
}

bool MeetingFixture::waitForStatus(int status)
{
    return QTest::qWaitFor(
        [&] {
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
        if (entry.value(QStringLiteral("kind")).toString() == QLatin1String("call") &&
            entry.value(QStringLiteral("object")).toString() == QLatin1String(object) &&
            entry.value(QStringLiteral("op")).toString() == QLatin1String(op)) {
            found.push_back(entry.value(QStringLiteral("args")).toObject());
        }
    }
    return found;
}
