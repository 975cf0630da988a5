#include "controller/roster.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// Readable failures for the values compared below.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

using Slots = QMap<int, QString>;

std::string describe(const Slots& assigned)
{
    std::string text = "{";
    for (auto it = assigned.constBegin(); it != assigned.constEnd(); ++it) {
        text += " " + std::to_string(it.key()) + ": " + it.value().toStdString();
    }
    return text + " }";
}

// --- Slots ------------------------------------------------------------------------------------

struct SlotCase
{
    const char* name;
    // Each "showUsers" list in turn; the last gives the slots compared.
    std::vector<QStringList> lists;
    Slots expected;
};

const SlotCase slotCases[] = {
    {"newcomersFillTheFreeSlotsFromTheLowestTakenFromTheEnd",
     {{"C", "B", "D"}},
     {{0, "D"}, {1, "B"}, {2, "C"}}},
    {"aPhoneKeepsItsSlotAndOneThatIsGoneFreesItsSlot",
     {{"B", "A"}, {"C", "B", "D"}},
     {{0, "D"}, {1, "B"}, {2, "C"}}},
    {"keptPhonesStayWhereTheyWereWhateverTheirPlaceInTheList",
     {{"F", "E", "D", "C", "B", "A"}, {"A", "X", "F"}},
     {{0, "A"}, {1, "X"}, {5, "F"}}},
    {"eightNewcomersPutTheLastSixInSlotsZeroToFiveAndDropTheFirstTwo",
     {{"1", "2", "3", "4", "5", "6", "7", "8"}},
     {{0, "8"}, {1, "7"}, {2, "6"}, {3, "5"}, {4, "4"}, {5, "3"}}},
    {"aNewcomerWithEverySlotKeptIsDropped",
     {{"F", "E", "D", "C", "B", "A"}, {"A", "B", "C", "D", "E", "F", "G"}},
     {{0, "A"}, {1, "B"}, {2, "C"}, {3, "D"}, {4, "E"}, {5, "F"}}},
    {"anEmptyListEmptiesTheRoster", {{"A", "B"}, {}}, {}},
    {"aPhoneTwiceInTheListKeepsItsSlotForBoth", {{"A"}, {"A", "A"}}, {{0, "A"}}},
    {"aNewPhoneTwiceTakesTwoSlots", {{"A", "A"}}, {{0, "A"}, {1, "A"}}},
    {"theEmptyPhoneIsAPhoneLikeAnyOther", {{"", "A"}}, {{0, "A"}, {1, ""}}},
};

class RosterSlots : public ::testing::TestWithParam<SlotCase>
{
};

TEST_P(RosterSlots, FollowTheAssignmentRule)
{
    Roster roster;
    for (const QStringList& list : GetParam().lists) {
        roster.assignSlots(list);
    }

    const Slots assigned = roster.slotAssignment();
    EXPECT_EQ(assigned, GetParam().expected) << describe(assigned);
}

INSTANTIATE_TEST_SUITE_P(Roster, RosterSlots, ::testing::ValuesIn(slotCases),
                         [](const ::testing::TestParamInfo<SlotCase>& info) { return info.param.name; });

TEST(Roster, SlotOfGivesTheLowestSlotOfAPhoneAndMinusOneForNone)
{
    Roster roster;
    roster.assignSlots({"A", "A", "B"});

    EXPECT_EQ(roster.slotOf(QStringLiteral("B")), 0);
    EXPECT_EQ(roster.slotOf(QStringLiteral("A")), 1);
    EXPECT_EQ(roster.slotOf(QStringLiteral("Z")), -1);
    EXPECT_EQ(roster.slotOf(QString()), -1);
}

// --- Phones -----------------------------------------------------------------------------------

struct PhoneCase
{
    const char* name;
    QString displayName;
    QString phone;
};

const PhoneCase phoneCases[] = {
    {"elevenCharactersAreThePhone", "13900000001", "13900000001"},
    {"aLongerNameGivesItsFirstEleven", "13900000001 Li Wei", "13900000001"},
    {"tenCharactersGiveTheEmptyPhone", "1390000000", ""},
    {"anEmptyNameGivesTheEmptyPhone", "", ""},
    {"charactersNotBytesAreCounted", QString::fromUtf8("李老师的班级一二三四五六"),
     QString::fromUtf8("李老师的班级一二三四五")},
};

class RosterPhone : public ::testing::TestWithParam<PhoneCase>
{
};

TEST_P(RosterPhone, IsTheStartOfTheDisplayName)
{
    EXPECT_EQ(Roster::phoneOf(GetParam().displayName), GetParam().phone);
}

INSTANTIATE_TEST_SUITE_P(Roster, RosterPhone, ::testing::ValuesIn(phoneCases),
                         [](const ::testing::TestParamInfo<PhoneCase>& info) { return info.param.name; });

struct DeviceCase
{
    const char* name;
    const char* phone;
    bool isMyself;
    bool otherDevice;
};

const DeviceCase deviceCases[] = {
    {"theLocalUsersOwnRecordIsShown", "13800000000", true, false},
    {"anotherRecordWithTheLocalPhoneIsAnotherDevice", "13800000000", false, true},
    {"anotherParticipantIsShown", "13900000001", false, false},
    {"theLocalRecordUnderAnotherPhoneIsShown", "13900000001", true, false},
};

class RosterDevice : public ::testing::TestWithParam<DeviceCase>
{
};

TEST_P(RosterDevice, OnlyAnotherRecordWithTheLocalPhoneIsHidden)
{
    EXPECT_EQ(Roster::isOtherDevice(QString::fromLatin1(GetParam().phone), GetParam().isMyself,
                                    QStringLiteral("13800000000")),
              GetParam().otherDevice);
}

INSTANTIATE_TEST_SUITE_P(Roster, RosterDevice, ::testing::ValuesIn(deviceCases),
                         [](const ::testing::TestParamInfo<DeviceCase>& info) { return info.param.name; });

// --- Pop-up users -----------------------------------------------------------------------------

enum class PopOp
{
    set,
    add,
    remove
};

struct PopStep
{
    PopOp op;
    QStringList phones;
    // For add and remove: whether the list changed.
    bool changed;
};

struct PopCase
{
    const char* name;
    std::vector<PopStep> steps;
    QStringList expected;
};

const PopCase popCases[] = {
    {"setKeepsTheCommandsOrderAndItsDuplicates", {{PopOp::set, {"B", "A", "B"}, true}}, {"B", "A", "B"}},
    {"setReplacesTheWholeList", {{PopOp::set, {"A", "B"}, true}, {PopOp::set, {"C"}, true}}, {"C"}},
    {"addAppendsANewPhone", {{PopOp::set, {"A"}, true}, {PopOp::add, {"B"}, true}}, {"A", "B"}},
    {"addOfAListedPhoneChangesNothing",
     {{PopOp::set, {"A", "B"}, true}, {PopOp::add, {"A"}, false}},
     {"A", "B"}},
    {"removeTakesTheFirstOccurrenceOnly",
     {{PopOp::set, {"A", "B", "A"}, true}, {PopOp::remove, {"A"}, true}},
     {"B", "A"}},
    {"removeOfAnUnlistedPhoneChangesNothing",
     {{PopOp::set, {"A"}, true}, {PopOp::remove, {"B"}, false}},
     {"A"}},
    {"moreThanSixAreKept",
     {{PopOp::set, {"1", "2", "3", "4", "5", "6"}, true}, {PopOp::add, {"7"}, true}},
     {"1", "2", "3", "4", "5", "6", "7"}},
};

class RosterPopUsers : public ::testing::TestWithParam<PopCase>
{
};

TEST_P(RosterPopUsers, FollowTheCommands)
{
    Roster roster;
    for (const PopStep& step : GetParam().steps) {
        switch (step.op) {
        case PopOp::set:
            roster.setPopUsers(step.phones);
            break;
        case PopOp::add:
            EXPECT_EQ(roster.addPopUser(step.phones.front()), step.changed)
                << step.phones.front().toStdString();
            break;
        case PopOp::remove:
            EXPECT_EQ(roster.removePopUser(step.phones.front()), step.changed)
                << step.phones.front().toStdString();
            break;
        }
    }

    EXPECT_EQ(roster.popUsers(), GetParam().expected);
    for (const QString& phone : GetParam().expected) {
        EXPECT_TRUE(roster.isPopUser(phone)) << phone.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Roster, RosterPopUsers, ::testing::ValuesIn(popCases),
                         [](const ::testing::TestParamInfo<PopCase>& info) { return info.param.name; });

TEST(Roster, APhoneRemovedFromThePopUpListIsNoLongerAPopUser)
{
    Roster roster;
    roster.setPopUsers({"A"});

    ASSERT_TRUE(roster.removePopUser(QStringLiteral("A")));

    EXPECT_FALSE(roster.isPopUser(QStringLiteral("A")));
}

// --- Participants present ---------------------------------------------------------------------

TEST(Roster, ALaterArrivalWithTheSamePhoneReplacesTheId)
{
    Roster roster;
    roster.arrive(QString(), 7);
    roster.arrive(QString(), 8);

    EXPECT_EQ(roster.userIdOf(QString()), 8u);
    EXPECT_EQ(roster.leave(7), QString());
    EXPECT_EQ(roster.userIdOf(QString()), 8u);
}

TEST(Roster, LeavingGivesThePhoneAndForgetsIt)
{
    Roster roster;
    roster.arrive(QStringLiteral("13900000001"), 1);
    roster.arrive(QStringLiteral("13900000002"), 2);

    EXPECT_EQ(roster.leave(2), QStringLiteral("13900000002"));
    EXPECT_EQ(roster.userIdOf(QStringLiteral("13900000002")), 0u);
    EXPECT_EQ(roster.userIdOf(QStringLiteral("13900000001")), 1u);
}

TEST(Roster, AnUnknownIdLeavingGivesTheEmptyPhoneAndForgetsNobody)
{
    Roster roster;
    roster.arrive(QStringLiteral("13900000001"), 1);

    EXPECT_EQ(roster.leave(9), QString());
    EXPECT_EQ(roster.userIdOf(QStringLiteral("13900000001")), 1u);
}

TEST(Roster, AnIdUnderTwoPhonesLeavesFromTheFirstInPhoneOrder)
{
    Roster roster;
    roster.arrive(QStringLiteral("13900000002"), 5);
    roster.arrive(QStringLiteral("13900000001"), 5);

    EXPECT_EQ(roster.leave(5), QStringLiteral("13900000001"));
    EXPECT_EQ(roster.userIdOf(QStringLiteral("13900000002")), 5u);
}

TEST(Roster, TheListsOutliveTheParticipants)
{
    Roster roster;
    roster.assignSlots({"13900000001"});
    roster.setPopUsers({"13900000001"});
    roster.arrive(QStringLiteral("13900000001"), 1);

    roster.leave(1);

    EXPECT_EQ(roster.slotOf(QStringLiteral("13900000001")), 0);
    EXPECT_TRUE(roster.isPopUser(QStringLiteral("13900000001")));
}

} // namespace
