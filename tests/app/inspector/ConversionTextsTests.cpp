// The Conversion section's texts, Qt-free: the input-source help naming the file read, the
// automatic film-type line and its evidence (or the frame's failure before an analysis), the
// profile versions and their notice, the pre-saturation titles and the inset's percentage.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Brisane/model/ConversionPreviewState.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/model/QSFilmTypeDetection.h"
#include "app/inspector/ConversionTexts.h"

namespace quessel {
namespace {

using brisane::NegativeConversionRecipe;
using brisane::QSConversionProfile;
using brisane::QSInputSource;

// Each case builds a job from its paths, sets the recipe's choice and compares the full help text.
// With Automatic the wording depends on the files: RAW is read when there is a sibling, the RGB
// scan when there is none. An explicit choice says "Using" instead.
TEST(ConversionTextsTest, TheInputSourceHelpNamesTheFileTheFrameReads)
{
    struct Case {
        const char* source;
        const char* raw;
        QSInputSource chosen;
        const char* ending;
    };
    const Case cases[] = {
        {"/scans/a.tif", "/scans/a.NEF", QSInputSource::automatic, "Automatic: reading Camera RAW for this file."},
        {"/scans/a.tif", "/scans/a.NEF", QSInputSource::rgbScan, "Using RGB Scan for this file."},
        {"/scans/a.tif", "/scans/a.NEF", QSInputSource::cameraRaw, "Using Camera RAW for this file."},
        {"/scans/a.tif", nullptr, QSInputSource::automatic, "Automatic: reading RGB Scan for this file."},
    };
    for (const Case& c : cases) {
        // A null raw path stands for a frame with no sibling. It is turned into nullopt here,
        // since a filesystem path must not be built from a null pointer.
        brisane::NegativeConversionJob job(c.source, c.raw ? std::optional<std::filesystem::path>(c.raw) : std::nullopt);
        job.recipe.qsInputSource = c.chosen;
        EXPECT_EQ(inputSourceHelp(job),
                  std::string("Chooses whether conversion reads camera RAW data or a rendered RGB file. ") + c.ending);
    }
    EXPECT_EQ(unavailableInputSourceHint(QSInputSource::rgbScan), "This file has no RGB Scan to read");
}

TEST(ConversionTextsTest, TheAutomaticLineGivesTheClassTheConfidenceAndTheEvidence)
{
    brisane::QSFilmTypeDetection uncertain;
    uncertain.classification = brisane::QSFilmTypeClassification::uncertain;
    uncertain.confidence = 0.37;
    uncertain.evidence = brisane::QSFilmTypeEvidence::imageArea;
    const AutomaticFilmTypeLine guessed = automaticFilmTypeLine(uncertain);
    EXPECT_EQ(guessed.text, "Automatic: Black & White (guessed) \u00b7 confidence score 0.37");
    EXPECT_TRUE(guessed.isCaution);
    // rfind with position 0 can match just at the start of the string, so a result of 0 means that
    // the tooltip begins with this text.
    EXPECT_EQ(guessed.tooltip.rfind("Auto could not tell this negative's film type, so it converts it as Black & White. "
                                    "If it is a color negative, choose Color Negative above.\nConfidence is",
                                    0),
              0u);
    // The reason is taken from the detection itself, so the test fixes where it stands in the
    // tooltip and not how it is worded.
    EXPECT_NE(guessed.tooltip.find("\nEvidence: image-area chroma\nReason: " + uncertain.diagnosticReason()),
              std::string::npos);

    // Starts as a copy of the uncertain detection and replaces its class, score and evidence, the
    // three values the line and tooltip are checked for.
    brisane::QSFilmTypeDetection colour = uncertain;
    colour.classification = brisane::QSFilmTypeClassification::colorNegative;
    // The score is a distance and may pass 1. It is rounded to two decimals and not capped, so
    // 1.006 reads "1.01".
    colour.confidence = 1.006;
    colour.evidence = brisane::QSFilmTypeEvidence::automaticFilmBorder;
    const AutomaticFilmTypeLine sure = automaticFilmTypeLine(colour);
    EXPECT_EQ(sure.text, "Automatic: Color Negative \u00b7 confidence score 1.01");
    EXPECT_FALSE(sure.isCaution);
    // Compares the whole tooltip, which also proves that the advice about choosing Color Negative
    // is absent for a confident result.
    EXPECT_EQ(sure.tooltip, "Confidence is a deterministic distance from the detector's decision boundaries, not a "
                            "probability.\nEvidence: candidate film-border perimeter\nReason: "
                                + colour.diagnosticReason());
}

// Before its analysis the line says the analysis is on its way, unless the frame's conversion
// failed: a frame whose source cannot be read is never analysed, so it says why instead, in the
// sentence the canvas shows. Once there is an analysis, its detection shows whatever the state.
TEST(ConversionTextsTest, TheAutomaticLineShowsTheFramesFailureInPlaceOfTheAnalysisThatWillNotCome)
{
    using State = brisane::ConversionPreviewState;
    brisane::QSFilmTypeDetection colour;
    colour.classification = brisane::QSFilmTypeClassification::colorNegative;
    colour.confidence = 0.9;
    const AutomaticFilmTypeLine detected = automaticFilmTypeLine(colour);
    // The fields are the text, the caution flag, the semibold flag and the tooltip. Waiting sets
    // neither flag, while a failure is a caution in normal weight; both have an empty tooltip.
    const AutomaticFilmTypeLine analysing{analysingFilmTypeText, false, false, {}};
    const AutomaticFilmTypeLine cannotDecode{"Cannot decode broken.jpg", true, false, {}};

    struct Case {
        const char* name;
        const brisane::QSFilmTypeDetection* detection;
        State state;
        AutomaticFilmTypeLine line;
    };
    // A null detection means that there is no analysis yet, and then a failed state is the one
    // that changes the line. With a detection the three states tried give the same line, even a
    // failure that came after the analysis.
    const Case cases[] = {
        {"untouched", nullptr, State::untouched(), analysing},
        {"converting", nullptr, State::converting(), analysing},
        {"converted before its analysis was kept", nullptr, State::converted(), analysing},
        {"adjusted", nullptr, State::adjusted(), analysing},
        {"failed", nullptr, State::failed("Cannot decode broken.jpg"), cannotDecode},
        {"failed after its analysis", &colour, State::failed("Cannot decode broken.jpg"), detected},
        {"analysed", &colour, State::converted(), detected},
        {"analysed while converting again", &colour, State::converting(), detected},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frameAutomaticFilmTypeLine(c.detection, c.state), c.line) << c.name;
    EXPECT_TRUE(detected.isSemibold);
    EXPECT_EQ(detected.text, "Automatic: Color Negative \u00b7 confidence score 0.90");
}

TEST(ConversionTextsTest, ChoosingAProfileStampsTheCurrentVersionAndOlderOnesShowTheirNotice)
{
    // Choosing Warm Lab on a default recipe stamps a version, so the optional holds a value and
    // can be dereferenced on the next line, where the stamp is replaced by an older one.
    NegativeConversionRecipe recipe = recipeChoosingProfile({}, QSConversionProfile::warmLab);
    recipe.qsConversionProfileVersion->assign("qs-profile-v2");
    EXPECT_EQ(olderRenderingNotice(recipe), "This photograph keeps its older v2 rendering. Choose Neutral, then "
                                            "reselect the profile to use the current response.");

    // Neutral carries no version, so choosing it clears the old stamp. The recipe passed in is
    // left as it was, which lets the later lines start from the v2 one again.
    const NegativeConversionRecipe neutral = recipeChoosingProfile(recipe, QSConversionProfile::neutral);
    EXPECT_EQ(neutral.qsConversionProfile, QSConversionProfile::neutral);
    EXPECT_FALSE(neutral.qsConversionProfileVersion);
    const NegativeConversionRecipe warm = recipeChoosingProfile(neutral, QSConversionProfile::warmLab);
    EXPECT_EQ(warm.qsConversionProfileVersion, "qs-profile-v4");
    EXPECT_FALSE(olderRenderingNotice(warm));
    EXPECT_EQ(recipeChoosingProfile(recipe, QSConversionProfile::warmLab).qsConversionProfileVersion, "qs-profile-v4")
        << "choosing the same profile again stamps too";
    EXPECT_EQ(recipeChoosingProfile(recipe, QSConversionProfile::technical).qsConversionProfileVersion, "qs-profile-v4");

    struct Case {
        QSConversionProfile profile;
        std::optional<std::string> version;
        bool notice;
    };
    // The notice needs a lab profile with a version known to be older. The current v4, a missing
    // version and an unknown "v9" give none, and neither do Neutral and Technical, even with an
    // old stamp.
    const Case cases[] = {
        {QSConversionProfile::cleanLab, "qs-profile-v1", true},  {QSConversionProfile::cleanLab, "qs-profile-v3", true},
        {QSConversionProfile::warmLab, "qs-profile-v4", false},  {QSConversionProfile::warmLab, std::nullopt, false},
        {QSConversionProfile::warmLab, "qs-profile-v9", false},  {QSConversionProfile::neutral, "qs-profile-v2", false},
        {QSConversionProfile::technical, "qs-profile-v1", false},
    };
    for (const Case& c : cases) {
        recipe.qsConversionProfile = c.profile;
        recipe.qsConversionProfileVersion = c.version;
        EXPECT_EQ(olderRenderingNotice(recipe).has_value(), c.notice) << c.version.value_or("none");
    }
}

TEST(ConversionTextsTest, TechnicalIsOfferedOnlyWhileItIsTheCurrentProfile)
{
    // The order is checked as well as the content, since it is the order in which the menu lists
    // the profiles. With Technical current there is a fourth entry.
    EXPECT_EQ(offeredConversionProfiles(QSConversionProfile::warmLab),
              (std::vector{QSConversionProfile::neutral, QSConversionProfile::warmLab, QSConversionProfile::cleanLab}));
    EXPECT_EQ(offeredConversionProfiles(QSConversionProfile::technical).size(), 4u);
    EXPECT_EQ(conversionProfileHelp(QSConversionProfile::technical).rfind("Legacy Technical rendering", 0), 0u);
}

TEST(ConversionTextsTest, PreSaturationAndInsetTexts)
{
    struct Title {
        double factor;
        const char* title;
    };
    // A detent's name allows for a tiny rounding error: 1.0 + 1e-10 is still Standard, while 1.0 +
    // 2e-9 is already custom, although its two decimals read "1.00". Other factors are rounded for
    // display, so 0.555 shows as 0.56.
    const Title titles[] = {
        {1.0, "Standard"}, {0.6, "Low"}, {1.4, "Maximum"}, {1.0 + 1e-10, "Standard"},
        {1.1, "Custom (1.10\u00d7)"}, {0.555, "Custom (0.56\u00d7)"}, {1.0 + 2e-9, "Custom (1.00\u00d7)"},
    };
    for (const Title& t : titles)
        EXPECT_EQ(preSaturationValueTitle(t.factor), t.title) << t.factor;

    struct Percent {
        double inset;
        const char* text;
    };
    // Percentages are rounded to whole numbers, so 0.126 gives 13%. A small negative inset must
    // read "0%" without a minus sign, and NaN and infinity, which have no percentage, fall back to
    // "0%" too.
    const Percent percents[] = {
        {0.1, "10%"}, {0, "0%"}, {0.25, "25%"}, {0.126, "13%"}, {-0.001, "0%"},
        {std::numeric_limits<double>::quiet_NaN(), "0%"}, {std::numeric_limits<double>::infinity(), "0%"},
    };
    for (const Percent& p : percents)
        EXPECT_EQ(densityInsetPercentText(p.inset), p.text) << p.inset;
}

TEST(ConversionTextsTest, ColourControlsNeedTheLogDensityStageAndAColourNegative)
{
    // The default recipe is at the stage that allows colour controls. The film type is passed
    // separately from the recipe, so a caller can give the detected type of an automatic frame; an
    // automatic type that is still unresolved shows no controls.
    NegativeConversionRecipe recipe;
    EXPECT_TRUE(showsColorControls(recipe, brisane::FilmType::colorNegative));
    EXPECT_FALSE(showsColorControls(recipe, brisane::FilmType::automatic));
    EXPECT_FALSE(showsColorControls(recipe, brisane::FilmType::blackAndWhite));
    recipe.conversionStage = brisane::ConversionStage::identity;
    EXPECT_FALSE(showsColorControls(recipe, brisane::FilmType::colorNegative));
}

}  // namespace
}  // namespace quessel
