#include "sdk/sdkSubscription.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

namespace {

class IPingEvent
{
public:
    virtual void onPing() = 0;
};

class Pinged final : public IPingEvent
{
public:
    void onPing() override {}
};

// An SDK object as the subscription sees it: it keeps the listener it was given last and
// answers each registration with a code the case chooses.
class FakeObject
{
public:
    int SetEvent(IPingEvent* listener)
    {
        registrations.push_back(listener);
        return answer;
    }

    IPingEvent* current() const { return registrations.empty() ? nullptr : registrations.back(); }

    std::vector<IPingEvent*> registrations;
    int answer = 0;
};

using Subscription = SdkSubscription<FakeObject>;

struct AnswerCase
{
    const char* name;
    int answer;
};

class SdkSubscriptionAnswer : public ::testing::TestWithParam<AnswerCase>
{
};

TEST_P(SdkSubscriptionAnswer, ListeningGivesTheObjectsOwnResultAndHoldsTheObject)
{
    FakeObject object;
    object.answer = GetParam().answer;
    Pinged listener;
    Subscription subscription;

    EXPECT_EQ(subscription.listen(&object, &listener), GetParam().answer);
    EXPECT_EQ(object.current(), &listener);
    EXPECT_EQ(subscription.object(), &object);
}

INSTANTIATE_TEST_SUITE_P(Answers, SdkSubscriptionAnswer,
                         ::testing::Values(AnswerCase{"registered", 0}, AnswerCase{"refused", 4}),
                         [](const ::testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

TEST(SdkSubscription, TheOwnerGoingTakesTheListenerBack)
{
    FakeObject object;
    Pinged listener;
    {
        Subscription subscription;
        subscription.listen(&object, &listener);
    }

    EXPECT_EQ(object.registrations, (std::vector<IPingEvent*>{&listener, nullptr}));
}

TEST(SdkSubscription, ClearTakesTheListenerBackOnceAndLetsTheObjectGo)
{
    FakeObject object;
    Pinged listener;
    std::optional<Subscription> subscription(std::in_place);
    subscription->listen(&object, &listener);

    subscription->clear();
    EXPECT_EQ(subscription->object(), nullptr);
    subscription->clear();
    subscription.reset();

    EXPECT_EQ(object.registrations, (std::vector<IPingEvent*>{&listener, nullptr}));
}

TEST(SdkSubscription, AnotherObjectIsLeftBeforeTheNewOneIsListenedTo)
{
    FakeObject first;
    FakeObject second;
    Pinged listener;
    Subscription subscription;

    subscription.listen(&first, &listener);
    subscription.listen(&second, &listener);

    EXPECT_EQ(first.registrations, (std::vector<IPingEvent*>{&listener, nullptr}));
    EXPECT_EQ(second.registrations, (std::vector<IPingEvent*>{&listener}));
    EXPECT_EQ(subscription.object(), &second);
}

TEST(SdkSubscription, TheSameObjectIsRegisteredAgainWithoutALapse)
{
    FakeObject object;
    Pinged listener;
    Subscription subscription;

    subscription.listen(&object, &listener);
    subscription.listen(&object, &listener);

    EXPECT_EQ(object.registrations, (std::vector<IPingEvent*>{&listener, &listener}));
}

TEST(SdkSubscription, NoObjectGivesSevenAndLeavesTheObjectHeldBefore)
{
    FakeObject object;
    Pinged listener;
    Subscription subscription;
    subscription.listen(&object, &listener);

    EXPECT_EQ(subscription.listen(nullptr, &listener), 7);
    EXPECT_EQ(subscription.object(), nullptr);
    EXPECT_EQ(object.registrations, (std::vector<IPingEvent*>{&listener, nullptr}));
}

// The SDK delivers on the GUI thread; a registration changed on another would race with a
// delivery, so the build with assertions stops before the object is touched.
TEST(SdkSubscription, ListeningOffTheGuiThreadStopsBeforeTheObjectIsTouched)
{
#if defined(QT_NO_DEBUG)
    GTEST_SKIP() << "a build without assertions";
#else
    FakeObject object;
    Pinged listener;
    Subscription subscription;
    GTEST_FLAG_SET(death_test_style, "threadsafe");

    EXPECT_DEATH(
        {
            std::thread other([&] { subscription.listen(&object, &listener); });
            other.join();
        },
        "other than the GUI thread");
    EXPECT_TRUE(object.registrations.empty());
#endif
}

} // namespace
