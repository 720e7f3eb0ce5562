// The body of a person region analysis: crop a square around the person, run the model on it at
// 256 × 256, decide a class per model pixel, judge four regions by fixed rules and paint each
// accepted region back at full resolution where the person mask marks the person.

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "Brisane/platform/ImageDrawing.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/LargeMat.h"
#include "Brisane/segmentation/GrayMaskPixels.h"
#include "Brisane/segmentation/PersonRegionSegmentationService.h"

namespace brisane {

namespace {

using Service = PersonRegionSegmentationService;
using ServiceError = Service::ServiceError;

constexpr int side = int(Service::modelSide);
constexpr int classCount = 6;
constexpr std::uint8_t personByte = 128;
// Whole-frame buffers come on huge pages from this size: fresh 4 KB pages cost more in page
// faults than filling them.
constexpr std::size_t hugePagesFrom = hugePageSize;

struct RegionRule {
    PersonRegion region;
    std::int64_t classIndex;
    double minimumPersonFraction;
    double minimumMeanProbability;
};

// In the order the regions are judged.
constexpr std::array<RegionRule, 4> regionRules = {{
    {PersonRegion::hair, 1, 0.0025, 0.55},
    {PersonRegion::bodySkin, 2, 0.001, 0.55},
    {PersonRegion::facialSkin, 3, 0.002, 0.55},
    {PersonRegion::clothes, 4, 0.0025, 0.6},
}};

[[noreturn]] void fail(ServiceError::Case errorCase)
{
    throw ServiceError(errorCase);
}

// rotationDegrees modulo 360, brought into 0…359; nothing unless a multiple of 90.
std::optional<int> quarterTurns(std::int64_t rotationDegrees)
{
    std::int64_t r = rotationDegrees % 360;
    if (r < 0)
        r += 360;
    if (r % 90 != 0)
        return std::nullopt;
    return int(r);
}

// The positive as 8-bit sRGB pixels with colour first: its own pixels when it already is such a
// bitmap (8-bit RGB, or RGBA with premultiplied alpha, in sRGB), else drawn at its own size
// without interpolation into premultiplied RGBA. Alpha is never read.
cv::Mat colourBuffer(const Image& positive)
{
    const cv::Mat& pixels = imagePixels(positive);
    const bool drawable = pixels.depth() == CV_8U && (pixels.channels() == 3 || pixels.channels() == 4)
                          && positive.alphaMode() != AlphaMode::straight && positive.colorSpace() == ColorSpace::sRGB();
    if (drawable)
        return pixels;
    try {
        return drawImagePixels(positive, {positive.width(), positive.height(), PixelDepth::uint8, ColorSpace::sRGB()},
                               DrawingInterpolation::none);
    } catch (const std::exception&) {
        fail(ServiceError::Case::imageConversionFailed);
    }
}

// The person mask's grey value (its first channel) at its own depth, scaled to 0…255: 8-bit
// masks as they are, 16-bit ones by 255 / 65535 rounded, float ones limited to 0…1 first. (Reading
// the first byte of a deeper pixel would read the low byte of a 16-bit mask: noise.)
cv::Mat personBuffer(const Image& personMask)
{
    const cv::Mat& pixels = imagePixels(personMask);
    if (pixels.type() == CV_8UC1)
        return pixels;
    cv::Mat buffer = allocateLargeMat(pixels.rows, pixels.cols, CV_8UC1, hugePagesFrom);
    const int channels = pixels.channels();
    tbb::parallel_for(tbb::blocked_range<int>(0, pixels.rows), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y < rows.end(); ++y) {
            std::uint8_t* out = buffer.ptr<std::uint8_t>(y);
            switch (pixels.depth()) {
            case CV_8U: {
                const std::uint8_t* in = pixels.ptr<std::uint8_t>(y);
                for (int x = 0; x < pixels.cols; ++x)
                    out[x] = in[x * channels];
                break;
            }
            case CV_16U: {
                const std::uint16_t* in = pixels.ptr<std::uint16_t>(y);
                for (int x = 0; x < pixels.cols; ++x)
                    out[x] = std::uint8_t((std::uint32_t(in[x * channels]) * 255 + 32767) / 65535);
                break;
            }
            default: {
                const float* in = pixels.ptr<float>(y);
                for (int x = 0; x < pixels.cols; ++x) {
                    const float v = in[x * channels];
                    out[x] = std::uint8_t(std::lround((v > 0 ? (v < 1 ? v : 1.0f) : 0.0f) * 255.0f));
                }
                break;
            }
            }
        }
    });
    return buffer;
}

// The frame turned by r degrees, which the model sees. It is never materialised: each of its
// pixels is read from the frame it was turned from, and region masks are painted straight into
// the unturned frame, which gives the very pixels that turning the buffers there and back gives.
//   r = 90   a quarter turn counter-clockwise: (y, x) goes to (W − 1 − x, y)
//   r = 180  (y, x) goes to (H − 1 − y, W − 1 − x)
//   r = 270  a quarter turn clockwise: (y, x) goes to (x, H − 1 − y)
struct TurnedFrame {
    int sourceWidth = 0, sourceHeight = 0;
    int r = 0;

    int width() const { return r == 90 || r == 270 ? sourceHeight : sourceWidth; }
    int height() const { return r == 90 || r == 270 ? sourceWidth : sourceHeight; }

    // The turned position (row, column) of source pixel (y, x).
    std::pair<std::int64_t, std::int64_t> turnedOf(std::int64_t y, std::int64_t x) const
    {
        switch (r) {
        case 90: return {sourceWidth - 1 - x, y};
        case 180: return {sourceHeight - 1 - y, sourceWidth - 1 - x};
        case 270: return {x, sourceHeight - 1 - y};
        default: return {y, x};
        }
    }

    // The source pixel (y, x) of turned pixel (l, m).
    std::pair<std::int64_t, std::int64_t> sourceOf(std::int64_t l, std::int64_t m) const
    {
        switch (r) {
        case 90: return {m, sourceWidth - 1 - l};
        case 180: return {sourceHeight - 1 - l, sourceWidth - 1 - m};
        case 270: return {sourceHeight - 1 - m, l};
        default: return {l, m};
        }
    }

    bool contains(std::int64_t l, std::int64_t m) const { return l >= 0 && l < height() && m >= 0 && m < width(); }
};

// The square around the person in turned-frame coordinates; it may reach beyond the frame.
struct PersonCrop {
    std::int64_t x0 = 0, y0 = 0;
    std::int64_t side = 2;
};

struct PersonExtent {
    int minX = INT32_MAX, maxX = -1, minY = INT32_MAX, maxY = -1;
};

PersonExtent sourceExtent(const cv::Mat& person)
{
    return tbb::parallel_reduce(
        tbb::blocked_range<int>(0, person.rows), PersonExtent(),
        [&](const tbb::blocked_range<int>& rows, PersonExtent found) {
            for (int y = rows.begin(); y < rows.end(); ++y) {
                const std::uint8_t* row = person.ptr<std::uint8_t>(y);
                int first = -1, last = -1;
                for (int x = 0; x < person.cols; ++x)
                    if (row[x] >= personByte) {
                        if (first < 0)
                            first = x;
                        last = x;
                    }
                if (first < 0)
                    continue;
                found.minX = std::min(found.minX, first);
                found.maxX = std::max(found.maxX, last);
                found.minY = std::min(found.minY, y);
                found.maxY = std::max(found.maxY, y);
            }
            return found;
        },
        [](PersonExtent a, const PersonExtent& b) {
            a.minX = std::min(a.minX, b.minX);
            a.maxX = std::max(a.maxX, b.maxX);
            a.minY = std::min(a.minY, b.minY);
            a.maxY = std::max(a.maxY, b.maxY);
            return a;
        });
}

PersonCrop personCrop(const cv::Mat& person, const TurnedFrame& frame)
{
    const PersonExtent source = sourceExtent(person);
    if (source.maxX < 0)
        fail(ServiceError::Case::badInput);  // no person pixel
    // The extreme rows and columns in the turned frame are the turned corners of the extent.
    const auto [l0, m0] = frame.turnedOf(source.minY, source.minX);
    const auto [l1, m1] = frame.turnedOf(source.maxY, source.maxX);
    const std::int64_t c0 = std::min(m0, m1), c1 = std::max(m0, m1);
    const std::int64_t r0 = std::min(l0, l1), r1 = std::max(l0, l1);
    const double n = double(std::max(c1 - c0 + 1, r1 - r0 + 1));
    const double S = std::ceil(n * (1 + 2 * Service::personCropPaddingFraction));
    PersonCrop crop;
    crop.side = std::int64_t(S);
    crop.x0 = std::int64_t(std::floor(double(c0 + c1 + 1) / 2.0 - S / 2));
    crop.y0 = std::int64_t(std::floor(double(r0 + r1 + 1) / 2.0 - S / 2));
    return crop;
}

// The model input ([1, 256, 256, 3], channels last, −1…1) and, per model pixel, whether its
// nearest frame pixel is a person pixel.
struct ModelInput {
    std::vector<float> values;
    std::vector<bool> inside;
};

ModelInput modelInput(const cv::Mat& colour, const cv::Mat& person, const TurnedFrame& frame, const PersonCrop& crop)
{
    ModelInput input;
    input.values.resize(std::size_t(side) * side * 3);
    input.inside.assign(std::size_t(side) * side, false);
    const std::int64_t S = crop.side;
    const std::size_t channels = colour.elemSize();
    auto clampToCrop = [&](std::int64_t v) { return std::clamp<std::int64_t>(v, 0, S - 1); };
    // A neighbour outside the frame counts as 128 in every channel.
    auto channel = [&](std::int64_t l, std::int64_t m, int c) -> float {
        if (!frame.contains(l, m))
            return 128.0f;
        const auto [y, x] = frame.sourceOf(l, m);
        return colour.ptr<std::uint8_t>(int(y))[std::size_t(x) * channels + std::size_t(c)];
    };
    auto isPerson = [&](std::int64_t l, std::int64_t m) {
        if (!frame.contains(l, m))
            return false;
        const auto [y, x] = frame.sourceOf(l, m);
        return person.ptr<std::uint8_t>(int(y))[x] >= personByte;
    };
    for (int i = 0; i < side; ++i) {
        const double sy = (i + 0.5) * double(S) * 0.00390625;
        const std::int64_t ny = clampToCrop(std::int64_t(std::floor(sy)));
        const double fy = std::floor(sy - 0.5);
        const float ty = float((sy - 0.5) - fy);
        const std::int64_t top = clampToCrop(std::int64_t(fy)) + crop.y0;
        const std::int64_t bottom = clampToCrop(std::int64_t(fy) + 1) + crop.y0;
        for (int j = 0; j < side; ++j) {
            const double sx = (j + 0.5) * double(S) * 0.00390625;
            const std::int64_t nx = clampToCrop(std::int64_t(std::floor(sx)));
            input.inside[std::size_t(i) * side + std::size_t(j)] = isPerson(crop.y0 + ny, crop.x0 + nx);

            const double fx = std::floor(sx - 0.5);
            const float tx = float((sx - 0.5) - fx);
            const std::int64_t left = clampToCrop(std::int64_t(fx)) + crop.x0;
            const std::int64_t right = clampToCrop(std::int64_t(fx) + 1) + crop.x0;
            for (int c = 0; c < 3; ++c) {
                const float a = channel(top, left, c), b = channel(top, right, c);
                const float d = channel(bottom, left, c), e = channel(bottom, right, c);
                const float upper = a + (b - a) * tx;
                const float lower = d + (e - d) * tx;
                const float v = std::round(upper + (lower - upper) * ty);  // halves away from zero
                input.values[(std::size_t(i) * side + std::size_t(j)) * 3 + std::size_t(c)] = (v - 127.5f) / 127.5f;
            }
        }
    }
    return input;
}

// The class scores of the model output, packed channels last; badOutput for anything but
// [1, 256, 256, 6] in half or single precision with four strides.
std::vector<float> classScores(const std::optional<Tensor>& output)
{
    if (!output)
        fail(ServiceError::Case::badOutput);
    const std::vector<std::int64_t> expected = {1, side, side, classCount};
    if (output->elementCount() != std::int64_t(side) * side * classCount || output->shape() != expected
        || output->strides().size() != 4
        || (output->elementType() != TensorElementType::float16 && output->elementType() != TensorElementType::float32))
        fail(ServiceError::Case::badOutput);
    if (std::span<const float> packed = output->contiguousFloats(); !packed.empty())
        return {packed.begin(), packed.end()};
    return output->floats();  // read through the strides, widened to single precision
}

// Per model pixel: the winning class (a tie keeps the lower index) and its softmax probability,
// the differences to the maximum in single precision, exponentials and their sum in double.
struct Decisions {
    std::vector<std::uint8_t> labels;
    std::vector<float> probabilities;
};

Decisions decide(const std::vector<float>& scores)
{
    Decisions decisions;
    decisions.labels.resize(std::size_t(side) * side);
    decisions.probabilities.resize(std::size_t(side) * side);
    for (std::size_t p = 0; p < decisions.labels.size(); ++p) {
        const float* s = &scores[p * classCount];
        int label = 0;
        for (int c = 1; c < classCount; ++c)
            if (s[c] > s[label])
                label = c;
        double sum = 0;
        for (int c = 0; c < classCount; ++c)
            sum += std::exp(double(s[c] - s[label]));
        decisions.labels[p] = std::uint8_t(label);
        decisions.probabilities[p] = float(1.0 / sum);
    }
    return decisions;
}

// Where the pixels of the unturned frame fall in the model grid. A turned row l inside the crop
// has the model row my = min(floor((l − y0 + 0.5) · 256 / S), 255), a turned column m likewise
// mx; the model pixel of source pixel (y, x) is rowTerm[y] + columnTerm[x] (my · 256 + mx), or
// none when either term is negative (its turned position lies outside the crop).
struct ModelPixelTerms {
    std::vector<std::int32_t> rowTerm, columnTerm;
};

ModelPixelTerms modelPixelTerms(const TurnedFrame& frame, const PersonCrop& crop)
{
    const std::int64_t S = crop.side;
    auto modelIndex = [&](std::int64_t position, std::int64_t origin) -> std::int32_t {
        if (position < origin || position >= origin + S)
            return -1;
        return std::int32_t(
            std::min<std::int64_t>(std::int64_t(std::floor((double(position - origin) + 0.5) * side / double(S))), side - 1));
    };
    ModelPixelTerms terms;
    terms.rowTerm.resize(std::size_t(frame.sourceHeight));
    terms.columnTerm.resize(std::size_t(frame.sourceWidth));
    const bool quarter = frame.r == 90 || frame.r == 270;
    for (int y = 0; y < frame.sourceHeight; ++y) {
        const auto [l, m] = frame.turnedOf(y, 0);
        // A source row is a turned row (0, 180) or a turned column (90, 270).
        const std::int32_t index = quarter ? modelIndex(m, crop.x0) : modelIndex(l, crop.y0);
        terms.rowTerm[std::size_t(y)] = index < 0 ? -1 : (quarter ? index : index * side);
    }
    for (int x = 0; x < frame.sourceWidth; ++x) {
        const auto [l, m] = frame.turnedOf(0, x);
        const std::int32_t index = quarter ? modelIndex(l, crop.y0) : modelIndex(m, crop.x0);
        terms.columnTerm[std::size_t(x)] = index < 0 ? -1 : (quarter ? index * side : index);
    }
    return terms;
}

// One accepted region at the inputs' size and orientation: 255 at each person pixel whose model
// pixel is inside the person and won by the region's class. Rows in parallel.
cv::Mat regionMask(const cv::Mat& person, const ModelPixelTerms& terms, const ModelInput& input,
                   const Decisions& decisions, std::int64_t classIndex)
{
    std::vector<std::uint8_t> won(std::size_t(side) * side);
    for (std::size_t p = 0; p < won.size(); ++p)
        won[p] = input.inside[p] && decisions.labels[p] == classIndex;
    cv::Mat region = allocateLargeMat(person.rows, person.cols, CV_8UC1, hugePagesFrom);
    tbb::parallel_for(tbb::blocked_range<int>(0, person.rows), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y < rows.end(); ++y) {
            const std::uint8_t* isPerson = person.ptr<std::uint8_t>(y);
            std::uint8_t* out = region.ptr<std::uint8_t>(y);
            const std::int32_t rowTerm = terms.rowTerm[std::size_t(y)];
            if (rowTerm < 0) {
                std::fill(out, out + person.cols, std::uint8_t(0));
                continue;
            }
            for (int x = 0; x < person.cols; ++x) {
                const std::int32_t columnTerm = terms.columnTerm[std::size_t(x)];
                out[x] = isPerson[x] >= personByte && columnTerm >= 0 && won[std::size_t(rowTerm + columnTerm)] ? 255 : 0;
            }
        }
    });
    return region;
}

// The rule's evidence: the model pixels inside the person won by its class, their share of the
// person and their mean winning probability, each compared with the rule's least value
// (equality passes).
Service::RegionEvidence judged(const RegionRule& rule, const ModelInput& input, const Decisions& decisions,
                               std::int64_t insideCount)
{
    std::int64_t count = 0;
    double sum = 0;
    for (std::size_t p = 0; p < decisions.labels.size(); ++p) {
        if (input.inside[p] && decisions.labels[p] == rule.classIndex) {
            ++count;
            sum += decisions.probabilities[p];
        }
    }
    Service::RegionEvidence evidence;
    evidence.modelPixelCount = count;
    evidence.meanWinningProbability = count > 0 ? sum / double(count) : 0;
    evidence.fractionOfPerson = double(count) / double(insideCount);
    evidence.accepted = evidence.fractionOfPerson >= rule.minimumPersonFraction
                        && evidence.meanWinningProbability >= rule.minimumMeanProbability
                        && count >= Service::minimumClassPixels;
    return evidence;
}

}  // namespace

PersonRegionSegmentationService::Analysis
PersonRegionSegmentationService::analyzeSynchronously(const Image& positive, const Image& personMask,
                                                      std::int64_t rotationDegrees) const
{
    const std::optional<int> r = quarterTurns(rotationDegrees);
    if (positive.isNull() || personMask.isNull() || positive.width() != personMask.width()
        || positive.height() != personMask.height() || positive.width() < 1 || positive.height() < 1 || !r)
        fail(ServiceError::Case::badInput);

    const cv::Mat colour = colourBuffer(positive);
    const cv::Mat person = personBuffer(personMask);
    const TurnedFrame frame{positive.width(), positive.height(), *r};
    const PersonCrop crop = personCrop(person, frame);
    const ModelInput input = modelInput(colour, person, frame, crop);

    const Tensor inputTensor = Tensor::viewOfFloats({1, side, side, 3}, input.values);
    const std::vector<float> scores = classScores(model_->predict(inputTensor));

    const std::int64_t insideCount = std::count(input.inside.begin(), input.inside.end(), true);
    if (insideCount == 0)
        fail(ServiceError::Case::badInput);
    const Decisions decisions = decide(scores);

    const ModelPixelTerms terms = modelPixelTerms(frame, crop);
    Analysis analysis;
    for (const RegionRule& rule : regionRules) {
        const RegionEvidence evidence = judged(rule, input, decisions, insideCount);
        analysis.evidence[rule.region] = evidence;
        if (!evidence.accepted)
            continue;
        try {
            analysis.masks[rule.region] = SegmentationService::grayMaskImageFromPixels(
                regionMask(person, terms, input, decisions, rule.classIndex));
        } catch (const std::exception&) {
            // A region whose image cannot be made simply has no mask; the analysis goes on.
        }
    }
    return analysis;
}

}  // namespace brisane
