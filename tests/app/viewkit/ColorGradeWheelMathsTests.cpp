// The colour grade wheel's Qt-free rules: a pointer as (hue, amount) at the centre, inside, on
// and beyond the rim; where the marker of a value sits; the accessibility value and the
// readout; the focus choices of the colour grading controls and the wheels' diameters.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/viewkit/ColorGradeWheelMaths.h"
#include "app/viewkit/ColorGradingFocus.h"
#include "app/viewkit/ControlMetrics.h"

namespace quessel {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(ColorGradeWheelMaths, APointerChoosesItsAngleAsHueAndItsDistanceAsStrength)
{
    struct Case {
        const char* what;
        double diameter;
        double dx, dy;  // from the centre, y downward
        double hue, amount;
    };
    const double diagonal = 21.5 / std::sqrt(2.0);
    const Case cases[] = {
        {"the centre", 193.2, 0, 0, 0, 0},
        {"43.3 straight above, beyond R = 43", 100, 0, -43.3, 90, 100},
        {"21.5 to the left: half strength", 100, -21.5, 0, 180, 50},
        {"straight below", 100, 0, 20, 270, 20 / 43.0 * 100},
        {"on the full-strength radius to the right", 100, 43, 0, 0, 100},
        {"up and to the left, half strength", 100, -diagonal, -diagonal, 135, 50},
        {"down and to the right", 100, diagonal, diagonal, 315, 50},
        {"on the rim of the disc", 100, 0, 50, 270, 100},
        {"far outside the disc keeps following the angle", 100, -300, -300, 135, 100},
        {"just below 3 o'clock stays below 360", 100, 30, 1e-9, 360, 30 / 43.0 * 100},
    };
    for (const Case& c : cases) {
        // The function takes the point from the disc's top left corner, so each offset is shifted
        // by half the diameter: 43.3 above the centre of a disc of 100 is (50, 6.7).
        const ColorGradeWheelValue value =
            colorGradeWheelValueAt({c.diameter / 2 + c.dx, c.diameter / 2 + c.dy}, c.diameter);
        // The last row needs the wider tolerance for hue: 1e-9 below the axis at distance 30 is
        // about 1.9e-9 degrees short of 360.
        EXPECT_NEAR(value.hue, c.hue, 1e-6) << c.what;
        EXPECT_NEAR(value.amount, c.amount, 1e-9) << c.what;
        EXPECT_GE(value.hue, 0) << c.what;
        EXPECT_LE(value.hue, 360) << c.what;
        // A hue of -0.0 would pass the comparisons above, since it equals 0; only the sign bit
        // shows it.
        EXPECT_FALSE(std::signbit(value.hue)) << c.what;
    }
}

// The press area reaches to the rim, at radius 50 on a disc of 100, not just to the full-strength
// radius of 43, and the rim itself counts as inside. The corner (2, 2) is about 67.9 from the
// centre.
TEST(ColorGradeWheelMaths, TheDiscTakesPressesOnlyInsideItsCircle)
{
    struct Case {
        const char* what;
        double x, y;
        bool inside;
    };
    const Case cases[] = {
        {"centre", 50, 50, true},
        {"on the rim", 100, 50, true},
        {"just outside the rim", 50, 100.01, false},
        {"a corner of the square", 2, 2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(colorGradeWheelContains({c.x, c.y}, 100), c.inside) << c.what;
}

// The inverse of the pointer rule: from the centre, go R times amount / 100 along the hue's angle.
// Hue 180 at 50 gives x = 50 - 21.5 = 28.5. The amount is held within 0 to 100, and nan counts as
// 0, so the marker cannot leave the full-strength circle.
TEST(ColorGradeWheelMaths, TheMarkerSitsAtTheHuesAngleAndTheStrengthsDistance)
{
    struct Case {
        const char* what;
        double hue, amount;
        double x, y;  // on a disc of 100, R = 43
    };
    const Case cases[] = {
        {"strength 0 at the centre", 123, 0, 50, 50},
        {"hue 90 at full strength at the top", 90, 100, 50, 7},
        {"hue 180 at half strength to the left", 180, 50, 28.5, 50},
        {"hue 270 below", 270, 100, 50, 93},
        {"hue 0 to the right", 0, 100, 93, 50},
        {"a strength above 100 stays on the full-strength radius", 0, 250, 93, 50},
        {"a negative strength at the centre", 45, -20, 50, 50},
        {"a strength that is not a number at the centre", 45, nan, 50, 50},
    };
    for (const Case& c : cases) {
        const ColorGradeWheelPoint marker = colorGradeWheelMarkerCentre(c.hue, c.amount, 100);
        EXPECT_NEAR(marker.x, c.x, 1e-9) << c.what;
        EXPECT_NEAR(marker.y, c.y, 1e-9) << c.what;
    }
    // A press where a marker sits gives back the marker's value.
    for (const ColorGradeWheelValue value : {ColorGradeWheelValue{30, 40}, ColorGradeWheelValue{200, 75},
                                             ColorGradeWheelValue{359, 100}}) {
        // The round trip needs an amount above 0, because at the centre the angle is lost and the
        // hue comes back as 0, and at most 100, because the marker stops at R.
        const ColorGradeWheelValue back = colorGradeWheelValueAt(colorGradeWheelMarkerCentre(value.hue, value.amount, 168), 168);
        EXPECT_NEAR(back.hue, value.hue, 1e-9);
        EXPECT_NEAR(back.amount, value.amount, 1e-9);
    }
}

TEST(ColorGradeWheelMaths, TheRingsHuesRiseWithTheAngleFromRedBackToRed)
{
    const auto stops = colorGradeRingStops();
    EXPECT_EQ(stops.front().position, 0);
    EXPECT_EQ(stops.front().hue, 0);
    EXPECT_EQ(stops.back().position, 1);
    EXPECT_EQ(stops.back().hue, 0);
    // Leaves out the closing stop, whose hue falls back to 0 to join the ring and would break the
    // rising order.
    for (std::size_t i = 1; i + 1 < stops.size(); ++i) {
        EXPECT_GT(stops[i].position, stops[i - 1].position);
        EXPECT_GT(stops[i].hue, stops[i - 1].hue) << "stop " << i;
    }
    EXPECT_DOUBLE_EQ(stops[6].hue, 0.25);  // a quarter turn counter-clockwise: the hue at the top
}

// Halves move away from zero: 12.5 reads 13 and -0.5 reads -1, where rounding to even would give
// 12 and 0. A hue of 359.6 reads 360 and is not wrapped to 0. 1e300 is held at 9.2e18, which still
// fits a signed 64-bit integer.
TEST(ColorGradeWheelMaths, TheAccessibilityValueRoundsHalvesAwayFromZeroAndReadsNonFiniteAsZero)
{
    struct Case {
        double hue, amount;
        const char* text;
    };
    const Case cases[] = {
        {30, 40, "30 degrees, 40 percent"},
        {359.6, 12.5, "360 degrees, 13 percent"},
        {0.49, 99.5, "0 degrees, 100 percent"},
        {-0.5, 2.5, "-1 degrees, 3 percent"},
        {nan, inf, "0 degrees, 0 percent"},
        {-inf, 1e300, "0 degrees, 9200000000000000000 percent"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(colorGradeWheelAccessibleValue(c.hue, c.amount), c.text) << c.text;
}

// The colour follows the exact amount, not the rounded text, so 0.4 shows the same "0" as no
// strength at all but in the primary colour.
TEST(ColorGradeWheelMaths, TheReadoutIsDimmerOnlyAtExactlyZero)
{
    struct Case {
        double amount;
        const char* text;
        SRGBColor colour;
    };
    const Case cases[] = {
        {0, "0", Palette::textTertiary},
        {0.4, "0", Palette::textPrimary},
        {40, "40", Palette::textPrimary},
        {99.6, "100", Palette::textPrimary},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(colorGradeWheelReadout(c.amount), c.text) << c.amount;
        EXPECT_EQ(colorGradeWheelReadoutColor(c.amount), c.colour) << c.amount;
    }
    // Pins the actual values, because the table above compares by palette name and would still
    // pass if both colours were the same.
    EXPECT_EQ(Palette::textTertiary, (SRGBColor{172, 172, 172}));
    EXPECT_EQ(Palette::textPrimary, (SRGBColor{224, 224, 224}));
}

TEST(ColorGradeWheelMaths, TheWheelsTexts)
{
    EXPECT_EQ(colorGradeWheelHelp("Shadows"), "Drag to choose shadows hue and strength; double-click to reset");
    EXPECT_EQ(colorGradeWheelAccessibleLabel("Shadows"), "Shadows color grading wheel");
    EXPECT_EQ(colorGradeWheelTitle(ColorGradeWheelChannel::global), "Global");
}

TEST(ColorGradingFocus, TheFiveChoicesInOrderAndTheirRawValues)
{
    const char* labels[] = {"3-Way", "S", "M", "H", "Global"};
    const char* helps[] = {"Show the three tonal wheels together", "Focus the Shadows wheel",
                           "Focus the Midtones wheel", "Focus the Highlights wheel", "Focus the Global wheel"};
    // The loop runs over the real table, so `labels` and `helps` must keep one entry per choice,
    // in the same order.
    for (std::size_t at = 0; at < colorGradingFocusChoices.size(); ++at) {
        const ColorGradingFocusChoice& choice = colorGradingFocusChoices[at];
        EXPECT_EQ(choice.label, labels[at]);
        EXPECT_EQ(choice.help, helps[at]);
        EXPECT_EQ(colorGradingFocusFromRawValue(choice.rawValue), choice.focus);
        EXPECT_EQ(&colorGradingFocusChoice(choice.focus), &choice);
    }
    // Raw values are matched whole: a display label such as 3-Way, or a trailing space, gives no
    // focus.
    for (const char* other : {"", "Overview", "3-Way", "global "})
        EXPECT_EQ(colorGradingFocusFromRawValue(other), std::nullopt) << other;
}

TEST(ColorGradingFocus, TheWheelsShownAndTheirDiametersAtEachTextSize)
{
    using F = ColorGradingFocus;
    using C = ColorGradeWheelChannel;
    EXPECT_TRUE(colorGradingShowsWheel(F::overview, C::shadows));
    EXPECT_TRUE(colorGradingShowsWheel(F::overview, C::midtones));
    EXPECT_TRUE(colorGradingShowsWheel(F::overview, C::highlights));
    EXPECT_FALSE(colorGradingShowsWheel(F::overview, C::global));
    EXPECT_TRUE(colorGradingShowsWheel(F::global, C::global));
    EXPECT_FALSE(colorGradingShowsWheel(F::global, C::midtones));
    EXPECT_TRUE(colorGradingShowsWheel(F::shadows, C::shadows));
    EXPECT_FALSE(colorGradingShowsWheel(F::shadows, C::highlights));

    struct Case {
        TextSizeStep size;
        double midtones, tonal, focused;
    };
    const Case cases[] = {
        {TextSizeStep::small, 126.5, 110.4, 193.2},
        {TextSizeStep::medium, 143, 124.8, 218.4},
        {TextSizeStep::large, 165, 144, 252},
        {TextSizeStep::extraLarge, 192.5, 168, 294},
    };
    // Each expected diameter is a base times the text scale: 110 for the midtones in the overview,
    // 96 for the wheels beside it and 168 for a focused wheel. At medium, scale 1.3, that makes
    // 143, 124.8 and 218.4.
    for (const Case& c : cases) {
        const double s = textSizeScale(c.size);
        EXPECT_NEAR(colorGradingWheelDiameter(F::overview, C::midtones, s), c.midtones, 1e-9);
        EXPECT_NEAR(colorGradingWheelDiameter(F::overview, C::shadows, s), c.tonal, 1e-9);
        EXPECT_NEAR(colorGradingWheelDiameter(F::overview, C::highlights, s), c.tonal, 1e-9);
        // Passes the global channel under every focus, so the focused diameter must not depend on
        // the channel matching the focus.
        for (F focus : {F::shadows, F::midtones, F::highlights, F::global})
            EXPECT_NEAR(colorGradingWheelDiameter(focus, C::global, s), c.focused, 1e-9);
    }
}

}  // namespace
}  // namespace quessel
