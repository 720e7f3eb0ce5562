/*
 * Draws an image into an RGBA bitmap of a given size, depth and RGB colour space. A plan is made
 * first: how samples are read, which source pixels feed each column and row, and the colour
 * transform if one is needed. Bands of rows then run in parallel, each reading its source rows as
 * premultiplied floats, resampling along the row, combining down the column, matching colours and
 * rounding. The plan is shared by the bands and must be complete before they start; each band
 * writes its own rows only. A source that already fits the bitmap skips all this.
 */
#include "Brisane/platform/ImageDrawing.h"

#include <opencv2/imgproc.hpp>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <vector>

#include "Brisane/platform/ColourMatchMemo.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/LargeMat.h"
#include "Brisane/platform/LittleCms.h"

namespace brisane {

namespace {

// The source pixels that make destination pixel i along one axis, and their weights: taps
// first[i] … first[i] + count[i] − 1 (already clamped to the axis), weights at i · width.
struct AxisTaps {
    // With identity set, these lists stay empty and pixel i is simply source pixel i, so test
    // identity before indexing them.
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weights;
    int width = 1;
    bool identity = false;
};

// The product sinc(x) · sinc(x / 3), cut to zero from 3 on. Between 1 and 2 it is negative, so
// resampled values can overshoot the range of the source.
double lanczos3(double x)
{
    x = std::fabs(x);
    if (x >= 3)
        return 0;
    // At zero the formula would be 0 / 0; its limit is 1.
    if (x < 1e-12)
        return 1;
    const double pix = std::numbers::pi * x;
    return 3 * std::sin(pix) * std::sin(pix / 3) / (pix * pix);
}

// Weighted taps at continuous positions, gathered per clamped source index and normalised.
AxisTaps tapsFromWeights(int sourceLength, int destinationLength,
                         const std::vector<std::vector<std::pair<int, double>>>& raw)
{
    // The raw positions may lie outside the axis. Clamping adds their weight to the edge pixel, as
    // if that pixel were repeated outwards. Doubling 2 pixels to 4 with medium gives pixel 0 the
    // taps −1 (0.25) and 0 (0.75); both land on index 0, leaving one tap of weight 1.
    AxisTaps taps;
    taps.first.resize(std::size_t(destinationLength));
    taps.count.resize(std::size_t(destinationLength));
    std::vector<std::vector<double>> dense(static_cast<std::size_t>(destinationLength));
    int widest = 1;
    for (int i = 0; i < destinationLength; ++i) {
        // An empty range to start with: it stays inverted unless some tap has a weight other than
        // zero.
        int low = sourceLength, high = -1;
        for (auto [index, weight] : raw[std::size_t(i)]) {
            const int clamped = std::clamp(index, 0, sourceLength - 1);
            if (weight != 0) {
                low = std::min(low, clamped);
                high = std::max(high, clamped);
            }
        }
        if (high < low) {  // no weight at all (cannot happen for the kernels here): the nearest pixel
            low = high = std::clamp(int(std::floor((i + 0.5) * sourceLength / destinationLength)), 0, sourceLength - 1);
            dense[std::size_t(i)] = {1.0};
        } else {
            // Gathers the weights into a gapless run from low to high, because the resampling
            // loops step through consecutive source pixels and look up no index per tap.
            dense[std::size_t(i)].assign(std::size_t(high - low + 1), 0.0);
            for (auto [index, weight] : raw[std::size_t(i)])
                if (weight != 0)
                    dense[std::size_t(i)][std::size_t(std::clamp(index, 0, sourceLength - 1) - low)] += weight;
        }
        taps.first[std::size_t(i)] = low;
        taps.count[std::size_t(i)] = high - low + 1;
        widest = std::max(widest, high - low + 1);
    }
    taps.width = widest;
    // Every destination pixel gets the same number of slots, so its weights are found at i ·
    // width. Shorter runs are padded with zeros, and count stops the loops before the padding.
    taps.weights.assign(std::size_t(destinationLength) * std::size_t(widest), 0.0f);
    for (int i = 0; i < destinationLength; ++i) {
        double sum = 0;
        for (double weight : dense[std::size_t(i)])
            sum += weight;
        // Dividing by the sum makes the weights add up to 1, so an area of one colour keeps it.
        // The callers can therefore pass unscaled weights, such as covered lengths in source
        // pixels.
        for (std::size_t k = 0; k < dense[std::size_t(i)].size(); ++k)
            taps.weights[std::size_t(i) * std::size_t(widest) + k] = float(dense[std::size_t(i)][k] / sum);
    }
    return taps;
}

// Lists the raw taps of each destination pixel for the chosen interpolation and leaves edges and
// scaling of the weights to tapsFromWeights. Source pixel k is centred on k + 0.5, so the centre
// of destination pixel i falls at (i + 0.5) / scale − 0.5 in source indices.
AxisTaps axisTaps(int sourceLength, int destinationLength, DrawingInterpolation interpolation)
{
    // At equal lengths each destination centre falls exactly on a source pixel, so there is
    // nothing to interpolate and the tables are not built.
    if (sourceLength == destinationLength) {
        AxisTaps taps;
        taps.identity = true;
        return taps;
    }
    const double scale = double(destinationLength) / sourceLength;  // destination pixels per source pixel
    std::vector<std::vector<std::pair<int, double>>> raw(static_cast<std::size_t>(destinationLength));
    for (int i = 0; i < destinationLength; ++i) {
        auto& taps = raw[std::size_t(i)];
        switch (interpolation) {
        case DrawingInterpolation::none: {
            // The source pixel under the destination pixel's centre, in integers so that no
            // rounding error can shift it: 5 pixels drawn as 3 take indices 0, 2 and 4. The
            // product is formed in 64 bits because it can exceed an int.
            const auto index = int((std::int64_t(2 * i + 1) * sourceLength) / (std::int64_t(2) * destinationLength));
            taps.emplace_back(index, 1.0);
            break;
        }
        case DrawingInterpolation::medium:
            if (scale < 1) {
                // Destination pixel i covers source interval [i / scale, (i + 1) / scale).
                const double from = i / scale, to = (i + 1) / scale;
                // Each source pixel weighs as much as the interval covers of it. Drawing 5 pixels
                // as 2, the first covers 0 to 2.5 and gets 1, 1 and 0.5, normalised to 0.4, 0.4
                // and 0.2.
                for (int k = int(std::floor(from)); k < int(std::ceil(to)); ++k) {
                    const double covered = std::min(to, k + 1.0) - std::max(from, double(k));
                    if (covered > 0)
                        taps.emplace_back(k, covered);
                }
            } else {
                // Enlarging blends the two source pixels around the centre linearly. Near the
                // ends, below can be −1 or below + 1 can equal the length; tapsFromWeights clamps
                // both.
                const double p = (i + 0.5) / scale - 0.5;
                const int below = int(std::floor(p));
                const double fraction = p - below;
                taps.emplace_back(below, 1 - fraction);
                taps.emplace_back(below + 1, fraction);
            }
            break;
        case DrawingInterpolation::high: {
            const double p = (i + 0.5) / scale - 0.5;
            // When shrinking, the kernel is stretched to cover all the source pixels that merge,
            // which avoids aliasing; when enlarging, it keeps its radius of 3. At half size the
            // support is 6, so pixel 0, centred at 0.5, takes taps −5 to 6.
            const double narrowing = std::min(scale, 1.0);
            const double support = 3 / narrowing;
            for (int k = int(std::ceil(p - support)); k <= int(std::floor(p + support)); ++k)
                taps.emplace_back(k, lanczos3((k - p) * narrowing));
            break;
        }
        }
    }
    return tapsFromWeights(sourceLength, destinationLength, raw);
}

// How the source's samples are read: `components` colour values (1 grey or 3 RGB) plus alpha,
// premultiplied, as floats in 0…1 (float sources as they are).
struct SourceReading {
    // Channels in the source, which can be more than are used: a second or fourth channel that is
    // not alpha is skipped.
    int channels = 0;
    int components = 3;
    int alphaIndex = -1;    // -1 without alpha
    bool straight = false;  // alpha not yet multiplied in
    bool spreadGray = false;
    float scale = 1;        // 1 / maximum sample value
};

// Writes components + 1 floats per pixel with alpha last, whatever the source layout, so later
// steps need to know only the stride. Alpha is multiplied in here, before resampling; otherwise
// the colour of transparent pixels would bleed into their neighbours.
template <typename Sample>
void readRow(const Sample* src, int width, const SourceReading& reading, float* dst)
{
    const int stride = reading.components + 1;
    for (int x = 0; x < width; ++x, src += reading.channels, dst += stride) {
        // Without an alpha channel the pixel counts as opaque.
        const float alpha = reading.alphaIndex < 0 ? 1.0f : float(src[reading.alphaIndex]) * reading.scale;
        const float multiplier = reading.straight ? alpha : 1.0f;
        if (reading.spreadGray) {
            const float value = float(src[0]) * reading.scale * multiplier;
            dst[0] = dst[1] = dst[2] = value;
        } else {
            for (int c = 0; c < reading.components; ++c)
                dst[c] = float(src[c]) * reading.scale * multiplier;
        }
        dst[reading.components] = alpha;
    }
}

void readSourceRow(const cv::Mat& pixels, int row, const SourceReading& reading, float* dst)
{
    switch (pixels.depth()) {
    case CV_8U: readRow(pixels.ptr<std::uint8_t>(row), pixels.cols, reading, dst); break;
    case CV_16U: readRow(pixels.ptr<std::uint16_t>(row), pixels.cols, reading, dst); break;
    default: readRow(pixels.ptr<float>(row), pixels.cols, reading, dst); break;
    }
}

// dst[i] = Σ weights · src[taps] for interleaved pixels of `stride` floats.
void resampleRow(const float* src, const AxisTaps& taps, int destinationWidth, int stride, float* dst)
{
    for (int i = 0; i < destinationWidth; ++i) {
        const float* weights = &taps.weights[std::size_t(i) * std::size_t(taps.width)];
        // The taps were clamped to the axis when they were made, so the run starting here stays
        // inside the source row without checks.
        const float* in = src + std::size_t(taps.first[std::size_t(i)]) * std::size_t(stride);
        float* out = dst + std::size_t(i) * std::size_t(stride);
        for (int c = 0; c < stride; ++c)
            out[c] = 0;
        for (int k = 0; k < taps.count[std::size_t(i)]; ++k, in += stride)
            for (int c = 0; c < stride; ++c)
                out[c] += weights[k] * in[c];
    }
}

template <typename Sample>
Sample quantised(float value, float maximum)
{
    // Written so that NaN gives 0 (a comparison with NaN is false). Adding one half and truncating
    // rounds to the nearest integer (halves up) and, unlike nearbyint on the baseline x86-64
    // instruction set, compiles to vector instructions.
    value = value > 0 ? (value < 1 ? value : 1.0f) : 0.0f;
    // The clamp above keeps the sum within the sample type: 1 gives 255.5, truncated to 255, and
    // 0.5 gives exactly 128.
    return Sample(value * maximum + 0.5f);
}

// Prefers the name, then the embedded ICC bytes. A space with neither gives null, which colorMatch
// reports as no match.
lcms::Profile profileOf(const ColorSpace& space)
{
    if (std::optional<NamedColorSpace> name = space.name())
        return lcms::namedProfile(*name);
    if (const std::vector<std::uint8_t>* bytes = space.iccProfile())
        return lcms::openProfile(*bytes);
    return nullptr;
}

struct ColorMatch {
    lcms::Transform transform;
    int components = 3;  // of the source side
};

// Makes the transform from one grey or three RGB floats to three RGB floats. It returns nothing
// when either profile is unusable or Little CMS refuses the pair, and drawImagePixels then tries a
// substitute source space.
std::optional<ColorMatch> colorMatch(const ColorSpace& from, int components, const ColorSpace& to)
{
    lcms::Profile source = profileOf(from);
    lcms::Profile destination = profileOf(to);
    if (!source || !destination)
        return std::nullopt;
    // One transform serves bands on several threads at once, so the flag turns off Little CMS's
    // one-pixel cache in it. The formats carry no alpha: colours must be passed unpremultiplied
    // and tightly packed.
    lcms::Transform transform(cmsCreateTransform(source.get(), components == 1 ? TYPE_GRAY_FLT : TYPE_RGB_FLT,
                                                 destination.get(), TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC,
                                                 cmsFLAGS_NOCACHE));
    if (!transform)
        return std::nullopt;
    return ColorMatch{std::move(transform), components};
}

// Everything the bands share. They only read it, apart from memos, which hands each thread an
// instance of its own. The pixels pointer borrows from the source image, which must outlive the
// drawing.
struct Plan {
    const cv::Mat* pixels = nullptr;
    SourceReading reading;
    AxisTaps columns, rows;
    std::optional<ColorMatch> match;
    std::optional<tbb::enumerable_thread_specific<ColourMatchMemo<float>>> memos;
    int width = 0, height = 0;
    bool eightBit = false;
};

// One band of destination rows: the source rows it needs read and resampled along the row,
// then each destination row combined down the column, colour-matched and rounded.
template <typename Sample>
void drawBand(Plan& plan, int y0, int y1, cv::Mat& target)
{
    const cv::Mat& pixels = *plan.pixels;
    const int stride = plan.reading.components + 1;
    const int sourceWidth = pixels.cols;
    // The span of source rows this band needs. Halving the height with medium, destination rows 32
    // to 63 need source rows 64 to 127. Neighbouring bands may read the same rows again, which
    // spares them any sharing.
    int firstRow, lastRow;
    if (plan.rows.identity) {
        firstRow = y0;
        lastRow = y1 - 1;
    } else {
        // Takes the first row's first tap as the lowest of the band, which relies on first not
        // decreasing with y. An interpolation that broke this would index before the start of
        // resampled.
        firstRow = plan.rows.first[std::size_t(y0)];
        lastRow = 0;
        for (int y = y0; y < y1; ++y)
            lastRow = std::max(lastRow, plan.rows.first[std::size_t(y)] + plan.rows.count[std::size_t(y)] - 1);
    }
    const std::size_t rowFloats = std::size_t(plan.width) * std::size_t(stride);
    std::vector<float> sourceRow(std::size_t(sourceWidth) * std::size_t(stride));
    // Holds the needed rows already at the destination width, so each source row is resampled once
    // per band however many destination rows use it.
    std::vector<float> resampled(std::size_t(lastRow - firstRow + 1) * rowFloats);
    for (int row = firstRow; row <= lastRow; ++row) {
        float* into = &resampled[std::size_t(row - firstRow) * rowFloats];
        // At equal widths the row is read straight into its place, without the detour through
        // sourceRow.
        if (plan.columns.identity) {
            readSourceRow(pixels, row, plan.reading, into);
        } else {
            readSourceRow(pixels, row, plan.reading, sourceRow.data());
            resampleRow(sourceRow.data(), plan.columns, plan.width, stride, into);
        }
    }

    // Scratch rows reused for the whole band. The straight colours take one or three floats per
    // pixel, so three are enough for both.
    std::vector<float> combined(rowFloats), straight(std::size_t(plan.width) * 3), matched(std::size_t(plan.width) * 3);
    const float maximum = plan.eightBit ? 255.0f : 65535.0f;
    for (int y = y0; y < y1; ++y) {
        const float* values;
        if (plan.rows.identity) {
            values = &resampled[std::size_t(y - firstRow) * rowFloats];
        } else {
            // The weighted rows are added up in this buffer, so what the previous destination row
            // left must be cleared.
            std::fill(combined.begin(), combined.end(), 0.0f);
            const float* weights = &plan.rows.weights[std::size_t(y) * std::size_t(plan.rows.width)];
            for (int k = 0; k < plan.rows.count[std::size_t(y)]; ++k) {
                const float* in = &resampled[std::size_t(plan.rows.first[std::size_t(y)] + k - firstRow) * rowFloats];
                for (std::size_t n = 0; n < rowFloats; ++n)
                    combined[n] += weights[k] * in[n];
            }
            values = combined.data();
        }
        Sample* out = target.ptr<Sample>(y);
        if (plan.match) {
            const int components = plan.reading.components;
            for (int x = 0; x < plan.width; ++x) {
                const float alpha = values[x * stride + components];
                // The transform needs the true colours, so alpha is divided out first: 0.25 at
                // alpha 0.5 goes in as 0.5. Where alpha is zero or below, black stands in and the
                // division is avoided.
                for (int c = 0; c < components; ++c)
                    straight[std::size_t(x * components + c)] = alpha > 0 ? values[x * stride + c] / alpha : 0.0f;
            }
            // Each thread's local memo is used without locks; the callback gives it the plain
            // transform.
            if (plan.memos)
                plan.memos->local().match(straight.data(), components, std::size_t(plan.width), matched.data(),
                                          [&plan](const float* colours, std::size_t count, float* out) {
                                              cmsDoTransform(plan.match->transform.get(), colours, out,
                                                             cmsUInt32Number(count));
                                          });
            else
                cmsDoTransform(plan.match->transform.get(), straight.data(), matched.data(),
                               cmsUInt32Number(plan.width));
            for (int x = 0; x < plan.width; ++x) {
                const float alpha = values[x * stride + components];
                // Interpolation can push alpha outside 0…1, so it is clipped before it multiplies
                // the matched colour. A matched 0.4 at alpha 0.5 becomes 0.2 and is stored as 51
                // in 8 bits.
                const float clipped = alpha > 0 ? (alpha < 1 ? alpha : 1.0f) : 0.0f;
                for (int c = 0; c < 3; ++c)
                    out[4 * x + c] = quantised<Sample>(matched[std::size_t(3 * x + c)] * clipped, maximum);
                out[4 * x + 3] = quantised<Sample>(alpha, maximum);
            }
        } else {
            // Without a match there are three colour components, since single-component grey is
            // matched in every case. The values are therefore already premultiplied RGBA in the
            // order of the bitmap.
            for (int x = 0; x < plan.width; ++x)
                for (int c = 0; c < 4; ++c)
                    out[4 * x + c] = quantised<Sample>(values[x * stride + c], maximum);
        }
    }
}

// Runs before anything touches the pixels, because imagePixels requires an image that is not null.
// The source's own size and depth need no check: makeImage has made it.
void checkFormat(const Image& source, const BitmapFormat& format)
{
    if (source.isNull())
        throw std::invalid_argument("drawImage: the source is null");
    if (format.width <= 0 || format.height <= 0)
        throw std::invalid_argument("drawImage: the bitmap is empty");
    if (format.depth == PixelDepth::float32)
        throw std::invalid_argument("drawImage: bitmaps are 8 or 16 bits");
    if (format.colorSpace.model() != ColorSpace::Model::rgb)
        throw std::invalid_argument("drawImage: the bitmap's colour space is not RGB");
}

// The source's pixels as they already are, when they are the bitmap: same size, depth and
// space, four premultiplied channels, or three without alpha.
std::optional<cv::Mat> unchangedPixels(const Image& source, const BitmapFormat& format, const ColorSpace& space)
{
    const cv::Mat& pixels = imagePixels(source);
    const int depth = format.depth == PixelDepth::uint8 ? CV_8U : CV_16U;
    // Compares the space the pixels are read in, not the image's tag: RGB pixels tagged with a
    // grey space count as sRGB here.
    if (pixels.cols != format.width || pixels.rows != format.height || pixels.depth() != depth
        || !(space == format.colorSpace))
        return std::nullopt;
    // Returns a copy, since a plain cv::Mat assignment would share the buffer and let a writer of
    // the bitmap change the immutable source.
    if (pixels.channels() == 4 && source.alphaMode() == AlphaMode::premultiplied)
        return copyOfLargeMat(pixels);
    if (pixels.channels() == 3) {
        // A decoded RGB frame: written once, on huge pages like a drawn bitmap (at 24 megapixels
        // 47 000 first touches of 4 KB pages cost more than the conversion).
        cv::Mat rgba = allocateLargeMat(pixels.rows, pixels.cols, CV_MAKETYPE(pixels.depth(), 4), hugePageSize);
        // The target already has the right size and type, so OpenCV writes into it rather than
        // allocating another buffer.
        cv::cvtColor(pixels, rgba, cv::COLOR_RGB2RGBA);  // alpha at the maximum sample value
        return rgba;
    }
    // Straight alpha, a fourth channel that is not alpha, and grey pixels still need the full
    // drawing, even at the same size.
    return std::nullopt;
}

}  // namespace

// Gives a space that a BitmapFormat for this image can use, as checkFormat rejects those that are
// not RGB.
ColorSpace rgbDrawingSpace(const Image& image)
{
    return image.colorSpace().model() == ColorSpace::Model::rgb ? image.colorSpace() : ColorSpace::sRGB();
}

cv::Mat drawImagePixels(const Image& source, const BitmapFormat& format, DrawingInterpolation interpolation)
{
    checkFormat(source, format);
    const cv::Mat& pixels = imagePixels(source);

    Plan plan;
    plan.pixels = &pixels;
    plan.width = format.width;
    plan.height = format.height;
    plan.eightBit = format.depth == PixelDepth::uint8;
    SourceReading& reading = plan.reading;
    reading.channels = pixels.channels();
    reading.alphaIndex = source.hasAlpha() ? reading.channels - 1 : -1;
    reading.straight = source.alphaMode() == AlphaMode::straight;
    reading.scale = pixels.depth() == CV_8U ? 1.0f / 255.0f : pixels.depth() == CV_16U ? 1.0f / 65535.0f : 1.0f;

    // Grey pixels in a grey space are matched as grey; any other pairing of pixels and space is
    // read as RGB (grey spread to three channels) in that space, or in sRGB when the space is
    // not RGB or cannot be used.
    const ColorSpace::Model model = source.colorSpace().model();
    // With one or two channels only the first is colour; a second is alpha or ignored.
    const bool grayPixels = reading.channels <= 2;
    ColorSpace space = source.colorSpace();
    if (grayPixels && model == ColorSpace::Model::gray) {
        reading.components = 1;
    } else {
        reading.components = 3;
        reading.spreadGray = grayPixels;
        if (model != ColorSpace::Model::rgb)
            space = ColorSpace::sRGB();
    }

    // Has to follow the choice of space above, which it compares with the bitmap's.
    if (std::optional<cv::Mat> unchanged = unchangedPixels(source, format, space))
        return *unchanged;

    // Grey components need the transform in any case, because it also turns one channel into
    // three.
    if (reading.components == 1 || !(space == format.colorSpace)) {
        plan.match = colorMatch(space, reading.components, format.colorSpace);
        // The source's own space could not be used, so its samples are taken as gamma 2.2 grey or
        // as sRGB. If this fails too, as it does when the bitmap's space has no usable profile,
        // the drawing is refused.
        if (!plan.match)
            plan.match = colorMatch(reading.components == 1 ? ColorSpace::named(NamedColorSpace::grayGamma22)
                                                            : ColorSpace::sRGB(),
                                    reading.components, format.colorSpace);
        if (!plan.match)
            throw std::invalid_argument("drawImage: the colour spaces cannot be matched");
        // Memos are kept for large bitmaps only. The product is taken in 64 bits, as 50 000 by 50
        // 000 pixels would overflow an int.
        if (std::int64_t(format.width) * format.height >= colourMatchMemoFromPixels)
            plan.memos.emplace();
    }
    // The axes are independent: an image that changes only in height keeps identity columns and
    // skips the resampling along rows.
    plan.columns = axisTaps(pixels.cols, format.width, interpolation);
    plan.rows = axisTaps(pixels.rows, format.height, interpolation);

    // Huge pages from 2 MB on: a first touch of each 4 KB page of a 2048-pixel bitmap cost more
    // than drawing it on a virtual machine.
    cv::Mat target =
        allocateLargeMat(format.height, format.width, plan.eightBit ? CV_8UC4 : CV_16UC4, hugePageSize);
    // Where the bands are cut does not affect the result, as each destination row is computed from
    // source rows alone. The depth is chosen once per band, not per sample.
    tbb::parallel_for(tbb::blocked_range<int>(0, format.height, 32), [&](const tbb::blocked_range<int>& band) {
        if (plan.eightBit)
            drawBand<std::uint8_t>(plan, band.begin(), band.end(), target);
        else
            drawBand<std::uint16_t>(plan, band.begin(), band.end(), target);
    });
    return target;
}

Image drawImage(const Image& source, const BitmapFormat& format, DrawingInterpolation interpolation)
{
    // The drawn matrix has four channels, which makeImage demands for an image with alpha.
    return makeImage(drawImagePixels(source, format, interpolation), format.colorSpace, AlphaMode::premultiplied);
}

}  // namespace brisane
