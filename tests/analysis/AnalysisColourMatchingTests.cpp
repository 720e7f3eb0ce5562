// The colour matching of the analysis rasters, checked against Little CMS matching every pixel
// on its own (embedded profiles) and against the colour-space formulas (named spaces): sources
// drawn at their own size, so the raster holds each source pixel matched and rounded.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "Brisane/analysis/AnalysisColourMatcher.h"
#include "Brisane/analysis/AnalysisSource.h"
#include "Brisane/platform/LittleCms.h"
#include "SyntheticNegatives.h"

using namespace brisane;
using namespace brisane::test;

namespace {

// The side of the square test images, and the size asked of each raster in this file. Keeping the
// two equal means no resampling takes place, so a raster pixel can be compared with the source
// pixel at the same place.
constexpr int side = 64;

// Samples over the whole 16-bit range, with the dark end (where the curves are steepest) and
// both clip ends well represented.
std::uint16_t sampleAt(int x, int y, int c)
{
    // The channel number shifts the case, so one pixel mixes the kinds: at x = 0, y = 0 red is a
    // dark sample (up to 1200, under 2 % of the range), green is one with clip ends, and blue
    // falls to the default over the full range.
    const double n = noise(x, y, c);
    switch ((x + 3 * y + c) % 4) {
    case 0: return static_cast<std::uint16_t>(n * 1200);
    case 1: return static_cast<std::uint16_t>(n < 0.05 ? 0 : n > 0.95 ? 65535 : n * 65535);
    default: return static_cast<std::uint16_t>(n * 65535);
    }
}

cv::Mat samples16()
{
    cv::Mat pixels(side, side, CV_16UC3);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            for (int c = 0; c < 3; ++c)
                pixels.ptr<std::uint16_t>(y)[3 * x + c] = sampleAt(x, y, c);
    return pixels;
}

// The 16-bit code of an encoded value, as both references round it: 0.5 gives 32767.5 and so
// 32768. Values above 1 stop at 65535. Negative values and NaN fail the comparison and give 0, so
// nothing outside the range reaches the cast.
std::uint16_t code(double encoded)
{
    return encoded > 0 ? static_cast<std::uint16_t>(std::lround(std::min(encoded, 1.0) * 65535.0)) : 0;
}

// Serialises the profile and closes it, so the caller must not use the handle afterwards. The
// first save has no buffer and just reports the size needed; the second fills a buffer of that
// size.
std::vector<std::uint8_t> savedProfile(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// The white point and primaries the profile builders below share, as chromaticities x and y with Y
// = 1. Those profiles therefore differ in their curves and in the lookup table, not in their
// colorants.
const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
const cmsCIExyYTRIPLE adobePrimaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};

// One curve serves the three channels. It must stay alive until savedProfile has written the
// bytes, which it does as a local of this function.
std::vector<std::uint8_t> gammaProfile(double gamma)
{
    lcms::ToneCurve curve = lcms::gammaToneCurve(gamma);
    cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
    return savedProfile(cmsCreateRGBProfile(&d65, &adobePrimaries, curves));
}

// A different tabulated curve (1024 entries, as scanner and camera profiles carry) per channel.
std::vector<std::uint8_t> tabulatedProfile()
{
    // Owns the curves until the profile is saved; the array beside it holds plain pointers to the
    // same curves.
    std::vector<lcms::ToneCurve> owned;
    cmsToneCurve* curves[3];
    for (int c = 0; c < 3; ++c) {
        // The exponents are 1.8, 2.1 and 2.4 for red, green and blue, so a matcher that used one
        // channel's curve for another would show. Dividing by 1023, the last index, makes the
        // final entry exactly 65535.
        std::vector<cmsUInt16Number> table(1024);
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i] = static_cast<cmsUInt16Number>(
                std::lround(65535.0 * std::pow(i / 1023.0, 1.8 + 0.3 * c)));
        owned.emplace_back(cmsBuildTabulatedToneCurve16(nullptr, static_cast<cmsUInt32Number>(table.size()), table.data()));
        curves[c] = owned.back().get();
    }
    return savedProfile(cmsCreateRGBProfile(&d65, &adobePrimaries, curves));
}

// A matrix-shaper profile that also carries a lookup table from device to PCS (which Little
// CMS prefers): here one that swaps red and blue before the colorants.
std::vector<std::uint8_t> profileWithLookupTable()
{
    // Gamma 2.2 is used twice: as the profile's own tone curves and as the first stage of the
    // table. What sets the table apart from the colorants is thus its matrix.
    lcms::ToneCurve gamma = lcms::gammaToneCurve(2.2);
    cmsToneCurve* curves[3] = {gamma.get(), gamma.get(), gamma.get()};
    cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &adobePrimaries, curves);
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, 3, 3);
    // Rows are outputs and columns inputs, so linear (0.8, 0.4, 0.2) becomes (0.1, 0.2, 0.4). A
    // matcher that read the curves and colorants and passed over the table would land far outside
    // the tolerance of one code.
    const cmsFloat64Number swapAndScale[9] = {0, 0, 0.5, 0, 0.5, 0, 0.5, 0, 0};
    lcms::ToneCurve identity = lcms::gammaToneCurve(1.0);
    cmsToneCurve* identities[3] = {identity.get(), identity.get(), identity.get()};
    // The layout a lookup table of this kind is stored in: curves, a matrix, curves.
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, curves));
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocMatrix(nullptr, 3, 3, swapAndScale, nullptr));
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, identities));
    // Writing the tag stores a copy of the pipeline, so the pipeline, with the stages it took
    // over, is freed here and not by the profile.
    cmsWriteTag(profile, cmsSigAToB0Tag, lut);
    cmsPipelineFree(lut);
    return savedProfile(profile);
}

// What Little CMS's float transform gives each pixel, rounded to 16 bits.
std::function<std::array<std::uint16_t, 3>(const std::uint16_t*)> littleCms(const std::vector<std::uint8_t>& icc,
                                                                           NamedColorSpace target)
{
    // Shared because std::function needs a callable it can copy, and the transform has to live as
    // long as the returned function. The two profiles may close on return: a Little CMS transform
    // does not need them once it is created.
    auto transform = std::make_shared<lcms::Transform>();
    lcms::Profile from = lcms::openProfile(icc);
    lcms::Profile to = lcms::namedProfile(target);
    transform->reset(cmsCreateTransform(from.get(), TYPE_RGB_FLT, to.get(), TYPE_RGB_FLT,
                                        INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
    // An empty function tells the caller that no transform could be made; it must be tested before
    // use, since calling it would throw.
    if (!*transform)
        return nullptr;
    return [transform](const std::uint16_t* p) {
        const float in[3] = {p[0] / 65535.0f, p[1] / 65535.0f, p[2] / 65535.0f};
        float out[3];
        cmsDoTransform(transform->get(), in, out, 1);
        return std::array<std::uint16_t, 3>{code(out[0]), code(out[1]), code(out[2])};
    };
}

// The named spaces' formulas: decode, change the primaries, encode.
std::function<std::array<std::uint16_t, 3>(const std::uint16_t*)> formulas(NamedColorSpace source,
                                                                          NamedColorSpace target)
{
    // Splits the source space into its two properties: whether the samples still need decoding,
    // and which primaries they have. The target is assumed to be displayP3 or sRGB: any other
    // value would be taken for sRGB, and the result is encoded in either case.
    const bool linear = source == NamedColorSpace::linearDisplayP3 || source == NamedColorSpace::linearSRGB;
    const bool p3 = source == NamedColorSpace::displayP3 || source == NamedColorSpace::linearDisplayP3;
    const Matrix3 m = colorspace::conversionMatrix(p3 ? NamedColorSpace::linearDisplayP3 : NamedColorSpace::linearSRGB,
                                                   target == NamedColorSpace::displayP3
                                                       ? NamedColorSpace::linearDisplayP3
                                                       : NamedColorSpace::linearSRGB);
    // Worked for linear sRGB into sRGB: code 100 is 0.0015, on the straight part of the curve, and
    // encodes to 12.92 times as much, code 1292. Colours outside the target's gamut leave the
    // matrix below 0 or above 1, and code() clips them.
    return [=](const std::uint16_t* p) {
        std::array<double, 3> v;
        for (int c = 0; c < 3; ++c)
            v[c] = linear ? p[c] / 65535.0 : colorspace::srgbDecode(p[c] / 65535.0);
        const std::array<double, 3> t = m * v;
        return std::array<std::uint16_t, 3>{code(colorspace::srgbEncode(t[0])), code(colorspace::srgbEncode(t[1])),
                                            code(colorspace::srgbEncode(t[2]))};
    };
}

// The largest difference of a single channel, in 16-bit codes, and the number of pixels with a
// difference in at least one channel: a pixel off in red and blue counts once.
struct Worst {
    int difference = 0;
    int pixelsDiffering = 0;
};

// Renders the source and holds each raster pixel against what the reference function gives for the
// source pixel. The source must be side × side with three channels, because the rows are walked in
// steps of three samples.
Worst compare(const Image& source, NamedColorSpace target,
              const std::function<std::array<std::uint16_t, 3>(const std::uint16_t*)>& expected)
{
    // A failed render has already failed the test through the expectation, so the zeros returned
    // after it cannot pass for agreement.
    const std::optional<AnalysisRaster> raster = AnalysisSource(source).render(side, side, target);
    EXPECT_TRUE(raster);
    Worst worst;
    if (!raster)
        return worst;
    const cv::Mat& pixels = imagePixels(source);
    // The references take 16-bit samples. Multiplying 8-bit codes by 257 keeps their fraction
    // exactly: 128 becomes 32896, and 32896 / 65535 equals 128 / 255.
    cv::Mat wide;
    pixels.convertTo(wide, CV_16UC3, pixels.depth() == CV_8U ? 257.0 : 1.0);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const auto want = expected(wide.ptr<std::uint16_t>(y) + 3 * x);
            bool differs = false;
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(int(raster->pixel(x, y)[c]) - int(want[static_cast<std::size_t>(c)]));
                worst.difference = std::max(worst.difference, d);
                differs = differs || d != 0;
            }
            EXPECT_EQ(raster->pixel(x, y)[3], 65535);
            worst.pixelsDiffering += differs ? 1 : 0;
        }
    return worst;
}

}  // namespace

// Crosses five profiles with two targets and two depths. A difference of one code is allowed on at
// most 204 of the 4096 pixels, which leaves room for rounding but not for a consistent shift.
TEST(AnalysisColourMatching, EmbeddedProfilesAgreeWithLittleCmsPixelByPixel)
{
    struct Row {
        std::string name;
        std::vector<std::uint8_t> profile;
    } rows[] = {
        {"Little CMS's sRGB", savedProfile(cmsCreate_sRGBProfile())},
        {"gamma 2.2, wide primaries", gammaProfile(2.2)},
        {"linear", gammaProfile(1.0)},
        {"tabulated curves, one per channel", tabulatedProfile()},
        {"lookup table before the colorants", profileWithLookupTable()},
    };
    for (const Row& row : rows)
        for (NamedColorSpace target : {NamedColorSpace::displayP3, NamedColorSpace::sRGB})
            for (int depth : {CV_16U, CV_8U}) {
                // For the 8-bit case the samples are divided by 257 and rounded, so the dark ones,
                // up to 1200, fall on codes 0 to 5.
                cv::Mat pixels = samples16();
                if (depth == CV_8U)
                    pixels.convertTo(pixels, CV_8UC3, 1.0 / 257.0);
                const Image source = makeImage(pixels, ColorSpace::fromICCProfile(row.profile));
                const auto reference = littleCms(row.profile, target);
                ASSERT_TRUE(reference) << row.name;
                const Worst worst = compare(source, target, reference);
                const std::string name = row.name + (target == NamedColorSpace::sRGB ? " into sRGB" : " into P3") +
                                         (depth == CV_8U ? ", 8-bit" : ", 16-bit");
                EXPECT_LE(worst.difference, 1) << name;
                EXPECT_LE(worst.pixelsDiffering, side * side / 20) << name << ": rounding differs on few pixels";
            }
}

// The limit is 40 differing pixels here. Where source and target are the same space, which happens
// for sRGB and displayP3, even one code of difference fails: decoding and encoding again must
// return the original sample.
TEST(AnalysisColourMatching, NamedSpacesFollowTheirFormulas)
{
    const NamedColorSpace sources[] = {NamedColorSpace::sRGB, NamedColorSpace::displayP3,
                                       NamedColorSpace::linearSRGB, NamedColorSpace::linearDisplayP3};
    for (NamedColorSpace source : sources)
        for (NamedColorSpace target : {NamedColorSpace::displayP3, NamedColorSpace::sRGB}) {
            const Image image = makeImage(samples16(), ColorSpace::named(source));
            const Worst worst = compare(image, target, formulas(source, target));
            const std::string name = ColorSpace::named(source).description() + " into " +
                                     ColorSpace::named(target).description();
            EXPECT_LE(worst.difference, 1) << name;
            EXPECT_LE(worst.pixelsDiffering, side * side / 100) << name;
            if (source == target) {
                EXPECT_EQ(worst.difference, 0) << name << " passes through unchanged";
            }
        }
}

TEST(AnalysisColourMatching, AnOpaqueAlphaChannelChangesNothing)
{
    // Decoded frames often carry an alpha channel that is full everywhere; a row that is not
    // opaque is still drawn premultiplied.
    const cv::Mat rgb = samples16();
    // The colours are copied as they are, also in row 5, whose alpha is about one half. That row
    // puts opaque and translucent rows in the same image.
    cv::Mat rgba(side, side, CV_16UC4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            for (int c = 0; c < 3; ++c)
                rgba.ptr<std::uint16_t>(y)[4 * x + c] = rgb.ptr<std::uint16_t>(y)[3 * x + c];
            rgba.ptr<std::uint16_t>(y)[4 * x + 3] = y == 5 ? 32768 : 65535;
        }
    for (NamedColorSpace target : {NamedColorSpace::displayP3, NamedColorSpace::sRGB}) {
        const auto opaque = AnalysisSource(makeImage(rgb, ColorSpace::displayP3())).render(side, side, target);
        const auto withAlpha = AnalysisSource(makeImage(rgba, ColorSpace::displayP3(), AlphaMode::premultiplied))
                                   .render(side, side, target);
        ASSERT_TRUE(opaque && withAlpha);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                for (int c = 0; c < 4; ++c) {
                    // Row 5 has no counterpart in the image without alpha, so its colours are not
                    // compared; below, one of its pixels shows that the alpha itself is kept.
                    if (y == 5)
                        continue;
                    ASSERT_EQ(withAlpha->pixel(x, y)[c], opaque->pixel(x, y)[c]) << x << ", " << y << ", " << c;
                }
        EXPECT_EQ(withAlpha->pixel(7, 5)[3], 32768);
    }
}

// The code of a linear value is the last code whose threshold (the linear value that encodes to
// (c − ½) / 65535) the value reaches: checked at every threshold, just below it and halfway to
// the next one, so that the tables' search cannot move a single boundary.
TEST(AnalysisColourMatching, LinearValuesTakeTheCodeWhoseThresholdTheyReach)
{
    // Code 1 begins at the linear value of 0.5 / 65535, about 5.9e-7. The checks are exact to the
    // last bit of a double, so the thresholds here and those behind srgbCodeOfLinear have to come
    // out identical.
    auto threshold = [](int c) { return colorspace::srgbDecode((c - 0.5) / 65535.0); };
    // Failures are counted because the loop makes 196605 checks, and a shifted table would
    // otherwise print a message for a great many of them.
    int wrong = 0;
    for (int c = 1; c < 65536; ++c) {
        const double at = threshold(c);
        // The last code has no threshold after it, so its interval ends at 1.0.
        const double next = c < 65535 ? threshold(c + 1) : 1.0;
        wrong += srgbCodeOfLinear(at) != c;
        wrong += srgbCodeOfLinear(std::nextafter(at, 0.0)) != c - 1;
        wrong += srgbCodeOfLinear(at + 0.5 * (next - at)) != c;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(srgbCodeOfLinear(0.0), 0);
    EXPECT_EQ(srgbCodeOfLinear(-0.25), 0);
    EXPECT_EQ(srgbCodeOfLinear(std::nan("")), 0);
    EXPECT_EQ(srgbCodeOfLinear(1.0), 65535);
    EXPECT_EQ(srgbCodeOfLinear(3.0), 65535);
}
