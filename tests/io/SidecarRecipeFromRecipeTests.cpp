/*
 * Checks how a conversion recipe becomes the recipe part of an export sidecar. Each test fills a
 * recipe, passes it through sidecarOf and looks at the sidecar's members or its encoded JSON.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "Brisane/io/SidecarRecipeFromRecipe.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/platform/Json.h"

using namespace brisane;

namespace {

// Paths, profile name and time are fixed, so two sidecars differ only by their recipes.
RecipeSidecar sidecarOf(const NegativeConversionRecipe& recipe)
{
    return RecipeSidecar::make(sidecarRecipeFrom(recipe), "/scans/frame.tif", "/out/frame_positive.jpg",
                               "sRGB IEC61966-2.1", std::chrono::system_clock::time_point());
}

}  // namespace

TEST(SidecarRecipeFromRecipe, EmbedsTheRecipeJsonWithItsCarriedMembers)
{
    NegativeConversionRecipe recipe;
    recipe.exposure = 0.75;
    recipe.qsConversionProfile = QSConversionProfile::cleanLab;
    recipe.qsConversionProfileVersion = "qs-profile-v4";
    recipe.qsAnalysisVersion = "qs-analysis-v7";
    recipe.qsResolvedInputSource = QSInputSource::rgbScan;
    QSFilmTypeDetection detection;
    detection.detectorVersion = "qs-film-type-v2";
    recipe.qsFilmTypeDetection = detection;
    // A member this model does not know; it has to survive the way into the sidecar and back.
    recipe.unknownMembers["fromLater"] = RecipeUnknownValue::string("kept");

    const RecipeSidecar sidecar = sidecarOf(recipe);
    JsonValue document = parseJson(sidecar.encode());
    const JsonValue* embedded = document.find("recipe");
    ASSERT_NE(embedded, nullptr);
    // Reading the embedded JSON back must give an equal recipe, the unknown member included.
    EXPECT_EQ(NegativeConversionRecipe::fromJson(JsonReader(*embedded)), recipe);
    EXPECT_EQ(sidecar.renderedWithAlgorithmVersion, "log-density-v4");
    EXPECT_EQ(sidecar.conversionProfile, QSConversionProfile::cleanLab);
    EXPECT_EQ(sidecar.conversionProfileVersion, "qs-profile-v4");
    EXPECT_EQ(sidecar.conversionAnalysisVersion, "qs-analysis-v7");
    EXPECT_EQ(sidecar.resolvedInputSource, QSInputSource::rgbScan);
    ASSERT_TRUE(sidecar.filmTypeDetection);
    EXPECT_EQ(*sidecar.filmTypeDetection, detection.toJson());
}

TEST(SidecarRecipeFromRecipe, NeutralProfileAndIdentityStageLeaveTheirKeysOut)
{
    NegativeConversionRecipe recipe;
    recipe.conversionStage = ConversionStage::identity;
    // The detection is present, so its absence from the sidecar comes from the identity stage.
    recipe.qsFilmTypeDetection.emplace();
    const RecipeSidecar sidecar = sidecarOf(recipe);
    EXPECT_FALSE(sidecar.conversionProfile);
    EXPECT_FALSE(sidecar.filmTypeDetection);
    EXPECT_FALSE(sidecar.resolvedInputSource);
}

TEST(SidecarRecipeFromRecipe, ARecipeThatCannotBeWrittenFailsTheSidecarText)
{
    NegativeConversionRecipe recipe;
    recipe.exposure = std::numeric_limits<double>::infinity();
    // JSON cannot hold infinity. The conversion runs inside the check too, so the error may come
    // from either step.
    EXPECT_THROW(sidecarOf(recipe).encode(), JsonError);
}
