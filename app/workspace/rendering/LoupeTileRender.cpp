// The detail loupe's render: a square sample of the active frame's full-resolution decode (healed
// when the frame's healed image is cached for its spots), denoised and sharpened by the models,
// rendered by the preview engine as a tile placed in the whole frame, and published while the
// frame and the detail tool are still current. The raw model outputs are cached apart from their
// blends, so an amount change only blends again; every failure ends the render silently. The
// steps after the denoise model run in one worker call, the sharpen model's included: a tile's
// calls take a few milliseconds each, and every hop between the main thread and a worker added
// as much under load.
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

// The tile's steps after its denoise model, made in one call on a worker, so that an amount
// change costs one hop to a worker and back instead of one per step: the denoise blend, the
// sharpen model's pass over the tile's automatic positive when no output of it is cached, the
// sharpened negative and the engine render. The sharpen model's pass is not cancelled with the
// render, and its output comes back also when the render was superseded or failed after it, so
// that the task caches it for the next one. Cancellation is looked at after each step but the
// model pass.
struct LoupeTileSteps {
    struct Sharpening {
        brisane::NegativeAutoAnalysis analysis;
        brisane::FilmType filmType{};
        double amount = 0;
        brisane::DenoisePass::BlendMode mode{};
        std::optional<brisane::Image> sharpened;     // the cached model output,
        std::shared_ptr<brisane::DenoisePass> pass;  // else the model that makes it
    };
    struct Result {
        std::optional<brisane::Image> freshSharpened;  // the sharpen model's output, when it ran
        brisane::Image sample;                         // the render, when the steps ran to their end
    };

    std::shared_ptr<RetouchingPort> retouching;
    std::shared_ptr<EnginePort> engine;
    brisane::Image tile;
    std::optional<brisane::Image> denoised;  // the denoise model's output, when denoising
    double denoiseAmount = 0;
    brisane::DenoisePass::BlendMode denoiseMode{};
    std::optional<Sharpening> sharpening;
    brisane::NegativeConversionRecipe renderRecipe;
    std::optional<brisane::NegativeAutoAnalysis> analysis;
    brisane::Rect frameRect;

    Result run(const brisane::CancellationToken& token) const
    {
        brisane::Image image = tile;
        if (denoised) {
            image = retouching->blended(tile, *denoised, denoiseAmount, denoiseMode, token);
            stopIfCancelled(token);
        }
        Result result;
        std::optional<brisane::Image> sharpened = sharpening ? sharpening->sharpened : std::nullopt;
        if (sharpening && !sharpened) {
            const brisane::Image positive =
                retouching->sharpenAutoPositive(image, sharpening->analysis, sharpening->filmType, token);
            stopIfCancelled(token);
            result.freshSharpened = retouching->processedImage(*sharpening->pass, positive, {}, brisane::CancellationToken());
            sharpened = result.freshSharpened;
        }
        try {
            result.sample = sampleOf(image, sharpened, token);
        } catch (...) {
            if (!result.freshSharpened)
                throw;  // the output goes back to be cached; the render ends without a sample
        }
        return result;
    }

private:
    static void stopIfCancelled(const brisane::CancellationToken& token)
    {
        if (token.isCancelled())
            throw brisane::CancellationError();
    }

    // The working tile sharpened with the model's output, when sharpening, and rendered.
    brisane::Image sampleOf(brisane::Image image, const std::optional<brisane::Image>& sharpened,
                            const brisane::CancellationToken& token) const
    {
        stopIfCancelled(token);
        if (sharpening) {
            image = retouching->sharpenedNegative(image, *sharpened, sharpening->amount, sharpening->mode,
                                                  sharpening->analysis, sharpening->filmType, token);
            stopIfCancelled(token);
        }
        return engine->renderPreviewRegion(image, renderRecipe, analysis, {}, 1.0, frameRect, token);
    }
};

// The steps for `tile`, cut at `placement` from `base`, under `recipe`: sharpening, when the
// recipe asks for it and the frame has an analysis, without its model output yet.
LoupeTileSteps stepsFor(const brisane::Image& tile, const brisane::Image& base, const LoupeTilePlacement& placement,
                        const brisane::NegativeConversionRecipe& recipe,
                        const std::optional<brisane::NegativeAutoAnalysis>& analysis, bool sharpens)
{
    LoupeTileSteps steps;
    steps.tile = tile;
    steps.denoiseAmount = recipe.denoiseAmount;
    steps.denoiseMode = retouchCalls::denoiseBlendMode(recipe.denoiseChromaOnly);
    if (sharpens && analysis) {
        LoupeTileSteps::Sharpening sharpening;
        sharpening.analysis = *analysis;
        sharpening.filmType = effectiveFilmType(recipe, &*analysis);
        sharpening.amount = recipe.sharpenAmount;
        sharpening.mode = retouchCalls::sharpenBlendMode(recipe.sharpenLumaOnly);
        steps.sharpening = std::move(sharpening);
    }
    // The healing is in the pixels already; turn and mirror stay, the tile is placed in the frame.
    steps.renderRecipe = recipe;
    steps.renderRecipe.cropRect.reset();
    steps.renderRecipe.straightenDegrees = 0;
    steps.renderRecipe.spots.clear();
    steps.renderRecipe.maskLayers.clear();
    steps.analysis = analysis;
    steps.frameRect =
        brisane::Rect{-double(placement.x), -double(placement.y), double(base.width()), double(base.height())};
    return steps;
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
        const std::shared_ptr<brisane::DenoisePass> denoisePass = state_->denoisePass;
        const bool denoising = recipe.denoiseAmount > 0 && denoisePass;
        std::optional<brisane::Image> denoised;
        if (denoising) {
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
                    setLoupeDenoisedTile(LoupeDenoisedTile{tileKey, *denoised});
                setLoupeModelRunning(false);
            }
            stopIfLoupeCancelled();
        }

        const std::shared_ptr<brisane::DenoisePass> sharpenPass = state_->sharpenPass;
        LoupeTileSteps steps = stepsFor(tile, base, placement, recipe, analysis, recipe.sharpenAmount > 0 && sharpenPass);
        steps.retouching = retouching;
        steps.engine = state_->engine;
        steps.denoised = denoised;
        LoupeSharpenKey sharpenKey;
        if (steps.sharpening) {
            sharpenKey.tile = tileKey;
            sharpenKey.denoiseAmount = denoisePass ? recipe.denoiseAmount : 0;
            sharpenKey.denoiseChromaOnly = denoisePass && recipe.denoiseAmount != 0 ? recipe.denoiseChromaOnly : true;
            sharpenKey.filmType = steps.sharpening->filmType;
            if (state_->loupeSharpenedTile && state_->loupeSharpenedTile->key == sharpenKey)
                steps.sharpening->sharpened = state_->loupeSharpenedTile->image;
            else
                steps.sharpening->pass = sharpenPass;
        }

        // The flag covers the sharpen model's call, from the tile's positive on, to the worker's answer.
        const bool sharpenModelRuns = steps.sharpening && steps.sharpening->pass;
        if (sharpenModelRuns)
            setLoupeModelRunning(true);
        LoupeTileSteps::Result made;
        try {
            auto run = [steps = std::move(steps)](const brisane::CancellationToken& token) { return steps.run(token); };
            made = co_await onWorkerWithToken(WorkerLane::interactive, std::move(run));
        } catch (...) {
            if (sharpenModelRuns)
                setLoupeModelRunning(false);
            throw;
        }
        if (made.freshSharpened && decodeUnchanged())
            setLoupeSharpenedTile(LoupeSharpenedTile{sharpenKey, *made.freshSharpened});
        if (sharpenModelRuns)
            setLoupeModelRunning(false);
        // No sample: superseded or failed after the sharpen model.
        if (made.sample.isNull() || thisTask::isCancelled() || state_->activeJobID != frame
            || state_->activeTool != Tool::detail)
            co_return;
        setLoupeImage(made.sample);
    } catch (...) {
        // Silent: the previous sample stays.
    }
}

}  // namespace quessel
