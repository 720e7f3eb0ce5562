#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>

#include <tbb/global_control.h>

#include "Brisane/analysis/FaceRectangleDetector.h"
#include "Brisane/analysis/FilmBaseSampleConversions.h"
#include "Brisane/analysis/NegativeAnalysis.h"
#include "Brisane/analysis/QSFilmBaseSampleError.h"
#include "Brisane/engine/EngineError.h"
#include "Brisane/io/ExportColorProfile.h"
#include "Brisane/platform/Json.h"
#include "SyntheticNegatives.h"

using namespace brisane;
using namespace brisane::test;

namespace {

class NoFaces final : public FaceRectangleDetector {
public:
    std::vector<Rect> detectFaceRectangles(const Image&) const override { return {}; }
};

const NoFaces noFaces;

QSAnalysisOptions options(FilmType filmType = FilmType::automatic,
                          QSConversionProfile profile = QSConversionProfile::neutral)
{
    QSAnalysisOptions o;
    o.filmType = filmType;
    o.profile = profile;
    return o;
}

NegativeAutoAnalysis analyse(const Image& source, const QSAnalysisOptions& o)
{
    return performNegativeAnalysis(source, o, noFaces);
}

// Checkerboard of two densities of the orange base: 0.3 (light) and 1.5 (dense).
Image checkerboard(int width = 120, int height = 80)
{
    return imageOf(width, height, [](int x, int y) {
        const double d = (x + y) % 2 ? 0.3 : 1.5;
        const double k = std::pow(10.0, -d);
        return Linear{orange[0] * k, orange[1] * k, orange[2] * k};
    });
}

// Within one histogram bin (a factor 10^(4/4095)) and the 16-bit rounding.
void expectTransmittance(double actual, double expected, const char* what)
{
    EXPECT_LT(std::fabs(std::log10(actual / expected)), 4.0 / 4095 + 2e-4) << what << ": " << actual << " vs " << expected;
}

NegativeAutoAnalysis roundTrip(const NegativeAutoAnalysis& analysis)
{
    JsonValue document = parseJson(writeJson(analysis.toJson(), JsonKeyOrder::lexicographic));
    return NegativeAutoAnalysis::fromJson(JsonReader(document));
}

template <class Error>
typename Error::Case errorCaseOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const Error& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "no error";
    return {};
}

}  // namespace

TEST(NegativeAnalysis, DensityPointsOfAColourNegative)
{
    NegativeAutoAnalysis a = analyse(checkerboard(), options(FilmType::colorNegative, QSConversionProfile::technical));
    expectTransmittance(a.red.tWhite, 0.8 * std::pow(10.0, -1.5), "red white");
    expectTransmittance(a.red.tBase, 0.8 * std::pow(10.0, -0.3), "red base");
    expectTransmittance(a.green.tWhite, 0.45 * std::pow(10.0, -1.5), "green white");
    expectTransmittance(a.blue.tBase, 0.25 * std::pow(10.0, -0.3), "blue base");
    // Luminance of the base: 0.2126 · 0.8 + 0.7152 · 0.45 + 0.0722 · 0.25 = 0.50997.
    expectTransmittance(a.luminance.tWhite, 0.50997 * std::pow(10.0, -1.5), "luminance white");
    expectTransmittance(a.luminance.tBase, 0.50997 * std::pow(10.0, -0.3), "luminance base");
    EXPECT_FALSE(a.red.gammaOverride) << "technical profile";
    ASSERT_TRUE(a.clipEvidence);
    EXPECT_EQ(a.clipEvidence->outcome, QSChannelClipEvidence::Outcome::notClipped);
    EXPECT_FALSE(a.clippedChannelReconstruction);
    EXPECT_EQ(roundTrip(a), a);
}

TEST(NegativeAnalysis, ColourNegativeWithRebateIsDetectedAndBalanced)
{
    Image source = imageOf(240, 160, negativePattern(240, 160, {orange, 3, true}));
    NegativeAutoAnalysis a = analyse(source, QSAnalysisOptions::compatibilityDefault());
    EXPECT_EQ(a.filmTypeDetection.classification, QSFilmTypeClassification::colorNegative)
        << a.filmTypeDetection.diagnosticReason();
    EXPECT_EQ(a.filmTypeDetection.evidence, QSFilmTypeEvidence::automaticFilmBorder);
    EXPECT_GT(a.red.tBase, a.green.tBase);
    EXPECT_GT(a.green.tBase, a.blue.tBase);
    EXPECT_FALSE(a.luminance.gammaOverride);
    EXPECT_EQ(roundTrip(a), a);
}

TEST(NegativeAnalysis, BlackAndWhiteNegative)
{
    Image source = imageOf(240, 160, negativePattern(240, 160, {{0.7, 0.7, 0.7}, 3, false}));
    NegativeAutoAnalysis a = analyse(source, QSAnalysisOptions::compatibilityDefault());
    EXPECT_EQ(a.filmTypeDetection.classification, QSFilmTypeClassification::blackAndWhite);
    EXPECT_FALSE(a.red.gammaOverride);
    EXPECT_FALSE(a.blue.gammaOverride);
    EXPECT_EQ(roundTrip(a), a);
}

TEST(NegativeAnalysis, ForcedFilmTypeKeepsTheDetectorsVerdictButSkipsTheProfile)
{
    Image source = imageOf(240, 160, negativePattern(240, 160, {orange, 3, true}));
    NegativeAutoAnalysis forced = analyse(source, options(FilmType::blackAndWhite));
    EXPECT_EQ(forced.filmTypeDetection.classification, QSFilmTypeClassification::colorNegative);
    EXPECT_FALSE(forced.red.gammaOverride || forced.green.gammaOverride || forced.blue.gammaOverride);
    NegativeAutoAnalysis technical = analyse(source, options(FilmType::automatic, QSConversionProfile::technical));
    EXPECT_FALSE(technical.red.gammaOverride || technical.green.gammaOverride || technical.blue.gammaOverride);
}

TEST(NegativeAnalysis, ClippedBlueChannelIsRebuiltFromGreen)
{
    // 40% light, 40% dense with blue crushed to 0, 20% with blue 0.001 and green 0.004 (ratio 1/4).
    auto pattern = [](int x, int y) -> Linear {
        const int k = (x + 3 * y) % 5;
        if (k < 2)
            return {orange[0] * 0.5, orange[1] * 0.5, orange[2] * 0.5};
        if (k < 4)
            return {orange[0] * 0.03, orange[1] * 0.03, 0.0};
        return {0.002, 0.004, 0.001};
    };
    Image source = imageOf(100, 100, pattern);
    NegativeAutoAnalysis colour = analyse(source, options(FilmType::colorNegative, QSConversionProfile::technical));
    ASSERT_TRUE(colour.clipEvidence);
    EXPECT_EQ(colour.clipEvidence->outcome, QSChannelClipEvidence::Outcome::reconstructed);
    EXPECT_NEAR(colour.clipEvidence->blueClipFraction, 0.4, 0.01);
    EXPECT_EQ(colour.clipEvidence->redClipFraction, 0.0);
    ASSERT_TRUE(colour.clippedChannelReconstruction);
    EXPECT_EQ(colour.clippedChannelReconstruction->channel, QSColorChannel::blue);
    EXPECT_EQ(colour.clippedChannelReconstruction->donor, QSColorChannel::green);
    EXPECT_EQ(colour.clippedChannelReconstruction->threshold, 0.0004);
    EXPECT_LT(std::fabs(std::log2(colour.clippedChannelReconstruction->ratio / 0.25)), 0.01);
    // The rebuilt histogram no longer sits on the floor: the densest blue is the 0.001 patch.
    expectTransmittance(colour.blue.tWhite, 0.001, "rebuilt blue white");
    EXPECT_EQ(roundTrip(colour), colour);

    NegativeAutoAnalysis mono = analyse(source, options(FilmType::blackAndWhite));
    EXPECT_EQ(mono.clipEvidence->outcome, QSChannelClipEvidence::Outcome::notColorNegative);
    EXPECT_FALSE(mono.clippedChannelReconstruction);
    EXPECT_DOUBLE_EQ(mono.blue.tWhite, 0.0001);
}

TEST(NegativeAnalysis, UniformBlackAndWhiteFrames)
{
    Image black = imageOf(64, 48, [](int, int) { return Linear{0, 0, 0}; });
    NegativeAutoAnalysis dark = analyse(black, QSAnalysisOptions::compatibilityDefault());
    EXPECT_DOUBLE_EQ(dark.luminance.tWhite, 0.0001);
    EXPECT_DOUBLE_EQ(dark.red.tBase, 0.00012);
    EXPECT_EQ(dark.filmTypeDetection.reason, QSFilmTypeReason::insufficientEvidence);
    EXPECT_EQ(dark.clipEvidence->outcome, QSChannelClipEvidence::Outcome::notClipped) << "all channels crushed alike";

    Image white = imageOf(64, 48, [](int, int) { return Linear{1, 1, 1}; });
    NegativeAutoAnalysis clear = analyse(white, QSAnalysisOptions::compatibilityDefault());
    EXPECT_DOUBLE_EQ(clear.green.tWhite, 1.0);
    EXPECT_DOUBLE_EQ(clear.green.tBase, 1.2);
}

TEST(NegativeAnalysis, EdgeExclusionIsClamped)
{
    // Red crushed in the left 20% of the frame: inside the area for small exclusions only.
    Image source = imageOf(100, 100, [](int x, int y) {
        const double k = (x + y) % 2 ? 0.3 : 0.05;
        return Linear{x < 20 ? 0.0 : orange[0] * k, orange[1] * k, orange[2] * k};
    });
    auto redFraction = [&](double exclusion) {
        QSAnalysisOptions o = options(FilmType::blackAndWhite);
        o.edgeExclusion = exclusion;
        return analyse(source, o).clipEvidence->redClipFraction;
    };
    EXPECT_EQ(redFraction(0.3), redFraction(0.25));
    EXPECT_EQ(redFraction(0.25), 0.0);
    EXPECT_EQ(redFraction(-1.0), redFraction(0.0));
    EXPECT_DOUBLE_EQ(redFraction(0.0), 0.2);
    EXPECT_EQ(redFraction(std::numeric_limits<double>::quiet_NaN()), redFraction(0.1));
    EXPECT_DOUBLE_EQ(redFraction(0.1), 10.0 * 80 / (80.0 * 80));
}

TEST(NegativeAnalysis, StoredFilmBaseSampleChecks)
{
    using Case = QSFilmBaseSampleError::Case;
    const Image source = checkerboard();
    auto withSample = [](FilmBaseSample sample, FilmType type = FilmType::colorNegative) {
        QSAnalysisOptions o = options(type, QSConversionProfile::technical);
        o.filmBaseSample = sample;
        return o;
    };
    const CGRectCodable rect(0.1, 0.1, 0.1, 0.1);
    // The base in linear sRGB: P3 (0.8, 0.45, 0.25) · 0.5.
    const FilmBaseSample good{rect, 1.2249401 * 0.4 - 0.2249404 * 0.225, -0.0420569 * 0.4 + 1.0420571 * 0.225,
                              -0.0196376 * 0.4 - 0.0786361 * 0.225 + 1.0982735 * 0.125, "display-p3"};
    EXPECT_NO_THROW(analyse(source, withSample(good)));

    FilmBaseSample otherMarker = good;
    otherMarker.measuredColorSpace = "srgb";
    FilmBaseSample zeroWidth = good;
    zeroWidth.normalizedRect.width = 0;
    FilmBaseSample unmarkedOne{rect, 1.0, 0.4, 0.3, std::nullopt};
    FilmBaseSample dense{rect, 0.01, 0.005, 0.003, std::nullopt};
    struct Row {
        const char* name;
        FilmBaseSample sample;
        Case expected;
    } rows[] = {
        {"unknown marker", otherMarker, Case::invalidStoredSample},
        {"zero-width rectangle", zeroWidth, Case::invalidStoredSample},
        {"value 1 without marker", unmarkedOne, Case::invalidStoredSample},
        {"darker than the densest image part", dense, Case::tooDense},
    };
    for (const Row& row : rows)
        EXPECT_EQ(errorCaseOf<QSFilmBaseSampleError>([&] { analyse(source, withSample(row.sample)); }), row.expected)
            << row.name;
}

TEST(NegativeAnalysis, CollapsedRangesAcceptASampleDarkerThanTheImage)
{
    // A uniform frame: every channel's tBase sits on 1.2 · tWhite, so a sample darker than
    // 1.05 · tWhite is still taken (it only has to pass the anchoring's own checks).
    const Image uniform = imageOf(40, 30, [](int, int) { return Linear{0.5, 0.3, 0.2}; });
    QSAnalysisOptions o = options(FilmType::colorNegative, QSConversionProfile::technical);
    const NegativeAutoAnalysis plain = analyse(uniform, o);
    ASSERT_LE(plain.green.tBase, 1.2000000012 * plain.green.tWhite);
    o.filmBaseSample = FilmBaseSample{CGRectCodable(0, 0, 0.5, 0.5), 0.3, 0.2, 0.12, std::nullopt};
    ASSERT_LT(negativeColorSpaceValues(*o.filmBaseSample)[0], 1.05 * plain.red.tWhite);
    NegativeAutoAnalysis anchored;
    ASSERT_NO_THROW(anchored = analyse(uniform, o));
    EXPECT_NE(anchored.red.tBase, plain.red.tBase);
}

TEST(NegativeAnalysis, FilmBaseSampleReanchorsTheBase)
{
    const Image source = checkerboard();
    QSAnalysisOptions plain = options(FilmType::colorNegative, QSConversionProfile::technical);
    NegativeAutoAnalysis before = analyse(source, plain);
    // A neutral-looking sample pulls the channel bases together (by at most a 0.35 spread).
    QSAnalysisOptions o = plain;
    o.filmBaseSample = FilmBaseSample{CGRectCodable(0, 0, 0.1, 0.1), 0.5, 0.5, 0.5, std::nullopt};
    NegativeAutoAnalysis after = analyse(source, o);
    EXPECT_LT(after.red.tBase / after.blue.tBase, before.red.tBase / before.blue.tBase);
    EXPECT_EQ(after.red.tWhite, before.red.tWhite);
    // The detection is the second run, with the sample: a neutral base beside an orange clear end.
    EXPECT_EQ(after.filmTypeDetection.filmBaseChannelRatio, 1.0);
    EXPECT_EQ(after.filmTypeDetection.reason, QSFilmTypeReason::conflictingEvidence);

    // Black-and-white film moves the luminance base only.
    o.filmType = FilmType::blackAndWhite;
    NegativeAutoAnalysis mono = analyse(source, o);
    EXPECT_EQ(mono.red, before.red);
    EXPECT_NE(mono.luminance.tBase, before.luminance.tBase);
}

TEST(NegativeAnalysis, ImageWithoutPixelsFailsTheAnalysis)
{
    try {
        analyse(Image(), QSAnalysisOptions::compatibilityDefault());
        ADD_FAILURE() << "no error";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.errorCase(), EngineError::Case::analysisFailed);
        EXPECT_STREQ(error.what(), "Scan analysis failed");
    }
}

TEST(NegativeAnalysis, TinySourceIsDrawnAtTheMinimumSize)
{
    // A 3 × 2 source is drawn at 8 × 8: 64 pixels in the area (edge 0.1 takes none off), so
    // lo = 0 puts tWhite on the floor and hi = 63 puts tBase on the green of every pixel.
    Image tiny = imageOf(3, 2, [](int x, int) { return Linear{0.1 * (x + 1), 0.2, 0.3}; });
    NegativeAutoAnalysis a = analyse(tiny, QSAnalysisOptions::compatibilityDefault());
    EXPECT_DOUBLE_EQ(a.green.tWhite, 0.0001);
    expectTransmittance(a.green.tBase, 0.2, "green base");
}

// The real face detector, counting its searches.
class CountedFaces final : public FaceRectangleDetector {
public:
    std::vector<Rect> detectFaceRectangles(const Image& image) const override
    {
        ++searches;
        return defaultFaceRectangleDetector().detectFaceRectangles(image);
    }
    mutable std::atomic<int> searches = 0;
};

// The analysis works in bands and searches for faces on several processors; its result must
// not depend on how many there are. Sources with a named space (sRGB curves computed per
// pixel) and with an embedded profile (a shared Little CMS transform), with the real face
// detector, on one thread and on all of them.
TEST(NegativeAnalysis, ResultDoesNotDependOnTheNumberOfThreads)
{
    const int width = 240, height = 160;
    // Densities the channels share, blue's bent (its mid-tones thinner): a cast the profile
    // balance works on over several passes.
    const auto pattern = [](int x, int y) -> Linear {
        const double n = 0.1 + 0.8 * noise(x / 6, y / 6, 3);
        return Linear{0.5 * std::pow(10.0, -2.0 * n), 0.5 * std::pow(10.0, -2.0 * n),
                      0.5 * std::pow(10.0, -2.0 * std::pow(n, 1.6))};
    };
    const Image named = imageOf(width, height, pattern, ColorSpace::displayP3());
    const Image profiled =
        imageOf(width, height, pattern, ColorSpace::fromICCProfile(exportColorProfile(ColorSpace::displayP3())));
    ASSERT_TRUE(profiled.colorSpace().iccProfile());
    const QSAnalysisOptions colour = options(FilmType::colorNegative);
    for (const Image* source : {&named, &profiled}) {
        const CountedFaces faces;
        NegativeAutoAnalysis oneThread;
        {
            tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
            oneThread = performNegativeAnalysis(*source, colour, faces);
        }
        const NegativeAutoAnalysis allThreads = performNegativeAnalysis(*source, colour, faces);
        EXPECT_EQ(oneThread, allThreads);
        EXPECT_TRUE(allThreads.blue.gammaOverride) << "the profile balance changed an exponent";
        EXPECT_EQ(faces.searches, 2) << "the profile balance searched for faces in both runs";
    }
}

// While the film type is worked out, the colour profile's balance runs on the points of a colour
// negative; a negative found to be of another type keeps nothing of it: its analysis is the one
// a forced black-and-white analysis makes (which has no balance), verdict and all.
TEST(NegativeAnalysis, ANegativeFoundNotToBeAColourOneKeepsNothingOfTheColourBalance)
{
    // Blue crushed in the dense half: as a colour negative its blue would be rebuilt from green.
    auto crushedBlue = [](int x, int y) -> Linear {
        const double n = 0.1 + 0.8 * noise(x / 4, y / 4, 0);
        const double t = 0.6 * std::pow(10.0, -2.0 * n);
        return {t, t, (x + y) % 2 ? t : 0.0};
    };
    const struct {
        const char* name;
        Image source;
    } cases[] = {
        {"black-and-white", imageOf(240, 160, negativePattern(240, 160, {{0.7, 0.7, 0.7}, 3, false}))},
        {"blue crushed", imageOf(120, 80, crushedBlue)},
    };
    for (const auto& c : cases) {
        const NegativeAutoAnalysis automatic = analyse(c.source, QSAnalysisOptions::compatibilityDefault());
        EXPECT_NE(automatic.filmTypeDetection.classification, QSFilmTypeClassification::colorNegative) << c.name;
        EXPECT_FALSE(automatic.red.gammaOverride || automatic.green.gammaOverride || automatic.blue.gammaOverride)
            << c.name;
        EXPECT_EQ(automatic, analyse(c.source, options(FilmType::blackAndWhite))) << c.name;
    }
}
