#pragma once

#include <atomic>
#include <functional>

#include "Brisane/engine/pipeline/PixelBuffer.h"
#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

class ExecutionContext;

// How one render is executed. None of these changes the pixels: results are the same for any
// number of threads and any band height.
struct RenderSettings {
    int threads = 0;    // 0: every processor the process may use
    int bandRows = 0;   // rows per band of the parallel passes; 0: chosen from the width
    const std::atomic<bool>* cancelled = nullptr;  // read between bands: set means stop with CancellationError
};

// Produces the pixels of `image` over `region` (finite; pixels outside the image's extent are
// transparent black). The plan: every area stage the region needs is materialised once over
// the union of what its consumers ask of it, its inputs first; every run of point stages
// between them is fused into one pass over row bands, in parallel. An area stage that computes
// its output in runs of row bands (AreaNode::rowRunRows) and that only the final pass reads is
// not materialised: that pass computes it band by band.
PixelBuffer render(const RenderImage& image, const PixelRect& region, const RenderSettings& settings = {});

// Receives one row band of a render's result; called from several threads at once, each call
// with its own band. The view is valid only during the call.
using BandConsumer = std::function<void(const ConstBand&)>;

// The same plan, without keeping the result: every band of the final fused pass is handed to
// `consume` as soon as it is computed (a bitmap is written band by band while the floats are
// still in the cache, and a full-size export never holds a full-size float copy of itself).
// The bands together cover `region` once; their pixels are exactly those `render` returns.
void renderBands(const RenderImage& image, const PixelRect& region, const RenderSettings& settings,
                 const BandConsumer& consume);

// Runs `work` with the execution context the stages of a render with `settings` get (bands in
// parallel on its threads, stopped with CancellationError when cancelled): for work on grey
// planes that a caller keeps as they are instead of as an image.
void runInRenderContext(const RenderSettings& settings, const std::function<void(const ExecutionContext&)>& work);

}  // namespace brisane
