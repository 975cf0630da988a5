/*
 * Gives each case a newly reset simulated SDK, a holder over it and a trace file, then reads the
 * calls back out of that trace. The simulation, its trace setting and the init flag are shared by
 * the whole process, so setup and teardown both reset the simulation. Its events come through Qt's
 * event loop, so a case has to wait for them with pumpUntil or drained.
 */
#include "sdkFixture.h"

#include "sdk/initSdkWorkFlow.h"

#include "simsdk/simControl.h"
#include "waitFor.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

bool pumpUntil(const std::function<bool()>& cond)
{
    return waitFor(cond, defaultWaitLimit, [] { QTest::qWait(5); });
}

KUVSDK::InitParam initRecord()
{
    KUVSDK::InitParam record;
    record.languageId = 2;
    record.enableLogging = true;
    return record;
}

void SdkFixture::SetUp()
{
    ASSERT_TRUE(traceDir.isValid());
    tracePath = traceDir.filePath(QStringLiteral("trace.jsonl"));
    start(nullptr);
    CInitSDKWorkFlow::resetInitResultOnceFlagForTests();
}

void SdkFixture::TearDown()
{
    holder.reset();
    kuvsim_set_trace_file(nullptr);
    kuvsim_reset(nullptr);
}

void SdkFixture::start(const char* scenario)
{
    // The old holder goes before the simulation is reset beneath it, and the new one is made after
    // the trace is set, so that any call from its constructor is traced too.
    holder.reset();
    kuvsim_reset(scenario);
    QFile::remove(tracePath);
    kuvsim_set_trace_file(tracePath.toLocal8Bit().constData());
    holder = std::make_unique<SDKInterfaceWrap>();
}

void SdkFixture::initHolder()
{
    KUVSDK::InitParam record = initRecord();
    ASSERT_EQ(holder->InitSDK(&record), 0);
}

std::vector<std::string> SdkFixture::tracedCalls()
{
    std::vector<std::string> calls;
    QFile file(tracePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return calls;
    }
    while (!file.atEnd()) {
        const QJsonObject line = QJsonDocument::fromJson(file.readLine()).object();
        if (line.value(QStringLiteral("kind")).toString() != QStringLiteral("call")) {
            continue;
        }
        const QString object = line.value(QStringLiteral("object")).toString();
        const QString op = line.value(QStringLiteral("op")).toString();
        // Object "AudioSettingContext" with op "SelectMic" gives "AudioSettingContext.SelectMic";
        // for "KUVSDK" the op stands alone.
        calls.push_back(
            (object == QStringLiteral("KUVSDK") ? op : object + QLatin1Char('.') + op).toStdString());
    }
    return calls;
}

std::vector<std::string> SdkFixture::tracedCallsWith(const std::string& part)
{
    std::vector<std::string> chosen;
    for (const std::string& call : tracedCalls()) {
        if (call.find(part) != std::string::npos) {
            chosen.push_back(call);
        }
    }
    return chosen;
}

// False means the time limit passed with events still pending.
bool SdkFixture::drained()
{
    return pumpUntil([] { return kuvsim_pending_events() == 0; });
}
