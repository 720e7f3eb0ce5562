/*
 * Checks the histogram service in two ways: against counts worked out by hand for small or uniform
 * images, and against a second implementation that handles one sampled pixel at a time.
 * boundaryPixels fills matrices with values at the limits of each format, makeImage adds a colour
 * space and alpha mode, and the same image goes to computeNow and to referenceHistogram.
 * sameHistogram then compares the results exactly, without tolerance, so the reference must follow
 * the service's rounding bit for bit. A change to sampling, alpha or rounding has to be carried
 * into both the reference and the hand-counted numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Brisane/engine/HistogramService.h"
#include "Brisane/engine/filters/WorkingSpaceConversion.h"
#include "Brisane/platform/ImageMat.h"

namespace brisane {
namespace {

// The fill is in red, green, blue, alpha order. cv::Mat takes rows before columns, so the height
// goes first into its constructor although this helper takes the width first.
Image rgba8(int width, int height, cv::Vec4b fill, AlphaMode alpha = AlphaMode::premultiplied)
{
    return makeImage(cv::Mat(height, width, CV_8UC4, cv::Scalar(fill[0], fill[1], fill[2], fill[3])), ColorSpace::sRGB(), alpha);
}

TEST(HistogramService, samplingSizes)
{
    struct Row {
        int width, height;
        std::int64_t samples;
    };
    // 4000 × 3000 → 1024 × 768; 500 × 300 at its own size; 2000 × 10 → 1024 × 8 (short side raised).
    for (Row row : {Row{4000, 3000, 786432}, Row{500, 300, 150000}, Row{2000, 10, 1024 * 8}, Row{3, 2, 64}}) {
        // With one colour everywhere, red bin 10 must hold all samples whichever pixels are
        // picked, so these rows depend on the sampled size alone. For 3 × 2 both sides are raised
        // to 8: 64 samples come from 6 pixels, and pixels are counted repeatedly.
        auto data = HistogramService::computeNow(rgba8(row.width, row.height, {10, 20, 30, 255}));
        ASSERT_TRUE(data);
        EXPECT_EQ(data->sampleCount, row.samples) << row.width << "×" << row.height;
        EXPECT_EQ(data->red[10], row.samples);
    }
}

TEST(HistogramService, handCountedBins)
{
    // 8 × 8, sampled one to one: a white pixel, a green one, (1, 0, 0), (2, 2, 2), the rest grey 128.
    cv::Mat pixels(8, 8, CV_8UC4, cv::Scalar(128, 128, 128, 255));
    pixels.at<cv::Vec4b>(0, 0) = {255, 255, 255, 255};
    pixels.at<cv::Vec4b>(0, 1) = {0, 255, 0, 255};
    pixels.at<cv::Vec4b>(0, 2) = {1, 0, 0, 255};
    pixels.at<cv::Vec4b>(0, 3) = {2, 2, 2, 255};
    auto data = HistogramService::computeNow(makeImage(pixels, ColorSpace::sRGB(), AlphaMode::premultiplied));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->sampleCount, 64);
    EXPECT_EQ(data->red[255], 1);
    // White and green both have full green, while white is the one pixel with full red or blue.
    EXPECT_EQ(data->green[255], 2);
    EXPECT_EQ(data->blue[255], 1);
    EXPECT_EQ(data->luminance[255], 1);
    // (0, 255, 0): luminance round(182.376) = 182; (1, 0, 0): 0.2126 → 0; (2, 2, 2): 2.
    EXPECT_EQ(data->luminance[182], 1);
    EXPECT_EQ(data->luminance[0], 1);
    EXPECT_EQ(data->luminance[2], 1);
    // 64 less the four special pixels. The luminance weights add up to 1, so a grey keeps its own
    // value as luminance.
    EXPECT_EQ(data->luminance[128], 60);
    EXPECT_EQ(data->red[0], 1);
    // Blue is 0 in the green pixel and in (1, 0, 0); red is 0 in the green one alone.
    EXPECT_EQ(data->blue[0], 2);
    // A pixel adds at most one to each clipped count: green has two channels at 0 but is one
    // shadow. The same pixel may count in both totals, as green does.
    EXPECT_EQ(data->clippedHighlights, 2);  // white and green
    EXPECT_EQ(data->clippedShadows, 2);     // green and (1, 0, 0)
}

TEST(HistogramService, translucentPixelsCountPremultiplied)
{
    // Straight colour is multiplied by alpha before it is counted, so at alpha 0 all 64 pixels
    // land in bin 0 and count as clipped shadows, whatever colour they store.
    auto clear = HistogramService::computeNow(rgba8(8, 8, {200, 100, 50, 0}, AlphaMode::straight));
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->red[0], 64);
    EXPECT_EQ(clear->clippedShadows, 64);
    auto half = HistogramService::computeNow(rgba8(8, 8, {200, 100, 50, 128}, AlphaMode::straight));
    ASSERT_TRUE(half);
    EXPECT_EQ(half->red[100], 64);  // 200 · 128 / 255 = 100.4
    // 100 · 128 / 255 = 50.2, which rounds to 50.
    EXPECT_EQ(half->green[50], 64);
}

TEST(HistogramService, nearestPixelSamplingAndOtherFormats)
{
    // 2048 × 16 → 1024 × 8: every other column; columns alternate black and white.
    cv::Mat stripes(16, 2048, CV_8UC3);
    for (int x = 0; x < 2048; ++x)
        stripes.col(x).setTo(x % 2 ? cv::Scalar(255, 255, 255) : cv::Scalar(0, 0, 0));
    auto data = HistogramService::computeNow(makeImage(stripes, ColorSpace::sRGB()));
    ASSERT_TRUE(data);
    // Sample i reads column 2i + 1, so all samples are white. Reading column 2i would move them
    // all to bin 0, and averaging neighbours would move them to the middle.
    EXPECT_EQ(data->red[255], 1024 * 8);  // centres (i + 0.5) · 2 fall on odd columns
    // A float image in linear sRGB: 0.5 is encoded 0.735357 → 187.5 → 188.
    cv::Mat linear(8, 8, CV_32FC3, cv::Scalar(0.5f, 0.5f, 0.5f));
    auto fromFloat = HistogramService::computeNow(makeImage(linear, ColorSpace::linearSRGB()));
    ASSERT_TRUE(fromFloat);
    EXPECT_EQ(fromFloat->red[188], 64);
    // 16-bit grey.
    cv::Mat grey(8, 8, CV_16UC1, cv::Scalar(65535));
    auto fromGrey = HistogramService::computeNow(makeImage(grey, ColorSpace::sRGB()));
    ASSERT_TRUE(fromGrey);
    // A single grey channel stands for red, green and blue alike, and 65535 scales to 1, so
    // luminance reaches the top bin.
    EXPECT_EQ(fromGrey->luminance[255], 64);
}

TEST(HistogramService, neverThrowsAndComputesOnItsQueue)
{
    // An image without pixels gives an empty optional, not an exception.
    EXPECT_FALSE(HistogramService::compute(Image()));
    // NaN counts as 0 and the infinities are clamped to the range, which gives bins 0, 255 and 0
    // below. With alpha 1 the colours are neither divided nor scaled first.
    cv::Mat weird(8, 8, CV_32FC4, cv::Scalar(NAN, INFINITY, -INFINITY, 1));
    auto data = HistogramService::compute(makeImage(weird, ColorSpace::sRGB(), AlphaMode::premultiplied));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->red[0], 64);
    EXPECT_EQ(data->green[255], 64);
    EXPECT_EQ(data->blue[0], 64);
    EXPECT_EQ(data, HistogramService::computeNow(makeImage(weird, ColorSpace::sRGB(), AlphaMode::premultiplied)));
}

// The histogram as documented, one pixel at a time with nothing worked out ahead: the sampled
// pixel's channels read and scaled (by the reciprocal of the integer maximum), alpha applied,
// colour-matched into sRGB when the image names another space, rounded to bytes and counted.
HistogramData referenceHistogram(const Image& image)
{
    const cv::Mat& mat = imagePixels(image);
    const long W = image.width(), H = image.height();
    // The scale is capped at 1, so large images shrink and small ones are not enlarged, except
    // that each side is raised to at least 8. Sides are cut, not rounded: 1500 × 700 has the scale
    // 0.6827, and 477.9 rows become 477.
    const double scale = std::min(1024.0 / double(std::max(W, H)), 1.0);
    const long w = std::max(long(std::trunc(scale * double(W))), 8L);
    const long h = std::max(long(std::trunc(scale * double(H))), 8L);
    const int channels = mat.channels();
    // Alpha counts only where the format has a channel for it. Otherwise the last colour channel
    // of an RGB image would be read as alpha.
    const AlphaMode alphaMode = channels == 2 || channels == 4 ? image.alphaMode() : AlphaMode::none;
    // A colour space without a name, such as one from an ICC profile, gives no value here and is
    // then treated as sRGB.
    const auto space = image.colorSpace().name();
    // An sRGB image skips the conversion altogether, since a round trip through the working space
    // could shift a value across a rounding boundary into the next bin.
    const bool matched = space && *space != NamedColorSpace::sRGB;
    const WorkingSpaceConversion fromSpace(space.value_or(NamedColorSpace::sRGB)), toSRGB(NamedColorSpace::sRGB);
    // Each row is found through ptr(), so padding between rows of a region is stepped over. Float
    // samples come back unscaled and may be NaN, infinite or outside 0 to 1.
    auto sampleAt = [&](long x, long y, int c) {
        switch (mat.depth()) {
        case CV_8U: return float(mat.ptr<std::uint8_t>(int(y))[x * channels + c]) * (1.0f / 255);
        case CV_16U: return float(mat.ptr<std::uint16_t>(int(y))[x * channels + c]) * (1.0f / 65535);
        default: return mat.ptr<float>(int(y))[x * channels + c];
        }
    };
    auto byteOf = [](float v) {
        // NaN is replaced before the clamp, because std::clamp would pass it on and lround has no
        // defined result for it. Halves round away from zero: 0.5 · 255 = 127.5 becomes 128.
        v = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
        return int(std::lround(v * 255.0f));
    };
    HistogramData data;
    for (long j = 0; j < h; ++j) {
        for (long i = 0; i < w; ++i) {
            // Takes the source pixel under the centre of the sample. For 5 columns and 8 samples,
            // samples 0 and 1 fall at 0.31 and 0.94 and both read column 0. The minimum keeps the
            // index inside the image.
            const long x = std::min(W - 1, long(std::floor((double(i) + 0.5) * double(W) / double(w))));
            const long y = std::min(H - 1, long(std::floor((double(j) + 0.5) * double(H) / double(h))));
            const bool grey = channels <= 2;
            float r = sampleAt(x, y, 0), g = grey ? r : sampleAt(x, y, 1), b = grey ? r : sampleAt(x, y, 2);
            float a = alphaMode == AlphaMode::none ? 1.0f : sampleAt(x, y, channels - 1);
            // Colour is made straight here and multiplied by alpha again below. The two steps do
            // not cancel when alpha exceeds 1: red 1 at alpha 1.25 becomes 0.8, and coverage is
            // capped at 1. Alpha that is 0, negative or NaN fails the test and leaves the colour
            // undivided.
            if (alphaMode == AlphaMode::premultiplied && a > 0 && a != 1) {
                r /= a;
                g /= a;
                b /= a;
            }
            if (matched) {
                const Rgba p = toSRGB.fromWorking(fromSpace.toWorking(Rgba{r, g, b, a}));
                r = p.r;
                g = p.g;
                b = p.b;
            }
            // NaN alpha passes through the clamp, makes the products NaN and so ends in bin 0.
            // Negative alpha gives coverage 0.
            const float coverage = alphaMode == AlphaMode::none ? 1.0f : std::clamp(a, 0.0f, 1.0f);
            // The product is clamped, not the colour: 1.5 at straight alpha 0.5 gives 0.75 and bin
            // 191, where clamping first would give 128.
            const int R = byteOf(r * coverage), G = byteOf(g * coverage), B = byteOf(b * coverage);
            ++data.red[std::size_t(R)];
            ++data.green[std::size_t(G)];
            ++data.blue[std::size_t(B)];
            // Luminance is worked out from the rounded bytes, not from the floats; the two can
            // differ by a bin.
            ++data.luminance[std::size_t(std::min(std::lround(0.2126 * R + 0.7152 * G + 0.0722 * B), 255L))];
            data.clippedShadows += R == 0 || G == 0 || B == 0;
            data.clippedHighlights += R == 255 || G == 255 || B == 255;
        }
    }
    data.sampleCount = w * h;
    return data;
}

// Pixels of `type` that hit the boundaries: colour at 0, the maximum and in between (for float
// also NaN, the infinities, below 0 and above 1), alpha mostly opaque, else 0, 1, half, one step
// short of opaque (float: NaN, above 1, below 0).
cv::Mat boundaryPixels(int width, int height, int type, std::uint64_t seed)
{
    // A fixed seed and a fixed order of draws give the same pixels on each run, so a failing row
    // can be repeated.
    cv::RNG rng(seed);
    cv::Mat pixels(height, width, type);
    const int channels = pixels.channels();
    const bool hasAlpha = channels == 2 || channels == 4;
    const double top = pixels.depth() == CV_8U ? 255 : pixels.depth() == CV_16U ? 65535 : 1;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    auto colour = [&] {
        // The upper bound of uniform is exclusive, so picks run from 0 to 9. Half of the float
        // picks are special values; for integers picks 0 to 4 fall through to a random value.
        const int pick = rng.uniform(0, 10);
        if (pixels.depth() == CV_32F && pick < 5)
            return std::array<double, 5>{nan, inf, -inf, -0.25, 1.5}[std::size_t(pick)];
        // The + 1 lets the random integer reach the maximum itself.
        return pick == 5 ? 0 : pick == 6 ? top : top == 1 ? rng.uniform(0.0, 1.0) : double(rng.uniform(0, int(top) + 1));
    };
    auto alpha = [&] {
        const int pick = rng.uniform(0, 12);
        if (pick < 6)
            return top;
        if (pixels.depth() == CV_32F && pick < 9)
            return std::array<double, 3>{nan, 1.25, -0.5}[std::size_t(pick - 6)];
        // The step below 1 is taken in float, so it survives being stored as float and is not
        // rounded back to opaque.
        const double half = top == 1 ? 0.5 : std::floor(top / 2), shortOfOpaque = top == 1 ? std::nextafter(1.0f, 0.0f) : top - 1;
        // Float picks 6 to 8 have already returned, so float alpha uses the last three entries.
        // For integers the 1 is the smallest alpha above zero, 1/255 or 1/65535.
        return std::array<double, 6>{0, 1, 0, half, shortOfOpaque, rng.uniform(0.0, top)}[std::size_t(pick - 6)];
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                // Colour is drawn independently of alpha, so premultiplied images also hold
                // colours larger than their alpha, which exceed 1 once divided.
                const double v = hasAlpha && c == channels - 1 ? alpha() : colour();
                switch (pixels.depth()) {
                case CV_8U: pixels.ptr<std::uint8_t>(y)[x * channels + c] = std::uint8_t(v); break;
                case CV_16U: pixels.ptr<std::uint16_t>(y)[x * channels + c] = std::uint16_t(v); break;
                default: pixels.ptr<float>(y)[x * channels + c] = float(v); break;
                }
            }
    return pixels;
}

::testing::AssertionResult sameHistogram(const std::optional<HistogramData>& actual, const HistogramData& expected)
{
    if (!actual)
        return ::testing::AssertionFailure() << "no histogram";
    // Bins are compared first, so that a failure names the channel, the bin and both counts. Each
    // vector must hold 256 entries, as the loop indexes them unchecked.
    const std::pair<const char*, const std::vector<std::int64_t>*> bins[] = {
        {"red", &actual->red}, {"green", &actual->green}, {"blue", &actual->blue}, {"luminance", &actual->luminance}};
    const std::vector<std::int64_t>* wanted[] = {&expected.red, &expected.green, &expected.blue, &expected.luminance};
    for (int k = 0; k < 4; ++k)
        for (std::size_t v = 0; v < 256; ++v)
            if ((*bins[k].second)[v] != (*wanted[k])[v])
                return ::testing::AssertionFailure() << bins[k].first << "[" << v << "] is " << (*bins[k].second)[v]
                                                     << ", expected " << (*wanted[k])[v];
    // With all bins equal, what is left to differ is the clipped counts or the sample count.
    if (*actual != expected)
        return ::testing::AssertionFailure() << "clipped " << actual->clippedShadows << "/" << actual->clippedHighlights
                                             << " of " << actual->sampleCount << ", expected " << expected.clippedShadows
                                             << "/" << expected.clippedHighlights << " of " << expected.sampleCount;
    return ::testing::AssertionSuccess();
}

TEST(HistogramService, everyFormatCountsAsThePixelByPixelReference)
{
    struct Row {
        const char* name;
        int width, height, type;
        ColorSpace space;
        AlphaMode alpha;
    };
    const Row rows[] = {
        {"8-bit RGBA premultiplied, sampled down", 1500, 700, CV_8UC4, ColorSpace::sRGB(), AlphaMode::premultiplied},
        {"8-bit RGBA straight", 300, 200, CV_8UC4, ColorSpace::sRGB(), AlphaMode::straight},
        {"8-bit RGBA, alpha ignored", 64, 48, CV_8UC4, ColorSpace::sRGB(), AlphaMode::none},
        {"8-bit RGB, both sides sampled down", 1100, 1030, CV_8UC3, ColorSpace::sRGB(), AlphaMode::none},
        {"8-bit grey", 50, 40, CV_8UC1, ColorSpace::sRGB(), AlphaMode::none},
        {"8-bit grey and alpha premultiplied", 70, 30, CV_8UC2, ColorSpace::sRGB(), AlphaMode::premultiplied},
        {"16-bit RGBA premultiplied", 200, 150, CV_16UC4, ColorSpace::sRGB(), AlphaMode::premultiplied},
        {"16-bit RGB", 120, 90, CV_16UC3, ColorSpace::sRGB(), AlphaMode::none},
        {"16-bit grey and alpha straight", 90, 60, CV_16UC2, ColorSpace::sRGB(), AlphaMode::straight},
        {"float RGBA premultiplied", 160, 100, CV_32FC4, ColorSpace::sRGB(), AlphaMode::premultiplied},
        {"float RGBA straight", 100, 80, CV_32FC4, ColorSpace::sRGB(), AlphaMode::straight},
        {"float grey", 40, 40, CV_32FC1, ColorSpace::sRGB(), AlphaMode::none},
        {"float RGB in linear sRGB", 150, 100, CV_32FC3, ColorSpace::linearSRGB(), AlphaMode::none},
        {"float grey in linear grey", 60, 50, CV_32FC1, ColorSpace::named(NamedColorSpace::linearGray), AlphaMode::none},
        {"8-bit RGBA premultiplied in Display P3", 120, 80, CV_8UC4, ColorSpace::displayP3(), AlphaMode::premultiplied},
        {"16-bit grey and alpha in gamma 2.2 grey", 50, 30, CV_16UC2, ColorSpace::named(NamedColorSpace::grayGamma22),
         AlphaMode::straight},
        {"8-bit RGBA with an ICC profile, read as sRGB", 40, 30, CV_8UC4, ColorSpace::fromICCProfile({1, 2, 3}),
         AlphaMode::premultiplied},
        {"smaller than 8 pixels", 5, 3, CV_8UC4, ColorSpace::sRGB(), AlphaMode::premultiplied},
        {"one float pixel", 1, 1, CV_32FC4, ColorSpace::sRGB(), AlphaMode::premultiplied},
    };
    std::uint64_t seed = 1;
    for (const Row& row : rows) {
        // Each row takes its own seed, so adding a row in the middle changes the pixels of the
        // rows after it.
        const Image image = makeImage(boundaryPixels(row.width, row.height, row.type, seed++), row.space, row.alpha);
        EXPECT_TRUE(sameHistogram(HistogramService::computeNow(image), referenceHistogram(image))) << row.name;
    }
}

TEST(HistogramService, aRegionOfALargerImageCountsItsOwnPixels)
{
    // A view into a larger matrix: its rows are not contiguous, and what lies beside it must not count.
    for (int type : {CV_8UC4, CV_16UC3, CV_32FC2}) {
        const cv::Mat whole = boundaryPixels(1400, 300, type, 99);
        // 1100 columns exceed 1024, so the region is sampled down as well: 250 rows become 232.
        const cv::Mat region = whole(cv::Rect(170, 13, 1100, 250));
        ASSERT_FALSE(region.isContinuous());
        const AlphaMode alpha = region.channels() % 2 == 0 ? AlphaMode::premultiplied : AlphaMode::none;
        const Image view = makeImage(region, ColorSpace::sRGB(), alpha);
        const auto data = HistogramService::computeNow(view);
        EXPECT_TRUE(sameHistogram(data, referenceHistogram(view))) << type;
        // The clone holds the same pixels without gaps between rows, so an equal result shows that
        // the layout in memory does not matter.
        EXPECT_EQ(data, HistogramService::computeNow(makeImage(region.clone(), ColorSpace::sRGB(), alpha))) << type;
    }
}

}  // namespace
}  // namespace brisane
