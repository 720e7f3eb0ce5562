// The localized update of a denoise result: after a heal edit the source changed only inside a
// few rectangles, so only the model tiles whose output can differ run again, and every other
// pixel keeps the earlier result.
//
// Why the result equals a full pass: a replaced pixel lies in a changed tile, and every tile
// covering it overlaps that changed tile, so it is a contributor of the component; contributors
// are added in plan order through the very arithmetic of the full pass (DenoiseTiles.h), so the
// pixel receives the same sums in the same order. A pixel outside the changed tiles is covered
// only by tiles whose input did not change, so the previous result already holds its value.

#include <opencv2/core.hpp>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <new>

#include "Brisane/platform/ImageDrawing.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/SerialQueue.h"
#include "Brisane/retouch/DenoisePass.h"
#include "Brisane/retouch/DenoiseTiles.h"
#include "Brisane/retouch/WorkingBitmap.h"

namespace brisane {

using namespace denoisetiles;

namespace {

// Half-open pixel rectangle: a pixel belongs when min ≤ coordinate < max.
struct PixelRect {
    int minX = 0, minY = 0, maxX = 0, maxY = 0;

    int width() const { return maxX - minX; }
    int height() const { return maxY - minY; }
    long long area() const { return (long long)width() * height(); }
    bool overlaps(const PixelRect& other) const
    {
        return minX < other.maxX && other.minX < maxX && minY < other.maxY && other.minY < maxY;
    }
    PixelRect enclosing(const PixelRect& other) const
    {
        return {std::min(minX, other.minX), std::min(minY, other.minY), std::max(maxX, other.maxX),
                std::max(maxY, other.maxY)};
    }
    Rect rect() const { return {double(minX), double(minY), double(width()), double(height())}; }
};

// Changed tiles that overlap one another, the tiles whose outputs reach them and the rectangle
// enclosing the changed tiles. Tile numbers are positions in the plan.
struct LocalComponent {
    std::vector<int> changed;       // ascending
    std::vector<int> contributors;  // plan order
    PixelRect bounds;
};

// A dirty rectangle on the pixel grid: edges rounded outward and clamped to the image; none when
// an edge is not finite or nothing is left.
std::optional<PixelRect> pixelRect(const Rect& dirty, int width, int height)
{
    if (!std::isfinite(dirty.x) || !std::isfinite(dirty.y) || !std::isfinite(dirty.width)
        || !std::isfinite(dirty.height) || !std::isfinite(dirty.x + dirty.width)
        || !std::isfinite(dirty.y + dirty.height))
        return std::nullopt;
    const Rect r = dirty.standardized();
    auto clamped = [](double value, int limit) { return int(std::clamp(value, 0.0, double(limit))); };
    const PixelRect pixels{clamped(std::floor(r.minX()), width), clamped(std::floor(r.minY()), height),
                           clamped(std::ceil(r.maxX()), width), clamped(std::ceil(r.maxY()), height)};
    if (pixels.minX < pixels.maxX && pixels.minY < pixels.maxY)
        return pixels;
    return std::nullopt;
}

std::vector<PixelRect> tileRects(const TilePlan& plan, int side, int width, int height)
{
    std::vector<PixelRect> rects;
    rects.reserve(plan.tiles.size());
    for (const Tile& tile : plan.tiles)
        rects.push_back({tile.x, tile.y, std::min(width, tile.x + side), std::min(height, tile.y + side)});
    return rects;
}

// Groups the changed tiles: a seed, then every still ungrouped changed tile overlapping a tile
// of the group, walked in the order they joined, until the group stops growing.
std::vector<LocalComponent> localComponents(const std::vector<int>& changed, const std::vector<PixelRect>& rects)
{
    std::vector<LocalComponent> components;
    std::vector<bool> grouped(changed.size(), false);
    for (std::size_t seed = 0; seed < changed.size(); ++seed) {
        if (grouped[seed])
            continue;
        grouped[seed] = true;
        std::vector<std::size_t> members{seed};
        for (std::size_t walked = 0; walked < members.size(); ++walked) {
            const PixelRect& rect = rects[std::size_t(changed[members[walked]])];
            for (std::size_t other = 0; other < changed.size(); ++other)
                if (!grouped[other] && rect.overlaps(rects[std::size_t(changed[other])])) {
                    grouped[other] = true;
                    members.push_back(other);
                }
        }
        LocalComponent component;
        for (std::size_t member : members)
            component.changed.push_back(changed[member]);
        std::sort(component.changed.begin(), component.changed.end());
        component.bounds = rects[std::size_t(component.changed.front())];
        for (int tile : component.changed)
            component.bounds = component.bounds.enclosing(rects[std::size_t(tile)]);
        for (std::size_t tile = 0; tile < rects.size(); ++tile)
            if (std::any_of(component.changed.begin(), component.changed.end(),
                            [&](int c) { return rects[tile].overlaps(rects[std::size_t(c)]); }))
                component.contributors.push_back(int(tile));
        components.push_back(std::move(component));
    }
    return components;
}

// The source's working pixels over `region`: read in place when the source already is in the
// working format, otherwise only that region is converted (drawing without interpolation works
// pixel by pixel, so a region converts exactly as it would inside the whole image).
cv::Mat sourceRegion(const Image& source, const ColorSpace& space, const PixelRect& region)
{
    const cv::Rect roi(region.minX, region.minY, region.width(), region.height());
    if (std::optional<cv::Mat> pixels = workingPixelsInPlace(source, space))
        return (*pixels)(roi);
    const cv::Mat& pixels = imagePixels(source);
    return workingBitmap(makeImage(pixels(roi), source.colorSpace(), source.alphaMode()), space);
}

// One component's feathered sums over its bounds (four planes: red, green, blue, weight) and
// the mask of the pixels its changed tiles cover.
class ComponentSums {
public:
    ComponentSums(const LocalComponent& component, const std::vector<PixelRect>& rects) : bounds_(component.bounds)
    {
        const std::size_t pixels = std::size_t(bounds_.area());
        try {
            sums_.assign(4 * pixels, 0.0f);
            mask_.assign(pixels, 0);
        } catch (const std::bad_alloc&) {
            throw DenoisePass::PassError::contextCreationFailed();
        }
        for (int tile : component.changed) {
            const PixelRect& rect = rects[std::size_t(tile)];
            for (int y = rect.minY; y < rect.maxY; ++y)
                std::fill_n(&mask_[index(rect.minX, y)], rect.width(), std::uint8_t(1));
        }
    }

    // Adds a tile's output over the pixels of its rect that lie inside the bounds.
    void add(const Tile& tile, const PixelRect& rect, const TilePlan& plan, int side, std::span<const float> output)
    {
        const int x0 = std::max(rect.minX, bounds_.minX), x1 = std::min(rect.maxX, bounds_.maxX);
        const int y0 = std::max(rect.minY, bounds_.minY), y1 = std::min(rect.maxY, bounds_.maxY);
        if (x0 >= x1 || y0 >= y1)
            return;
        const std::size_t plane = std::size_t(side) * std::size_t(side);
        const std::size_t pixels = std::size_t(bounds_.area());
        const float* columnWeights = plan.columnWeightsOf(tile).data() + (x0 - tile.x);
        const std::vector<float>& rowWeights = plan.rowWeightsOf(tile);
        tbb::parallel_for(tbb::blocked_range<int>(y0, y1, 16), [&](const tbb::blocked_range<int>& rows) {
            for (int y = rows.begin(); y != rows.end(); ++y) {
                float* red = &sums_[index(x0, y)];
                const float* out = output.data() + std::size_t(y - tile.y) * std::size_t(side) + std::size_t(x0 - tile.x);
                addWeightedRow(red, red + pixels, red + 2 * pixels, red + 3 * pixels, out, out, plane, columnWeights,
                               rowWeights[std::size_t(y - tile.y)], x1 - x0);
            }
        });
    }

    // The new colour of every pixel of the changed tiles, with the source's alpha.
    void writeChangedPixels(cv::Mat& output, const cv::Mat& source, const PixelRect& sourceOrigin) const
    {
        const std::size_t pixels = std::size_t(bounds_.area());
        tbb::parallel_for(tbb::blocked_range<int>(bounds_.minY, bounds_.maxY, 16), [&](const tbb::blocked_range<int>& rows) {
            for (int y = rows.begin(); y != rows.end(); ++y) {
                std::uint16_t* out = output.ptr<std::uint16_t>(y);
                const std::uint16_t* in = source.ptr<std::uint16_t>(y - sourceOrigin.minY);
                for (int x = bounds_.minX; x < bounds_.maxX; ++x) {
                    const std::size_t at = index(x, y);
                    if (!mask_[at])
                        continue;
                    for (std::size_t c = 0; c < 3; ++c)
                        out[4 * x + int(c)] = meanSample(sums_[c * pixels + at], sums_[3 * pixels + at]);
                    out[4 * x + 3] = in[4 * (x - sourceOrigin.minX) + 3];
                }
            }
        });
    }

private:
    std::size_t index(int x, int y) const
    {
        return std::size_t(y - bounds_.minY) * std::size_t(bounds_.width()) + std::size_t(x - bounds_.minX);
    }

    PixelRect bounds_;
    std::vector<float> sums_;
    std::vector<std::uint8_t> mask_;
};

// A model output replaced where it is not finite by the tile's input value (what the sums do
// anyway), so that it can be kept and added again without its input.
void sanitiseOutput(std::span<float> output, std::span<const float> input)
{
    for (std::size_t k = 0; k < output.size(); ++k)
        if (!std::isfinite(output[k]))
            output[k] = input[k];
}

}  // namespace

bool DenoisePass::takesLocalizedPlan(long long planned, long long total, long long largestBoundsArea, int width,
                                     int height)
{
    return planned * 10 < total * 7 && largestBoundsArea * 2 < (long long)width * height
           && largestBoundsArea * 25 <= 536'870'912LL;
}

DenoisePass::LocalUpdateResult DenoisePass::updatedDenoisedImage(const Image& source, const Image& previousDenoised,
                                                                 const std::vector<Rect>& dirtyRects,
                                                                 bool allowFullFallback,
                                                                 const ProgressHandler& onProgress,
                                                                 const CancellationToken& cancellation) const
{
    return queue_->sync(
        [&] { return runLocalUpdate(source, previousDenoised, dirtyRects, allowFullFallback, onProgress, cancellation); });
}

DenoisePass::LocalUpdateResult DenoisePass::runLocalUpdate(const Image& source, const Image& previousDenoised,
                                                           const std::vector<Rect>& dirtyRects, bool allowFullFallback,
                                                           const ProgressHandler& onProgress,
                                                           const CancellationToken& cancellation) const
{
    stopIfCancelled(cancellation);
    if (source.isNull() || source.width() <= 0 || source.height() <= 0)
        throw PassError::contextCreationFailed();
    const int width = source.width(), height = source.height(), side = runtime_->side();
    const TilePlan plan = planTiles(width, height, side);
    const int total = int(plan.tiles.size());
    const PixelRect wholeImage{0, 0, width, height};

    if (previousDenoised.isNull() || previousDenoised.width() != width || previousDenoised.height() != height) {
        if (!allowFullFallback)
            throw PassError::localUpdateRequiresFullPass(total, total);
        return {runFullPass(source, onProgress, cancellation), total, total, true, wholeImage.rect()};
    }

    std::vector<PixelRect> dirty;
    for (const Rect& rect : dirtyRects)
        if (std::optional<PixelRect> pixels = pixelRect(rect, width, height))
            dirty.push_back(*pixels);
    const std::vector<PixelRect> rects = tileRects(plan, side, width, height);
    std::vector<int> changed;
    for (std::size_t tile = 0; tile < rects.size(); ++tile)
        if (std::any_of(dirty.begin(), dirty.end(), [&](const PixelRect& d) { return rects[tile].overlaps(d); }))
            changed.push_back(int(tile));
    if (changed.empty()) {
        if (onProgress)
            onProgress(1.0);
        return {previousDenoised, 0, total, false, std::nullopt};
    }

    const std::vector<LocalComponent> components = localComponents(changed, rects);
    // Counted as the plan defines them: a tile contributing to two components counts twice, in
    // `planned` (which the 70 % rule and the callers' messages read) and in the processed count,
    // although it runs only once below.
    long long planned = 0, largest = 0;
    PixelRect affected = rects[std::size_t(changed.front())];
    for (const LocalComponent& component : components) {
        planned += (long long)component.contributors.size();
        largest = std::max(largest, component.bounds.area());
        affected = affected.enclosing(component.bounds);
    }
    if (!takesLocalizedPlan(planned, total, largest, width, height)) {
        if (!allowFullFallback)
            throw PassError::localUpdateRequiresFullPass(int(planned), total);
        return {runFullPass(source, onProgress, cancellation), total, total, true, affected.rect()};
    }

    stopIfCancelled(cancellation);
    const ColorSpace space = rgbDrawingSpace(source);
    cv::Mat output = workingBitmap(previousDenoised, space);  // its pixels stay wherever no tile changed

    // How many components still need each tile: a tile needed again keeps its output.
    std::vector<int> usesLeft(plan.tiles.size(), 0);
    for (const LocalComponent& component : components)
        for (int tile : component.contributors)
            ++usesLeft[std::size_t(tile)];
    std::map<int, std::vector<float>> keptOutputs;

    const std::size_t tileValues = 3 * std::size_t(side) * std::size_t(side);
    const std::size_t inFlight = std::size_t(tilesInFlight_);
    std::vector<float> inputs, outputs;
    long long contributions = 0;
    for (const LocalComponent& component : components) {
        stopIfCancelled(cancellation);
        PixelRect readRegion = rects[std::size_t(component.contributors.front())];
        for (int tile : component.contributors)
            readRegion = readRegion.enclosing(rects[std::size_t(tile)]);
        const cv::Mat sourcePixels = sourceRegion(source, space, readRegion);
        ComponentSums sums(component, rects);

        for (std::size_t first = 0; first < component.contributors.size(); first += inFlight) {
            const std::size_t count = std::min(inFlight, component.contributors.size() - first);
            stopIfCancelled(cancellation);
            std::vector<int> toRun;
            for (std::size_t k = 0; k < count; ++k)
                if (!keptOutputs.count(component.contributors[first + k]))
                    toRun.push_back(component.contributors[first + k]);
            if (!toRun.empty()) {
                inputs.resize(toRun.size() * tileValues);
                outputs.resize(toRun.size() * tileValues);
                tbb::parallel_for(tbb::blocked_range<int>(0, int(toRun.size()) * side, 16), [&](const tbb::blocked_range<int>& rows) {
                    for (int r = rows.begin(); r != rows.end(); ++r)
                        fillTileRow(sourcePixels, readRegion.minX, readRegion.minY, width, height,
                                    plan.tiles[std::size_t(toRun[std::size_t(r / side)])], side, r % side,
                                    std::span<float>(inputs).subspan(std::size_t(r / side) * tileValues, tileValues));
                });
                runtime_->denoiseTiles(inputs, outputs);
                stopIfCancelled(cancellation);
                for (std::size_t k = 0; k < toRun.size(); ++k) {
                    const std::span<float> fresh = std::span<float>(outputs).subspan(k * tileValues, tileValues);
                    sanitiseOutput(fresh, std::span<const float>(inputs).subspan(k * tileValues, tileValues));
                    if (usesLeft[std::size_t(toRun[k])] > 1)  // a later component needs it too
                        keptOutputs[toRun[k]].assign(fresh.begin(), fresh.end());
                }
            }
            for (std::size_t k = 0, ran = 0; k < count; ++k) {
                if (k > 0)
                    stopIfCancelled(cancellation);
                const int tile = component.contributors[first + k];
                auto kept = keptOutputs.find(tile);
                const bool runNow = ran < toRun.size() && toRun[ran] == tile;
                const std::span<const float> tileOutput =
                    runNow ? std::span<const float>(outputs).subspan(ran++ * tileValues, tileValues)
                           : std::span<const float>(kept->second);
                sums.add(plan.tiles[std::size_t(tile)], rects[std::size_t(tile)], plan, side, tileOutput);
                if (--usesLeft[std::size_t(tile)] == 0 && kept != keptOutputs.end())
                    keptOutputs.erase(kept);
                ++contributions;
                if (onProgress)
                    onProgress(double(contributions) / double(planned));
            }
        }
        stopIfCancelled(cancellation);
        sums.writeChangedPixels(output, sourcePixels, readRegion);
    }

    stopIfCancelled(cancellation);
    Image result = makeImage(std::move(output), space, AlphaMode::premultiplied);
    stopIfCancelled(cancellation);
    return {result, int(contributions), total, false, affected.rect()};
}

}  // namespace brisane
