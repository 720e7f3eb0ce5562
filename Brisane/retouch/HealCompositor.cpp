/*
 * Turns a spot list into runs of one healing path and passes one image through them, each run
 * working on the pixels the earlier ones left. Filter runs go straight to the engine, while
 * neighbouring donor and inpainting runs are gathered into a stretch, so the image is drawn into a
 * buffer and wrapped again once per stretch. The bake and the dirty regions both get their paths
 * from the same grouping step. Resolving a donor offset stands apart: it reads no pixels and uses
 * only the shared spot geometry.
 */
#include "Brisane/retouch/HealCompositor.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <new>

#include "Brisane/engine/NegativeConversionEngine.h"
#include "Brisane/io/CancellationError.h"
#include "Brisane/platform/ImageDrawing.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/SerialQueue.h"
#include "Brisane/retouch/HealDonorLevelCopy.h"
#include "Brisane/retouch/HealInpaintingRun.h"
#include "Brisane/retouch/HealPositiveDomain.h"
#include "Brisane/retouch/HealSpotGeometry.h"
#include "Brisane/retouch/HealTileGroups.h"
#include "Brisane/retouch/InpaintingModel.h"

namespace brisane {

namespace {

constexpr int inpaintingMinimumSide = 512;

enum class RunPath { clone, mlLegacy, mlFullFeather, mlResidualFill, donor };

bool endsWith(const std::string& text, const char* suffix)
{
    const std::string_view tail(suffix);
    // The length test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the suffix.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The order of the tests decides the result: the donor identifier is matched before availability
// is looked at, so a donor spot never depends on the model, and an identifier with neither suffix
// ends as the first generation.
RunPath pathOf(const HealSpot& spot, bool inpaintingAvailable)
{
    if (!spot.engine)
        return RunPath::clone;
    if (*spot.engine == HealSpot::donorLevelEngine)
        return RunPath::donor;
    if (!inpaintingAvailable)
        return RunPath::clone;  // an inpainting spot falls back to the filter healing
    if (endsWith(*spot.engine, HealSpot::modelEngineSuffix))
        return RunPath::mlResidualFill;
    if (endsWith(*spot.engine, HealSpot::legacyModelEngineSuffix))
        return RunPath::mlFullFeather;
    return RunPath::mlLegacy;
}

bool isInpainting(RunPath path)
{
    return path == RunPath::mlLegacy || path == RunPath::mlFullFeather || path == RunPath::mlResidualFill;
}

void stopIfCancelled(const CancellationToken& cancellation)
{
    if (cancellation.isCancelled())
        throw CancellationError();
}

}  // namespace

// Consecutive spots of one path.
struct HealRun {
    RunPath path;
    std::vector<HealSpot> spots;
};

HealCompositor::HealCompositor(std::shared_ptr<NegativeConversionEngine> engine,
                               std::shared_ptr<const InpaintingModel> runtime)
    : engine_(std::move(engine)), runtime_(std::move(runtime)), queue_(std::make_unique<SerialQueue>(queueLabel))
{
}

// Defined here, where SerialQueue is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
HealCompositor::~HealCompositor() = default;

std::optional<std::string> HealCompositor::modelVersion() const
{
    if (!runtime_)
        return std::nullopt;
    return currentEngineVersion(runtime_->modelVersion());
}

std::string HealCompositor::currentEngineVersion(const std::string& modelVersion)
{
    return modelVersion + HealSpot::modelEngineSuffix;
}

bool HealCompositor::isDonorEngine(const std::optional<std::string>& engine)
{
    return engine && *engine == HealSpot::donorLevelEngine;
}

// Tells only what the identifier says: it is true for unknown identifiers too, and also when a
// bake would fall back to the filter healing.
bool HealCompositor::isMLEngine(const std::optional<std::string>& engine)
{
    return engine && *engine != HealSpot::donorLevelEngine;
}

namespace {

// Sanitised spots, their paths, and consecutive spots of one path as runs (never reordered).
std::vector<HealRun> runsOf(const std::vector<HealSpot>& spots, bool inpaintingAvailable)
{
    std::vector<HealRun> runs;
    for (const HealSpot& raw : spots) {
        const HealSpot spot = healgeometry::sanitised(raw);
        const RunPath path = pathOf(spot, inpaintingAvailable);
        // Only neighbours are joined: clone, donor, donor, clone gives three runs. Joining the two
        // clone runs would change what the donor spots read. Different inpainting generations also
        // start separate runs.
        if (runs.empty() || runs.back().path != path)
            runs.push_back({path, {}});
        runs.back().spots.push_back(spot);
    }
    return runs;
}

}  // namespace

Image HealCompositor::bakeHealedSource(const Image& source, const std::vector<HealSpot>& spots,
                                       const std::optional<NegativeAutoAnalysis>& analysis,
                                       std::optional<FilmType> filmType, const CancellationToken& cancellation) const
{
    // Tested before the null check, so a null source with no spots is handed back instead of
    // throwing.
    if (spots.empty())
        return source;
    if (source.isNull())
        throw CompositorError();
    const bool inpaintingAvailable =
        runtime_ && source.width() >= inpaintingMinimumSide && source.height() >= inpaintingMinimumSide;
    const std::vector<HealRun> runs = runsOf(spots, inpaintingAvailable);
    // The tables only matter to inpainting runs, so they are built only when there is one.
    std::optional<HealPositiveDomain> positiveDomain;
    if (std::any_of(runs.begin(), runs.end(), [](const HealRun& run) { return isInpainting(run.path); }))
        positiveDomain = HealPositiveDomain::make(analysis, filmType);

    Image current = source;
    for (std::size_t at = 0; at < runs.size();) {
        if (runs[at].path == RunPath::clone) {
            current = engine_->renderHealedSource(current, runs[at].spots);
            ++at;
            continue;
        }
        std::vector<HealRun> stretch;
        // The run at this position is not a clone run, so the stretch gets at least one run and
        // the outer loop moves on.
        for (; at < runs.size() && runs[at].path != RunPath::clone; ++at)
            stretch.push_back(runs[at]);
        // The work item uses these locals by reference, which holds because its result is awaited
        // here before any of them changes.
        current = queue_->sync([&] {
            return bakeBufferedRuns(current, stretch, positiveDomain ? &*positiveDomain : nullptr, cancellation);
        });
    }
    return current;
}

Image HealCompositor::bakeBufferedRuns(const Image& image, const std::vector<HealRun>& runs,
                                       const HealPositiveDomain* positiveDomain,
                                       const CancellationToken& cancellation) const
{
    stopIfCancelled(cancellation);
    const ColorSpace space = rgbDrawingSpace(image);
    cv::Mat buffer;
    try {
        buffer = drawImagePixels(image, {image.width(), image.height(), PixelDepth::uint16, space},
                                 DrawingInterpolation::none);
        // The donor copy finds a pixel at y × width + x with no row padding, so the rows must lie
        // directly one after another.
        if (!buffer.isContinuous())
            buffer = buffer.clone();
    } catch (const std::bad_alloc&) {
        // Only failures while making the buffer become CompositorError; what the model throws
        // later passes through unchanged.
        throw CompositorError();
    } catch (const std::invalid_argument&) {
        throw CompositorError();
    } catch (const cv::Exception&) {
        throw CompositorError();
    }
    stopIfCancelled(cancellation);

    // Kept outside the loop so that later spots reuse the memory; the donor blocks grow only when
    // a spot needs more.
    DonorScratch scratch;
    InpaintingScratch inpaintingScratch;
    for (const HealRun& run : runs) {
        if (run.path == RunPath::donor) {
            for (const HealSpot& spot : run.spots) {
                stopIfCancelled(cancellation);
                bakeDonorSpot(spot, buffer.ptr<std::uint16_t>(), buffer.cols, buffer.rows, scratch);
            }
            continue;
        }
        InpaintingRun inpainting;
        inpainting.spots = &run.spots;
        // The first generation gets neither flag, the second only the full feather, the third
        // both.
        inpainting.fullFeather = run.path != RunPath::mlLegacy;
        inpainting.residualFill = run.path == RunPath::mlResidualFill;
        bakeInpaintingRun(inpainting, buffer, space, positiveDomain, runtime_.get(), inpaintingScratch, cancellation);
    }
    stopIfCancelled(cancellation);
    return makeImage(std::move(buffer), space, AlphaMode::premultiplied);
}

std::vector<Rect> HealCompositor::conservativeDirtyRegions(const std::vector<HealSpot>& spots, int width,
                                                           int height) const
{
    if (spots.empty() || width <= 0 || height <= 0)
        return {};
    const bool inpaintingAvailable = width >= inpaintingMinimumSide && height >= inpaintingMinimumSide;
    std::vector<Rect> regions;
    for (const HealRun& run : runsOf(spots, inpaintingAvailable)) {
        if (isInpainting(run.path)) {
            for (const HealTileGroup& group : makeTileGroups(run.spots, width, height))
                regions.push_back({double(group.cropX), double(group.cropY), double(group.cropSide), double(group.cropSide)});
            continue;
        }
        for (const HealSpot& spot : run.spots) {
            const double cx = spot.x * width, cy = spot.y * height;
            // With a spot radius of 10 pixels the reach is 17: a centre at 100.4 covers 83 to 118,
            // and one at 5 is cut to 0 to 22.
            const double reach = 1.5 * healgeometry::spotRadius(spot.radius, width) + 2;
            const double x0 = std::max(0.0, std::floor(cx - reach)), x1 = std::min(double(width), std::ceil(cx + reach));
            const double y0 = std::max(0.0, std::floor(cy - reach)), y1 = std::min(double(height), std::ceil(cy + reach));
            // A spot lying wholly outside the image has its clipped edges crossed or equal and
            // adds no region.
            if (x0 < x1 && y0 < y1)
                regions.push_back({x0, y0, x1 - x0, y1 - y0});
        }
    }
    return regions;
}

// A stored offset of (0, 0) is taken literally here, whereas the donor copy replaces it with an
// automatic one of 3.6 r before limiting.
std::optional<HealCompositor::DonorOffset> HealCompositor::resolvedDonorOffset(double spotX, double spotY,
                                                                               double radiusFraction, double dx,
                                                                               double dy, int width, int height)
{
    using namespace healgeometry;
    if (width < 1 || height < 1)
        return std::nullopt;
    // NaN has to be caught here, because every comparison with it is false and it would slip
    // through the limit test below.
    for (double value : {spotX, spotY, radiusFraction, dx, dy})
        if (!std::isfinite(value))
            return std::nullopt;
    if (std::fabs(spotX) > coordinateLimit || std::fabs(spotY) > coordinateLimit
        || std::fabs(radiusFraction) > coordinateLimit)
        return std::nullopt;
    const double reach = 1.5 * spotRadius(radiusFraction, width);
    const std::optional<OffsetRange> rangeX = allowedOffsets(spotX * width, reach, width);
    const std::optional<OffsetRange> rangeY = allowedOffsets(spotY * height, reach, height);
    if (!rangeX || !rangeY)
        return std::nullopt;
    const std::int64_t wantedX = wantedOffset(dx, width, width), wantedY = wantedOffset(dy, width, height);
    const std::int64_t x = std::clamp(wantedX, rangeX->low, rangeX->high);
    const std::int64_t y = std::clamp(wantedY, rangeY->low, rangeY->high);
    // Checked after the clamp, since limiting can also bring a non-zero wish to zero, and the
    // donor would then be the spot itself.
    if (x == 0 && y == 0)
        return std::nullopt;
    DonorOffset offset;
    offset.dx = double(x) / width;
    // Both axes are divided by the width: 50 pixels down in an image 1000 wide and 500 high gives
    // 0.05, not 0.1.
    offset.dy = double(y) / width;
    offset.pixelDX = x;
    offset.pixelDY = y;
    offset.wasClamped = x != wantedX || y != wantedY;
    // Two discs of equal radius overlap when their centres are closer than twice that radius: with
    // a reach of 15, the offset (18, 24) is exactly 30 away and counts as apart, while (18, 23)
    // overlaps.
    offset.overlapsSpot = std::hypot(double(x), double(y)) < 2 * reach;
    return offset;
}

}  // namespace brisane
