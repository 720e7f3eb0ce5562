// The inspector's Qt-free pieces and its numbers: the slider help sentences, the track
// slider's geometry, the value box's format and parsing, the section column's width rule.

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <QLocale>

#include <gtest/gtest.h>

#include "app/viewkit/DoubleBinding.h"
#include "app/inspector/InspectorContentWidth.h"
#include "app/viewkit/SliderHelpText.h"
#include "app/viewkit/TrackSliderGeometry.h"
#include "app/viewkit/ValueBoxNumbers.h"

namespace quessel {
namespace {

// The lookup matches the label exactly. The fallback puts the lower-cased label between "Adjust "
// and a full stop without trimming it, so an unknown or empty label still gives a sentence:
// "Blending" becomes "Adjust blending." and "" becomes "Adjust .".
TEST(SliderHelpText, KnownNamesHaveTheirSentenceOthersTheFallback)
{
    struct Case {
        std::string label;
        std::string sentence;
    };
    const Case cases[] = {
        {"Exposure", "Brighten or darken the selected image area."},
        {"Black point", "Set where the darkest tones become black."},
        {"Dehaze", "Reduce or add atmospheric haze."},
        {"Feather", "Soften the boundary of this selection."},
        {"Low Feather", "Soften the mask transition below the lower luminance boundary."},
        {"black point", "Adjust black point."},  // case-sensitive
        {"Exposure ", "Adjust exposure ."},      // trailing space matches nothing
        {"Blending", "Adjust blending."},
        {"Amount", "Adjust amount."},
        {"", "Adjust ."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sliderHelpText(c.label), c.sentence) << "'" << c.label << "'";
}

// The thumb's centre travels the track's width less the thumb's, starting half a thumb in. For a
// 116-point track and a 16-point thumb that is 100 points from x = 8 to x = 108, so 0 in the range
// -1 to 1 lies halfway, at 8 + 50 = 58. The pointer mapping is the inverse, with the result held
// inside the bounds.
TEST(TrackSliderGeometry, ThumbAndPointerMapping)
{
    struct Case {
        const char* what;
        // The initialisers are the lower bound, the upper bound, the track width and the thumb
        // width, in that order.
        TrackSliderGeometry geometry;
        double value;
        double thumbX;
        // The pointer position is independent of thumbX, so a row can drag beyond either end of
        // the track.
        double pointerX;
        double written;
    };
    // With equal bounds the value's share of the range would be 0 / 0, so that row pins a defined
    // result for both directions. In the last row the travel is 1 point: value 10 puts the thumb
    // at 8 + 1 = 9, and a pointer at 8.5 is half way, which writes 5.
    const Case cases[] = {
        {"middle of a 116-point track", {-1, 1, 116, 16}, 0, 58, 58, 0},
        {"value below the range sits at the leading end", {0, 1, 116, 16}, -3, 8, 8, 0},
        {"value above the range sits at the trailing end", {0, 1, 116, 16}, 5, 108, 108, 1},
        {"past the leading end writes the lower bound", {-4, 4, 116, 16}, -4, 8, -50, -4},
        {"past the trailing end writes exactly the upper bound", {-4, 4, 116, 16}, 4, 108, 500, 4},
        {"equal bounds: thumb leading, every drag the bound", {2, 2, 116, 16}, 2, 8, 90, 2},
        {"narrower than the thumb travels 1 point", {0, 10, 10, 16}, 10, 9, 8.5, 5},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(c.geometry.thumbCentreX(c.value), c.thumbX) << c.what;
        EXPECT_DOUBLE_EQ(c.geometry.valueAtPointer(c.pointerX), c.written) << c.what;
    }
    // 4 - 16 would be -12. The floor of 1 keeps the pointer mapping from dividing by zero or
    // running backwards.
    EXPECT_DOUBLE_EQ((TrackSliderGeometry{0, 10, 4, 16}.usableWidth()), 1.0);
}

// The format's precision is an upper limit: 0.5 under "%+.3f" stays "0.5", and 1234.5 under "%.1f"
// is shown as a whole number. The locale supplies the decimal sign but no group separator, and a
// value that rounds to zero loses its minus sign.
TEST(ValueBoxNumbers, TheBoxShowsAtMostTheFormatsDigitsWithoutPlusOrTrailingZeros)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    struct Case {
        double value;
        const char* format;
        // A reference, so the locales must be declared before the table and outlive it.
        const QLocale& locale;
        QString shown;
    };
    const Case cases[] = {
        {0.5, "%+.3f", english, "0.5"},     {0.25, "%+.3f", english, "0.25"}, {0.9, "%.2f", english, "0.9"},
        {1.256, "%+.2f", english, "1.26"},  {-1.5, "%+.2f", english, "-1.5"}, {12.5, "%+.2f", german, "12,5"},
        {37.6, "%.0f", english, "38"},      {-3, "%+.0f", english, "-3"},     {1234.5, "%.1f", english, "1235"},
        {2500, "%.2f", german, "2500"},     {-0.0001, "%.2f", english, "0"},  {0, "%+.3f", english, "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatValueBoxText(c.value, c.format, c.locale), c.shown) << c.value << " " << c.format;
}

// Spaces around the number are dropped and a finite number is clamped to -4 to 4, so the German
// "12,5" is read as 12.5 and committed as 4. Text that overflows a double, such as "1e400", is
// refused, not clamped to the upper bound.
TEST(ValueBoxNumbers, TypedTextsParseInTheLocaleAndClampOrFail)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    struct Case {
        QString text;
        const QLocale& locale;
        // Empty means that the text was refused and there is nothing to commit.
        std::optional<double> committed;
    };
    const Case cases[] = {
        {"1.5", english, 1.5},   {"12,5", german, 4},     {"3,25", german, 3.25},   {"7", english, 4},
        {"-9", english, -4},     {" 2 ", english, 2},     {"+1.5", english, 1.5},   {"abc", english, std::nullopt},
        {"-", english, std::nullopt}, {".", english, std::nullopt}, {"", english, std::nullopt},
        {"1,5", english, std::nullopt},  // a group separator is refused, never 15
        {"1.5", german, std::nullopt},   {"1e400", english, std::nullopt}, {"nan", english, std::nullopt},
        {"1.5x", english, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseValueBoxText(c.text, c.locale, -4, 4), c.committed) << c.text.toStdString();
}

TEST(ValueBoxNumbers, TheBoxReadsItsOwnTextBack)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    // Each value has at most three decimals and lies within -4 to 4, so neither rounding nor
    // clamping alters it and the comparison below can be exact.
    for (double value : {0.125, -2.5, 3.0, 0.001}) {
        const QString shown = formatValueBoxText(value, "%+.3f", german);
        EXPECT_EQ(parseValueBoxText(shown, german, -4, 4), value) << shown.toStdString();
    }
}

// The column is the scroll width less the 15-point bar: 300 gives 285, and 10 gives 0, not -5. A
// scroll width of 0 gives no fixed width at all, even with the bar always visible.
TEST(InspectorContentWidth, OnlyAlwaysVisibleScrollBarsFixTheWidthNeverBelowZero)
{
    struct Case {
        double scrollWidth;
        bool legacy;
        std::optional<double> width;
    };
    const Case cases[] = {
        {300, true, 285}, {10, true, 0}, {0, true, std::nullopt}, {300, false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(inspectorContentColumnWidth(c.scrollWidth, c.legacy, 15), c.width) << c.scrollWidth << c.legacy;
}

// Reading and writing both apply 2 × centre - value. About 1, the stored 0.25 reads as 2 - 0.25 =
// 1.75, and writing 1.5 stores 0.5.
TEST(DoubleBinding, MirroredReadsAndWritesAboutItsCentre)
{
    // The lambdas capture this variable by reference, so a write through either mirrored binding
    // changes what the others read.
    double stored = 0.25;
    const DoubleBinding plain{[&] { return stored; }, [&](double v) { stored = v; }};
    const DoubleBinding negated = mirrored(plain, 0);
    const DoubleBinding aboutOne = mirrored(plain, 1);
    EXPECT_DOUBLE_EQ(negated.read(), -0.25);
    EXPECT_DOUBLE_EQ(aboutOne.read(), 1.75);
    aboutOne.write(1.5);
    EXPECT_DOUBLE_EQ(stored, 0.5);
    negated.write(2);
    EXPECT_DOUBLE_EQ(stored, -2);
}

}  // namespace
}  // namespace quessel
