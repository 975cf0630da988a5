/*
 * Drives a VideoRow against a desktop held in memory and checks which of its six windows a showing
 * takes, which code it gives back and which windows stay visible. The fixture puts one window on
 * that desktop before each test body runs, so a test only has to make a row and call create()
 * before it shows or hides. Showing goes by index through showAt() or by phone through
 * showPhone(), each with a table of cases behind it. The plain tests cover creation, titles,
 * hiding and destroying.
 */
#include "controller/videoRow.h"

#include "form/videoDialog.h"

#include "memory/memoryDesktop.h"
#include "scopedBackEnd.h"

#include <QString>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Without a UI manager every container fails with 13, and so does every showing; the rows'
// rules and the codes they give back need nothing more.
const int noContainer = 13;

class VideoRowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kuvos::MemoryWindow outer;
        outer.title = "KUV Classroom";
        outer.windowRect = {0, 0, 1920, 1080};
        desktop.addWindow(outer);
    }

    // Keeps the order of visibleWindows(), so the comparisons below check the order of the windows
    // as well as which ones are visible.
    static std::vector<int> indexesOf(const std::vector<VideoDialog*>& windows)
    {
        std::vector<int> indexes;
        for (const VideoDialog* window : windows) {
            indexes.push_back(window->getIndex());
        }
        return indexes;
    }

    // Must stay declared before installed, which is built from it: members are destroyed in
    // reverse order, so the desktop is still there while installed is being destroyed.
    kuvos::MemoryDesktop desktop;
    ScopedBackEnd<kuvos::Windows> installed{desktop};
};

TEST_F(VideoRowTest, CreationGivesEachFailedContainersCodeAndASecondKeepsTheWindows)
{
    VideoRow row(true);

    // The round brackets matter: they make six elements of 13, while braces would make the two
    // elements 6 and 13.
    EXPECT_EQ(row.create(QStringLiteral("KUV Classroom"), nullptr), std::vector<int>(6, noContainer));
    EXPECT_TRUE(row.visibleWindows().empty());
    const VideoRow::Shown first = row.showPhone(QStringLiteral("13900000001"), 1);
    // While the windows exist, a second create() gives back an empty list instead of six codes,
    // and the window shown before it stays visible.
    EXPECT_TRUE(row.create(QStringLiteral("KUV Classroom"), nullptr).empty());

    EXPECT_EQ(indexesOf(row.visibleWindows()), std::vector<int>{first.index});
}

TEST_F(VideoRowTest, TheWindowsAreTitledByRowAndIndex)
{
    VideoRow popUps(true);
    VideoRow slotRow(false);
    popUps.create(QStringLiteral("KUV Classroom"), nullptr);
    slotRow.create(QStringLiteral("KUV Classroom"), nullptr);
    // visibleWindows() lists only shown windows, so all six of each row have to be shown before
    // their titles can be read.
    for (int i = 0; i < VideoRow::windowCount; ++i) {
        popUps.showAt(i, 1);
        slotRow.showAt(i, 1);
    }

    QStringList titles;
    for (const VideoDialog* window : popUps.visibleWindows()) {
        titles.append(window->windowTitle());
    }
    for (const VideoDialog* window : slotRow.visibleWindows()) {
        titles.append(window->windowTitle());
    }

    EXPECT_EQ(titles, (QStringList{"p0", "p1", "p2", "p3", "p4", "p5", "0", "1", "2", "3", "4", "5"}));
}

struct SlotCase
{
    // GoogleTest builds the test's name from this, so it must be unique within the table and hold
    // no spaces or punctuation.
    const char* name;
    int index;
    bool shown;
};

const SlotCase slotCases[] = {
    {"theFirstWindow", 0, true},
    {"theLastWindow", 5, true},
    {"pastTheRow", 6, false},
    {"aNegativeIndex", -1, false},
};

class VideoRowSlot : public VideoRowTest, public ::testing::WithParamInterface<SlotCase>
{
};

// A window counts as shown even when its container fails: index 5 gives back index 5 with code 13.
// Outside 0 to 5 the result is index -1 with code 0, so code 0 alone does not tell that a window
// was shown.
TEST_P(VideoRowSlot, ShowsByIndexWithTheShowingsCode)
{
    VideoRow row(false);
    row.create(QStringLiteral("KUV Classroom"), nullptr);

    const VideoRow::Shown shown = row.showAt(GetParam().index, 7);

    EXPECT_EQ(shown.shown(), GetParam().shown);
    EXPECT_EQ(shown.index, GetParam().shown ? GetParam().index : -1);
    EXPECT_EQ(shown.code, GetParam().shown ? noContainer : 0);
    EXPECT_EQ(indexesOf(row.visibleWindows()),
              GetParam().shown ? std::vector<int>{GetParam().index} : std::vector<int>());
}

INSTANTIATE_TEST_SUITE_P(VideoRow, VideoRowSlot, ::testing::ValuesIn(slotCases),
                         [](const ::testing::TestParamInfo<SlotCase>& info) { return info.param.name; });

TEST_F(VideoRowTest, HidingBySlotHidesOnlyThatWindowAndIgnoresIndexesPastTheRow)
{
    VideoRow row(false);
    row.create(QStringLiteral("KUV Classroom"), nullptr);
    row.showAt(1, 7);
    row.showAt(4, 8);

    row.hideAt(1);
    row.hideAt(9);
    row.hideAt(-1);

    EXPECT_EQ(indexesOf(row.visibleWindows()), std::vector<int>{4});
}

// A pop-up step: '+' shows the phone and expects the window index (-1: none), '-' hides it
// and expects 1 when a window showed it, 0 otherwise.
struct PopStep
{
    char op;
    const char* phone;
    int expected;
};

struct PopCase
{
    const char* name;
    std::vector<PopStep> steps;
    std::vector<int> visible;
};

// In the third case A to D take windows 0 to 3, and hiding B frees window 1. Showing D again takes
// 1, because the search goes up from 0 and meets the hidden window before window 3, which stays
// visible too.
const PopCase popCases[] = {
    {"newPhonesTakeTheHiddenWindowsInIndexOrder", {{'+', "A", 0}, {'+', "B", 1}}, {0, 1}},
    {"aShownPhoneKeepsItsWindow", {{'+', "A", 0}, {'+', "B", 1}, {'+', "A", 0}}, {0, 1}},
    {"aHiddenWindowBeforeTheOneShowingThePhoneIsTakenFirst",
     {{'+', "A", 0}, {'+', "B", 1}, {'+', "C", 2}, {'+', "D", 3}, {'-', "B", 1}, {'+', "D", 1}},
     {0, 1, 2, 3}},
    {"aSeventhPhoneFindsNoWindow",
     {{'+', "1", 0},
      {'+', "2", 1},
      {'+', "3", 2},
      {'+', "4", 3},
      {'+', "5", 4},
      {'+', "6", 5},
      {'+', "7", -1}},
     {0, 1, 2, 3, 4, 5}},
    {"hidingAPhoneNotShownFindsNoWindow", {{'+', "A", 0}, {'-', "B", 0}}, {0}},
    {"aPhoneIsHiddenOnce", {{'+', "A", 0}, {'-', "A", 1}, {'-', "A", 0}}, {}},
};

class VideoRowPopUp : public VideoRowTest, public ::testing::WithParamInterface<PopCase>
{
};

TEST_P(VideoRowPopUp, ShowsAndHidesByPhone)
{
    VideoRow row(true);
    row.create(QStringLiteral("KUV Classroom"), nullptr);
    unsigned int userId = 1;

    for (const PopStep& step : GetParam().steps) {
        const QString phone = QString::fromLatin1(step.phone);
        if (step.op == '+') {
            // Every showing gets a new user id, so A keeping window 0 when shown again with id 3
            // means that the match goes by phone.
            const VideoRow::Shown shown = row.showPhone(phone, userId++);
            EXPECT_EQ(shown.index, step.expected) << step.phone;
            EXPECT_EQ(shown.shown(), step.expected != -1) << step.phone;
            EXPECT_EQ(shown.code, step.expected != -1 ? noContainer : 0) << step.phone;
        } else {
            EXPECT_EQ(row.hidePhone(phone), step.expected == 1) << step.phone;
        }
    }

    EXPECT_EQ(indexesOf(row.visibleWindows()), GetParam().visible);
}

INSTANTIATE_TEST_SUITE_P(VideoRow, VideoRowPopUp, ::testing::ValuesIn(popCases),
                         [](const ::testing::TestParamInfo<PopCase>& info) { return info.param.name; });

TEST_F(VideoRowTest, HidingAllLeavesEveryWindowFreeForTheNextPhones)
{
    VideoRow row(true);
    row.create(QStringLiteral("KUV Classroom"), nullptr);
    row.showPhone(QStringLiteral("A"), 1);
    row.showPhone(QStringLiteral("B"), 2);

    row.hideAll();

    EXPECT_TRUE(row.visibleWindows().empty());
    EXPECT_EQ(row.showPhone(QStringLiteral("C"), 3).index, 0);
}

TEST_F(VideoRowTest, DestroyingEmptiesTheRowAndANewSetCanBeMade)
{
    VideoRow row(false);
    row.create(QStringLiteral("KUV Classroom"), nullptr);
    row.showAt(0, 1);

    row.destroy();

    EXPECT_TRUE(row.visibleWindows().empty());
    EXPECT_FALSE(row.showAt(0, 1).shown());
    // Six codes again, where a second create() without destroy() gives none, show that the windows
    // really are made anew.
    EXPECT_EQ(row.create(QStringLiteral("KUV Classroom"), nullptr).size(), 6u);
}

} // namespace
