#include "Brisane/retouch/DenoisePass.h"

#include <opencv2/core.hpp>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>

#include "Brisane/io/CancellationError.h"
#include "Brisane/platform/ImageDrawing.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/LargeMat.h"
#include "Brisane/platform/SerialQueue.h"
#include "Brisane/retouch/DenoiseTiles.h"
#include "Brisane/retouch/WorkingBitmap.h"

namespace brisane {

DenoisePass::PassError::PassError(Case errorCase, int planned, int total)
    : case_(errorCase), planned_(planned), total_(total)
{
    if (errorCase == Case::localUpdateRequiresFullPass)
        description_ = "The safe denoise update requires a full pass (localized plan: " + std::to_string(planned)
                       + " of " + std::to_string(total) + " model tiles)";
    else
        description_ = "Denoise buffers could not be created";
}

DenoisePass::PassError DenoisePass::PassError::localUpdateRequiresFullPass(int plannedTileCount, int totalTileCount)
{
    return PassError(Case::localUpdateRequiresFullPass, plannedTileCount, totalTileCount);
}

DenoisePass::PassError DenoisePass::PassError::contextCreationFailed()
{
    return PassError(Case::contextCreationFailed, 0, 0);
}

using namespace denoisetiles;

namespace {

// Tiles in flight: one per processor, as long as their buffers (a tile in, a tile out) and the
// model's own working memory stay within this budget. A 512-pixel tile costs 6.3 MB of buffers
// and the identity-like bench model 9.4 MB inside OpenCV, so 64 MB allows 4; bench/DenoiseBench
// peaks at 281 MB beyond the source with 4 in flight and 354 MB with 8.
constexpr std::size_t tilesInFlightBudget = std::size_t(64) << 20;

int chosenTilesInFlight(const TileModel& model)
{
    const std::size_t side = std::size_t(model.side());
    const std::size_t perTile = 2 * 3 * side * side * sizeof(float) + model.workingBytesPerTile();
    const std::size_t withinBudget = std::max<std::size_t>(1, tilesInFlightBudget / std::max<std::size_t>(perTile, 1));
    return int(std::min<std::size_t>(std::size_t(activeProcessorCount()), withinBudget));
}

// Feathered sums of red, green, blue and weight for the image rows that tiles still reach: at
// most one tile side of rows, kept as a ring indexed by row modulo its height. Each row holds
// four planes of `width` floats (red, green, blue, weight), so the sums of a tile row are four
// contiguous runs that vectorise. A row leaves the ring once every tile over it has been added.
// The ring (49 MB for a 6000-pixel-wide frame and tiles of 512) lives on huge pages: touched in
// 4 KB pages it cost some 12 000 page faults per pass. It is zeroed here, so it may take the
// block an earlier pass's ring left.
class FeatherSums {
public:
    FeatherSums(int width, int rows) : width_(width), rows_(rows)
    {
        try {
            sums_ = allocateLargeMatToOverwrite(rows, 4 * width, CV_32F, std::size_t(16) << 20);
        } catch (const std::bad_alloc&) {
            throw DenoisePass::PassError::contextCreationFailed();
        }
        tbb::parallel_for(0, rows, [&](int row) { std::fill_n(sums_.ptr<float>(row), 4 * std::size_t(width), 0.0f); });
    }

    // The red plane of an image row; green, blue and weight follow at width, 2 width and 3 width.
    float* row(int imageRow) { return sums_.ptr<float>(imageRow % rows_); }
    int width() const { return width_; }

private:
    int width_;
    int rows_;
    cv::Mat sums_;
};

// The tiles in flight, in and out (25 MB for 4 tiles of 512): on huge pages, because a pass runs
// on whichever worker thread calls it, whose heap gives the memory back between passes, so that
// in 4 KB pages every pass faulted some 6 000 pages in before its first tile. Every value is
// written before it is read (the input rows, the model's outputs), so the buffer may take a block
// an earlier pass left: a loupe tile's pass then faults nothing in.
class TileBuffer {
public:
    explicit TileBuffer(std::size_t count)
    {
        try {
            values_ = allocateLargeMatToOverwrite(1, int(count), CV_32F, hugePageSize);
        } catch (const std::bad_alloc&) {
            throw DenoisePass::PassError::contextCreationFailed();
        }
    }
    std::span<float> values() { return {values_.ptr<float>(), values_.total()}; }

private:
    cv::Mat values_;
};

// Adds one model output, weighted by the tile's column and row profiles (non-finite output values
// take the tile's input value).
void addTile(FeatherSums& sums, const Tile& tile, int side, int width, int height, std::span<const float> output,
             std::span<const float> input, const std::vector<float>& columnWeights, const std::vector<float>& rowWeights)
{
    const int rows = std::min(height - tile.y, side);
    const int columns = std::min(width - tile.x, side);
    const std::size_t plane = std::size_t(side) * std::size_t(side);
    tbb::parallel_for(tbb::blocked_range<int>(0, rows, 16), [&](const tbb::blocked_range<int>& band) {
        for (int i = band.begin(); i != band.end(); ++i) {
            float* sum = sums.row(tile.y + i) + tile.x;
            const std::size_t at = std::size_t(i) * std::size_t(side);
            addWeightedRow(sum, sum + std::size_t(width), sum + 2 * std::size_t(width), sum + 3 * std::size_t(width),
                           output.data() + at, input.data() + at, plane, columnWeights.data(),
                           rowWeights[std::size_t(i)], columns);
        }
    });
}

// Rows [from, to) are complete: their weighted means, clipped to 0…1, become 16-bit samples of
// the bitmap's red, green and blue, its alpha the source's (the bitmap may be the source); their
// sums are cleared for the rows to come.
void writeFinishedRows(FeatherSums& sums, const cv::Mat& source, cv::Mat& bitmap, int from, int to)
{
    const std::size_t width = std::size_t(bitmap.cols);
    tbb::parallel_for(tbb::blocked_range<int>(from, to, 8), [&](const tbb::blocked_range<int>& band) {
        for (int y = band.begin(); y != band.end(); ++y) {
            float* sum = sums.row(y);
            const float* weight = sum + 3 * width;
            std::uint16_t* out = bitmap.ptr<std::uint16_t>(y);
            const std::uint16_t* in = source.ptr<std::uint16_t>(y);
            for (std::size_t x = 0; x < width; ++x)
                out[4 * x + 3] = in[4 * x + 3];
            for (std::size_t c = 0; c < 3; ++c) {
                const float* channelSum = sum + c * width;
                for (std::size_t x = 0; x < width; ++x)
                    out[4 * x + c] = meanSample(channelSum[x], weight[x]);
            }
            std::fill_n(sum, 4 * width, 0.0f);
        }
    });
}

}  // namespace

DenoisePass::DenoisePass(std::shared_ptr<const TileModel> runtime, int tilesInFlight)
    : runtime_(std::move(runtime))
{
    if (!runtime_)
        throw std::invalid_argument("DenoisePass: no runtime");
    if (runtime_->side() <= overlap)
        throw std::invalid_argument("DenoisePass: the tile side must be greater than 64");
    tilesInFlight_ = tilesInFlight > 0 ? tilesInFlight : chosenTilesInFlight(*runtime_);
    queue_ = std::make_unique<SerialQueue>(queueLabel);
}

DenoisePass::~DenoisePass() = default;

Image DenoisePass::denoisedImage(const Image& source, const ProgressHandler& onProgress,
                                 const CancellationToken& cancellation) const
{
    return queue_->sync([&] { return runFullPass(source, onProgress, cancellation); });
}

Image DenoisePass::runFullPass(const Image& source, const ProgressHandler& onProgress,
                               const CancellationToken& cancellation) const
{
    stopIfCancelled(cancellation);
    const ColorSpace space = rgbDrawingSpace(source);
    // The output overwrites a drawn copy row by row as rows finish: tiles read only rows at or
    // below their own origin, which no finished row has reached.
    WorkingReadAndWrite bitmaps = workingReadAndWrite(source, space);
    const cv::Mat& input = bitmaps.read;
    cv::Mat& bitmap = bitmaps.write;
    const int width = bitmap.cols, height = bitmap.rows, side = runtime_->side();

    const TilePlan plan = planTiles(width, height, side);
    const std::vector<Tile>& tiles = plan.tiles;
    FeatherSums sums(width, std::min(side, height));
    const std::size_t total = tiles.size();
    const std::size_t inFlight = std::min(std::size_t(tilesInFlight_), total);
    const std::size_t tileValues = 3 * std::size_t(side) * std::size_t(side);
    TileBuffer inputs(inFlight * tileValues), outputs(inFlight * tileValues);
    auto slot = [&](TileBuffer& buffer, std::size_t k) { return buffer.values().subspan(k * tileValues, tileValues); };
    std::size_t completed = 0;
    for (std::size_t first = 0; first < total; first += inFlight) {
        const std::size_t count = std::min(inFlight, total - first);
        stopIfCancelled(cancellation);
        tbb::parallel_for(tbb::blocked_range<int>(0, int(count) * side, 16), [&](const tbb::blocked_range<int>& rows) {
            for (int r = rows.begin(); r != rows.end(); ++r)
                fillTileRow(input, 0, 0, width, height, tiles[first + std::size_t(r / side)], side, r % side,
                            slot(inputs, std::size_t(r / side)));
        });
        runtime_->denoiseTiles(std::span<const float>(inputs.values()).first(count * tileValues),
                               outputs.values().first(count * tileValues));
        stopIfCancelled(cancellation);

        // Outputs are added in plan order, so the sums do not depend on how many were in flight.
        for (std::size_t k = 0; k < count; ++k) {
            if (k > 0)
                stopIfCancelled(cancellation);
            const Tile& tile = tiles[first + k];
            addTile(sums, tile, side, width, height, slot(outputs, k), slot(inputs, k), plan.columnWeightsOf(tile),
                    plan.rowWeightsOf(tile));
            if (plan.endsRowOfTiles(tile))
                writeFinishedRows(sums, input, bitmap, tile.y, plan.firstUnfinishedRow(tile, height));
            ++completed;
            if (onProgress)
                onProgress(double(completed) / double(total));
        }
    }
    // After the last tile; the conversion to 16 bits has happened row by row as rows finished.
    stopIfCancelled(cancellation);
    Image result = makeImage(std::move(bitmap), space, AlphaMode::premultiplied);
    stopIfCancelled(cancellation);
    return result;
}

}  // namespace brisane
