// The pipeline helpers: the film type a frame converts as, the options that identify its
// analysis, the recipe handed to services, the frame's own scan, and presence and dehaze use.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/model/QSAnalysisOptions.h"
#include "app/workspace/PipelineHelpers.h"

namespace quessel {
namespace {

using brisane::ConversionStage;
using brisane::FilmType;
using brisane::NegativeAutoAnalysis;
using brisane::NegativeConversionJob;
using brisane::NegativeConversionRecipe;
using brisane::QSConversionProfile;
using brisane::QSFilmTypeClassification;
using brisane::QSInputSource;

// Only the verdict is set and the rest of the record stays at its defaults, so a film type derived
// from it can be traced to the classification.
NegativeAutoAnalysis analysisClassifiedAs(QSFilmTypeClassification classification)
{
    NegativeAutoAnalysis analysis;
    analysis.filmTypeDetection.classification = classification;
    return analysis;
}

// The rows fix an order of precedence: the identity stage decides first, then a film type chosen
// in the recipe, and the analysis is asked only when the recipe says automatic.
TEST(PipelineHelpers, EffectiveFilmType)
{
    struct Case {
        const char* name;
        ConversionStage stage;
        FilmType recipeFilmType;
        std::optional<QSFilmTypeClassification> analysis;
        FilmType expected;
    };
    // No analysis and an uncertain one are different answers: with an automatic recipe the first
    // gives automatic, the second black and white.
    const Case cases[] = {
        {"identity stage is colour whatever is set", ConversionStage::identity, FilmType::blackAndWhite,
         QSFilmTypeClassification::blackAndWhite, FilmType::colorNegative},
        {"a chosen film type wins over the analysis", ConversionStage::logDensity, FilmType::blackAndWhite,
         QSFilmTypeClassification::colorNegative, FilmType::blackAndWhite},
        {"automatic without analysis stays automatic", ConversionStage::logDensity, FilmType::automatic,
         std::nullopt, FilmType::automatic},
        {"automatic takes a colour verdict", ConversionStage::logDensity, FilmType::automatic,
         QSFilmTypeClassification::colorNegative, FilmType::colorNegative},
        {"automatic takes a black-and-white verdict", ConversionStage::logDensity, FilmType::automatic,
         QSFilmTypeClassification::blackAndWhite, FilmType::blackAndWhite},
        {"an uncertain verdict converts as black and white", ConversionStage::logDensity, FilmType::automatic,
         QSFilmTypeClassification::uncertain, FilmType::blackAndWhite},
    };
    for (const Case& c : cases) {
        NegativeConversionRecipe recipe;
        recipe.conversionStage = c.stage;
        recipe.filmType = c.recipeFilmType;
        // Declared outside the if so that the pointer passed below stays valid during the call; a
        // row without a verdict leaves it empty and passes null.
        std::optional<NegativeAutoAnalysis> analysis;
        if (c.analysis)
            analysis = analysisClassifiedAs(*c.analysis);
        EXPECT_EQ(effectiveFilmType(recipe, analysis ? &*analysis : nullptr), c.expected) << c.name;
    }
}

// The input source in the options is the kind of file that gets decoded, which can differ from the
// one chosen in the recipe.
TEST(PipelineHelpers, AnalysisOptionsNameTheFileReallyDecoded)
{
    struct Case {
        const char* name;
        std::string source;
        std::optional<std::string> raw;
        QSInputSource chosen;
        QSInputSource expected;
    };
    // The choice matters when there are two files: a.tif with a.nef gives the RAW for automatic
    // and the scan for rgbScan. With a single file its extension decides, so a.dng stays cameraRaw
    // although rgbScan was asked for. The test writes nothing at these paths, so the answers have
    // to come from the names.
    const Case cases[] = {
        {"automatic with a RAW sibling decodes the RAW", "/s/a.tif", "/s/a.nef", QSInputSource::automatic,
         QSInputSource::cameraRaw},
        {"scan chosen with a RAW sibling decodes the scan", "/s/a.tif", "/s/a.nef", QSInputSource::rgbScan,
         QSInputSource::rgbScan},
        {"automatic without a sibling decodes the scan", "/s/a.tif", std::nullopt, QSInputSource::automatic,
         QSInputSource::rgbScan},
        {"a RAW source asked for as a scan is still RAW", "/s/a.dng", std::nullopt, QSInputSource::rgbScan,
         QSInputSource::cameraRaw},
        {"an upper-case RAW extension is RAW", "/s/A.NEF", std::nullopt, QSInputSource::automatic,
         QSInputSource::cameraRaw},
    };
    for (const Case& c : cases) {
        NegativeConversionJob job(c.source, c.raw ? std::optional<std::filesystem::path>(*c.raw) : std::nullopt);
        NegativeConversionRecipe recipe;
        recipe.qsInputSource = c.chosen;
        EXPECT_EQ(makeAnalysisOptions(job, recipe).inputSource, c.expected) << c.name;
    }
}

TEST(PipelineHelpers, AnalysisOptionsTakeTheRecipesSettings)
{
    // The RAW sibling is needed for the last check: without one, automatic and rgbScan would both
    // resolve to the scan and the two sets of options would be equal.
    NegativeConversionJob job("/s/a.tif", std::filesystem::path("/s/a.nef"));
    NegativeConversionRecipe recipe;
    recipe.filmType = FilmType::blackAndWhite;
    recipe.qsPreSaturation = 1.2;
    recipe.qsAnalysisEdgeExclusion = 0.05;
    recipe.filmBaseSample = brisane::FilmBaseSample{};

    const brisane::QSAnalysisOptions options = makeAnalysisOptions(job, recipe);
    // The doubles are compared exactly because the settings are expected to be passed on as they
    // are, with no arithmetic that could round them.
    EXPECT_EQ(options.filmType, FilmType::blackAndWhite);
    EXPECT_EQ(options.preSaturation, 1.2);
    EXPECT_EQ(options.edgeExclusion, 0.05);
    EXPECT_EQ(options.filmBaseSample, recipe.filmBaseSample);

    // A copy that differs in the input source alone, so nothing else can account for the unequal
    // options.
    NegativeConversionRecipe asScan = recipe;
    asScan.qsInputSource = QSInputSource::rgbScan;
    EXPECT_NE(makeAnalysisOptions(job, asScan), options) << "the two input sources are two analyses";
}

TEST(PipelineHelpers, OnlyTheTechnicalProfileChangesTheAnalysis)
{
    NegativeConversionJob job("/s/a.tif");
    // The recipes differ in the profile alone, so a difference between two results comes from it.
    auto optionsWith = [&job](QSConversionProfile profile) {
        NegativeConversionRecipe recipe;
        recipe.qsConversionProfile = profile;
        return makeAnalysisOptions(job, recipe);
    };
    const brisane::QSAnalysisOptions neutral = optionsWith(QSConversionProfile::neutral);
    // Warm lab and clean lab are folded into neutral in the options. Switching among these three
    // therefore leaves the analysis identity unchanged, while technical gets an identity of its
    // own.
    EXPECT_EQ(optionsWith(QSConversionProfile::warmLab), neutral);
    EXPECT_EQ(optionsWith(QSConversionProfile::cleanLab), neutral);
    EXPECT_EQ(neutral.profile, QSConversionProfile::neutral);
    EXPECT_NE(optionsWith(QSConversionProfile::technical), neutral);
    EXPECT_EQ(optionsWith(QSConversionProfile::technical).profile, QSConversionProfile::technical);
}

TEST(PipelineHelpers, PipelineRecipeDropsTheAnalysisRecordAndStampsTheProfileVersion)
{
    struct Case {
        const char* name;
        QSConversionProfile profile;
        std::optional<std::string> storedVersion;
        std::optional<std::string> expectedVersion;
    };
    // Read from the engine instead of written out, so the expectation follows when the engine's
    // profile version changes.
    const std::string current = brisane::CoreImageConversionEngine::qsConversionProfileVersion;
    // Neutral ends without a version whatever was stored. For the other profiles shown, a stored
    // version is kept as it is and a missing one is filled in from the engine.
    const Case cases[] = {
        {"warm lab without a version gets the engine's", QSConversionProfile::warmLab, std::nullopt, current},
        {"technical keeps its stored version", QSConversionProfile::technical, "qs-profile-v2", "qs-profile-v2"},
        {"neutral drops a stored version", QSConversionProfile::neutral, "qs-profile-v3", std::nullopt},
        {"neutral without a version stays without", QSConversionProfile::neutral, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        NegativeConversionRecipe recipe;
        recipe.qsConversionProfile = c.profile;
        recipe.qsConversionProfileVersion = c.storedVersion;
        // The three analysis fields are filled in for each case, so finding them empty afterwards
        // shows that they were dropped. The exposure is the counter-check: 0.7 has to come through
        // unchanged.
        recipe.qsResolvedInputSource = QSInputSource::rgbScan;
        recipe.qsAnalysisVersion = "qs-analysis-v7";
        recipe.qsFilmTypeDetection = brisane::QSFilmTypeDetection{};
        recipe.exposure = 0.7;

        const NegativeConversionRecipe pipeline = makePipelineRecipe(recipe);
        EXPECT_EQ(pipeline.qsConversionProfileVersion, c.expectedVersion) << c.name;
        EXPECT_FALSE(pipeline.qsResolvedInputSource) << c.name;
        EXPECT_FALSE(pipeline.qsAnalysisVersion) << c.name;
        EXPECT_FALSE(pipeline.qsFilmTypeDetection) << c.name;
        EXPECT_EQ(pipeline.exposure, 0.7) << c.name;
    }
}

TEST(PipelineHelpers, SameNonRawSource)
{
    struct Case {
        const char* name;
        std::string source;
        std::optional<std::string> raw;
        std::string url;
        bool expected;
    };
    // The second row needs the paths compared in a normalised form, since /s/./a.tif and /s/a.tif
    // differ as text. In the DNG row the two paths are identical and the answer is still false,
    // because the source is itself RAW.
    const Case cases[] = {
        {"the job's own scan", "/s/a.tif", "/s/a.nef", "/s/a.tif", true},
        {"the same scan spelled with a dot segment", "/s/a.tif", std::nullopt, "/s/./a.tif", true},
        {"the RAW sibling", "/s/a.tif", "/s/a.nef", "/s/a.nef", false},
        {"a source that is itself a DNG", "/s/a.dng", std::nullopt, "/s/a.dng", false},
        {"another file", "/s/a.tif", std::nullopt, "/s/b.tif", false},
    };
    for (const Case& c : cases) {
        NegativeConversionJob job(c.source, c.raw ? std::optional<std::filesystem::path>(*c.raw) : std::nullopt);
        EXPECT_EQ(isSameNonRawSource(job, c.url), c.expected) << c.name;
    }
}

// Texture and clarity count as presence, dehaze is reported separately, and an amount on a mask
// layer counts like one on the recipe.
TEST(PipelineHelpers, PresenceAndDehazeCountEveryMaskLayer)
{
    struct Case {
        const char* name;
        double texture, clarity, dehaze;
        double layerTexture, layerClarity, layerDehaze;
        bool layerEnabled;
        bool presence, usesDehaze;
    };
    // Negative amounts count as use too, as with clarity -0.2 and a layer's dehaze of -0.1. A
    // disabled layer still counts: its clarity of 0.2 gives presence.
    const Case cases[] = {
        {"nothing", 0, 0, 0, 0, 0, 0, true, false, false},
        {"the recipe's texture", 0.1, 0, 0, 0, 0, 0, true, true, false},
        {"the recipe's clarity", 0, -0.2, 0, 0, 0, 0, true, true, false},
        {"the recipe's dehaze", 0, 0, 0.3, 0, 0, 0, true, false, true},
        {"a layer's texture", 0, 0, 0, 0.2, 0, 0, true, true, false},
        {"a disabled layer's clarity", 0, 0, 0, 0, 0.2, 0, false, true, false},
        {"a layer's dehaze", 0, 0, 0, 0, 0, -0.1, true, false, true},
    };
    for (const Case& c : cases) {
        NegativeConversionRecipe recipe;
        recipe.texture = c.texture;
        recipe.clarity = c.clarity;
        recipe.dehaze = c.dehaze;
        // The layer is added in each case, even with all its amounts at zero, so the first row
        // also shows that a layer by itself is not taken as use.
        brisane::MaskLayer layer;
        layer.texture = c.layerTexture;
        layer.clarity = c.layerClarity;
        layer.dehaze = c.layerDehaze;
        layer.enabled = c.layerEnabled;
        recipe.maskLayers.push_back(layer);
        EXPECT_EQ(recipeUsesPresence(recipe), c.presence) << c.name;
        EXPECT_EQ(recipeUsesDehaze(recipe), c.usesDehaze) << c.name;
    }
}

}  // namespace
}  // namespace quessel
