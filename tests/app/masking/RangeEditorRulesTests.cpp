// The range editors' rules without Qt: the sample lists' texts, the forms a range version asks
// for, the picking button and the slider rules, as tables.

#include <clocale>

#include <gtest/gtest.h>

#include "Brisane/model/MaskRangeSemantics.h"
#include "Brisane/model/MaskRangeSemanticsV2.h"
#include "Brisane/model/MaskRangeSemanticsV3.h"
#include "app/masking/RangeEditorRules.h"

namespace quessel {
namespace {

using brisane::FilmType;
using brisane::MaskRangeSourcePoint;
using brisane::MaskRangeSourceRectangle;

// Checks plain functions by feeding them values and comparing the strings, forms, flags and
// numbers they return, with no widget or event loop. The version strings taken here from the
// model's own constants feed the two form tests, so those follow the model if a known version is
// renamed. The remaining tests cover texts, the picking state with its button look, and the
// conversion between a slider's shown value and the stored one. No test needs another to run
// first; the one that switches the process locale puts it back at its end.
const std::string v1(brisane::MaskRangeSemantics::version);
const std::string rulesVersion2(brisane::MaskRangeSemanticsV2::version);
const std::string rulesVersion3(brisane::MaskRangeSemanticsV3::version);

TEST(RangeEditorTexts, ContributionTitlesAreNumberedByTheirPositionInTheWholeList)
{
    // The index counts from zero and is shown plus one, over all kinds together: the rectangle at
    // index 2 is "Rectangle 3" although no other rectangle precedes it. A contribution without a
    // source has no number at all.
    EXPECT_EQ(rangeContributionTitle(std::nullopt, 0), "Previous Range");
    EXPECT_EQ(rangeContributionTitle(MaskRangeSourcePoint{0.2, 0.3}, 1), "Point 2");
    EXPECT_EQ(rangeContributionTitle(MaskRangeSourceRectangle{0.1, 0.1, 0.2, 0.2}, 2), "Rectangle 3");
    EXPECT_EQ(rangeContributionTitle(MaskRangeSourcePoint{}, 0), "Point 1");
    // The title goes into the label in lower case, and the flag picks the word luminance or color.
    EXPECT_EQ(removeContributionLabel("Point 2", true), "Remove point 2 luminance contribution");
    EXPECT_EQ(removeContributionLabel("Previous Range", true), "Remove previous range luminance contribution");
    EXPECT_EQ(removeContributionLabel("Rectangle 3", false), "Remove rectangle 3 color contribution");
    EXPECT_EQ(removeColorSampleLabel(1), "Remove color sample 2");
}

TEST(RangeEditorTexts, DetailsOrderTheBoundsForDisplayAndFormatAsPrintfWhateverTheLocale)
{
    // A locale with a decimal comma must not reach the texts.
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    // Copied into a string because a later setlocale call may overwrite the buffer that the
    // returned pointer refers to.
    const std::string saved = before ? before : "C";
    // Where this locale is not installed, setlocale returns null and leaves the current one in
    // force; the expected texts are the same in both cases.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    struct Case {
        double lower, upper;
        bool lightness;
        const char* expected;
    };
    // Bounds given as 0.6 and 0.2 come out sorted. Lightness multiplies by 100 and drops the
    // decimals, so 0.45 reads 45. The value 0.125 is exact in binary, so two decimals meet a true
    // tie, which rounds to the even digit: 0.12.
    for (const Case& c : {Case{0.2, 0.45, true, "L 20\u201345"}, Case{0.6, 0.2, false, "0.20\u20130.60"},
                          Case{0.6, 0.2, true, "L 20\u201360"}, Case{0.125, 0.5, false, "0.12\u20130.50"},
                          Case{0, 1, true, "L 0\u2013100"}})
        EXPECT_EQ(luminanceContributionDetail(c.lower, c.upper, c.lightness), c.expected);
    // The radius is rounded to a whole number, 12.4 to 12 and 7.6 to 8. Zero takes the plural,
    // like 3.
    EXPECT_EQ(colorContributionDetail(1, 12.4), "1 color \u00b7 base \u0394E 12");
    EXPECT_EQ(colorContributionDetail(0, 7.6), "0 colors \u00b7 base \u0394E 8");
    EXPECT_EQ(colorContributionDetail(3, 20), "3 colors \u00b7 base \u0394E 20");
    brisane::MaskColorSample sample;
    sample.lightness = 52.04;
    sample.a = 3.14;
    sample.b = -7.45;
    // The double nearest to 7.45 lies slightly above it, so one decimal gives 7.5 and not 7.4. The
    // sign is printed for positive values too.
    EXPECT_EQ(legacyColorSampleText(1, sample), "2  L 52.0  a +3.1  b -7.5");
    sample.a = -0.04;  // printf keeps the sign of a negative that rounds to zero
    sample.b = 0;
    EXPECT_EQ(legacyColorSampleText(0, sample), "1  L 52.0  a -0.0  b +0.0");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(RangeEditorTexts, TheSampleCountAndWhatAssistiveToolsHear)
{
    EXPECT_EQ(sampleCountText(1), "1 sample");
    EXPECT_EQ(sampleCountAccessibleText(1), "1 sample taken");
    EXPECT_EQ(sampleCountText(3), "3 samples");
    EXPECT_EQ(sampleCountAccessibleText(3), "3 samples taken");
}

TEST(RangeEditorForms, TheLuminanceEditorFollowsTheRangeVersion)
{
    // An absent version counts as the first one, so both lead to the legacy form.
    EXPECT_EQ(luminanceEditorForm(std::nullopt), LuminanceEditorForm::legacy);
    EXPECT_EQ(luminanceEditorForm(v1), LuminanceEditorForm::legacy);
    EXPECT_EQ(luminanceEditorForm(rulesVersion2), LuminanceEditorForm::normalised);
    EXPECT_EQ(luminanceEditorForm(rulesVersion3), LuminanceEditorForm::lightness);
    // Sharing the wording of a known version is not enough: an unrecognised string gets the
    // newer-version form instead of being read by the nearest older rules.
    EXPECT_EQ(luminanceEditorForm("range-mask-contribution-union-lstar-d65-v4"), LuminanceEditorForm::newerVersion);
    EXPECT_EQ(luminanceEditorForm(rulesVersion2 + " "), LuminanceEditorForm::newerVersion) << "compared exactly";
    EXPECT_EQ(luminanceEditorForm(""), LuminanceEditorForm::newerVersion);
}

TEST(RangeEditorForms, TheColourEditorAsksForAColourNegativeFirstThenFollowsTheVersion)
{
    struct Case {
        FilmType film;
        std::optional<std::string> version;
        ColorEditorForm expected;
    };
    // The black-and-white rows pair one film type with a known and an unknown version and expect
    // the same sentence, which shows that the version is not consulted there. The last row differs
    // from luminance, where the third version has a form of its own.
    const Case cases[] = {
        {FilmType::blackAndWhite, rulesVersion2, ColorEditorForm::blackAndWhiteSentence},
        {FilmType::blackAndWhite, std::string("future"), ColorEditorForm::blackAndWhiteSentence},
        {FilmType::automatic, rulesVersion2, ColorEditorForm::undeterminedSentence},
        {FilmType::colorNegative, std::nullopt, ColorEditorForm::legacy},
        {FilmType::colorNegative, v1, ColorEditorForm::legacy},
        {FilmType::colorNegative, rulesVersion2, ColorEditorForm::contributions},
        {FilmType::colorNegative, std::string("future"), ColorEditorForm::newerVersion},
        {FilmType::colorNegative, rulesVersion3, ColorEditorForm::newerVersion},
    };
    for (const Case& c : cases)
        EXPECT_EQ(colorEditorForm(c.film, c.version), c.expected) << c.version.value_or("none");
}

TEST(RangeEditorPickButton, PickingNeedsBothTheLayerAndTheComponentAndTheLookFollowsIt)
{
    const brisane::Uuid layer = brisane::Uuid::random();
    const brisane::Uuid component = brisane::Uuid::random();
    const brisane::Uuid other = brisane::Uuid::random();
    // The first two arguments describe the running session and may be absent; the last two are the
    // editor's own layer and component. One matching id is not enough, and an absent one gives
    // false.
    EXPECT_TRUE(rangeComponentIsPicking(layer, component, layer, component));
    EXPECT_FALSE(rangeComponentIsPicking(other, component, layer, component));
    EXPECT_FALSE(rangeComponentIsPicking(layer, other, layer, component));
    EXPECT_FALSE(rangeComponentIsPicking(layer, std::nullopt, layer, component));
    EXPECT_FALSE(rangeComponentIsPicking(std::nullopt, component, layer, component));

    // The first flag says whether picking is on and decides label and colour. The second chooses
    // the closing sentence of the help, and only that ending is compared, so the words before it
    // may change freely.
    EXPECT_EQ(luminancePickButton(true, true).label, "Picking Luminance\u2026");
    EXPECT_EQ(luminancePickButton(false, true).label, "Pick Luminance");
    EXPECT_EQ(luminancePickButton(false, true).symbol, "eyedropper.halffull");
    EXPECT_TRUE(luminancePickButton(true, false).lightBlue);
    EXPECT_FALSE(luminancePickButton(false, false).lightBlue);
    EXPECT_TRUE(luminancePickButton(false, true).help.ends_with("Every sample adds to this range."));
    EXPECT_TRUE(luminancePickButton(false, false).help.ends_with("Each sample adds to the range this component already holds."));
    EXPECT_EQ(colorPickButton(true, true).label, "Adding Color Samples\u2026");
    EXPECT_EQ(colorPickButton(false, false).label, "Add Color Samples");
    EXPECT_EQ(colorPickButton(false, false).symbol, "eyedropper");
    EXPECT_TRUE(colorPickButton(false, false).help.ends_with("Each sample adds to the colors this component already holds."));
    EXPECT_TRUE(colorPickButton(false, true).help.ends_with("Every sample adds to this range."));
}

TEST(RangeEditorSliderRules, ExtendsHaveTheirDeadZoneAndScaleFadesAreHeldAndWidenStoresUnscaled)
{
    // The flag selects the units shown: 0 to 100 without decimals, or 0 to 1 with two. Extends
    // carry a sign because they run both ways from zero.
    const LuminanceRangeDisplay lightness = luminanceRangeDisplay(true);
    const LuminanceRangeDisplay normalised = luminanceRangeDisplay(false);
    EXPECT_EQ(lightness.scale, 100);
    EXPECT_STREQ(lightness.extendFormat, "%+.0f");
    EXPECT_STREQ(lightness.fadeFormat, "%.0f");
    EXPECT_EQ(normalised.scale, 1);
    EXPECT_STREQ(normalised.extendFormat, "%+.2f");
    EXPECT_STREQ(normalised.fadeFormat, "%.2f");
    struct Case {
        const LuminanceRangeDisplay* display;
        double shown;
        double stored;
    };
    // The shown value is divided by the scale and held within -1 and 1, so 37 on the lightness
    // scale stores 0.37 and 140 stores 1. The dead zone is half a unit there and 0.005 on the
    // normalised scale; a value exactly on its edge, such as 0.5, is kept.
    for (const Case& c : {Case{&lightness, 0.3, 0}, Case{&lightness, -0.49, 0}, Case{&lightness, 0.5, 0.005},
                          Case{&lightness, 37, 0.37}, Case{&lightness, 140, 1}, Case{&lightness, -100, -1},
                          Case{&normalised, 0.0049, 0}, Case{&normalised, -0.0049, 0}, Case{&normalised, 0.005, 0.005},
                          Case{&normalised, -0.25, -0.25}, Case{&normalised, 3, 1}})
        EXPECT_DOUBLE_EQ(storedLuminanceExtension(c.shown, *c.display), c.stored) << c.shown;
    // A held fade stays in shown units: 120 becomes 100, not 1. Dividing by the scale is left to
    // whoever stores it.
    EXPECT_EQ(heldLuminanceFade(120, lightness), 100);
    EXPECT_EQ(heldLuminanceFade(-3, lightness), 0);
    EXPECT_EQ(heldLuminanceFade(40, lightness), 40);
    EXPECT_EQ(heldLuminanceFade(0.4, normalised), 0.4);
    EXPECT_EQ(heldLuminanceFade(1.5, normalised), 1);
    // Widen has no scale, so 0.5 is stored as 0.5, and its limits are -300 and 300. The first
    // entry names std::pair so that the list's type can be deduced; the bare braces after it then
    // convert.
    for (auto [shown, stored] : {std::pair{0.4, 0.0}, {-0.49, 0.0}, {0.5, 0.5}, {-120.0, -120.0}, {400.0, 300.0},
                                 {-301.0, -300.0}})
        EXPECT_EQ(storedColorRangeExpansion(shown), stored) << shown;
}

}  // namespace
}  // namespace quessel
