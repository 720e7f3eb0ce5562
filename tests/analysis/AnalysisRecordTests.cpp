/*
 * Checks the stored form of a negative's analysis and the calculations that depend on it. The
 * first tests write an analysis to JSON, edit the text and read it back, to fix which keys appear,
 * what is refused, and how equality and hashing behave. The next ones run the repair of a clipped
 * channel on small four-sample pixels and compare the codes with values worked out here from the
 * sRGB formulas. The last ones cover film-base samples: their validity, their two converted forms
 * and the texts of the errors.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

#include "Brisane/analysis/FilmBaseSampleConversions.h"
#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/analysis/QSFilmBaseSampleError.h"
#include "Brisane/engine/EngineColorStatics.h"
#include "Brisane/platform/Json.h"

using namespace brisane;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The version and the confidence are fixed, so two detections made here differ in their
// classification alone.
QSFilmTypeDetection detection(QSFilmTypeClassification classification)
{
    QSFilmTypeDetection d;
    d.detectorVersion = "qs-film-type-v2";
    d.classification = classification;
    d.confidence = 0.5;
    return d;
}

// The base record without clip records. Its numbers are kept distinct on purpose of the tests that
// edit the text: red alone has tBase 0.8 and tWhite 0.02, so a search for either finds one place.
NegativeAutoAnalysis plainAnalysis()
{
    NegativeAutoAnalysis a;
    a.filmTypeDetection = detection(QSFilmTypeClassification::colorNegative);
    a.luminance = {0.01, 0.5, std::nullopt};
    a.red = {0.02, 0.8, 0.55};
    a.green = {0.01, 0.45, 0.6};
    a.blue = {0.005, 0.25, 0.7};
    return a;
}

NegativeAutoAnalysis read(const std::string& text)
{
    JsonValue document = parseJson(text);
    return NegativeAutoAnalysis::fromJson(JsonReader(document));
}

// Sorted keys and no spaces give the text one fixed form, which the tests rely on when they search
// for pieces such as "ratio":0.5 followed by a comma.
std::string write(const NegativeAutoAnalysis& a)
{
    return writeJson(a.toJson(), JsonKeyOrder::lexicographic, JsonLayout::compact);
}

// Keeps the order in which the object lists its members, so the comparisons check the order as
// well as the names.
std::vector<std::string> keys(const JsonValue& object)
{
    std::vector<std::string> result;
    for (const auto& [key, value] : object.members())
        result.push_back(key);
    return result;
}

}  // namespace

TEST(NegativeAutoAnalysisJson, AnalysisWithoutClipRecordsHasFiveKeysAndChannelsTwo)
{
    NegativeAutoAnalysis a = plainAnalysis();
    JsonValue json = a.toJson();
    EXPECT_EQ(keys(json), (std::vector<std::string>{"blue", "filmTypeDetection", "green", "luminance", "red"}));
    EXPECT_EQ(keys(*json.find("luminance")), (std::vector<std::string>{"tBase", "tWhite"}));
    EXPECT_EQ(read(write(a)), a);
}

TEST(NegativeAutoAnalysisJson, FullRecordRoundTripsAndExplicitNullReadsAbsent)
{
    NegativeAutoAnalysis a = plainAnalysis();
    // Here and in the strict test the three clip fractions appear in both records, once in the
    // evidence and once in the reconstruction.
    a.clipEvidence = QSChannelClipEvidence{0.0, 0.0, 0.03, QSChannelClipEvidence::Outcome::severalChannelsClipped};
    a.clippedChannelReconstruction = ClippedChannelReconstruction{QSColorChannel::blue, QSColorChannel::green, 0.0004,
                                                                  0.125, 0.0, 0.0, 0.03};
    std::string text = write(a);
    EXPECT_NE(text.find("\"outcome\":\"severalChannelsClipped\""), std::string::npos);
    EXPECT_NE(text.find("\"channel\":\"blue\""), std::string::npos);
    EXPECT_NE(text.find("\"donor\":\"green\""), std::string::npos);
    EXPECT_EQ(read(text), a);
    EXPECT_EQ(std::hash<NegativeAutoAnalysis>{}(read(text)), std::hash<NegativeAutoAnalysis>{}(a));

    NegativeAutoAnalysis plain = plainAnalysis();
    std::string withNulls = write(plain);
    // Position 1 is just after the opening brace; the inserted text ends in a comma because other
    // members follow. An explicit null must read as an absent record, not fail as a wrong type.
    withNulls.insert(1, "\"clipEvidence\":null,\"clippedChannelReconstruction\":null,");
    EXPECT_EQ(read(withNulls), plain);
}

TEST(NegativeAutoAnalysisJson, StrictReadingFailsOnMissingOrUnknownValues)
{
    NegativeAutoAnalysis a = plainAnalysis();
    a.clipEvidence = QSChannelClipEvidence{0.02, 0.0, 0.0, QSChannelClipEvidence::Outcome::reconstructed};
    a.clippedChannelReconstruction = ClippedChannelReconstruction{QSColorChannel::red, QSColorChannel::green, 0.0004,
                                                                  0.5, 0.02, 0.0, 0.0};
    const std::string good = write(a);
    struct Row {
        const char* name;
        std::string from;
        std::string to;
    };
    // Each edit leaves well-formed JSON, so it is the reading of the record that has to fail. That
    // is why the pieces take a comma with them: the one after tBase and ratio, but the one before
    // outcome, which comes last in its object.
    const Row rows[] = {
        {"channel spelled with a capital", "\"channel\":\"red\"", "\"channel\":\"Red\""},
        {"unknown outcome", "\"outcome\":\"reconstructed\"", "\"outcome\":\"rebuilt\""},
        {"missing tBase", "\"tBase\":0.8,", ""},
        {"missing ratio", "\"ratio\":0.5,", ""},
        {"missing outcome", ",\"outcome\":\"reconstructed\"", ""},
        {"tWhite as text", "\"tWhite\":0.02", "\"tWhite\":\"0.02\""},
    };
    for (const Row& row : rows) {
        // A fresh copy for each row keeps the edits from adding up. The assertion after the search
        // matters, since a piece that is not found leaves no position to replace at.
        std::string text = good;
        auto at = text.find(row.from);
        ASSERT_NE(at, std::string::npos) << row.name;
        text.replace(at, row.from.size(), row.to);
        EXPECT_THROW(read(text), JsonError) << row.name;
    }
    // An unknown member is passed over, unlike an unknown value of a known member, which throws.
    std::string extra = good;
    extra.insert(1, "\"futureMember\":[1,2],");
    EXPECT_EQ(read(extra), a);
}

TEST(NegativeAutoAnalysis, DetectedFilmTypeKeepsUncertainAutomatic)
{
    NegativeAutoAnalysis a = plainAnalysis();
    a.filmTypeDetection = detection(QSFilmTypeClassification::uncertain);
    EXPECT_EQ(a.detectedFilmType(), FilmType::automatic);
    a.filmTypeDetection = detection(QSFilmTypeClassification::blackAndWhite);
    EXPECT_EQ(a.detectedFilmType(), FilmType::blackAndWhite);
}

TEST(NegativeAutoAnalysis, EqualityAndHashTreatOptionalsAndZeroesAlike)
{
    NegativeAutoAnalysis a = plainAnalysis();
    NegativeAutoAnalysis b = a;
    // The two zeros compare equal but have different bits, so a hash taken from the raw bits would
    // break the rule that equal records have equal hashes.
    b.red.tWhite = -0.0;
    a.red.tWhite = 0.0;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<NegativeAutoAnalysis>{}(a), std::hash<NegativeAutoAnalysis>{}(b));
    // A record that is present with default values is not the same as an absent one.
    b.clipEvidence = QSChannelClipEvidence{};
    EXPECT_NE(a, b);
}

// --- rebuilding a clipped channel in 16-bit pixels ---

namespace {

// The sRGB encoding written out again, so the expected codes do not come from the library. Input
// is clamped to 0...1 first; 0.2 encodes to about 0.4845.
std::uint16_t encodedCode(double linear)
{
    double v = std::clamp(linear, 0.0, 1.0);
    double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return static_cast<std::uint16_t>(std::lround(e * 65535));
}

// Rebuilds blue from green. The tests vary the threshold and the ratio and leave the rest alone.
ClippedChannelReconstruction plan(double threshold, double ratio)
{
    return {QSColorChannel::blue, QSColorChannel::green, threshold, ratio, 0, 0, 0.02};
}

}  // namespace

TEST(ReconstructRGB16Pixels, ThresholdDecidesWhichPixelsAreVisited)
{
    // Three pixels of four samples with blue at 0, 65535 and 65534. The fourth samples 111, 222
    // and 333 differ so that a write to the wrong place shows.
    std::vector<std::uint16_t> pixels{30000, 30000, 0, 111, 30000, 30000, 65535, 222, 30000, 30000, 65534, 333};
    auto untouched = pixels;
    ClippedChannelReconstruction::reconstructRGB16Pixels(pixels.data(), pixels.size(), plan(0.0, 1.0));
    EXPECT_EQ(pixels, untouched) << "threshold 0 changes nothing";

    // Threshold 0.5: only the code 65535 reaches twice the threshold.
    ClippedChannelReconstruction::reconstructRGB16Pixels(pixels.data(), pixels.size(), plan(0.5, 1.0));
    // Green decoded and encoded again, which is the value blue takes at ratio 1 when it lies below
    // the threshold.
    const std::uint16_t green = encodedCode(std::pow((30000 / 65535.0 + 0.055) / 1.055, 2.4));
    EXPECT_EQ(pixels[2], green);
    EXPECT_EQ(pixels[6], 65535);
    EXPECT_EQ(pixels[10], 65534) << "visited, but blended by a weight of almost 0";
    EXPECT_EQ(pixels[3], 111);
    EXPECT_EQ(pixels[7], 222);
    EXPECT_EQ(pixels[11], 333);

    // Twice 0.6 is 1.2, beyond full scale, so even code 65535 is blended: t = (1.2 − 1) / 0.6 =
    // 1/3 and the weight is 7/27, about 0.26. With half of green's 0.177 as the new value, blue
    // falls to about 0.76 linear.
    std::vector<std::uint16_t> bright{30000, 30000, 65535, 7};
    ClippedChannelReconstruction::reconstructRGB16Pixels(bright.data(), bright.size(), plan(0.6, 0.5));
    EXPECT_NE(bright[2], 65535) << "threshold above 0.5 visits every pixel";
}

TEST(ReconstructRGB16Pixels, ClippedCodeTakesTheScaledDonorAndOthersKeepTheirCodes)
{
    // Donor green at code 20000 (linear d); ratio 0.25; the result is the code of 0.25 d.
    const double d = std::pow((20000 / 65535.0 + 0.055) / 1.055, 2.4);
    // Blue at 0 is below the threshold and is replaced in full: d is about 0.076, so the result is
    // the code of about 0.019.
    std::vector<std::uint16_t> pixels{12345, 20000, 0, 4321};
    ClippedChannelReconstruction::reconstructRGB16Pixels(pixels.data(), pixels.size(), plan(0.0004, 0.25));
    EXPECT_EQ(pixels, (std::vector<std::uint16_t>{12345, 20000, encodedCode(0.25 * d), 4321}));

    // A large ratio is clamped to 1.
    std::vector<std::uint16_t> hot{0, 60000, 0, 1};
    ClippedChannelReconstruction::reconstructRGB16Pixels(hot.data(), hot.size(), plan(0.0004, 10.0));
    EXPECT_EQ(hot[2], 65535);
}

TEST(ReconstructRGB16Pixels, BlendsBetweenThresholdAndTwiceThreshold)
{
    // h at 1.5 T: t = 0.5, s = 0.5; the new value is the mean of h and m.
    const double threshold = 0.01;
    // Rounding 0.015 to a code moves it slightly, so h is decoded from the code itself; otherwise
    // the exact comparison at the end could miss by one.
    std::vector<std::uint16_t> probe{0, 0, encodedCode(0.015), 0};
    const double h = std::pow((probe[2] / 65535.0 + 0.055) / 1.055, 2.4);
    const double t = (2 * threshold - h) / threshold;
    // The weight of the new value runs smoothly from 1 at the threshold to 0 at twice the
    // threshold. Here h is 0.015 and the scaled donor 0.1 × 0.2 = 0.02, so the result is close to
    // 0.0175.
    const double s = t * t * (3 - 2 * t);
    std::vector<std::uint16_t> pixels{0, encodedCode(0.2), probe[2], 0};
    const double donor = std::pow((pixels[1] / 65535.0 + 0.055) / 1.055, 2.4);
    ClippedChannelReconstruction::reconstructRGB16Pixels(pixels.data(), pixels.size(), plan(threshold, 0.1));
    EXPECT_NEAR(s, 0.5, 0.02);
    EXPECT_EQ(pixels[2], encodedCode(h * (1 - s) + 0.1 * donor * s));
}

TEST(ReconstructRGB16Pixels, PartialPixelsAreLeftAlone)
{
    // The size passed is a number of samples, not pixels. Seven samples hold one whole pixel,
    // whose blue is rebuilt, and three left over, whose blue stays 0 although it would qualify.
    std::vector<std::uint16_t> seven{100, 20000, 0, 9, 100, 20000, 0};
    ClippedChannelReconstruction::reconstructRGB16Pixels(seven.data(), seven.size(), plan(0.0004, 1.0));
    EXPECT_NE(seven[2], 0);
    EXPECT_EQ(seven[6], 0);
    EXPECT_EQ(seven[4], 100);
    std::vector<std::uint16_t> three{0, 20000, 0};
    ClippedChannelReconstruction::reconstructRGB16Pixels(three.data(), three.size(), plan(0.0004, 1.0));
    EXPECT_EQ(three, (std::vector<std::uint16_t>{0, 20000, 0}));
}

// --- stored film-base samples ---

namespace {

FilmBaseSample sample(double r, double g, double b, std::optional<std::string> space)
{
    return FilmBaseSample{CGRectCodable(0.1, 0.1, 0.05, 0.05), r, g, b, std::move(space)};
}

}  // namespace

TEST(FilmBaseSampleConversions, StoredValuesValidity)
{
    // Red 1.2 in linear sRGB: P3 red = 0.8224621 · 1.2 + 0.177538 · 0.4 ≈ 1.058 (outside), so pick
    // values whose conversion stays inside: (1.2, 0.02, 0.1) gives ≈ (0.9905, 0.0592, 0.1126).
    auto p3 = negativeColorSpaceValues(sample(1.2, 0.02, 0.1, std::nullopt));
    // Guards the premise of the first row: the raw red of 1.2 is outside the range, but the
    // converted red is inside it.
    ASSERT_GT(p3[0], 0.99);
    ASSERT_LT(p3[0], 1.0);
    struct Row {
        const char* name;
        FilmBaseSample sample;
        bool valid;
    } rows[] = {
        {"marked, converted inside", sample(1.2, 0.02, 0.1, "display-p3"), true},
        {"unmarked, 1.2 outside", sample(1.2, 0.02, 0.1, std::nullopt), false},
        {"other marker", sample(0.5, 0.4, 0.3, "sRGB"), false},
        {"marked, converted below 0", sample(0.5, 0.4, -0.2, "display-p3"), false},
        {"marked, raw value at -0.5", sample(-0.5, 0.4, 0.3, "display-p3"), false},
        {"unmarked inside", sample(0.5, 0.4, 0.3, std::nullopt), true},
        {"unmarked at 0", sample(0.0, 0.4, 0.3, std::nullopt), false},
        {"not finite", sample(kNaN, 0.4, 0.3, std::nullopt), false},
    };
    // A marked sample is judged by its converted values and an unmarked one by its raw values, so
    // (1.2, 0.02, 0.1) passes with the marker and fails without it. The range excludes 0 itself,
    // and a marker other than display-p3 fails whatever the values.
    for (const Row& row : rows)
        EXPECT_EQ(storedValuesAreValid(row.sample), row.valid) << row.name;
}

TEST(FilmBaseSampleConversions, DetectorFormClampsWithoutConverting)
{
    // Green staying at exactly 0.5 shows that no matrix was applied; one would also have carried
    // the NaN of blue into the other channels. NaN becomes 0 and the marker is dropped.
    FilmBaseSample s = forFilmTypeDetector(sample(-0.1, 0.5, kNaN, "display-p3"));
    EXPECT_EQ(s.red, 0.0);
    EXPECT_EQ(s.green, 0.5);
    EXPECT_EQ(s.blue, 0.0);
    EXPECT_FALSE(s.measuredColorSpace);
    EXPECT_EQ(s.normalizedRect, CGRectCodable(0.1, 0.1, 0.05, 0.05));
}

TEST(FilmBaseSampleConversions, NegativeSampleAppliesTheLinearSRGBToDisplayP3Matrix)
{
    // The marker does not mean that the values are already in Display P3: the matrix is applied to
    // them, giving a red of about 0.482 and a blue of about 0.311. The result carries no marker.
    FilmBaseSample s = negativeColorSpaceSample(sample(0.5, 0.4, 0.3, "display-p3"));
    const auto& m = linearSRGBToDisplayP3();
    EXPECT_NEAR(m[0], 0.8224621, 1e-4);  // the platform's own matrix agrees with the built-in one
    EXPECT_NEAR(s.red, 0.8224621 * 0.5 + 0.177538 * 0.4, 1e-4);
    EXPECT_NEAR(s.blue, 0.0170827 * 0.5 + 0.0723974 * 0.4 + 0.9105199 * 0.3, 1e-4);
    EXPECT_FALSE(s.measuredColorSpace);
}

// The texts are compared whole, so a change of wording has to be made here as well.
TEST(QSFilmBaseSampleError, Texts)
{
    using E = QSFilmBaseSampleError;
    EXPECT_STREQ(E(E::Case::rectangleTooSmall).what(), "Drag over a larger patch of clear, unexposed film.");
    EXPECT_STREQ(E(E::Case::clipped).what(),
                 "That patch contains clipped black or white pixels. Choose film stock, not the light table or frame "
                 "edge.");
    EXPECT_STREQ(E(E::Case::uneven).what(),
                 "That patch varies too much to be film base. Choose a clean, even area without picture detail, dust, "
                 "or a frame edge.");
    EXPECT_STREQ(E(E::Case::tooDense).what(),
                 "That patch looks like picture content rather than clear film. Choose an unexposed film border.");
    EXPECT_STREQ(E(E::Case::invalidStoredSample).what(),
                 "The stored film-base sample is invalid. Clear it and pick the film base again.");
}
