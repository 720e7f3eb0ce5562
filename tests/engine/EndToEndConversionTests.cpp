/*
 * Runs the conversion on real files from start to finish: a negative on disk is decoded, analysed,
 * rendered, exported, then read back and judged by its size or by the mean colour of rectangles.
 * The fixture holds the temporary folder, the input path and the engine; convert chains the stages
 * and returns the path that was written. Tones are checked with margins rather than exact pixels,
 * so the tests hold orientation, size and tone order while leaving room for small changes in
 * rendering.
 */
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/io/NegativeImageLoader.h"
#include "Brisane/io/PositiveExportService.h"
#include "Brisane/io/RecipeSidecar.h"
#include "Brisane/io/SidecarRecipeFromRecipe.h"
#include "Brisane/platform/ImageMat.h"
#include "tests/support/SyntheticNegativeFile.h"
#include "tests/support/TestPaths.h"

namespace brisane {
namespace {

namespace fs = std::filesystem;

constexpr int width = quessel::test::syntheticNegativeWidth;
constexpr int height = quessel::test::syntheticNegativeHeight;
using quessel::test::writeSyntheticNegative;

struct Patch {
    double r = 0, g = 0, b = 0;
    double mean() const { return (r + g + b) / 3; }
    // The largest channel minus the smallest, so an exact grey gives 0 and 0.50, 0.52, 0.49 gives
    // 0.03.
    double spread() const { return std::max({r, g, b}) - std::min({r, g, b}); }
};

// The mean encoded colour (0…1) of a rectangle of a 16-bit RGB(A) bitmap.
Patch patchOf(const Image& image, int x0, int y0, int w, int h)
{
    const cv::Mat& mat = imagePixels(image);
    Patch p;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            // Stepping by channels() lets one loop read RGB and RGBA, passing over alpha. The
            // element type is fixed at 16 bits, so 8-bit pixels must be widened before they come
            // here.
            const std::uint16_t* s = mat.ptr<std::uint16_t>(y) + x * mat.channels();
            p.r += s[0];
            p.g += s[1];
            p.b += s[2];
        }
    // Area and full scale share one divisor, so a patch of nothing but 65535 gives 1. An empty
    // rectangle would give 0 / 0, which is NaN.
    const double n = double(w) * h * 65535.0;
    return {p.r / n, p.g / n, p.b / n};
}

class EndToEndConversion : public ::testing::Test {
protected:
    // Decode, analyse, render for export and write through the export service.
    fs::path convert(const NegativeConversionRecipe& edits, const std::string& outputName)
    {
        const Image negative = loadFullResolution(input, DecodePriority::fullResolution);
        const NegativeAutoAnalysis analysis = engine.analyze(negative);
        NegativeConversionRecipe recipe = edits;
        // The version and the detection go into the recipe beside the analysis that renderExport
        // receives, so the detection always belongs to this scan.
        recipe.qsAnalysisVersion = CoreImageConversionEngine::qsAnalysisVersion;
        recipe.qsFilmTypeDetection = analysis.filmTypeDetection;
        const Image positive = engine.renderExport(negative, recipe, analysis, std::nullopt);
        PositiveExportOptions options;
        options.destination = folder / outputName;
        options.recipe = sidecarRecipeFrom(recipe);
        // Only the exact ending .tif selects 16-bit TIFF; any other name, .tiff included, is
        // written as JPEG.
        const fs::path extension = fs::path(outputName).extension();
        return PositiveExportService::write(positive, input, folder.path(),
                                            extension == ".tif" ? PositiveExportService::OutputFormat::tiff16()
                                                                : PositiveExportService::OutputFormat::jpeg(1.0),
                                            options);
    }

    void SetUp() override { writeSyntheticNegative(input); }

    // Must stay declared before input, whose initialiser uses it: members are built in the order
    // of declaration.
    quessel::test::TemporaryDirectory folder;
    fs::path input = folder / "negative.tif";
    CoreImageConversionEngine engine{true};
};

TEST_F(EndToEndConversion, colourNegativeBecomesAPlausiblePositive)
{
    NegativeConversionRecipe recipe;
    recipe.filmType = FilmType::colorNegative;
    const fs::path written = convert(recipe, "positive.tif");
    EXPECT_EQ(written, folder / "positive.tif");
    EXPECT_TRUE(fs::exists(recipeSidecarPath(written)));

    const Image positive = loadFullResolution(written, DecodePriority::fullResolution);
    ASSERT_EQ(positive.width(), width);
    ASSERT_EQ(positive.height(), height);
    EXPECT_EQ(positive.depth(), PixelDepth::uint16);

    // Bright scene on top, dark at the bottom: the right way up.
    const Patch top = patchOf(positive, 20, 4, 200, 12);
    const Patch bottom = patchOf(positive, 20, height - 16, 200, 12);
    EXPECT_GT(top.mean(), 0.6);
    EXPECT_LT(bottom.mean(), 0.15);
    // The wedge: neutral greys, rising from left to right.
    double previous = -1;
    // Patch i covers x from 40i + 10 to 40i + 29, which keeps 10 pixels clear on either side of
    // each 40-pixel step. Starting from −1 lets the first grey pass at any level; each later one
    // must be at least 0.03 brighter.
    for (int i = 0; i < 6; ++i) {
        const Patch grey = patchOf(positive, i * 40 + 10, 50, 20, 60);
        SCOPED_TRACE(i);
        EXPECT_LT(grey.spread(), 0.03) << grey.r << " " << grey.g << " " << grey.b;
        EXPECT_GT(grey.mean(), previous + 0.03);
        previous = grey.mean();
    }
}

TEST_F(EndToEndConversion, automaticFilmTypeQuarterTurnAndJpeg)
{
    NegativeConversionRecipe recipe;
    recipe.rotationDegrees = 90;
    const fs::path written = convert(recipe, "positive.jpg");
    EXPECT_TRUE(fs::exists(recipeSidecarPath(written)));
    const Image positive = loadFullResolution(written, DecodePriority::fullResolution);
    // A quarter turn swaps the sides. ASSERT ends the test on a mismatch, because the patches
    // below could read outside an image of another size.
    ASSERT_EQ(positive.width(), height);
    ASSERT_EQ(positive.height(), width);
    // A quarter turn to the left: the bright top band is now on the left.
    cv::Mat wide;
    // patchOf expects 16-bit values, and 257 stretches 8 bits exactly: 255 × 257 = 65535.
    imagePixels(positive).convertTo(wide, CV_16U, 257.0);
    const Image sixteen = makeImage(wide, positive.colorSpace());
    EXPECT_GT(patchOf(sixteen, 4, 20, 12, 200).mean(), patchOf(sixteen, height - 16, 20, 12, 200).mean() + 0.4);
}

// A scan whose alpha hides every pixel converts the colours under it: the export has a picture
// to show, not a transparent one it refuses.
TEST_F(EndToEndConversion, aWhollyTransparentScanConvertsItsColours)
{
    // convert reads this member when it is called, so assigning it here replaces the file that
    // SetUp wrote.
    input = quessel::test::fixturePath("hostile/png-1bit-palette-transparent-entry-301x201-intact.png");
    NegativeConversionRecipe recipe;
    recipe.filmType = FilmType::colorNegative;
    const fs::path written = convert(recipe, "positive.tif");
    const Image positive = loadFullResolution(written, DecodePriority::fullResolution);
    EXPECT_EQ(positive.width(), 301);
    EXPECT_EQ(positive.height(), 201);
}

}  // namespace
}  // namespace brisane
