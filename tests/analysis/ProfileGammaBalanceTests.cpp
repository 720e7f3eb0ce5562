#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <set>
#include <tbb/global_control.h>

#include "Brisane/analysis/FaceRectangleDetector.h"
#include "Brisane/analysis/ProfileGammaBalance.h"
#include "Brisane/io/ImageDecoding.h"
#include "Brisane/platform/ImageMat.h"
#include "SyntheticNegatives.h"
#include "support/TestPaths.h"

using namespace brisane;
using namespace brisane::test;

namespace {

using Points = NegativeAutoAnalysis::ChannelPoints;

class FixedFaces final : public FaceRectangleDetector {
public:
    explicit FixedFaces(std::vector<Rect> faces) : faces_(std::move(faces)) {}
    std::vector<Rect> detectFaceRectangles(const Image& image) const override
    {
        ++calls;
        lastWidth = image.width();
        lastDepth = image.depth();
        return faces_;
    }
    mutable std::atomic<int> calls{0};
    mutable int lastWidth = 0;
    mutable PixelDepth lastDepth = PixelDepth::float32;

private:
    std::vector<Rect> faces_;
};

const std::array<Points, 3> evenChannelPoints{Points{0.005, 0.5, std::nullopt}, Points{0.005, 0.5, std::nullopt},
                                   Points{0.005, 0.5, std::nullopt}};

// Normalised density n (0 base … 1 tWhite over two decades) per channel, as a linear value.
double transmittanceOf(double n)
{
    return 0.5 * std::pow(10.0, -2.0 * n);
}

// A negative whose channels share densities, except that blue has only `blueShare` of them.
AnalysisRaster castNegative(int width, int height, double blueShare)
{
    return rasterOf(width, height, [=](int x, int y) {
        double n = 0.1 + 0.8 * noise(x / 4, y / 4, 3);
        return Linear{transmittanceOf(n), transmittanceOf(n), transmittanceOf(blueShare * n)};
    });
}

}  // namespace

// The codes each channel holds, ascending, whatever bands of pixels found them: 0 and 65535
// included, codes held many times listed once, channels apart.
TEST(ProfileGammaBalance, HeldSampleCodesAreEachChannelsCodes)
{
    const AnalysisRaster raster = rasterOfCodes(211, 97, [](int x, int y) {
        const auto code = [](double u) { return static_cast<std::uint16_t>(u * 65535.0); };
        return std::array<std::uint16_t, 3>{code(noise(x, y, 0)), static_cast<std::uint16_t>((x * 7 + y) % 300),
                                            x == 0 ? std::uint16_t(0) : std::uint16_t(65535)};
    });
    std::array<std::set<std::uint16_t>, 3> expected;
    for (int y = 0; y < raster.height; ++y)
        for (int x = 0; x < raster.width; ++x)
            for (std::size_t c = 0; c < 3; ++c)
                expected[c].insert(raster.pixel(x, y)[c]);
    const HeldSampleCodes held = heldSampleCodes(raster);
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_EQ(held[c], std::vector<std::uint16_t>(expected[c].begin(), expected[c].end())) << c;
}

TEST(ProfileExponentUpdate, Values)
{
    EXPECT_NEAR(updatedProfileExponent(0.6, 0.5, 1.0), 0.6, 1e-12) << "no correction keeps the exponent";
    // f' = 1.4^0.8 = 1.30889; t = 0.5 f' = 0.65445; ln(0.88 t + 0.12) = ln 0.69591 = −0.36255;
    // ln n = ln(0.56) / 0.6 = −0.96636; γ' = 0.37517.
    EXPECT_NEAR(updatedProfileExponent(0.6, 0.5, 3.0), 0.37517, 1e-4);
    EXPECT_EQ(updatedProfileExponent(0.7, 1.0, 1.2), 0.7) << "x = 1 cannot be inverted";
    // t = min(0.9 · 1.30889, 0.98) = 0.98: ln(0.9824) / ln(0.912^(1/0.6)) = 0.116, clamped.
    EXPECT_EQ(updatedProfileExponent(0.6, 0.9, 1.4), 0.35);
}

TEST(ProfilePreSaturation, KeepsChannelsInRange)
{
    auto n = preSaturated({0.9, 0.5, 0.5}, 1.3);
    // Y = 0.585; k = min(1.3, 0.415 / 0.315, 0.585 / 0.085) = 1.3.
    EXPECT_NEAR(n[0], 0.58504 + 1.3 * 0.31496, 1e-9);
    EXPECT_NEAR(n[1], 0.58504 - 1.3 * 0.08504, 1e-9);
    auto limited = preSaturated({1.0, 0.5, 0.5}, 1.4);
    EXPECT_NEAR(limited[0], 1.0, 1e-12) << "k limited so red stays at 1";
    auto desaturated = preSaturated({0.9, 0.5, 0.5}, 0.6);
    EXPECT_NEAR(desaturated[0], 0.58504 + 0.6 * 0.31496, 1e-9);
}

TEST(ProfileGammaOverrides, NeutralNegativeNeedsNoOverrides)
{
    FixedFaces none({});
    EXPECT_FALSE(profileGammaOverrides(castNegative(64, 64, 1.0), std::nullopt, evenChannelPoints, 0.1, 1.0, none));
    EXPECT_EQ(none.calls, 0) << "settled in the first pass, before faces are looked for";
}

TEST(ProfileGammaOverrides, TooFewNeutralSamplesGiveNoOverrides)
{
    FixedFaces none({});
    EXPECT_FALSE(profileGammaOverrides(castNegative(16, 16, 0.7), std::nullopt, evenChannelPoints, 0.0, 1.0, none));
}

TEST(ProfileGammaOverrides, ThinBlueDensitiesLowerTheBlueExponent)
{
    FixedFaces none({});
    auto gammas = profileGammaOverrides(castNegative(96, 64, 0.8), std::nullopt, evenChannelPoints, 0.1, 1.0, none);
    ASSERT_TRUE(gammas);
    EXPECT_LT((*gammas)[2], 0.6);
    EXPECT_GT((*gammas)[0], (*gammas)[2]);
    for (double g : *gammas) {
        EXPECT_GE(g, 0.35);
        EXPECT_LE(g, 1.1);
    }
    EXPECT_EQ(none.calls, 1) << "faces are looked for once, in the second pass";
    EXPECT_EQ(none.lastWidth, 96);
    EXPECT_EQ(none.lastDepth, PixelDepth::uint8);
}

TEST(ProfileGammaOverrides, FacesPullRedGreenOnlyWithEnoughSkin)
{
    // The upper-left quarter is a warm patch (skin after conversion): red densities higher.
    AnalysisRaster raster = rasterOf(96, 64, [](int x, int y) {
        double n = 0.1 + 0.8 * noise(x / 4, y / 4, 3);
        if (x < 32 && y < 32)
            return Linear{transmittanceOf(0.55), transmittanceOf(0.45), transmittanceOf(0.35)};
        return Linear{transmittanceOf(n), transmittanceOf(n), transmittanceOf(0.8 * n)};
    });
    FixedFaces none({});
    FixedFaces tiny({Rect{2, 2, 6, 6}});    // 4 × 4 pixels after the inset: fewer than 40
    FixedFaces face({Rect{0, 0, 32, 32}});  // about 18 × 18 pixels of skin
    auto without = profileGammaOverrides(raster, std::nullopt, evenChannelPoints, 0.1, 1.0, none);
    auto withTiny = profileGammaOverrides(raster, std::nullopt, evenChannelPoints, 0.1, 1.0, tiny);
    auto withFace = profileGammaOverrides(raster, std::nullopt, evenChannelPoints, 0.1, 1.0, face);
    ASSERT_TRUE(without && withTiny && withFace);
    EXPECT_EQ(*withTiny, *without);
    EXPECT_NE(*withFace, *without);
}

TEST(ProfileGammaOverrides, OutOfRangeInputsStayInsideTheRaster)
{
    const AnalysisRaster raster = castNegative(96, 64, 0.8);
    FixedFaces none({});
    const auto reference = profileGammaOverrides(raster, std::nullopt, evenChannelPoints, 0.0, 1.0, none);
    ASSERT_TRUE(reference);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* name;
        double edgeExclusion;
        std::vector<Rect> faces;
    } rows[] = {
        {"negative edge exclusion excludes nothing", -0.5, {}},
        {"edge exclusion not a number excludes nothing", nan, {}},
        {"face with a coordinate that is not a number", 0.0, {Rect{nan, 0, 40, 40}}},
        {"face of infinite size", 0.0, {Rect{-inf, -inf, inf, inf}}},
        {"face far outside", 0.0, {Rect{1e12, -1e12, 1e13, 1e13}}},
    };
    for (const Row& row : rows) {
        FixedFaces faces(row.faces);
        EXPECT_EQ(profileGammaOverrides(raster, std::nullopt, evenChannelPoints, row.edgeExclusion, 1.0, faces), reference)
            << row.name;
    }
    EXPECT_FALSE(profileGammaOverrides(raster, std::nullopt, evenChannelPoints, inf, 1.0, none))
        << "an infinite edge exclusion leaves no samples";
}

TEST(CascadeFaceRectangleDetector, MissingCascadeFindsNothing)
{
    CascadeFaceRectangleDetector detector("/nonexistent/cascade.xml");
    EXPECT_FALSE(detector.isAvailable());
    cv::Mat pixels(64, 64, CV_8UC4, cv::Scalar(128, 128, 128, 255));
    EXPECT_TRUE(detector.detectFaceRectangles(makeImage(pixels, ColorSpace::sRGB(), AlphaMode::premultiplied)).empty());
}

TEST(CascadeFaceRectangleDetector, FlatImageHasNoFaces)
{
    CascadeFaceRectangleDetector detector;
    cv::Mat pixels(128, 96, CV_8UC4, cv::Scalar(128, 120, 110, 255));
    EXPECT_TRUE(detector.detectFaceRectangles(makeImage(pixels, ColorSpace::sRGB(), AlphaMode::premultiplied)).empty());
}

// Every turn at every window size is searched as a request of its own, the largest first from
// one list, and the windows are grouped for each turn afterwards in a fixed order: on a
// photograph with a face, the faces do not depend on how many processors take the searches.
// A grey 8-bit image is searched as it is handed over, and is left as it was: a second search
// finds the same faces.
TEST(CascadeFaceRectangleDetector, FacesDoNotDependOnTheNumberOfThreadsAndLeaveTheImageAlone)
{
    // The lower part of the photograph, where the face is (the Haar cascade finds it; the LBP one
    // the analysis uses finds none here).
    const Image photograph = decodeFullResolution(quessel::test::fixturePath("segmentation/bw_person_positive_710.jpg"));
    const cv::Mat& pixels = imagePixels(photograph);
    ASSERT_EQ(pixels.type(), CV_8UC1);
    const Image positive = makeImage(pixels.rowRange(pixels.rows - 240, pixels.rows).clone(), photograph.colorSpace());
    const cv::Mat before = imagePixels(positive).clone();
    const CascadeFaceRectangleDetector detector("/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml");
    std::vector<Rect> oneThread;
    {
        tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
        oneThread = detector.detectFaceRectangles(positive);
    }
    EXPECT_FALSE(oneThread.empty()) << "the cascade finds the face";
    EXPECT_EQ(cv::norm(imagePixels(positive), before, cv::NORM_INF), 0.0) << "the searched image is unchanged";
    EXPECT_EQ(detector.detectFaceRectangles(positive), oneThread);
}

TEST(FaceRectangles, NearbyDuplicatesAreDropped)
{
    std::vector<Rect> faces;
    addDistinctFace(faces, Rect{10, 10, 20, 20});
    addDistinctFace(faces, Rect{15, 12, 20, 20});  // centre 5.4 away, half width 10
    addDistinctFace(faces, Rect{40, 10, 20, 20});  // centre 30 away
    EXPECT_EQ(faces.size(), 2u);
}

namespace {

// Finds one face in the middle, and keeps the positive it was handed.
class KeepingFaces final : public FaceRectangleDetector {
public:
    std::vector<Rect> detectFaceRectangles(const Image& image) const override
    {
        searched = imagePixels(image).clone();
        return {Rect{24, 16, 48, 32}};
    }
    mutable cv::Mat searched;
};

}  // namespace

// A channel with a density of its own sample is mapped through a table of the codes the raster
// holds; a channel a plan rebuilds keeps each pixel's density. A plan whose threshold no sample
// comes near rebuilds nothing, so each channel taken pixel by pixel must give the very
// exponents and provisional positive of the tables.
TEST(ProfileGammaOverrides, ChannelsMappedByCodeMatchThemMappedPixelByPixel)
{
    const AnalysisRaster raster = castNegative(96, 64, 0.8);
    KeepingFaces byCodeFaces;
    const auto byCode = profileGammaOverrides(raster, std::nullopt, evenChannelPoints, 0.1, 1.0, byCodeFaces);
    ASSERT_TRUE(byCode);
    ASSERT_FALSE(byCodeFaces.searched.empty());
    for (QSColorChannel channel : {QSColorChannel::red, QSColorChannel::green, QSColorChannel::blue}) {
        ClippedChannelReconstruction untouched;
        untouched.channel = channel;
        untouched.donor = channel == QSColorChannel::green ? QSColorChannel::red : QSColorChannel::green;
        untouched.threshold = 1e-300;
        untouched.ratio = 1.0;
        KeepingFaces faces;
        const auto byPixel = profileGammaOverrides(raster, untouched, evenChannelPoints, 0.1, 1.0, faces);
        ASSERT_TRUE(byPixel);
        EXPECT_EQ(*byPixel, *byCode) << channelIndex(channel);
        ASSERT_EQ(faces.searched.size(), byCodeFaces.searched.size());
        EXPECT_EQ(cv::norm(faces.searched, byCodeFaces.searched, cv::NORM_INF), 0.0) << channelIndex(channel);
    }
}
