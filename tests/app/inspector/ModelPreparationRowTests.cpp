// The one-time model preparation on an injected clock: the process-wide table of first sightings
// (one date per name, the first one kept), the row's 33-second estimate held at 90 %, a start in
// the future, a row made again continuing from the first start, the failed form from the
// inspector's context, and the timer running only while the bar shows.

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "app/canvas/ModelPreparationStartDate.h"
#include "app/viewkit/EstimatedProgressBar.h"
#include "app/viewkit/InspectorContext.h"
#include "app/inspector/MLPreparingRow.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;

// A clock the test moves by hand, from an arbitrary origin.
struct HandClock {
    // Starts 1000 hours after the clock's epoch, which leaves room for a test to set the time back
    // by a minute. Only differences between readings matter to the bar.
    MeterClock::time_point now = MeterClock::time_point(1000h);
    // The function holds a pointer to this object, not a copy of the time, so moving `now` changes
    // what a row reads next. The clock must therefore outlive each row that was given its reader.
    std::function<MeterClock::time_point()> reader()
    {
        return [this] { return now; };
    }
};

TEST(ModelPreparationStartDate, TheFirstSightingOfEachNameIsKept)
{
    // Starts last for the whole process, so the names used here are ones that no other test in
    // this file uses.
    const MeterClock::time_point first = MeterClock::time_point(2000h);
    EXPECT_EQ(modelPreparationStartDate("start-date test a", first), first);
    EXPECT_EQ(modelPreparationStartDate("start-date test a", first + 40s), first) << "later calls give the first date";
    EXPECT_EQ(modelPreparationStartDate("start-date test b", first + 7s), first + 7s) << "names are kept apart";
    // An earlier date does not replace the stored one either: the first call wins, not the
    // smallest date.
    EXPECT_EQ(modelPreparationStartDate("start-date test a", first - 5s), first);
}

TEST(MLPreparingRow, TheBarFillsToNinetyPercentOverThirtyThreeSecondsAndHolds)
{
    struct Row {
        std::chrono::milliseconds elapsed;
        double fraction;
        const char* spoken;
    };
    // The fraction is elapsed / 33 s × 0.9, capped at 0.9. Half the estimate, 16.5 s, gives 0.45,
    // and 120 s still gives 0.9.
    const Row rows[] = {
        {0ms, 0.0, "0 percent"},
        {16500ms, 0.45, "45 percent"},
        {33000ms, 0.9, "90 percent"},
        {120000ms, 0.9, "90 percent"},
    };
    HandClock clock;
    InspectorContext context;
    MLPreparingRow row("fill test", &context);
    // The clock has to be in place before show(), because showing the row is what records its
    // start.
    row.setClock(clock.reader());
    EXPECT_EQ(row.bar().fraction(), 0) << "no start before the row shows";
    row.show();
    ASSERT_EQ(row.bar().startedAt(), clock.now);
    const MeterClock::time_point start = clock.now;
    for (const Row& each : rows) {
        // Each time is counted from the start and not from the previous row of the table.
        clock.now = start + each.elapsed;
        EXPECT_NEAR(row.bar().fraction(), each.fraction, 1e-9) << each.elapsed.count();
        EXPECT_EQ(row.bar().percentText(), each.spoken) << each.elapsed.count();
    }
}

TEST(MLPreparingRow, ARowMadeAgainContinuesFromTheFirstStartAndAFutureStartShowsNothing)
{
    HandClock clock;
    InspectorContext context;
    {
        // The inner block destroys this row before the second is made, so the start can only come
        // from the table.
        MLPreparingRow first("again test", &context);
        first.setClock(clock.reader());
        first.show();
    }
    clock.now += 20s;
    MLPreparingRow second("again test", &context);
    second.setClock(clock.reader());
    second.show();
    // 20 / 33 × 0.9 is 0.5454…, which the spoken text rounds to 55.
    EXPECT_NEAR(second.bar().fraction(), 20.0 / 33 * 0.9, 1e-9) << "about 55 %, not 0";
    EXPECT_EQ(second.bar().percentText(), "55 percent");

    MLPreparingRow other("another name", &context);
    other.setClock(clock.reader());
    other.show();
    EXPECT_EQ(other.bar().fraction(), 0) << "another model starts its own bar";

    // Now is 40 s before the first start (20 − 60), and the fraction stops at 0 instead of going
    // negative.
    clock.now -= 60s;  // the system clock was set back
    EXPECT_EQ(second.bar().fraction(), 0);
}

TEST(MLPreparingRow, ItsTextsSayWhatIsPreparedAndWhatFailed)
{
    InspectorContext context;
    MLPreparingRow row("denoise", &context);
    row.show();
    EXPECT_FALSE(row.showsFailure());
    EXPECT_EQ(row.line().text(), "Preparing the denoise model, a one-time setup on this computer…");
    EXPECT_EQ(row.toolTip(),
              "The system is tuning the denoise model for this computer's hardware. This happens once. Later launches "
              "load it in seconds. The bar is an estimate: it fills to 90% over about 33 seconds, holds there if "
              "setup runs longer, and the denoise controls appear the moment the model is ready.");
    EXPECT_TRUE(row.bar().isVisible());
    EXPECT_TRUE(row.bar().isTicking());

    // The row changes form within this call; no turn of the event loop is needed before the
    // checks.
    context.setMLModelLoadFailed(true);
    EXPECT_TRUE(row.showsFailure());
    EXPECT_EQ(row.line().text(), "The denoise model failed to load. Quit and reopen Quessel to try again.");
    EXPECT_TRUE(row.line().isVisible());
    EXPECT_EQ(row.toolTip(), "Without its model, Denoise can't be previewed or applied here, and frames that use "
                             "Denoise won't export until Quessel is reopened and the model loads.");
    EXPECT_FALSE(row.bar().isVisible());
    EXPECT_FALSE(row.bar().isTicking()) << "nothing animates in the failed form";

    // Clearing the failure brings the bar back on the same row, which must tick again before
    // hiding it can prove anything.
    context.setMLModelLoadFailed(false);
    EXPECT_TRUE(row.bar().isTicking());
    row.hide();
    EXPECT_FALSE(row.bar().isTicking()) << "a hidden row stops its timer";
}

TEST(MLPreparingRow, NamesAreCapitalisedWordByWord)
{
    EXPECT_EQ(capitalisedWords("denoise"), "Denoise");
    EXPECT_EQ(capitalisedWords("subject mask"), "Subject Mask");
    // An empty name has no first letter to raise and comes back empty.
    EXPECT_EQ(capitalisedWords(""), "");
}

}  // namespace
}  // namespace quessel
