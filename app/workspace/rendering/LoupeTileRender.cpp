// The detail loupe's render: a square sample of the active frame's full-resolution decode (healed
// when the frame's healed image is cached for its spots), denoised and sharpened by the models,
// rendered by the preview engine as a tile placed in the whole frame, and published while the
// frame and the detail tool are still current. The raw model outputs are cached apart from their
// blends, so an amount change only blends again; every failure ends the render silently.
//
// A model output is stored only while the frame's decode is still the image its tile was cut from:
// after a new decode of the same size, the old pixels would otherwise come back under a key
// (frame, spots, rectangle) that the new tile matches.

#include "Brisane/io/CancellationError.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/platform/Task.h"
#include "app/platform/WorkerCall.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/ports/EnginePort.h"
#include "app/workspace/rendering/LoupeTilePlacement.h"
#include "app/workspace/rendering/PreviewValueTypes.h"
#include "app/workspace/rendering/RetouchCalls.h"

namespace quessel {

namespace {

// The tile as a view of `image`: the pixels are shared, never copied.
brisane::Image tileView(const brisane::Image& image, const LoupeTilePlacement& tile)
{
    const cv::Mat& pixels = brisane::imagePixels(image);
    return brisane::makeImage(pixels(cv::Rect(tile.x, tile.y, tile.side, tile.side)), image.colorSpace(),
                              image.alphaMode());
}

// One model pass over the tile. It is not cancelled with the render: a superseded render still
// completes the pass it is waiting for, and its output fills the cache for the next one.
auto loupeModelPass(std::shared_ptr<RetouchingPort> port, std::shared_ptr<brisane::DenoisePass> pass,
                    brisane::Image tile)
{
    auto call = [port = std::move(port), pass = std::move(pass), tile = std::move(tile)] {
        return port->processedImage(*pass, tile, {}, brisane::CancellationToken());
    };
    return onWorker(WorkerLane::interactive, std::move(call));
}

void stopIfLoupeCancelled()
{
    if (thisTask::isCancelled())
        throw brisane::CancellationError();
}

}  // namespace

Task<void> WorkspaceModel::renderLoupeTile()
{
    const std::optional<brisane::Uuid> active = state_->activeJobID;
    if (!active)
        co_return;
    const brisane::Uuid frame = *active;
    const brisane::NegativeConversionJob* queued = job(frame);
    if (!queued)
        co_return;
    auto decoded = state_->sourcePreviews.find(frame);
    if (decoded == state_->sourcePreviews.end() || decoded->second.isNull()) {
        requestRender(false);  // the pass restarts the loupe once it has published
        co_return;
    }
    const brisane::Image decode = decoded->second;
    const brisane::NegativeConversionRecipe recipe = queued->recipe;
    std::optional<brisane::NegativeAutoAnalysis> analysis;
    if (auto stored = state_->analyses.find(frame); stored != state_->analyses.end())
        analysis = stored->second;

    brisane::Image base = decode;
    if (const std::optional<SpotsImageCache>& healed = state_->healedFullCache;
        !recipe.spots.empty() && healed && healed->jobID == frame && healed->spots == recipe.spots)
        base = healed->image;
    auto center = state_->loupeCenters.find(frame);
    const brisane::Point point = center == state_->loupeCenters.end() ? brisane::Point{0.5, 0.5} : center->second;
    const LoupeTilePlacement placement = placeLoupeTile(base.width(), base.height(), point.x, point.y);
    if (placement.side <= 0)
        co_return;
    const brisane::Image tile = tileView(base, placement);
    const LoupeTileKey tileKey{frame, recipe.spots,
                               brisane::CGRectCodable(brisane::Rect{double(placement.x), double(placement.y),
                                                                    double(placement.side), double(placement.side)})};
    const std::shared_ptr<RetouchingPort> retouching = environment_->retouching;
    // Stores only while the frame still decodes to the image the tile came from.
    const auto decodeUnchanged = [this, frame, decode] {
        auto now = state_->sourcePreviews.find(frame);
        return now != state_->sourcePreviews.end() && now->second.isSameImage(decode);
    };

    try {
        brisane::Image working = tile;
        const std::shared_ptr<brisane::DenoisePass> denoisePass = state_->denoisePass;
        const bool denoising = recipe.denoiseAmount > 0 && denoisePass;
        if (denoising) {
            brisane::Image denoised;
            if (state_->loupeDenoisedTile && state_->loupeDenoisedTile->key == tileKey) {
                denoised = state_->loupeDenoisedTile->image;
            } else {
                setLoupeModelRunning(true);
                try {
                    denoised = co_await loupeModelPass(retouching, denoisePass, tile);
                } catch (...) {
                    setLoupeModelRunning(false);
                    throw;
                }
                if (decodeUnchanged())
                    setLoupeDenoisedTile(LoupeDenoisedTile{tileKey, denoised});
                setLoupeModelRunning(false);
            }
            stopIfLoupeCancelled();
            working = co_await retouchCalls::blended(retouching, tile, denoised, recipe.denoiseAmount,
                                                     retouchCalls::denoiseBlendMode(recipe.denoiseChromaOnly));
        }
        stopIfLoupeCancelled();

        const std::shared_ptr<brisane::DenoisePass> sharpenPass = state_->sharpenPass;
        if (recipe.sharpenAmount > 0 && sharpenPass && analysis) {
            const brisane::FilmType filmType = effectiveFilmType(recipe, &*analysis);
            LoupeSharpenKey sharpenKey;
            sharpenKey.tile = tileKey;
            sharpenKey.denoiseAmount = denoisePass ? recipe.denoiseAmount : 0;
            sharpenKey.denoiseChromaOnly = denoisePass && recipe.denoiseAmount != 0 ? recipe.denoiseChromaOnly : true;
            sharpenKey.filmType = filmType;
            brisane::Image sharpened;
            if (state_->loupeSharpenedTile && state_->loupeSharpenedTile->key == sharpenKey) {
                sharpened = state_->loupeSharpenedTile->image;
            } else {
                // The positive is only the model's input: the tail below maps the tile again.
                brisane::Image positive = co_await retouchCalls::autoPositive(retouching, working, *analysis, filmType);
                stopIfLoupeCancelled();
                setLoupeModelRunning(true);
                try {
                    sharpened = co_await loupeModelPass(retouching, sharpenPass, std::move(positive));
                } catch (...) {
                    setLoupeModelRunning(false);
                    throw;
                }
                if (decodeUnchanged())
                    setLoupeSharpenedTile(LoupeSharpenedTile{sharpenKey, sharpened});
                setLoupeModelRunning(false);
            }
            stopIfLoupeCancelled();
            working = co_await retouchCalls::sharpenedNegative(retouching, working, sharpened, recipe.sharpenAmount,
                                                               retouchCalls::sharpenBlendMode(recipe.sharpenLumaOnly),
                                                               *analysis, filmType);
            stopIfLoupeCancelled();
        }

        // The healing is in the pixels already; turn and mirror stay, the tile is placed in the frame.
        brisane::NegativeConversionRecipe renderRecipe = recipe;
        renderRecipe.cropRect.reset();
        renderRecipe.straightenDegrees = 0;
        renderRecipe.spots.clear();
        renderRecipe.maskLayers.clear();
        const brisane::Rect frameRect{-double(placement.x), -double(placement.y), double(base.width()),
                                      double(base.height())};
        auto render = [engine = state_->engine, working, renderRecipe, analysis,
                       frameRect](const brisane::CancellationToken& token) {
            return engine->renderPreviewRegion(working, renderRecipe, analysis, {}, 1.0, frameRect, token);
        };
        const brisane::Image sample = co_await onWorkerWithToken(WorkerLane::interactive, std::move(render));
        if (thisTask::isCancelled() || state_->activeJobID != frame || state_->activeTool != Tool::detail)
            co_return;
        setLoupeImage(sample);
    } catch (...) {
        // Silent: the previous sample stays.
    }
}

}  // namespace quessel
