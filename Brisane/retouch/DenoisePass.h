#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Brisane/io/CancellationToken.h"
#include "Brisane/platform/Image.h"
#include "Brisane/platform/Rect.h"
#include "Brisane/retouch/TileModel.h"

namespace brisane {

class SerialQueue;

// Runs one tile model over a whole image of any size: the image is cut into overlapping square
// tiles, each tile goes through the model once, and the outputs are joined with feathered
// weights so that no seam shows. One pass per model (SCUNet for denoising, NAFNet for
// sharpening); the pass keeps nothing between calls.
//
// Working pixel format (shared with the blending below): 16-bit RGBA, premultiplied, in the
// image's own colour space when that is RGB, otherwise sRGB, drawn without interpolation; row 0
// at the top. Model tiles are planar floats holding sample × (1 / 65535).
//
// Calls are synchronous, for background callers: `denoisedImage` runs as one work item on the
// pass's own serial queue "com.orvel.Quessel.denoise"; `blended` on the process-wide serial
// queue "com.orvel.Quessel.denoise.blend", so blends of the whole process run one after
// another. Each call watches its `CancellationToken`; a cancelled call throws CancellationError
// and returns nothing partial.
class DenoisePass {
public:
    class PassError;
    struct LocalUpdateResult;
    enum class BlendMode { full, chromaOnly, lumaOnly };
    using ProgressHandler = std::function<void(double fraction)>;

    static constexpr int overlap = 64;  // least overlap of neighbouring tiles; feather ramp length
    static constexpr const char* queueLabel = "com.orvel.Quessel.denoise";
    static constexpr const char* blendQueueLabel = "com.orvel.Quessel.denoise.blend";

    // `tilesInFlight`: how many tiles go to the model at once (0: as many as processors, within a
    // memory budget). The result does not depend on it. Throws std::invalid_argument for a null
    // runtime or a tile side of 64 or less (the plan needs a positive stride).
    explicit DenoisePass(std::shared_ptr<const TileModel> runtime, int tilesInFlight = 0);
    ~DenoisePass();
    DenoisePass(const DenoisePass&) = delete;
    DenoisePass& operator=(const DenoisePass&) = delete;

    const std::string& modelVersion() const { return runtime_->modelVersion(); }
    int tilesInFlight() const { return tilesInFlight_; }

    // The full pass: the processed image, same size and colour space as the source, alpha
    // copied from the source. `onProgress` (optional) hears completed tiles ÷ all tiles after
    // each tile, on the pass's queue. Throws PassError contextCreationFailed when the bitmap
    // cannot be made (a null source included), the model's errors unchanged, CancellationError.
    Image denoisedImage(const Image& source, const ProgressHandler& onProgress = {},
                        const CancellationToken& cancellation = CancellationToken()) const;

    // The localized update after the source changed inside `dirtyRects` (pixel rectangles of the
    // working grid, any values: empty, inverted, outside or non-finite ones are ignored), given
    // `previousDenoised`, this pass's result for the older source. Only the model tiles whose
    // output can differ run again; every other pixel is the previous result's. When the previous
    // result is this pass's result for the older source, the image equals a full pass over the
    // new source sample for sample.
    //
    // The plan: the tiles overlapping a dirty rectangle change; changed tiles that overlap each
    // other form a component, and a component's contributors are all tiles overlapping one of
    // its changed tiles. planned = the sum of the components' contributor counts. The localized
    // plan is taken when planned × 10 < total × 7, the largest component's bounds cover less than
    // half the image and 25 × their area ≤ 536,870,912 (`takesLocalizedPlan`); otherwise, with
    // `allowFullFallback`, the full pass runs, without it PassError localUpdateRequiresFullPass
    // (planned, total) is thrown. A previous result of another size likewise falls back or
    // throws (planned = total). Runs on the pass's queue; `onProgress` hears contributions so
    // far ÷ planned. Throws PassError contextCreationFailed (null source), the model's errors,
    // CancellationError.
    LocalUpdateResult updatedDenoisedImage(const Image& source, const Image& previousDenoised,
                                           const std::vector<Rect>& dirtyRects, bool allowFullFallback,
                                           const ProgressHandler& onProgress = {},
                                           const CancellationToken& cancellation = CancellationToken()) const;
    // The rule above on its counts: `largestBoundsArea` is the largest component's bounds area.
    static bool takesLocalizedPlan(long long planned, long long total, long long largestBoundsArea, int width,
                                   int height);

    // Tile origins along an axis of `imageLength` for tiles of `side`: 0, then steps of side − 64
    // while another full step still leaves a tile inside, then imageLength − side (one origin 0
    // when side ≥ imageLength). Neighbouring tiles overlap by at least 64 pixels.
    static std::vector<int> tilePositions(int imageLength, int side);
    // A tile's weights along one axis: 1, with a ramp (k + 0.5) / n over the first n values when
    // the tile is not the first (position > 0) and over the last n, mirrored, when it is not flush
    // with the far edge; n = 64 for sides of 128 and more, otherwise side / 2. Across exactly 64
    // pixels of overlap two ramps add to 1; image edges get none.
    static std::vector<float> featherProfile(int position, int side, int imageLength);

    // Mixes a model result with the unprocessed image: per pixel and channel,
    // o + amount / 100 · d, clipped to the 16-bit range and rounded, with d = p − o (full),
    // p + dY − o (chromaOnly: the processed colours at the unprocessed luminance) or −dY
    // (lumaOnly: only the change of luminance), dY = Y(o) − Y(p) with the Rec. 709 weights on
    // the 16-bit samples. Alpha is the original's. The result is in the original's working space.
    // Throws PassError contextCreationFailed for images of different sizes (or null ones),
    // CancellationError.
    static Image blended(const Image& original, const Image& processed, double amount, BlendMode mode,
                         const CancellationToken& cancellation = CancellationToken());
    // The same with chromaOnly when `chromaOnly` is set, full otherwise.
    static Image blended(const Image& original, const Image& denoised, double amount, bool chromaOnly,
                         const CancellationToken& cancellation = CancellationToken());

    // Rows per band of the blend: 2,097,152 ÷ width for widths 2 … 2,097,152; one row for wider
    // images; 2,097,152 rows for a width of 0 or 1.
    static int blendBandRows(int width);
    // The process-wide blend queue (made at first use).
    static SerialQueue& blendQueue();

private:
    LocalUpdateResult runLocalUpdate(const Image& source, const Image& previousDenoised,
                                     const std::vector<Rect>& dirtyRects, bool allowFullFallback,
                                     const ProgressHandler& onProgress, const CancellationToken& cancellation) const;
    Image runFullPass(const Image& source, const ProgressHandler& onProgress, const CancellationToken& cancellation) const;

    std::shared_ptr<const TileModel> runtime_;
    int tilesInFlight_;
    std::unique_ptr<SerialQueue> queue_;
};

// What a localized update did.
struct DenoisePass::LocalUpdateResult {
    Image image;                 // same size as the source
    int processedTileCount = 0;  // model tiles this call accounts for (see updatedDenoisedImage)
    int totalTileCount = 0;      // tiles of the full plan of this image
    bool usedFullPass = false;   // the whole image was recomputed
    // Pixels that may differ from the previous result (whole pixels, origin top left); none when
    // nothing was recomputed.
    std::optional<Rect> affectedRect;
};

class DenoisePass::PassError : public std::exception {
public:
    enum class Case { localUpdateRequiresFullPass, contextCreationFailed };

    static PassError localUpdateRequiresFullPass(int plannedTileCount, int totalTileCount);
    static PassError contextCreationFailed();

    Case errorCase() const { return case_; }
    int plannedTileCount() const { return planned_; }
    int totalTileCount() const { return total_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    PassError(Case errorCase, int planned, int total);
    Case case_;
    int planned_ = 0;
    int total_ = 0;
    std::string description_;
};

}  // namespace brisane
