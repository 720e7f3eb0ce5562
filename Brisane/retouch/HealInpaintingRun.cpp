#include "Brisane/retouch/HealInpaintingRun.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <span>
#include <stdexcept>

#include "Brisane/io/CancellationError.h"
#include "Brisane/platform/ImageDrawing.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/LargeMat.h"
#include "Brisane/retouch/HealCompositor.h"
#include "Brisane/retouch/HealPositiveDomain.h"
#include "Brisane/retouch/HealSpotGeometry.h"
#include "Brisane/retouch/HealTileGroups.h"
#include "Brisane/retouch/InpaintingModel.h"
#include "Brisane/retouch/MLTileRuntime.h"

namespace brisane {

namespace {

constexpr int side = InpaintingModel::tileSide;
constexpr std::size_t tilePixels = std::size_t(side) * side;
constexpr int rowGrain = 16;

// Where the soft weight starts to fall, where it reaches 0, and how far the hard model discs reach,
// beyond the spot's radius in tile pixels.
constexpr double softInner = 2, softOuter = 6, hardReach = 8;
constexpr std::uint8_t legacyMaskThreshold = 250;
constexpr double smallestBlurredWeight = 0.0001;

// A scratch matrix of `rows` × 512 of `type`, kept when it already is one.
void ensureScratch(cv::Mat& matrix, int rows, int type)
{
    if (matrix.rows != rows || matrix.cols != side || matrix.type() != type || !matrix.isContinuous())
        matrix = allocateLargeMat(rows, side, type, std::size_t(1) << 20);
}

// A spot as the tile sees it: centre and radius in tile pixels.
struct TileSpot {
    double x, y, rho;
};

std::vector<TileSpot> tileSpotsOf(const HealTileGroup& group, int width, int height)
{
    const double scale = double(side) / group.cropSide;
    std::vector<TileSpot> spots;
    spots.reserve(group.spots.size());
    for (const HealSpot& spot : group.spots)
        spots.push_back({scale * (spot.x * width - group.cropX), scale * (spot.y * height - group.cropY),
                         scale * healgeometry::spotRadius(spot.radius, width)});
    return spots;
}

void stopIfCancelled(const CancellationToken& cancellation)
{
    if (cancellation.isCancelled())
        throw CancellationError();
}

std::uint16_t toCode(double value)
{
    return std::uint16_t(std::clamp(std::round(value), 0.0, 65535.0));
}

template <typename Work>
void forEachRowBand(int rows, const Work& work)
{
    tbb::parallel_for(tbb::blocked_range<int>(0, rows, rowGrain), [&](const tbb::blocked_range<int>& band) {
        for (int row = band.begin(); row < band.end(); ++row)
            work(row);
    });
}

// Calls visit(column, distance) for every pixel of `row` whose centre lies within `reach` of the
// spot's centre; only the columns of the tile are visited, however large the spot.
template <typename Visit>
void visitDisc(const TileSpot& spot, double reach, int row, const Visit& visit)
{
    const double dy = row + 0.5 - spot.y;
    if (!(std::fabs(dy) <= reach))
        return;
    const double half = std::sqrt(reach * reach - dy * dy);
    const double first = std::clamp(std::ceil(spot.x - half - 0.5), 0.0, double(side));
    const double last = std::clamp(std::floor(spot.x + half - 0.5), -1.0, double(side - 1));
    for (int column = int(first); column <= int(last); ++column) {
        const double dx = column + 0.5 - spot.x;
        const double distance = std::sqrt(dx * dx + dy * dy);
        if (distance <= reach)
            visit(column, distance);
    }
}

// a × 255: 255 within rho + 2, falling linearly to 0 at rho + 6; overlapping spots keep the larger.
void drawSoftMask(const std::vector<TileSpot>& spots, cv::Mat& mask)
{
    ensureScratch(mask, side, CV_8U);
    forEachRowBand(side, [&](int row) {
        std::uint8_t* out = mask.ptr<std::uint8_t>(row);
        std::fill_n(out, side, std::uint8_t(0));
        for (const TileSpot& spot : spots)
            visitDisc(spot, spot.rho + softOuter, row, [&](int column, double distance) {
                const double weight = std::min(1.0, (spot.rho + softOuter - distance) / (softOuter - softInner));
                out[column] = std::max(out[column], std::uint8_t(std::lround(255 * std::max(0.0, weight))));
            });
    });
}

void drawModelMask(const std::vector<TileSpot>& spots, const cv::Mat& softMask, bool fullFeather, cv::Mat& mask)
{
    ensureScratch(mask, side, CV_32F);
    forEachRowBand(side, [&](int row) {
        float* out = mask.ptr<float>(row);
        if (!fullFeather) {
            const std::uint8_t* soft = softMask.ptr<std::uint8_t>(row);
            for (int column = 0; column < side; ++column)
                out[column] = soft[column] >= legacyMaskThreshold ? 1.0f : 0.0f;
            return;
        }
        std::fill_n(out, side, 0.0f);
        for (const TileSpot& spot : spots)
            visitDisc(spot, spot.rho + hardReach, row, [&](int column, double) { out[column] = 1.0f; });
    });
}

// The crop as a 512 × 512 tile: copied when it is 512 wide, else scaled with Lanczos.
void readRawTile(const cv::Mat& buffer, const cv::Rect& crop, const ColorSpace& space, cv::Mat& raw)
{
    if (crop.width == side) {
        ensureScratch(raw, side, CV_16UC4);
        buffer(crop).copyTo(raw);
        return;
    }
    // The image lives only for this call, so the buffer's pixels may be written again afterwards.
    const Image cropImage = makeImage(buffer(crop), space, AlphaMode::premultiplied);
    raw = drawImagePixels(cropImage, {side, side, PixelDepth::uint16, space}, DrawingInterpolation::high);
}

void fillModelInput(const cv::Mat& tile, const HealPositiveDomain* domain, cv::Mat& inputPlanes)
{
    ensureScratch(inputPlanes, 3 * side, CV_32F);
    float* input = inputPlanes.ptr<float>();
    forEachRowBand(side, [&](int row) {
        const std::uint16_t* pixel = tile.ptr<std::uint16_t>(row);
        const std::size_t first = std::size_t(row) * side;
        for (int column = 0; column < side; ++column, pixel += 4)
            for (int c = 0; c < 3; ++c) {
                const std::uint16_t code = domain ? domain->forward[std::size_t(c)][pixel[c]] : pixel[c];
                input[std::size_t(c) * tilePixels + first + std::size_t(column)] = float(code) / 65535.0f;
            }
    });
}

// The three residual planes and the weight plane: outside the soft mask the source's grain (its
// value minus its round trip through the tables) with weight 1, inside 0; each blurred; inside
// the mask, blurred grain over blurred weight (0 where almost no weight reached). Planes 0…2 of
// `fill` end as the fill, 0 outside the mask.
void computeResidualFill(const cv::Mat& raw, const cv::Mat& reconstructed, const cv::Mat& softMask,
                         const HealPositiveDomain& domain, const std::vector<TileSpot>& spots, InpaintingScratch& scratch)
{
    ensureScratch(scratch.fill, 4 * side, CV_32F);
    float* fill = scratch.fill.ptr<float>();
    forEachRowBand(side, [&](int row) {
        const std::uint16_t* rawPixel = raw.ptr<std::uint16_t>(row);
        const std::uint16_t* pixel = reconstructed.ptr<std::uint16_t>(row);
        const std::uint8_t* soft = softMask.ptr<std::uint8_t>(row);
        const std::size_t first = std::size_t(row) * side;
        for (int column = 0; column < side; ++column, rawPixel += 4, pixel += 4) {
            const bool outside = soft[column] == 0;
            for (std::size_t c = 0; c < 3; ++c) {
                const double roundTrip = domain.inverse[c][domain.forward[c][pixel[c]]];
                fill[c * tilePixels + first + std::size_t(column)] = outside ? float(rawPixel[c] - roundTrip) : 0.0f;
            }
            fill[3 * tilePixels + first + std::size_t(column)] = outside ? 1.0f : 0.0f;
        }
    });
    double largestRho = 0;
    for (const TileSpot& spot : spots)
        largestRho = std::max(largestRho, spot.rho);
    const double radius = residualBoxRadius(std::max(2.0, softOuter + largestRho));
    float* const planes[] = {fill, fill + tilePixels, fill + 2 * tilePixels, fill + 3 * tilePixels};
    blurThreeBoxPasses(planes, side, radius);
    forEachRowBand(side, [&](int row) {
        const std::uint8_t* soft = softMask.ptr<std::uint8_t>(row);
        const std::size_t first = std::size_t(row) * side;
        for (int column = 0; column < side; ++column) {
            const std::size_t k = first + std::size_t(column);
            const float weight = fill[3 * tilePixels + k];
            const bool filled = soft[column] != 0 && weight > smallestBlurredWeight;
            for (std::size_t c = 0; c < 3; ++c)
                fill[c * tilePixels + k] = filled ? fill[c * tilePixels + k] / weight : 0.0f;
        }
    });
}

// One channel of one output pixel before it is premultiplied by the soft weight a.
struct OutputSample {
    double source;     // raw code o
    float model;       // the model's value for this channel
    double a;
};

std::uint16_t domainSample(const OutputSample& sample, const HealPositiveDomain& domain, std::size_t channel,
                           std::uint16_t reconstructed, const float* fill)
{
    const std::uint16_t positiveSource = domain.forward[channel][reconstructed];
    const std::uint16_t positiveModel = std::isfinite(sample.model)
                                            ? toCode(std::clamp(double(sample.model), 0.0, 1.0) * 65535)
                                            : positiveSource;
    const double inverseSource = domain.inverse[channel][positiveSource];
    const double inverseModel = domain.inverse[channel][positiveModel];
    double value;
    if (fill) {
        const double filled = std::isfinite(*fill) ? *fill : 0.0;
        value = std::round(sample.a * filled + (1 - sample.a) * (sample.source - inverseSource) + inverseModel);
    } else {
        value = sample.source + inverseModel - inverseSource;
    }
    return toCode(sample.a * std::clamp(value, 0.0, 65535.0));
}

// Without a domain the model value is the stored value; one that is not a finite number leaves the
// source value in its place, as the domain path does.
std::uint16_t plainSample(const OutputSample& sample)
{
    if (!std::isfinite(sample.model))
        return toCode(sample.a * sample.source);
    return toCode(double(sample.model) * sample.a * 65535);
}

void composeOutputTile(const cv::Mat& raw, const cv::Mat& reconstructed, const cv::Mat& softMask,
                       const std::vector<float>& model, const HealPositiveDomain* domain, const float* fill,
                       cv::Mat& output)
{
    ensureScratch(output, side, CV_16UC4);
    forEachRowBand(side, [&](int row) {
        const std::uint16_t* rawPixel = raw.ptr<std::uint16_t>(row);
        const std::uint16_t* pixel = reconstructed.ptr<std::uint16_t>(row);
        const std::uint8_t* soft = softMask.ptr<std::uint8_t>(row);
        std::uint16_t* out = output.ptr<std::uint16_t>(row);
        const std::size_t first = std::size_t(row) * side;
        for (int column = 0; column < side; ++column, rawPixel += 4, pixel += 4, out += 4) {
            if (soft[column] == 0) {
                std::fill_n(out, 4, std::uint16_t(0));
                continue;
            }
            const double a = soft[column] / 255.0;
            const std::size_t k = first + std::size_t(column);
            for (std::size_t c = 0; c < 3; ++c) {
                const OutputSample sample{double(rawPixel[c]), model[c * tilePixels + k], a};
                out[c] = domain ? domainSample(sample, *domain, c, pixel[c], fill ? fill + c * tilePixels + k : nullptr)
                                : plainSample(sample);
            }
            out[3] = toCode(a * 65535);
        }
    });
}

// Source-over of premultiplied pixels: target = tile + target × (1 − tile alpha).
void layOver(const cv::Mat& tile, cv::Mat target)
{
    forEachRowBand(tile.rows, [&](int row) {
        const std::uint16_t* in = tile.ptr<std::uint16_t>(row);
        std::uint16_t* out = target.ptr<std::uint16_t>(row);
        for (int column = 0; column < tile.cols; ++column, in += 4, out += 4) {
            if ((in[0] | in[1] | in[2] | in[3]) == 0)
                continue;
            const double keep = 1 - in[3] / 65535.0;
            for (int c = 0; c < 4; ++c)
                out[c] = toCode(in[c] + out[c] * keep);
        }
    });
}

void composite(const cv::Mat& output, cv::Mat& buffer, const cv::Rect& crop, const ColorSpace& space)
{
    if (crop.width == side) {
        layOver(output, buffer(crop));
        return;
    }
    // The image lives only for this call, so the scratch tile may be written again afterwards.
    const Image tile = makeImage(output, space, AlphaMode::premultiplied);
    const cv::Mat scaled =
        drawImagePixels(tile, {crop.width, crop.height, PixelDepth::uint16, space}, DrawingInterpolation::high);
    layOver(scaled, buffer(crop));
}

// Bitmaps that cannot be made (no memory, a size the drawing refuses) end the bake with the
// compositor's error; the model's errors are not caught here.
template <typename Drawing>
void drawOrFail(const Drawing& drawing)
{
    try {
        drawing();
    } catch (const std::bad_alloc&) {
        throw HealCompositor::CompositorError();
    } catch (const std::invalid_argument&) {
        throw HealCompositor::CompositorError();
    } catch (const cv::Exception&) {
        throw HealCompositor::CompositorError();
    }
}

void bakeGroup(const HealTileGroup& group, const InpaintingRun& run, cv::Mat& buffer, const ColorSpace& space,
               const HealPositiveDomain* domain, const InpaintingModel& model, InpaintingScratch& scratch)
{
    const cv::Rect crop(group.cropX, group.cropY, group.cropSide, group.cropSide);
    const std::vector<TileSpot> spots = tileSpotsOf(group, buffer.cols, buffer.rows);
    drawOrFail([&] { readRawTile(buffer, crop, space, scratch.raw); });
    const cv::Mat* reconstructed = &scratch.raw;
    if (domain && domain->reconstruction) {
        ensureScratch(scratch.reconstructed, side, CV_16UC4);
        scratch.raw.copyTo(scratch.reconstructed);
        ClippedChannelReconstruction::reconstructRGB16Pixels(scratch.reconstructed.ptr<std::uint16_t>(), 4 * tilePixels,
                                                             *domain->reconstruction);
        reconstructed = &scratch.reconstructed;
    }
    fillModelInput(*reconstructed, domain, scratch.input);
    drawSoftMask(spots, scratch.softMask);
    drawModelMask(spots, scratch.softMask, run.fullFeather, scratch.modelMask);

    const std::vector<float> inpainted =
        model.inpaintTile(std::span<const float>(scratch.input.ptr<float>(), 3 * tilePixels),
                          std::span<const float>(scratch.modelMask.ptr<float>(), tilePixels));
    if (inpainted.size() != 3 * tilePixels)
        throw MLTileRuntime::RuntimeError(MLTileRuntime::RuntimeError::Case::badOutput);

    const bool residualFill = run.residualFill && domain;
    if (residualFill)
        computeResidualFill(scratch.raw, *reconstructed, scratch.softMask, *domain, spots, scratch);
    composeOutputTile(scratch.raw, *reconstructed, scratch.softMask, inpainted, domain,
                      residualFill ? scratch.fill.ptr<float>() : nullptr, scratch.output);
    drawOrFail([&] { composite(scratch.output, buffer, crop, space); });
}

// Three box passes down a block of `length` steps of `width` values each (row-major): every pass
// replaces a value by the sum of the values within `radius` steps of it (outside counting 0)
// times `scale`, as a running sum carried down all `width` columns at once. The result ends in
// `block`; `spare` is a second block and `sums` `width` floats.
void threeBoxPasses(float* block, float* spare, int length, int width, int radius, float scale, float* sums)
{
    float* from = block;
    float* to = spare;
    const auto row = [&](float* values, int step) { return values + std::size_t(step) * std::size_t(width); };
    for (int pass = 0; pass < 3; ++pass) {
        std::fill_n(sums, width, 0.0f);
        for (int step = 0; step < std::min(radius, length - 1) + 1; ++step)
            for (int k = 0; k < width; ++k)
                sums[k] += row(from, step)[k];
        for (int step = 0; step < length; ++step) {
            float* out = row(to, step);
            for (int k = 0; k < width; ++k)
                out[k] = sums[k] * scale;
            if (const int entering = step + radius + 1; entering < length)
                for (int k = 0; k < width; ++k)
                    sums[k] += row(from, entering)[k];
            if (const int leaving = step - radius; leaving >= 0)
                for (int k = 0; k < width; ++k)
                    sums[k] -= row(from, leaving)[k];
        }
        std::swap(from, to);
    }
    std::copy_n(from, std::size_t(length) * std::size_t(width), block);
}

// Lines blurred together: two blocks of 32 × 512 floats stay below the size malloc maps afresh.
constexpr int columnBand = 32;

}  // namespace

double residualBoxRadius(double reach)
{
    return std::max(1.0, std::round((std::sqrt(4 * reach * reach + 1) - 1) / 2));
}

void blurThreeBoxPasses(std::span<float* const> planes, int size, double radius)
{
    // A window wider than the plane sums the whole line; only the divisor keeps the radius.
    const int window = int(std::min(radius, double(size)));
    const auto scale = float(1 / (2 * radius + 1));
    const std::size_t lines = std::size_t(size), bands = (lines + columnBand - 1) / columnBand;
    // Bands of 32 lines are gathered into a block whose steps run along the lines, so that the
    // running sums of 32 lines move together. The horizontal and vertical sums commute: three
    // along the rows, then three down the columns.
    for (const bool alongRows : {true, false})
        tbb::parallel_for(std::size_t(0), planes.size() * bands, [&](std::size_t k) {
            float* plane = planes[k / bands];
            const std::size_t first = (k % bands) * columnBand, width = std::min<std::size_t>(columnBand, lines - first);
            std::vector<float> block(lines * width), spare(block.size());
            std::vector<float> sums(width);
            // Step `step`, line `line` of the band is plane[first + line][step] along the rows,
            // plane[step][first + line] down the columns; the plane is read and written in the order
            // it lies in memory.
            if (alongRows) {
                for (std::size_t line = 0; line < width; ++line)
                    for (std::size_t step = 0; step < lines; ++step)
                        block[step * width + line] = plane[(first + line) * lines + step];
            } else {
                for (std::size_t step = 0; step < lines; ++step)
                    std::copy_n(plane + step * lines + first, width, block.data() + step * width);
            }
            threeBoxPasses(block.data(), spare.data(), size, int(width), window, scale, sums.data());
            if (alongRows) {
                for (std::size_t line = 0; line < width; ++line)
                    for (std::size_t step = 0; step < lines; ++step)
                        plane[(first + line) * lines + step] = block[step * width + line];
            } else {
                for (std::size_t step = 0; step < lines; ++step)
                    std::copy_n(block.data() + step * width, width, plane + step * lines + first);
            }
        });
}

void bakeInpaintingRun(const InpaintingRun& run, cv::Mat& buffer, const ColorSpace& space,
                       const HealPositiveDomain* positiveDomain, const InpaintingModel* model,
                       InpaintingScratch& scratch, const CancellationToken& cancellation)
{
    if (!model || !run.spots)
        throw HealCompositor::CompositorError();
    for (const HealTileGroup& group : makeTileGroups(*run.spots, buffer.cols, buffer.rows)) {
        stopIfCancelled(cancellation);
        bakeGroup(group, run, buffer, space, positiveDomain, *model, scratch);
    }
}

}  // namespace brisane
