/*
 * Checks the mathematics that turns a film negative into a positive for sharpening and carries the
 * sharpened difference back. Tables for each channel are built from an analysis's points and
 * exponent; autoPositive looks the negative up in the forward ones, DenoisePass::blended mixes in
 * the model's output, and composited adds the change, read through the inverse tables, to the
 * negative. The tests go from single table entries to that whole chain, then hold
 * sharpenedNegative, which does it in one call, to the chain's exact samples. The points in
 * sharpenAnalysis stand behind the expected numbers, so changing them means working those out
 * again.
 */
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <optional>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/io/CancellationError.h"
#include "Brisane/retouch/DenoisePass.h"
#include "Brisane/retouch/MLTileRuntime.h"
#include "Brisane/retouch/SharpenDomain.h"
#include "retouch/RetouchTestSupport.h"
#include "support/TestPaths.h"

using brisane::AlphaMode;
using brisane::CancellationError;
using brisane::CancellationToken;
using brisane::ClippedChannelReconstruction;
using brisane::ColorSpace;
using brisane::DenoisePass;
using brisane::FilmType;
using brisane::Image;
using brisane::NegativeAutoAnalysis;
using brisane::SharpenDomain;
using quessel::test::randomPremultiplied;

namespace {

// Red: a density range of log10(0.8 / 0.01). Green: tWhite = tBase, so the range is the minimum
// 0.05. Blue: an exponent of 0.5 instead of 0.6. Luminance: its own points.
NegativeAutoAnalysis sharpenAnalysis()
{
    NegativeAutoAnalysis analysis;
    // A ratio of 80, so the range is log10(80) = 1.903.
    analysis.red = {0.01, 0.8, std::nullopt};
    // The ratio is 1 and its logarithm 0; without the minimum range the forward formula would
    // divide by zero.
    analysis.green = {0.5, 0.5, std::nullopt};
    analysis.blue = {0.02, 0.9, 0.5};
    analysis.luminance = {0.05, 0.7, std::nullopt};
    return analysis;
}

Image sharpenImageOf(const cv::Mat& pixels, ColorSpace space = ColorSpace::sRGB())
{
    return brisane::makeImage(pixels, std::move(space), AlphaMode::premultiplied);
}

cv::Mat sharpenPixelsOf(const Image& image) { return brisane::imagePixels(image); }

// Pixels go in from left to right, so x is the position in the list.
cv::Mat onePixelRow(std::initializer_list<cv::Vec4w> pixels)
{
    cv::Mat mat(1, int(pixels.size()), CV_16UC4);
    int x = 0;
    for (const cv::Vec4w& p : pixels)
        mat.at<cv::Vec4w>(0, x++) = p;
    return mat;
}

}  // namespace

TEST(SharpenDomain, TableEntriesWorkedOutByHand)
{
    // Forward: h = clamp01(log10(tBase / max(t, 1e-5)) / range), v = (h^γ − 0.12) / 0.88.
    // Inverse: g = (c / 65535 · 0.88 + 0.12)^e, t = tBase · 10^(−range · g).
    using Builder = SharpenDomain::ChannelTables (*)(const NegativeAutoAnalysis&, FilmType);
    // One table entry: channel 0 is red, 1 green and 2 blue, and code is the 16-bit sample used as
    // the index.
    struct Row {
        const char* name;
        // A plain function pointer, which lets one table of rows cover the four builders.
        Builder build;
        int channel;
        int code;
        int expected;
    };
    // Red code 5243 is t = 0.08: log10(0.8 / 0.08) = 1, h = 1 / 1.903 = 0.52545, h^0.6 = 0.6797, v
    // = 0.5597 / 0.88 = 0.6360, times 65535 is 41682. Back from code 0: g = 0.12^(1/0.6) = 0.0292
    // and t = 0.8 · 10^(−0.0556) = 0.7039, which is 46132, or 56126 once sRGB-encoded. This lies
    // below tBase because h^γ under 0.12 makes v negative, which is clipped to black.
    const Row rows[] = {
        {"transmission 1, above tBase: black", SharpenDomain::linearForwardLUTs, 0, 65535, 0},
        {"transmission at tBase: black", SharpenDomain::linearForwardLUTs, 0, 52428, 0},
        {"transmission below tWhite: white", SharpenDomain::linearForwardLUTs, 0, 655, 65535},
        {"transmission 0.08: h = 0.52545", SharpenDomain::linearForwardLUTs, 0, 5243, 41682},
        {"minimum range: 0.473 of 0.5 is h = 0.4817", SharpenDomain::linearForwardLUTs, 1, 31000, 39105},
        {"minimum range: 10^-0.05 below tBase is white", SharpenDomain::linearForwardLUTs, 1, 29000, 65535},
        {"minimum range: just above tBase is black", SharpenDomain::linearForwardLUTs, 1, 32768, 0},
        {"sRGB-decoded 20000: t = 0.0753", SharpenDomain::encodedForwardLUTs, 0, 20000, 42385},
        {"sRGB-decoded 40000: t = 0.3310", SharpenDomain::encodedForwardLUTs, 0, 40000, 19548},
        {"encoded inverse, e = 1/0.6, code 0", SharpenDomain::encodedInverseLUTs, 0, 0, 56126},
        {"encoded inverse, e = 1/0.6, code 30000", SharpenDomain::encodedInverseLUTs, 0, 30000, 30302},
        {"encoded inverse, e = 1/0.6, white: tWhite", SharpenDomain::encodedInverseLUTs, 0, 65535, 6544},
        {"encoded inverse follows the override, e = 2", SharpenDomain::encodedInverseLUTs, 2, 0, 61071},
        {"encoded inverse follows the override at 30000", SharpenDomain::encodedInverseLUTs, 2, 30000, 39286},
        {"linear inverse, code 0", SharpenDomain::linearInverseLUTs, 0, 0, 46132},
        {"linear inverse, code 30000", SharpenDomain::linearInverseLUTs, 0, 30000, 11852},
        {"linear inverse, white: tWhite", SharpenDomain::linearInverseLUTs, 0, 65535, 655},
        {"linear inverse ignores the override (e = 1/0.6)", SharpenDomain::linearInverseLUTs, 2, 0, 52778},
        {"linear inverse ignores the override at 30000", SharpenDomain::linearInverseLUTs, 2, 30000, 16209},
    };
    const NegativeAutoAnalysis analysis = sharpenAnalysis();
    for (const Row& row : rows) {
        const SharpenDomain::ChannelTables tables = row.build(analysis, FilmType::colorNegative);
        // One entry for each 16-bit code, so a sample can index the table without a range check.
        ASSERT_EQ(tables[std::size_t(row.channel)].size(), 65536u);
        EXPECT_NEAR(tables[std::size_t(row.channel)][std::size_t(row.code)], row.expected, 1) << row.name;
    }
}

TEST(SharpenDomain, TransmissionFloor)
{
    // tWhite 0 is floored to 1e-5, and so is a transmission of 0: code 0 is white, code 1
    // (t = 1.53e-5, h = 0.9626) already less.
    NegativeAutoAnalysis analysis = sharpenAnalysis();
    // With the floor the range is log10(0.8 / 1e-5) = 4.903; without it the logarithm would be
    // infinite.
    analysis.red = {0.0, 0.8, std::nullopt};
    const auto tables = SharpenDomain::linearForwardLUTs(analysis, FilmType::colorNegative);
    EXPECT_EQ(tables[0][0], 65535);
    // From h = 0.9626: h^0.6 = 0.9774, less 0.12 and divided by 0.88 is 0.9743, times 65535 is
    // 63850.
    EXPECT_NEAR(tables[0][1], 63850, 1);
    EXPECT_NEAR(tables[0][2], 61028, 1);
}

TEST(SharpenDomain, BlackAndWhiteFramesUseTheLuminancePointsForEveryChannel)
{
    const NegativeAutoAnalysis analysis = sharpenAnalysis();
    using Builder = SharpenDomain::ChannelTables (*)(const NegativeAutoAnalysis&, FilmType);
    for (Builder build : {SharpenDomain::encodedForwardLUTs, SharpenDomain::encodedInverseLUTs,
                          SharpenDomain::linearForwardLUTs, SharpenDomain::linearInverseLUTs}) {
        const auto mono = build(analysis, FilmType::blackAndWhite);
        EXPECT_EQ(mono[0], mono[1]);
        EXPECT_EQ(mono[1], mono[2]);
        const auto colour = build(analysis, FilmType::colorNegative);
        // Shows that the analysis does tell the channels apart; otherwise the equal monochrome
        // channels above would prove nothing.
        EXPECT_NE(colour[0], colour[1]);
        NegativeAutoAnalysis luminanceEverywhere = analysis;
        // Copies the missing exponent along with the points. Colour film given the luminance
        // points three times must then build exactly the monochrome tables.
        luminanceEverywhere.red = luminanceEverywhere.green = luminanceEverywhere.blue = analysis.luminance;
        EXPECT_EQ(mono, build(luminanceEverywhere, FilmType::colorNegative));
    }
    // Linear forward of the luminance points (tWhite 0.05, tBase 0.7): t = 0.305 gives h = 0.3082.
    EXPECT_NEAR(SharpenDomain::linearForwardLUTs(analysis, FilmType::blackAndWhite)[1][20000], 28270, 1);
}

TEST(SharpenDomain, InverseTablesUndoTheForwardOnesWhereNothingClips)
{
    // The encoded pair inverts with the channel's own exponent (override included); the linear
    // inverse always takes 1/0.6, so it undoes the forward table only without an override.
    const NegativeAutoAnalysis analysis = sharpenAnalysis();
    const auto encodedForward = SharpenDomain::encodedForwardLUTs(analysis, FilmType::colorNegative);
    const auto encodedInverse = SharpenDomain::encodedInverseLUTs(analysis, FilmType::colorNegative);
    const auto linearForward = SharpenDomain::linearForwardLUTs(analysis, FilmType::colorNegative);
    const auto linearInverse = SharpenDomain::linearInverseLUTs(analysis, FilmType::colorNegative);
    // The codes stay between the clipped ends. Blue's white point 0.02 is about 9942 once encoded,
    // just below 10000, and red turns black in the linear table above 46132, so 45000 still comes
    // back.
    for (int code : {10000, 20000, 30000, 40000, 45000}) {
        for (std::size_t channel : {std::size_t(0), std::size_t(2)})
            EXPECT_NEAR(encodedInverse[channel][encodedForward[channel][std::size_t(code)]], code, 2) << code;
        EXPECT_NEAR(linearInverse[0][linearForward[0][std::size_t(code)]], code, 2) << code;
    }
    // The forward table uses blue's 0.5: t = 0.4578 gives h = 0.1776 and h^0.5 = 0.4214. The
    // inverse raises that to 1/0.6 and gets 0.2369 instead of 0.1776, so t = 0.9 · 10^(−1.6532 ·
    // 0.2369) = 0.3653, which is 23939.
    EXPECT_NEAR(linearInverse[2][linearForward[2][30000]], 23939, 2) << "the override is not inverted";
}

TEST(SharpenDomain, AutoPositiveMapsEverySampleThroughTheLinearTablesAndKeepsAlpha)
{
    const NegativeAutoAnalysis analysis = sharpenAnalysis();
    const cv::Mat negative = randomPremultiplied(37, 23, 4);
    const Image positive = SharpenDomain::autoPositive(sharpenImageOf(negative, ColorSpace::displayP3()), analysis,
                                                       FilmType::colorNegative);
    EXPECT_EQ(positive.colorSpace(), ColorSpace::displayP3());
    EXPECT_EQ(positive.alphaMode(), AlphaMode::premultiplied);
    const auto tables = SharpenDomain::linearForwardLUTs(analysis, FilmType::colorNegative);
    const cv::Mat result = sharpenPixelsOf(positive);
    // Mismatches are counted and checked once, so a broken table gives one failure and not one per
    // sample.
    int wrong = 0;
    for (int y = 0; y < negative.rows; ++y)
        for (int x = 0; x < negative.cols; ++x) {
            // The samples are looked up as stored, still multiplied by alpha. Dividing alpha out
            // first would give other codes here, because the alpha is random.
            const cv::Vec4w n = negative.at<cv::Vec4w>(y, x), p = result.at<cv::Vec4w>(y, x);
            for (int c = 0; c < 3; ++c)
                wrong += p[c] != tables[std::size_t(c)][n[c]];
            wrong += p[3] != n[3];
        }
    EXPECT_EQ(wrong, 0);

    // A single 8-bit grey channel has to be converted to RGBA before the tables apply, and the
    // result then comes out in sRGB instead of the grey space.
    const Image grey = brisane::makeImage(cv::Mat(4, 4, CV_8UC1, cv::Scalar(128)),
                                          ColorSpace::named(brisane::NamedColorSpace::grayGamma22));
    const Image fromGrey = SharpenDomain::autoPositive(grey, analysis, FilmType::blackAndWhite);
    EXPECT_EQ(fromGrey.colorSpace(), ColorSpace::sRGB());
    const cv::Vec4w p = sharpenPixelsOf(fromGrey).at<cv::Vec4w>(1, 1);
    // Black-and-white film uses equal tables for the three channels, so equal samples going in
    // must stay equal.
    EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << "a grey negative gives a grey positive";
}

TEST(SharpenDomain, EncodedAutoPositiveRebuildsTheClippedChannelOnlyForColourNegativesWithAPlan)
{
    // Red at 0 beside a bright green: the plan rebuilds red from half of green's linear value.
    NegativeAutoAnalysis withPlan = sharpenAnalysis();
    withPlan.clippedChannelReconstruction =
        ClippedChannelReconstruction{brisane::QSColorChannel::red, brisane::QSColorChannel::green, 0.01, 0.5, 0.2, 0, 0};
    const NegativeAutoAnalysis withoutPlan = sharpenAnalysis();
    // The two pixels differ in red alone, so a difference in how they are treated comes from red.
    // Display P3 has the same transfer curve as sRGB, the one the encoded tables decode.
    const Image negative =
        sharpenImageOf(onePixelRow({{0, 40000, 30000, 65535}, {50000, 40000, 30000, 65535}}), ColorSpace::displayP3());
    // Runs the whole conversion for each call and returns pixel x, checking the colour space on
    // the way.
    const auto pixel = [&](const NegativeAutoAnalysis& analysis, FilmType type, int x) {
        const Image positive = SharpenDomain::encodedAutoPositive(negative, analysis, type);
        EXPECT_EQ(positive.colorSpace(), ColorSpace::displayP3());
        return sharpenPixelsOf(positive).at<cv::Vec4w>(0, x);
    };
    // The plan is not part of the tables: it changes the sample before the lookup, so these tables
    // serve as the reference with and without it.
    const auto forward = SharpenDomain::encodedForwardLUTs(withoutPlan, FilmType::colorNegative);
    EXPECT_EQ(pixel(withoutPlan, FilmType::colorNegative, 0)[0], forward[0][0]);
    const cv::Vec4w rebuilt = pixel(withPlan, FilmType::colorNegative, 0);
    // Code 0 lies below the white point and maps to full white, 65535, so a red lifted above that
    // point must come out lower.
    EXPECT_LT(rebuilt[0], forward[0][0]) << "red rebuilt from green: a denser negative, a darker positive";
    // The source channel is read but not changed: green still goes straight through its own table.
    EXPECT_EQ(rebuilt[1], forward[1][40000]);
    EXPECT_EQ(pixel(withPlan, FilmType::colorNegative, 1), pixel(withoutPlan, FilmType::colorNegative, 1))
        << "a pixel far above the threshold is left alone";
    EXPECT_EQ(pixel(withPlan, FilmType::blackAndWhite, 0), pixel(withoutPlan, FilmType::blackAndWhite, 0))
        << "never for black-and-white film";

    // An sRGB negative is read into Display P3 first.
    const Image srgb = SharpenDomain::encodedAutoPositive(sharpenImageOf(randomPremultiplied(5, 5, 1)), withoutPlan,
                                                          FilmType::colorNegative);
    EXPECT_EQ(srgb.colorSpace(), ColorSpace::displayP3());
}

TEST(SharpenDomain, CompositedCarriesOnlyTheDifferenceBack)
{
    // Linear inverse of red (worked out by hand): 0 → 46132, 30000 → 11852, 65535 → 655.
    const NegativeAutoAnalysis analysis = sharpenAnalysis();
    struct Row {
        const char* name;
        // Red samples only; green and blue are fixed below so that they carry no change.
        std::uint16_t negative, originalPositive, blendedPositive;
        int expected;
    };
    // The result is negative + inverse(blended) − inverse(original), held to 0..65535. The clipped
    // rows are 100 + 655 − 46132, which is below 0, and 60000 + 46132 − 655 = 105477, which is
    // above 65535.
    const Row rows[] = {
        {"unchanged positive", 20000, 30000, 30000, 20000},
        {"brighter positive: a thinner negative", 20000, 30000, 65535, 20000 + 655 - 11852},
        {"clipped at 0", 100, 0, 65535, 0},
        {"clipped at 65535", 60000, 65535, 0, 65535},
    };
    for (const Row& row : rows) {
        const cv::Vec4w alpha{0, 0, 0, 40000};
        // The blended positive comes before the original one in the call. Both have an alpha of 1,
        // so the 40000 expected in the result can only come from the negative.
        const Image result = SharpenDomain::composited(
            sharpenImageOf(onePixelRow({{row.negative, 7, 8, 40000}})), sharpenImageOf(onePixelRow({{row.blendedPositive, 5, 5, 1}})),
            sharpenImageOf(onePixelRow({{row.originalPositive, 5, 5, 1}})), analysis, FilmType::colorNegative);
        const cv::Vec4w p = sharpenPixelsOf(result).at<cv::Vec4w>(0, 0);
        EXPECT_EQ(p[0], row.expected) << row.name;
        // Both positives hold 5 in green and blue, so the inverse entries cancel and the
        // negative's 7 and 8 remain.
        EXPECT_EQ(p[1], 7) << row.name;
        EXPECT_EQ(p[2], 8) << row.name;
        EXPECT_EQ(p[3], alpha[3]) << row.name << ": alpha untouched";
    }
}

TEST(SharpenDomain, CompositedOfEqualPositivesReturnsTheNegativesSamples)
{
    const NegativeAutoAnalysis analysis = sharpenAnalysis();
    const cv::Mat negative = randomPremultiplied(300, 200, 9);
    const Image source = sharpenImageOf(negative, ColorSpace::displayP3());
    const Image positive = SharpenDomain::autoPositive(source, analysis, FilmType::colorNegative);
    // An equal copy, not the same image.
    const Image copy = sharpenImageOf(sharpenPixelsOf(positive).clone(), ColorSpace::displayP3());
    const Image result = SharpenDomain::composited(source, copy, positive, analysis, FilmType::colorNegative);
    EXPECT_EQ(result.colorSpace(), ColorSpace::displayP3());
    // Equal codes read equal inverse entries, so the difference is exactly 0. This holds even for
    // samples the forward table clipped, which a plain trip there and back could not restore.
    EXPECT_EQ(cv::norm(sharpenPixelsOf(result), negative, cv::NORM_INF), 0);
}

TEST(SharpenDomain, ImagesOfDifferentSizesAndCancellation)
{
    const NegativeAutoAnalysis analysis = sharpenAnalysis();
    const Image a = sharpenImageOf(randomPremultiplied(10, 8, 1));
    const Image narrower = sharpenImageOf(randomPremultiplied(9, 8, 2));
    const Image lower = sharpenImageOf(randomPremultiplied(10, 7, 3));
    // The pairs put a wrong size in the blended place and in the positive's, off in width, in
    // height or empty, so checking only one image or one dimension is not enough.
    for (const auto& [blended, positive] : {std::pair{narrower, a}, std::pair{a, narrower}, std::pair{a, lower},
                                            std::pair{Image(), a}}) {
        try {
            SharpenDomain::composited(a, blended, positive, analysis, FilmType::colorNegative);
            // Reached only if the call returned without an error.
            ADD_FAILURE();
        } catch (const SharpenDomain::DomainError& error) {
            EXPECT_EQ(error.errorCase(), SharpenDomain::DomainError::Case::contextCreationFailed);
            EXPECT_STREQ(error.what(), "Sharpen domain buffers could not be created");
        }
    }
    // An empty negative fails by itself, with no second image to compare sizes with.
    EXPECT_THROW(SharpenDomain::autoPositive(Image(), analysis, FilmType::colorNegative), SharpenDomain::DomainError);

    CancellationToken cancelled;
    // Set before the calls, whose images are valid and of one size, so cancellation is the only
    // reason they have to fail.
    cancelled.cancel();
    EXPECT_THROW(SharpenDomain::autoPositive(a, analysis, FilmType::colorNegative, cancelled), CancellationError);
    EXPECT_THROW(SharpenDomain::encodedAutoPositive(a, analysis, FilmType::colorNegative, cancelled), CancellationError);
    EXPECT_THROW(SharpenDomain::composited(a, a, a, analysis, FilmType::colorNegative, cancelled), CancellationError);
}

TEST(SharpenDomain, FrameSharpeningWithAnIdentityModelGivesTheNegativeBack)
{
    // The order the callers run: automatic positive, sharpen pass, luma-only blend at 100,
    // carry back. A model that changes nothing must leave the negative exactly as it was.
    const NegativeAutoAnalysis analysis = sharpenAnalysis();
    const cv::Mat negativePixels = randomPremultiplied(230, 170, 21);
    const Image negative = sharpenImageOf(negativePixels);
    auto runtime = brisane::MLTileRuntime::make(quessel::test::fixturePath("onnx/identity.onnx"), "sharpen-test-1", 96);
    DenoisePass sharpen(runtime, 2);
    for (FilmType type : {FilmType::colorNegative, FilmType::blackAndWhite}) {
        // The positive is needed twice: as the original of the blend and as the reference that
        // composited subtracts.
        const Image positive = SharpenDomain::autoPositive(negative, analysis, type);
        const Image sharpened = sharpen.denoisedImage(positive);
        // With equal inputs the luminance step is 0, so the blend must return the positive's own
        // codes.
        const Image blended = DenoisePass::blended(positive, sharpened, 100, DenoisePass::BlendMode::lumaOnly);
        const Image result = SharpenDomain::composited(negative, blended, positive, analysis, type);
        // No tolerance: the positive has to survive the model pass and the blend code for code,
        // because a changed code reads another inverse entry and that difference lands in the
        // negative.
        EXPECT_EQ(cv::norm(sharpenPixelsOf(result), negativePixels, cv::NORM_INF), 0) << brisane::toString(type);
    }
}

namespace {

// A negative as film gives it: opaque, each channel's transmission between the analysis's white
// and base points (a little beyond on purpose), a smooth gradient with fine texture on top.
cv::Mat filmLikeNegative(int width, int height, int seed)
{
    const NegativeAutoAnalysis analysis = sharpenAnalysis();
    // Green's tWhite equals its tBase, which would make the channel flat, so its lower end is 0.5
    // · 0.6 = 0.3.
    const double low[3] = {analysis.red.tWhite, analysis.green.tWhite * 0.6, analysis.blue.tWhite};
    const double high[3] = {analysis.red.tBase, analysis.green.tBase, analysis.blue.tBase};
    cv::Mat noise(height, width, CV_32FC3);
    cv::RNG rng(seed);
    // The fine texture: normal noise around 0 with a standard deviation of 0.04 of a channel's
    // span.
    rng.fill(noise, cv::RNG::NORMAL, 0, 0.04);
    cv::Mat mat(height, width, CV_16UC4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Positions are taken at pixel centres, so a single column or row falls in the middle
            // at 0.5.
            const double along = (x + 0.5) / width, down = (y + 0.5) / height;
            cv::Vec4w& p = mat.at<cv::Vec4w>(y, x);
            for (int c = 0; c < 3; ++c) {
                // The vertical part grows with the channel, by 1/3, 2/3 and 1, so the colour
                // changes down the image and not just the brightness. The clamp lets the texture
                // go 5 % past the points at either end.
                const double f = std::clamp(0.5 * along + 0.5 * down * (c + 1) / 3 + noise.at<cv::Vec3f>(y, x)[c], -0.05, 1.05);
                // The cast rounds and clips. Red at f = −0.05 is 0.01 − 0.05 · 0.79 = −0.0295 and
                // becomes 0 instead of wrapping round to a bright value.
                p[c] = cv::saturate_cast<std::uint16_t>((low[c] + f * (high[c] - low[c])) * 65535);
            }
            p[3] = 65535;
        }
    return mat;
}

// What a sharpening model makes of a positive: an unsharp mask, edges pushed apart, clipped.
Image unsharpMasked(const Image& positive)
{
    cv::Mat pixels = sharpenPixelsOf(positive), soft, sharpened;
    cv::GaussianBlur(pixels, soft, cv::Size(5, 5), 1.2);
    // The same as pixels + 1.5 · (pixels − soft). The weights add up to 1, so flat areas keep
    // their value, and results outside 16 bits are clipped.
    cv::addWeighted(pixels, 2.5, soft, -1.5, 0, sharpened);
    // The filter worked on alpha as well, so the positive's alpha is put back. The position
    // arrives as row, then column.
    sharpened.forEach<cv::Vec4w>([&](cv::Vec4w& p, const int* at) { p[3] = pixels.at<cv::Vec4w>(at[0], at[1])[3]; });
    return sharpenImageOf(sharpened, positive.colorSpace());
}

// The three calls the fused one stands for.
Image chainedSharpenedNegative(const Image& negative, const Image& sharpened, double amount, DenoisePass::BlendMode mode,
                               const NegativeAutoAnalysis& analysis, FilmType filmType)
{
    // Kept for both later steps: the blend starts from it and composited measures the change
    // against it.
    const Image positive = SharpenDomain::autoPositive(negative, analysis, filmType);
    // The blend's result is a 16-bit image, so rounding and clipping happen here, before the
    // inverse tables. The single call has to round at the same places to match.
    const Image blended = DenoisePass::blended(positive, sharpened, amount, mode);
    return SharpenDomain::composited(negative, blended, positive, analysis, filmType);
}

}  // namespace

TEST(SharpenDomain, SharpenedNegativeEqualsTheChainOfPositiveBlendAndComposite)
{
    const NegativeAutoAnalysis analysis = sharpenAnalysis();
    const cv::Mat wide = randomPremultiplied(1031, 1100, 5);  // more than one band of rows: 1,134,100 pixels
    // Larger than the view cut from it, so the view's rows lie 61 pixels apart instead of 33.
    const cv::Mat inside = randomPremultiplied(61, 47, 6);
    struct Row {
        const char* name;
        Image negative;
        // The model's output for the negative's positive (nullopt: an unsharp mask of it).
        std::optional<Image> sharpened;
        // The full set is 2 film types · 3 modes · 5 amounts = 30 comparisons for a row, the short
        // one 3. With two full rows and six short ones that makes 78.
        bool everySetting = false;  // every film type and amount, else colour negative at 35.5
    };
    const Row rows[] = {
        {"random premultiplied, odd size", sharpenImageOf(randomPremultiplied(37, 23, 1)), std::nullopt, true},
        {"film-like, Display P3", sharpenImageOf(filmLikeNegative(129, 77, 2), ColorSpace::displayP3()), std::nullopt, true},
        {"one pixel", sharpenImageOf(randomPremultiplied(1, 1, 3)), std::nullopt},
        {"one column", sharpenImageOf(randomPremultiplied(1, 19, 4)), std::nullopt},
        {"several bands", sharpenImageOf(wide), std::nullopt},
        {"negative a view into a larger bitmap", sharpenImageOf(inside(cv::Rect(7, 5, 33, 29))), std::nullopt},
        {"sharpened a view, in another space",
         sharpenImageOf(filmLikeNegative(33, 29, 7)),
         sharpenImageOf(randomPremultiplied(50, 40, 8)(cv::Rect(3, 4, 33, 29)), ColorSpace::displayP3())},
        {"negative of 8 bits", brisane::makeImage(cv::Mat(17, 9, CV_8UC4, cv::Scalar(30, 120, 200, 255)),
                                                  ColorSpace::sRGB(), AlphaMode::premultiplied),
         std::nullopt},
    };
    const DenoisePass::BlendMode modes[] = {DenoisePass::BlendMode::full, DenoisePass::BlendMode::chromaOnly,
                                            DenoisePass::BlendMode::lumaOnly};
    for (const Row& row : rows) {
        for (FilmType filmType : {FilmType::colorNegative, FilmType::blackAndWhite}) {
            if (!row.everySetting && filmType != FilmType::colorNegative)
                continue;
            // Made again for each film type, because the positive that the mask sharpens depends
            // on it.
            const Image sharpened =
                row.sharpened ? *row.sharpened
                              : unsharpMasked(SharpenDomain::autoPositive(row.negative, analysis, filmType));
            // The amounts 180 and −40 go past both ends, so samples clip inside the blend and the
            // single call must clip them there too.
            for (DenoisePass::BlendMode mode : modes)
                for (double amount : {0.0, 35.5, 100.0, 180.0, -40.0}) {
                    if (!row.everySetting && amount != 35.5)
                        continue;
                    SCOPED_TRACE(::testing::Message() << row.name << ", " << brisane::toString(filmType) << ", mode "
                                                      << int(mode) << ", amount " << amount);
                    const Image expected =
                        chainedSharpenedNegative(row.negative, sharpened, amount, mode, analysis, filmType);
                    const Image fused =
                        SharpenDomain::sharpenedNegative(row.negative, sharpened, amount, mode, analysis, filmType);
                    EXPECT_EQ(fused.colorSpace(), expected.colorSpace());
                    EXPECT_EQ(fused.alphaMode(), expected.alphaMode());
                    // Must hold before the next line, since cv::norm needs two matrices of the
                    // same size.
                    ASSERT_EQ(sharpenPixelsOf(fused).size(), sharpenPixelsOf(expected).size());
                    // Exact equality, so an error of one code from a different order of rounding
                    // already fails.
                    EXPECT_EQ(cv::norm(sharpenPixelsOf(fused), sharpenPixelsOf(expected), cv::NORM_INF), 0);
                }
        }
    }
}

TEST(SharpenDomain, SharpenedNegativeChangesTheNegativeAndFailsAsTheChainDoes)
{
    const NegativeAutoAnalysis analysis = sharpenAnalysis();
    const cv::Mat pixels = filmLikeNegative(40, 30, 11);
    const Image negative = sharpenImageOf(pixels);
    const Image sharpened = unsharpMasked(SharpenDomain::autoPositive(negative, analysis, FilmType::colorNegative));
    const auto full = DenoisePass::BlendMode::full;
    // Guards the equality test above, which would also pass if both ways simply returned the
    // negative.
    EXPECT_GT(cv::norm(sharpenPixelsOf(SharpenDomain::sharpenedNegative(negative, sharpened, 100, full, analysis,
                                                                  FilmType::colorNegative)),
                       pixels, cv::NORM_INF),
              0)
        << "a sharpened positive changes the negative";

    // The type of the error tells which step of the chain would have failed: an empty negative
    // stops at the automatic positive, with that step's DomainError.
    EXPECT_THROW(SharpenDomain::sharpenedNegative(Image(), sharpened, 100, full, analysis, FilmType::colorNegative),
                 SharpenDomain::DomainError);
    // A wrong sharpened image passes the first step and fails in the blend, hence PassError. The
    // three are empty, one column narrower than 40 and one row taller than 30.
    for (const Image& other : {Image(), sharpenImageOf(randomPremultiplied(39, 30, 1)), sharpenImageOf(randomPremultiplied(40, 31, 1))})
        EXPECT_THROW(SharpenDomain::sharpenedNegative(negative, other, 100, full, analysis, FilmType::colorNegative),
                     DenoisePass::PassError);
    CancellationToken cancelled;
    // The images are valid and of equal size, so neither of the two errors above can hide the
    // cancellation.
    cancelled.cancel();
    EXPECT_THROW(
        SharpenDomain::sharpenedNegative(negative, sharpened, 100, full, analysis, FilmType::colorNegative, cancelled),
        CancellationError);
}
