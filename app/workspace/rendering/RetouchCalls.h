#pragma once

// The retouching library's calls as the model's tasks await them: each runs on a worker with the
// task's cancellation token, and the task waits for its end (a model pass stops at its next tile
// and throws brisane::CancellationError). Every helper takes its arguments by value, so nothing
// a call uses belongs to the caller's frame, and the call hands its images over to the library
// call: they are dropped on the worker as soon as it returns, before the task resumes and starts
// the next call (full-size images are otherwise alive one call longer).

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/model/FilmType.h"
#include "Brisane/model/HealSpot.h"
#include "Brisane/platform/Image.h"
#include "Brisane/retouch/DenoisePass.h"
#include "app/platform/WorkerCall.h"
#include "app/workspace/ports/RetouchingPort.h"

namespace quessel::retouchCalls {

inline brisane::DenoisePass::BlendMode denoiseBlendMode(bool chromaOnly)
{
    return chromaOnly ? brisane::DenoisePass::BlendMode::chromaOnly : brisane::DenoisePass::BlendMode::full;
}

inline brisane::DenoisePass::BlendMode sharpenBlendMode(bool lumaOnly)
{
    return lumaOnly ? brisane::DenoisePass::BlendMode::lumaOnly : brisane::DenoisePass::BlendMode::full;
}

inline auto blended(std::shared_ptr<RetouchingPort> port, brisane::Image original, brisane::Image processed,
                    double amount, brisane::DenoisePass::BlendMode mode)
{
    auto call = [port = std::move(port), original = std::move(original), processed = std::move(processed), amount,
                 mode](const brisane::CancellationToken& token) mutable {
        return port->blended(std::exchange(original, {}), std::exchange(processed, {}), amount, mode, token);
    };
    return onWorkerWithToken(WorkerLane::interactive, std::move(call));
}

inline auto autoPositive(std::shared_ptr<RetouchingPort> port, brisane::Image negative,
                         brisane::NegativeAutoAnalysis analysis, brisane::FilmType filmType)
{
    auto call = [port = std::move(port), negative = std::move(negative), analysis = std::move(analysis),
                 filmType](const brisane::CancellationToken& token) mutable {
        return port->sharpenAutoPositive(std::exchange(negative, {}), analysis, filmType, token);
    };
    return onWorkerWithToken(WorkerLane::interactive, std::move(call));
}

// The sharpen stage's tail in one call: the negative with `amount` of the sharpened positive's
// change carried back (the automatic positive and its blend made a band at a time inside).
inline auto sharpenedNegative(std::shared_ptr<RetouchingPort> port, brisane::Image negative, brisane::Image sharpened,
                              double amount, brisane::DenoisePass::BlendMode mode,
                              brisane::NegativeAutoAnalysis analysis, brisane::FilmType filmType)
{
    auto call = [port = std::move(port), negative = std::move(negative), sharpened = std::move(sharpened), amount,
                 mode, analysis = std::move(analysis), filmType](const brisane::CancellationToken& token) mutable {
        return port->sharpenedNegative(std::exchange(negative, {}), std::exchange(sharpened, {}), amount, mode,
                                       analysis, filmType, token);
    };
    return onWorkerWithToken(WorkerLane::interactive, std::move(call));
}

inline auto bakeHealedSource(std::shared_ptr<RetouchingPort> port, std::shared_ptr<brisane::HealCompositor> compositor,
                             brisane::Image source, std::vector<brisane::HealSpot> spots,
                             std::optional<brisane::NegativeAutoAnalysis> analysis,
                             std::optional<brisane::FilmType> filmType)
{
    auto call = [port = std::move(port), compositor = std::move(compositor), source = std::move(source),
                 spots = std::move(spots), analysis = std::move(analysis),
                 filmType](const brisane::CancellationToken& token) mutable {
        return port->bakeHealedSource(*compositor, std::exchange(source, {}), spots, analysis, filmType, token);
    };
    return onWorkerWithToken(WorkerLane::interactive, std::move(call));
}

// One pass of the model over the image; `onProgress` may be empty.
inline auto processedImage(std::shared_ptr<RetouchingPort> port, std::shared_ptr<brisane::DenoisePass> pass,
                           brisane::Image source, RetouchingPort::ProgressHandler onProgress)
{
    auto call = [port = std::move(port), pass = std::move(pass), source = std::move(source),
                 onProgress = std::move(onProgress)](const brisane::CancellationToken& token) mutable {
        return port->processedImage(*pass, std::exchange(source, {}), onProgress, token);
    };
    return onWorkerWithToken(WorkerLane::interactive, std::move(call));
}

inline auto updatedDenoisedImage(std::shared_ptr<RetouchingPort> port, std::shared_ptr<brisane::DenoisePass> pass,
                                 brisane::Image source, brisane::Image previousDenoised,
                                 std::vector<brisane::Rect> dirtyRects, RetouchingPort::ProgressHandler onProgress)
{
    auto call = [port = std::move(port), pass = std::move(pass), source = std::move(source),
                 previous = std::move(previousDenoised), dirty = std::move(dirtyRects),
                 onProgress = std::move(onProgress)](const brisane::CancellationToken& token) mutable {
        return port->updatedDenoisedImage(*pass, std::exchange(source, {}), std::exchange(previous, {}), dirty, true,
                                          onProgress, token);
    };
    return onWorkerWithToken(WorkerLane::interactive, std::move(call));
}

}  // namespace quessel::retouchCalls
