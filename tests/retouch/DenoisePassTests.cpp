/*
 * Checks the tiled denoising pass: it cuts the image into overlapping square tiles, runs them
 * through a model, blends the results with feathered weights and gives back a 16-bit RGBA image.
 * The static helpers for tile origins and weights are tested on their own first, then whole passes
 * against small ONNX models or a fake model whose hook can alter the output, cancel or throw.
 * Neighbouring tiles overlap by at least 64 pixels, so the tile side must exceed 64. The number of
 * tiles in flight may change how much progress is reported before a failure, but not the pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "Brisane/io/CancellationError.h"
#include "Brisane/retouch/DenoisePass.h"
#include "Brisane/retouch/MLTileRuntime.h"
#include "retouch/RetouchTestSupport.h"
#include "support/TestPaths.h"

using brisane::AlphaMode;
using brisane::CancellationError;
using brisane::CancellationToken;
using brisane::ColorSpace;
using brisane::DenoisePass;
using brisane::Image;
using brisane::MLTileRuntime;
using quessel::test::FakeTileModel;
using quessel::test::fixturePath;
using quessel::test::largestDifference;
using quessel::test::randomPremultiplied;

namespace {

constexpr int side = 96;  // the test models' tile side: stride 32 between tiles

std::shared_ptr<MLTileRuntime> testRuntime(const char* fixture)
{
    return MLTileRuntime::make(fixturePath(std::string("onnx/") + fixture), "test-1", side);
}

Image imageOf(const cv::Mat& pixels, ColorSpace space = ColorSpace::sRGB())
{
    return brisane::makeImage(pixels, std::move(space), AlphaMode::premultiplied);
}

// A type of its own shows that the exception that leaves the pass is the very one the model threw.
struct TestFailure : std::runtime_error {
    TestFailure() : std::runtime_error("tile failed") {}
};

}  // namespace

TEST(DenoisePass, TilePositionsTable)
{
    struct Row {
        int length, side;
        std::vector<int> expected;
    };
    // Origins step by side − 64 until a tile reaches the end; the last one is moved back to end
    // flush. For 1000 the third would be 896, ending at 1408, so it becomes 1000 − 512 = 488. For
    // 1409 the tile at 896 ends at 1408, one pixel short, hence a fourth at 897.
    const Row rows[] = {
        {1000, 512, {0, 448, 488}},
        {960, 512, {0, 448}},
        {513, 512, {0, 1}},
        {512, 512, {0}},
        {100, 512, {0}},
        {1, 512, {0}},
        {1409, 512, {0, 448, 896, 897}},
        {6000, 512, {0, 448, 896, 1344, 1792, 2240, 2688, 3136, 3584, 4032, 4480, 4928, 5376, 5488}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(DenoisePass::tilePositions(row.length, row.side), row.expected) << row.length << " / " << row.side;
}

TEST(DenoisePass, FeatherProfilesRampOnInnerEdgesOnly)
{
    // Weights are taken at sample centres, (k + 0.5) / 64, so an inner edge starts at 0.5 / 64 and
    // not at 0: no covered pixel has a total weight of 0 to divide by.
    const std::vector<float> middle = DenoisePass::featherProfile(448, 512, 1409);
    ASSERT_EQ(middle.size(), 512u);
    EXPECT_FLOAT_EQ(middle[0], 0.5f / 64);
    EXPECT_FLOAT_EQ(middle[63], 63.5f / 64);
    EXPECT_FLOAT_EQ(middle[64], 1);
    EXPECT_FLOAT_EQ(middle[447], 1);
    EXPECT_FLOAT_EQ(middle[448], 63.5f / 64);
    EXPECT_FLOAT_EQ(middle[511], 0.5f / 64);

    const std::vector<float> first = DenoisePass::featherProfile(0, 512, 1000);
    EXPECT_FLOAT_EQ(first[0], 1) << "the image edge gets no ramp";
    EXPECT_FLOAT_EQ(first[511], 0.5f / 64);
    const std::vector<float> flush = DenoisePass::featherProfile(488, 512, 1000);
    EXPECT_FLOAT_EQ(flush[0], 0.5f / 64);
    EXPECT_FLOAT_EQ(flush[511], 1) << "flush with the far edge";
    EXPECT_EQ(DenoisePass::featherProfile(0, 512, 300), std::vector<float>(512, 1.0f)) << "a lone tile";

    // The ramp is at most half the side, here 50 and not 64, so the two ramps meet in the middle
    // and the weight peaks at 49.5 / 50.
    const std::vector<float> narrow = DenoisePass::featherProfile(10, 100, 200);  // ramp of 50
    EXPECT_FLOAT_EQ(narrow[0], 0.5f / 50);
    EXPECT_FLOAT_EQ(narrow[49], 49.5f / 50);
    EXPECT_FLOAT_EQ(narrow[50], 49.5f / 50);
    EXPECT_FLOAT_EQ(narrow[99], 0.5f / 50);
    EXPECT_EQ(DenoisePass::featherProfile(3, 1, 10), std::vector<float>{1.0f}) << "no ramp on a side of 1";

    // Across exactly 64 pixels of overlap the two ramps add to 1.
    const std::vector<float> a = DenoisePass::featherProfile(0, 512, 960);
    const std::vector<float> b = DenoisePass::featherProfile(448, 512, 960);
    // The first tile falls as (63.5 − k) / 64 while the second rises as (k + 0.5) / 64; the sum is
    // 64 / 64.
    for (int k = 0; k < 64; ++k)
        EXPECT_FLOAT_EQ(a[std::size_t(448 + k)] + b[std::size_t(k)], 1.0f) << k;
}

TEST(DenoisePass, IdentityModelGivesTheSourceBackSampleForSample)
{
    auto runtime = testRuntime("identity.onnx");
    struct Row {
        const char* name;
        int width, height;
    };
    // The 97-pixel rows need a second tile only one pixel further on, the smallest possible step;
    // the smaller images do not fill a single tile.
    const Row rows[] = {
        {"smaller than a tile", 50, 40},
        {"one tile", 96, 96},
        {"one pixel wider than a tile", 97, 96},
        {"one pixel taller than a tile", 96, 97},
        {"many tiles", 300, 250},
        {"one pixel", 1, 1},
    };
    DenoisePass pass(runtime, 3);
    for (const Row& row : rows) {
        const cv::Mat pixels = randomPremultiplied(row.width, row.height, row.width * 1000 + row.height);
        const Image result = pass.denoisedImage(imageOf(pixels, ColorSpace::displayP3()));
        // Sizes are asserted first, since the sample comparison needs two images of equal size.
        ASSERT_EQ(result.width(), row.width) << row.name;
        ASSERT_EQ(result.height(), row.height) << row.name;
        EXPECT_EQ(result.colorSpace(), ColorSpace::displayP3()) << row.name;
        EXPECT_EQ(result.alphaMode(), AlphaMode::premultiplied) << row.name;
        EXPECT_EQ(largestDifference(result, pixels), 0) << row.name << ": colour and alpha";
    }
}

// A view of a larger bitmap (the loupe's tile) is read where it is; the result has pixels of
// its own and leaves the bitmap as it was.
TEST(DenoisePass, AViewOfALargerBitmapIsDenoisedAsItsCopy)
{
    const cv::Mat frame = randomPremultiplied(400, 300, 8);
    const cv::Mat before = frame.clone();
    const cv::Mat view = frame(cv::Rect(31, 17, 250, 200));
    // Rows of the view lie 400 pixels apart but hold 250, so a pass that took the samples as one
    // block would read the wrong ones.
    ASSERT_FALSE(view.isContinuous());
    auto model = std::make_shared<FakeTileModel>(side);
    model->onTile = [](int, std::vector<float>& output) {
        for (float& value : output)
            value = value * 0.5f + 0.1f;
    };
    DenoisePass pass(model, 2);
    const Image fromView = pass.denoisedImage(imageOf(view));
    const Image fromCopy = pass.denoisedImage(imageOf(view.clone()));
    EXPECT_EQ(largestDifference(fromView, brisane::imagePixels(fromCopy)), 0) << "colour and alpha";
    EXPECT_GT(largestDifference(fromView, view.clone()), 0) << "the model's output, not the source";
    EXPECT_EQ(cv::norm(frame, before, cv::NORM_INF), 0) << "the source is left as it was";
}

TEST(DenoisePass, RampModelShowsTheFeathers)
{
    // Two tiles across 128 columns, at 0 and 32, overlapping over columns 32…95. The model adds
    // 0.001 × (column within the tile), so the first tile adds X and the second X − 32 (in units
    // of 0.001) at image column X. Tiles of side 96 have ramps of 48: the first tile's weight
    // falls as (95.5 − X) / 48 over columns 48…95, the second's rises as (X − 31.5) / 48 over
    // 32…79. Each column gets the weighted mean of both tiles' ramps.
    const double base = 30000.0 / 65535.0;
    const Image source = imageOf(cv::Mat(96, 128, CV_16UC4, cv::Scalar(30000, 30000, 30000, 65535)));
    DenoisePass pass(testRuntime("ramp96.onnx"), 1);
    const cv::Mat result = brisane::imagePixels(pass.denoisedImage(source));
    struct Row {
        int column;
        double firstWeight, secondWeight;  // 0: the tile does not reach the column
    };
    const Row rows[] = {
        {0, 1, 0},
        {31, 1, 0},
        {32, 1, 0.5 / 48},
        {47, 1, 15.5 / 48},
        {63, 32.5 / 48, 31.5 / 48},
        {80, 15.5 / 48, 1},
        {95, 0.5 / 48, 1},
        {96, 0, 1},
        {127, 0, 1},
    };
    // At column 63 the first tile adds 63 and the second 31: (32.5 × 63 + 31.5 × 31) / 64 = 47.25,
    // so the expected sample is 30000 + 0.04725 × 65535 ≈ 33096.5.
    for (const Row& row : rows) {
        const double added = (row.firstWeight * row.column + row.secondWeight * (row.column - 32))
                             / (row.firstWeight + row.secondWeight);
        const double expected = (base + added * 0.001) * 65535;
        // The image is as high as one tile, so there is no vertical ramp and the first, middle and
        // last rows must agree.
        for (int y : {0, 47, 95}) {
            const cv::Vec4w p = result.at<cv::Vec4w>(y, row.column);
            // 0.51 allows for rounding to a whole sample, at most 0.5, and a little float error.
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(p[c], expected, 0.51) << "column " << row.column << " row " << y;
            EXPECT_EQ(p[3], 65535);
        }
    }
}

TEST(DenoisePass, ResultDoesNotDependOnTilesInFlight)
{
    const Image source = imageOf(randomPremultiplied(300, 250, 17));
    for (const char* fixture : {"identity.onnx", "ramp96.onnx"}) {
        auto runtime = testRuntime(fixture);
        // Float sums depend on their order, so exact equality demands blending in an order that
        // does not follow which tile finishes first. The ramp model matters here, as its
        // overlapping tiles disagree.
        const Image one = DenoisePass(runtime, 1).denoisedImage(source);
        const Image eight = DenoisePass(runtime, 8).denoisedImage(source);
        EXPECT_EQ(cv::norm(brisane::imagePixels(one), brisane::imagePixels(eight), cv::NORM_INF), 0) << fixture;
    }
}

TEST(DenoisePass, ProgressCountsTilesUpToOne)
{
    // 150 × 110 pixels: origins 0, 32, 54 across and 0, 14 down, 3 × 2 tiles.
    auto model = std::make_shared<FakeTileModel>(side);
    for (int inFlight : {1, 4}) {
        std::vector<double> fractions;
        DenoisePass(model, inFlight).denoisedImage(imageOf(randomPremultiplied(150, 110, 5)),
                                                   [&](double fraction) { fractions.push_back(fraction); });
        // Exact comparison: k / 6 has to come from one division, as adding 1 / 6 repeatedly can
        // drift.
        EXPECT_EQ(fractions, (std::vector<double>{1.0 / 6, 2.0 / 6, 3.0 / 6, 4.0 / 6, 5.0 / 6, 1.0})) << inFlight;
    }
    // Six tiles in each of the two passes over the same model.
    EXPECT_EQ(model->calls(), 12);
}

TEST(DenoisePass, CancellationAtEachCheckEndsWithoutAResult)
{
    struct Row {
        const char* name;
        int cancelAtProgress;  // cancel when this many tiles are reported (0: never)
        int cancelInTile;      // cancel inside this model call (0: never)
        bool cancelBefore;
        int expectedCalls;
    };
    // Calls and reports count from 1, which leaves 0 free for never. The last row cancels in the
    // sixth report, with the six tiles done, and still expects an exception and no image.
    const Row rows[] = {
        {"before the work starts", 0, 0, true, 0},
        {"before the second tile", 1, 0, false, 1},
        {"during the third prediction", 0, 3, false, 3},
        {"after the last tile", 6, 0, false, 6},
    };
    const Image source = imageOf(randomPremultiplied(150, 110, 9));
    for (const Row& row : rows) {
        auto model = std::make_shared<FakeTileModel>(side);
        CancellationToken token;
        if (row.cancelBefore)
            token.cancel();
        model->onTile = [&](int call, std::vector<float>&) {
            if (call == row.cancelInTile)
                token.cancel();
        };
        int reported = 0;
        // One tile in flight keeps the number of model calls at the cancellation point exact; with
        // more, later tiles could have started already.
        DenoisePass pass(model, 1);
        EXPECT_THROW(pass.denoisedImage(
                         source,
                         [&](double) {
                             if (++reported == row.cancelAtProgress)
                                 token.cancel();
                         },
                         token),
                     CancellationError)
            << row.name;
        EXPECT_EQ(model->calls(), row.expectedCalls) << row.name;
        // Cancelling inside call 3 leaves two reports: the token is checked after the prediction
        // and before the blend.
        if (row.cancelInTile) {
            EXPECT_EQ(reported, row.cancelInTile - 1) << row.name << ": the cancelled tile is not added";
        }
    }
}

TEST(DenoisePass, FailingTileEndsThePassWithItsError)
{
    for (int inFlight : {1, 8}) {
        auto model = std::make_shared<FakeTileModel>(side);
        model->onTile = [](int call, std::vector<float>&) {
            if (call == 3)
                throw TestFailure();
        };
        std::vector<double> fractions;
        DenoisePass pass(model, inFlight);
        EXPECT_THROW(pass.denoisedImage(imageOf(randomPremultiplied(150, 110, 1)), [&](double f) { fractions.push_back(f); }),
                     TestFailure)
            << inFlight;
        // One at a time, tiles 1 and 2 are reported before the third fails. With room for 8 the
        // six tiles can run together, and the error ends the pass before any report.
        EXPECT_EQ(fractions.size(), inFlight == 1 ? 2u : 0u) << inFlight;
    }
}

TEST(DenoisePass, NonFiniteModelOutputTakesTheTileInput)
{
    // Without the guard these values would reach a float-to-integer conversion.
    const float poison[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    for (float bad : poison) {
        auto model = std::make_shared<FakeTileModel>(side);
        model->onTile = [bad](int, std::vector<float>& output) {
            // 7 shares no factor with 3 or 96, so the bad samples wander over columns and channels
            // with good ones between them.
            for (std::size_t i = 0; i < output.size(); i += 7)
                output[i] = bad;
        };
        const cv::Mat pixels = randomPremultiplied(130, 100, 23);
        const Image result = DenoisePass(model, 2).denoisedImage(imageOf(pixels));
        // The fake model otherwise returns its input, so replacing the bad samples by the input
        // must rebuild the source exactly.
        EXPECT_EQ(largestDifference(result, pixels), 0) << bad;
    }
}

TEST(DenoisePass, SourcesOfOtherFormatsWorkInTheirRgbSpaceOrSRGB)
{
    auto model = std::make_shared<FakeTileModel>(side);
    DenoisePass pass(model, 2);
    const Image grey = brisane::makeImage(cv::Mat(20, 30, CV_8UC1, cv::Scalar(77)),
                                          ColorSpace::named(brisane::NamedColorSpace::grayGamma22));
    const Image fromGrey = pass.denoisedImage(grey);
    EXPECT_EQ(fromGrey.colorSpace(), ColorSpace::sRGB());
    EXPECT_EQ(fromGrey.depth(), brisane::PixelDepth::uint16);
    EXPECT_EQ(fromGrey.channels(), 4);

    const Image rgb8 = brisane::makeImage(cv::Mat(20, 30, CV_8UC3, cv::Scalar(10, 20, 30)), ColorSpace::displayP3());
    const Image fromRgb8 = pass.denoisedImage(rgb8);
    EXPECT_EQ(fromRgb8.colorSpace(), ColorSpace::displayP3());
    // 8-bit samples widen by 257 (255 × 257 = 65535), so 10 becomes 2570; opaque alpha is added.
    EXPECT_EQ(brisane::imagePixels(fromRgb8).at<cv::Vec4w>(5, 5), cv::Vec4w(2570, 5140, 7710, 65535));
}

TEST(DenoisePass, RefusesWhatItCannotRun)
{
    DenoisePass pass(std::make_shared<FakeTileModel>(side));
    try {
        pass.denoisedImage(Image());
        ADD_FAILURE();
    } catch (const DenoisePass::PassError& error) {
        EXPECT_EQ(error.errorCase(), DenoisePass::PassError::Case::contextCreationFailed);
        EXPECT_STREQ(error.what(), "Denoise buffers could not be created");
    }
    // Side 64 minus the overlap of 64 leaves a step of 0, which would never advance; 65 is the
    // smallest side accepted.
    EXPECT_THROW(DenoisePass(std::make_shared<FakeTileModel>(64)), std::invalid_argument);
    EXPECT_THROW(DenoisePass(nullptr), std::invalid_argument);
    EXPECT_GE(DenoisePass(std::make_shared<FakeTileModel>(65)).tilesInFlight(), 1);
    EXPECT_EQ(DenoisePass(std::make_shared<FakeTileModel>(512)).modelVersion(), "fake-tile-model-1");
    EXPECT_STREQ(DenoisePass::PassError::localUpdateRequiresFullPass(12, 40).what(),
                 "The safe denoise update requires a full pass (localized plan: 12 of 40 model tiles)");
}
