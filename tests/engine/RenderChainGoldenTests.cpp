// Golden previews of a small synthetic negative under a handful of recipes: the render chain's
// output frozen in tests/fixtures/engine/render_chain_golden.txt, compared within two 8-bit
// codes per channel. When a change to the conversion is meant to change these pictures,
// regenerate the file and review the difference:
//   QUESSEL_REGENERATE_GOLDEN=1 build/tests/engine_tests --gtest_filter='RenderChainGolden.*'
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "tests/engine/ChainTestSupport.h"
#include "tests/support/TestPaths.h"

namespace brisane {
namespace {

// 4 × 4 transmittances in linear Display P3 between an orange base (0.8, 0.5, 0.25) and a
// dense highlight, with colour shifts in every row.
Image goldenNegative()
{
    std::vector<std::array<float, 3>> pixels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Runs evenly from 0 at the first pixel to 1.2 at the last, in reading order.
            const double density = (y * 4 + x) / 15.0 * 1.2;
            const double shift[4][3] = {{0, 0, 0}, {0.15, 0, -0.1}, {-0.1, 0.1, 0}, {0, -0.1, 0.2}};
            // Transmittance is base × 10^-density. Green and blue multiply the density by 1.1 and
            // 1.25, so each channel has its own contrast as well as its own base.
            pixels.push_back({float(0.8 * std::pow(10.0, -(density + shift[y][0]))),
                              float(0.5 * std::pow(10.0, -(density + shift[y][1]) * 1.1)),
                              float(0.25 * std::pow(10.0, -(density + shift[y][2]) * 1.25))});
        }
    return test::bitmapOf(4, 4, pixels, ColorSpace::linearDisplayP3());
}

// The end points follow from the negative's formula at density 1.2 without a shift: 1.2 for red,
// 1.2 × 1.1 = 1.32 for green and 1.2 × 1.25 = 1.5 for blue. They must change together with it. In
// the last row the blue shift of 0.2 takes three pixels beyond density 1.2, so values outside the
// analysed range are rendered too.
NegativeAutoAnalysis goldenAnalysis(QSFilmTypeClassification classification)
{
    NegativeAutoAnalysis analysis = test::analysisWith(classification, test::points(0.03, 0.55));
    analysis.red = test::points(0.8 * std::pow(10.0, -1.2), 0.8);
    analysis.green = test::points(0.5 * std::pow(10.0, -1.32), 0.5, 0.62);
    analysis.blue = test::points(0.25 * std::pow(10.0, -1.5), 0.25);
    return analysis;
}

// An empty analysis is a case of its own: the preview is then rendered from the recipe alone.
struct Case {
    NegativeConversionRecipe recipe;
    std::optional<NegativeAutoAnalysis> analysis;
};

// The key is also the first word of the stored line and is read back up to the next blank, so it
// must not contain spaces. Adding, removing or renaming a case needs a regenerated file.
std::map<std::string, Case> goldenCases()
{
    const NegativeAutoAnalysis colour = goldenAnalysis(QSFilmTypeClassification::colorNegative);
    std::map<std::string, Case> cases;
    cases["neutral"] = {NegativeConversionRecipe(), colour};
    NegativeConversionRecipe r;
    r.qsPreSaturation = 1.3;
    cases["neutral-presaturation-1.3"] = {r, colour};
    // Going back to a default recipe before each case keeps the settings of one from leaking into
    // the next.
    r = {};
    r.qsPreSaturation = 0.7;
    r.shadows = 40;
    r.highlights = -30;
    cases["neutral-presaturation-0.7-bands"] = {r, colour};
    r = {};
    r.qsConversionProfile = QSConversionProfile::warmLab;
    r.qsConversionProfileVersion = "qs-profile-v2";
    cases["warm-lab-v2"] = {r, colour};
    r = {};
    r.qsConversionProfile = QSConversionProfile::cleanLab;
    r.darks = -25;
    r.lights = 35;
    cases["clean-lab-bands"] = {r, colour};
    r = {};
    r.qsConversionProfile = QSConversionProfile::technical;
    cases["technical"] = {r, colour};
    // The recipe is the default one, as in the neutral case; only the classification in the
    // analysis differs.
    cases["black-and-white"] = {NegativeConversionRecipe(), goldenAnalysis(QSFilmTypeClassification::blackAndWhite)};
    r = {};
    r.filmType = FilmType::colorNegative;
    cases["colour-without-analysis"] = {r, std::nullopt};
    r = {};
    r.conversionStage = ConversionStage::identity;
    r.shadows = 60;
    r.highlights = -40;
    cases["identity-bands"] = {r, std::nullopt};
    // Frame-wide adjustments.
    r = {};
    r.blackPoint = 0.05;
    r.whitePoint = 0.9;
    r.midpoint = 1.3;
    r.exposure = 0.4;
    cases["levels-midpoint-exposure"] = {r, colour};
    r = {};
    r.calibGreenHue = 30;
    r.vibrance = 35;
    r.contrast = 25;
    r.saturation = -20;
    r.temperature = 15;
    r.tint = -10;
    r.redBalance = 12;
    r.blueBalance = -8;
    cases["colour-sliders"] = {r, colour};
    r = {};
    // Two point curves and a parametric slider act together here, so a mismatch does not tell
    // which of them changed.
    r.toneCurve.setPoints({{0, 0}, {0.3, 0.22}, {0.7, 0.8}, {1, 1}}, ToneCurveChannel::luminance);
    r.toneCurve.setPoints({{0, 0.04}, {1, 0.96}}, ToneCurveChannel::blue);
    r.toneCurve.parametricMidtones = 25;
    cases["tone-curve-luminance-and-rgb"] = {r, colour};
    r = {};
    r.monochrome = true;
    r.monoRed = 60;
    r.monoBlue = -40;
    r.monoYellow = 25;
    cases["monochrome-mixer"] = {r, colour};
    r = {};
    r.gradeShadowsHue = 210;
    r.gradeShadowsAmount = 45;
    r.gradeHighlightsHue = 40;
    r.gradeHighlightsAmount = 30;
    r.gradeGlobalHue = 330;
    r.gradeGlobalAmount = 10;
    r.gradeBlending = 70;
    r.gradeBalance = -20;
    cases["colour-grading"] = {r, colour};
    r = {};
    r.texture = 80;
    r.clarity = 60;
    r.presenceAlgorithmVersion = "presence-v1";
    cases["presence"] = {r, colour};
    r = {};
    r.unsharpAmount = 70;
    r.unsharpRadius = 1.5;
    cases["unsharp"] = {r, colour};
    // A veil (negative dehaze): on a frame this small the positive amount finds no depth (its
    // erosion reaches every pixel, the darkest of which is black), the veil shows everywhere.
    r = {};
    r.dehaze = -60;
    r.dehazeAlgorithmVersion = "dehaze-v2";
    cases["dehaze-veil"] = {r, colour};
    return cases;
}

// Writes red, green and blue of each pixel in reading order and leaves alpha out. Each number
// starts with a blank, so the line can directly follow a case name.
std::string renderedLine(CoreImageConversionEngine& engine, const Case& c)
{
    const Image preview = engine.renderPreview(goldenNegative(), c.recipe, c.analysis);
    std::ostringstream line;
    for (int y = 0; y < preview.height(); ++y)
        for (int x = 0; x < preview.width(); ++x) {
            const cv::Vec4b p = imagePixels(preview).at<cv::Vec4b>(y, x);
            // Without the conversion to int the stream would write the bytes as characters.
            line << ' ' << int(p[0]) << ' ' << int(p[1]) << ' ' << int(p[2]);
        }
    return line.str();
}

TEST(RenderChainGolden, previewsMatchTheStoredPictures)
{
    const auto path = quessel::test::fixturePath("engine/render_chain_golden.txt");
    CoreImageConversionEngine engine(true);
    const auto cases = goldenCases();
    // Only the variable's presence counts, so setting it to 0 regenerates as well.
    if (std::getenv("QUESSEL_REGENERATE_GOLDEN")) {
        std::ofstream out(path);
        for (const auto& [name, c] : cases)
            out << name << renderedLine(engine, c) << '\n';
        // Skipping also leaves the test, so a file just written is not compared with itself.
        GTEST_SKIP() << "regenerated " << path;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    std::map<std::string, std::vector<int>> stored;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        for (int value; fields >> value;)
            stored[name].push_back(value);
    }
    ASSERT_EQ(stored.size(), cases.size());
    for (const auto& [name, c] : cases) {
        SCOPED_TRACE(name);
        std::istringstream fields(renderedLine(engine, c));
        std::vector<int> rendered;
        for (int value; fields >> value;)
            rendered.push_back(value);
        // Looking up a name the file lacks adds an empty list, which fails here. The check must
        // come before the loop, which indexes both lists by the same position.
        ASSERT_EQ(rendered.size(), stored[name].size());
        for (std::size_t i = 0; i < rendered.size(); ++i)
            EXPECT_NEAR(rendered[i], stored[name][i], 2) << "pixel " << i / 3 << ", channel " << i % 3;
    }
}

}  // namespace
}  // namespace brisane
