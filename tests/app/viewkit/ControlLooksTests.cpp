// The shared control looks: what each button look fills, borders and labels with in every
// state, the row foreground rule, the exported check mark and the text-size metrics.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/viewkit/ButtonLooks.h"
#include "app/viewkit/ControlMetrics.h"

namespace quessel {
namespace {

constexpr SRGBColor resting{1, 2, 3};

struct LookCase {
    std::string name;
    ButtonState state;
    PaintColor fill;
    PaintColor border;
    SRGBColor label;
    double opacity;
    bool lit;
};

class ActionButtonLookTest : public testing::TestWithParam<LookCase> {};

TEST_P(ActionButtonLookTest, FillBorderLabelAndOpacityFollowTheState)
{
    const LookCase& row = GetParam();
    const ButtonLook look = actionButtonLook(row.state, resting);
    EXPECT_EQ(look.fill, row.fill);
    EXPECT_EQ(look.border, row.border);
    EXPECT_EQ(look.borderWidth, 1);
    EXPECT_EQ(look.label, std::optional<SRGBColor>(row.label));
    EXPECT_DOUBLE_EQ(look.opacity, row.opacity);
    EXPECT_EQ(look.lit, row.lit);
}

INSTANTIATE_TEST_SUITE_P(
    States, ActionButtonLookTest,
    testing::Values(
        LookCase{"resting", {true, false, false}, {Palette::buttonFill}, {Palette::buttonBorder}, resting, 1, false},
        LookCase{"hovered", {true, true, false}, {Palette::buttonLitFill}, {Palette::buttonLitFill},
                 Palette::buttonLitText, 1, true},
        LookCase{"pressed", {true, false, true}, {Palette::buttonPressedFill}, {Palette::buttonLitFill},
                 Palette::buttonLitText, 1, true},
        LookCase{"pressedAndHovered", {true, true, true}, {Palette::buttonPressedFill}, {Palette::buttonLitFill},
                 Palette::buttonLitText, 1, true},
        LookCase{"disabledUnderThePointer", {false, true, false}, {Palette::buttonFill}, {Palette::buttonBorder},
                 resting, 0.7, false},
        LookCase{"disabledAndPressed", {false, true, true}, {Palette::buttonFill}, {Palette::buttonBorder}, resting,
                 0.7, false}),
    [](const testing::TestParamInfo<LookCase>& info) { return info.param.name; });

class IconButtonLookTest : public testing::TestWithParam<LookCase> {};

TEST_P(IconButtonLookTest, FillBorderLabelAndOpacityFollowTheState)
{
    const LookCase& row = GetParam();
    const ButtonLook look = iconButtonLook(row.state, resting);
    EXPECT_EQ(look.fill, row.fill);
    EXPECT_EQ(look.border, row.border);
    EXPECT_EQ(look.label, std::optional<SRGBColor>(row.label));
    EXPECT_DOUBLE_EQ(look.opacity, row.opacity);
    EXPECT_EQ(look.lit, row.lit);
}

INSTANTIATE_TEST_SUITE_P(
    States, IconButtonLookTest,
    testing::Values(
        LookCase{"resting", {true, false, false}, {Palette::buttonFill, 0.72}, {Palette::buttonBorder}, resting, 1,
                 false},
        LookCase{"hovered", {true, true, false}, {Palette::buttonLitFill}, {Palette::buttonLitFill},
                 Palette::buttonLitText, 1, true},
        LookCase{"pressed", {true, true, true}, {Palette::buttonPressedFill}, {Palette::buttonLitFill},
                 Palette::buttonLitText, 1, true},
        LookCase{"disabledUnderThePointer", {false, true, true}, {Palette::buttonFill, 0.72}, {Palette::buttonBorder},
                 resting, 0.7, false}),
    [](const testing::TestParamInfo<LookCase>& info) { return info.param.name; });

struct RowCase {
    std::string name;
    ButtonState state;
    PaintColor fill;
    PaintColor border;
    double borderWidth;
    double opacity;
    bool emphasized;
};

class RowButtonLookTest : public testing::TestWithParam<RowCase> {};

TEST_P(RowButtonLookTest, FirstMatchingFillWinsAndSelectionBordersTheRow)
{
    const RowCase& row = GetParam();
    const ButtonLook look = rowButtonLook(row.state);
    EXPECT_EQ(look.fill, row.fill);
    EXPECT_EQ(look.border, row.border);
    EXPECT_EQ(look.borderWidth, row.borderWidth);
    EXPECT_FALSE(look.label.has_value()) << "a row's content chooses its own colour";
    EXPECT_DOUBLE_EQ(look.opacity, row.opacity);
    EXPECT_EQ(look.lit, row.emphasized);
}

INSTANTIATE_TEST_SUITE_P(
    States, RowButtonLookTest,
    testing::Values(
        RowCase{"resting", {true, false, false, false}, {Palette::panelBackground, 0.55}, {Palette::buttonBorder, 0.7},
                1, 1, false},
        RowCase{"hovered", {true, true, false, false}, {Palette::accent, 0.28}, {Palette::buttonBorder, 0.7}, 1, 1,
                true},
        RowCase{"selected", {true, false, false, true}, {Palette::accent, 0.24}, {Palette::accent}, 2, 1, true},
        RowCase{"selectedAndHovered", {true, true, false, true}, {Palette::accent, 0.38}, {Palette::accent}, 2, 1,
                true},
        RowCase{"pressed", {true, true, true, false}, {Palette::accent, 0.45}, {Palette::buttonBorder, 0.7}, 1, 1,
                true},
        RowCase{"pressedAndSelected", {true, true, true, true}, {Palette::accent, 0.45}, {Palette::accent}, 2, 1, true},
        RowCase{"disabledSelectedStillEmphasised", {false, false, false, true}, {Palette::accent, 0.24},
                {Palette::accent}, 2, 0.7, true},
        RowCase{"disabledHovered", {false, true, false, false}, {Palette::accent, 0.28}, {Palette::buttonBorder, 0.7},
                1, 0.7, true}),
    [](const testing::TestParamInfo<RowCase>& info) { return info.param.name; });

TEST(RowForeground, OverrideWinsOverEmphasisWhichWinsOverRest)
{
    constexpr SRGBColor rest{10, 20, 30};
    constexpr SRGBColor override{200, 100, 0};
    EXPECT_EQ(rowForeground(rest, std::nullopt, false), rest);
    EXPECT_EQ(rowForeground(rest, std::nullopt, true), Palette::textPrimary);
    EXPECT_EQ(rowForeground(rest, override, false), override);
    EXPECT_EQ(rowForeground(rest, override, true), override);
}

TEST(ExportedCheck, IsPositiveExceptInsideALitActionButton)
{
    EXPECT_EQ(exportedCheckColor(false), Palette::positive);
    EXPECT_EQ(exportedCheckColor(true), Palette::buttonLitText);
    // A disabled action button under the pointer is not lit, so its check mark stays positive.
    EXPECT_EQ(exportedCheckColor(actionButtonLook({false, true, true}, resting).lit), Palette::positive);
}

struct MetricsCase {
    TextSizeStep step;
    double font, actionSide, rowSide, rowVertical, actionVertical, minimumHeight;
};

TEST(ControlMetrics, EveryTextSizeStepScalesTheBaseSizes)
{
    const MetricsCase table[] = {
        {TextSizeStep::small, 14.95, 11.5, 9.2, 6.9, 4.6, 32.2},
        {TextSizeStep::medium, 16.9, 13, 10.4, 7.8, 5.2, 36.4},
        {TextSizeStep::large, 19.5, 15, 12, 9, 6, 42},
        {TextSizeStep::extraLarge, 22.75, 17.5, 14, 10.5, 7, 49},
    };
    for (const MetricsCase& row : table) {
        SCOPED_TRACE(std::string(toString(row.step)));
        const ControlMetrics metrics = controlMetrics(row.step);
        EXPECT_NEAR(metrics.labelFontSize, row.font, 1e-9);
        EXPECT_NEAR(metrics.actionSidePadding, row.actionSide, 1e-9);
        EXPECT_NEAR(metrics.rowSidePadding, row.rowSide, 1e-9);
        EXPECT_NEAR(metrics.rowVerticalPadding, row.rowVertical, 1e-9);
        EXPECT_NEAR(metrics.actionVerticalPadding, row.actionVertical, 1e-9);
        EXPECT_NEAR(metrics.minimumControlHeight, row.minimumHeight, 1e-9);
    }
}

TEST(PaletteColours, SharedValuesAreTheirOwnConstantsWithTheSameValue)
{
    EXPECT_EQ(Palette::labelText, Palette::textSecondary);
    EXPECT_EQ(Palette::statusProgress, Palette::progress);
    EXPECT_EQ(Palette::panelBackground, Palette::titlebarBrandText);
    EXPECT_EQ(Palette::titlebarBand, (SRGBColor{218, 218, 218}));
    EXPECT_EQ(Palette::accent, (SRGBColor{78, 141, 156}));
}

}  // namespace
}  // namespace quessel
