#pragma once

// A meeting controller over the simulated SDK for the meeting suites: an outer window on an
// in-memory desktop, the scenario loaded, the SDK initialised, every report and meeting status
// kept and every SDK call traced to a file the case can read.

#include "callbackSink.h"
#include "controller/meetingController.h"
#include "sdk/sdkInterfaceWrap.h"

#include "memory/memoryDesktop.h"
#include "scopedBackEnd.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

// Readable failures: reports print as compact JSON.
void PrintTo(const QJsonObject& object, std::ostream* out);

inline constexpr int waitLimitMs = 10000;
inline constexpr const char* outerTitle = "KUV Classroom";
inline constexpr const char* myPhone = "13800000000";

QJsonArray parseArray(const char* text);
QJsonObject parseObject(const char* text);

// Where the meeting's windows live: on the in-memory desktop, or on the X display with a real
// controller's window (a borderless window at outerRect, titled `title`; the case is skipped
// without a display and a window manager).
struct MeetingDesktop
{
    bool x11 = false;
    const char* title = outerTitle;
};

class MeetingFixture : public ::testing::Test
{
protected:
    explicit MeetingFixture(const kuvos::Rect& outerRect, const MeetingDesktop& where = MeetingDesktop());

    void SetUp() override;
    void TearDown() override;

    // Loads the scenario, initialises the SDK (custom UI allowed) and makes the controller.
    void start(const QByteArray& scenario, bool customMode = true, int joinWatchMs = 60000);
    // Joins the meeting 123456789 from the outer window as the local user.
    int join();
    bool waitForStatus(int status);
    // Joins and waits until the meeting is entered.
    void enter();
    // Lets every event the scenario has scheduled so far arrive.
    static bool settle();

    std::vector<QJsonObject> reportsOf(const char* type) const;
    QString tracePath() const;
    // The arguments of every call of the operation, in order.
    std::vector<QJsonObject> traceArgs(const char* object, const char* op) const;

    const kuvos::Rect outerRect;
    const MeetingDesktop where;
    QTemporaryDir traceDir;
    kuvos::MemoryDesktop desktop;
    std::optional<ScopedBackEnd<kuvos::Windows>> installed;
    // The controller's window on the X display.
    std::unique_ptr<QWidget> outerWidget;
    kuvos::WindowHandle outerHandle = 0;
    std::unique_ptr<SDKInterfaceWrap> holder;
    std::vector<QJsonObject> reports;
    // Each meeting status with its result, in arrival order.
    std::vector<std::pair<int, int>> statuses;
    // Fills reports and statuses; it outlives the controller.
    CallbackSink sink;
    std::unique_ptr<MeetingController> controller;
};
