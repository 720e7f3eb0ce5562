// The main window's column limits from the text size and the narrowest screen, and the
// inspector's wide presentation switch.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "app/shell/WidePresentation.h"
#include "app/shell/WorkspaceColumnLimits.h"

namespace quessel {
namespace {

// The tests check the column limits computed from a text size and a screen width, then the
// inspector's switch to its wide form. Each LimitsCase row carries its inputs and expected widths
// into one parameterised test. The switch test feeds each result back in as the next starting
// state, so the order of its steps matters.
struct LimitsCase {
    std::string name;
    TextSizeStep textSize;
    std::optional<double> narrowest;
    double queueMinimum, queueIdeal, queueMaximum, previewMinimum, splitMinimum;
};

class WorkspaceColumnLimitsTest : public testing::TestWithParam<LimitsCase> {};

TEST_P(WorkspaceColumnLimitsTest, QueuePreviewAndWholeMinimums)
{
    const LimitsCase& row = GetParam();
    const WorkspaceColumnLimits limits = workspaceColumnLimits(row.textSize, row.narrowest);
    EXPECT_NEAR(limits.queueMinimum, row.queueMinimum, 1e-9);
    EXPECT_NEAR(limits.queueIdeal, row.queueIdeal, 1e-9);
    EXPECT_NEAR(limits.queueMaximum, row.queueMaximum, 1e-9);
    EXPECT_NEAR(limits.previewMinimum, row.previewMinimum, 1e-9);
    EXPECT_NEAR(limits.splitMinimum, row.splitMinimum, 1e-9);
    // The inspector's limits are the same in every row, so they are written here and not in
    // LimitsCase.
    EXPECT_EQ(limits.inspectorMinimum, 375);
    EXPECT_EQ(limits.inspectorIdeal, 375);
    EXPECT_EQ(limits.inspectorMaximum, 620);
}

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// The expected widths add up with two pixels for the dividers. Medium on 1440: 1440 - 286 - 375 -
// 2 leaves the preview 777. On 1920 it would be 1257, but the preview minimum stops at 832, so the
// whole is 1495. Small on 600 falls short of 630, so the preview gets 0 and the whole exceeds the
// screen. A width that is not a number gives 0 as well, unlike no screen at all, which gives 832.
INSTANTIATE_TEST_SUITE_P(
    Screens, WorkspaceColumnLimitsTest,
    testing::Values(
        LimitsCase{"mediumOn1440", TextSizeStep::medium, 1440, 286, 338, 546, 777, 1440},
        LimitsCase{"mediumOn1920", TextSizeStep::medium, 1920, 286, 338, 546, 832, 1495},
        LimitsCase{"smallOn600", TextSizeStep::small, 600, 253, 299, 483, 0, 630},
        LimitsCase{"smallWithoutScreens", TextSizeStep::small, std::nullopt, 253, 299, 483, 736, 1366},
        LimitsCase{"mediumWithoutScreens", TextSizeStep::medium, std::nullopt, 286, 338, 546, 832, 1495},
        LimitsCase{"largeKeepsTheMediumColumns", TextSizeStep::large, 1920, 286, 338, 546, 832, 1495},
        LimitsCase{"extraLargeKeepsTheMediumColumns", TextSizeStep::extraLarge, 1440, 286, 338, 546, 777, 1440},
        LimitsCase{"sideColumnsExactlyFit", TextSizeStep::medium, 663, 286, 338, 546, 0, 663},
        LimitsCase{"screenNotANumber", TextSizeStep::medium, notANumber, 286, 338, 546, 0, 663}),
    [](const testing::TestParamInfo<LimitsCase>& info) { return info.param.name; });

TEST(WidePresentation, SwitchesOnPast500AndOffBelow460AndHoldsBetween)
{
    struct Step {
        double width;
        bool expected;
    };
    // Dragging the inspector divider: 480 stays normal, 510 turns it on, 470 leaves it on,
    // 455 turns it off; exactly 500 and 460 change nothing.
    const Step drag[] = {{480, false}, {500, false}, {510, true}, {470, true}, {460, true}, {455, false}, {620, true}};
    bool wide = false;
    for (const Step& step : drag) {
        // The earlier state decides between the limits: 480 is normal on the way up, while 470 is
        // wide after 510.
        wide = usesWidePresentationAfterResize(wide, step.width);
        EXPECT_EQ(wide, step.expected) << "at width " << step.width;
    }
    // The scale is 1.3 / 1.15.
    EXPECT_NEAR(widePresentationScale, 1.1304347826086958, 1e-12);
}

}  // namespace
}  // namespace quessel
