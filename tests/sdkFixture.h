#pragma once

// A fresh simulated SDK with a trace, a fresh holder and the once-per-process flag re-armed, for
// the suites of the holder and of the flows.

#include "sdk/sdkInterfaceWrap.h"

#include "kuvsdk/kuvsdk.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// waitFor with the event loop running between the polls: the simulated SDK posts its events.
bool pumpUntil(const std::function<bool()>& cond);

KUVSDK::InitParam initRecord();

class SdkFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Flows made with the previous holder must be gone before this is called.
    void start(const char* scenario);
    void initHolder();

    // "object.op" of every traced call, entry points by their own name, in the order made.
    std::vector<std::string> tracedCalls();
    // The traced calls whose text contains part, in order.
    std::vector<std::string> tracedCallsWith(const std::string& part);
    bool drained();

    QTemporaryDir traceDir;
    QString tracePath;
    std::unique_ptr<SDKInterfaceWrap> holder;
};
