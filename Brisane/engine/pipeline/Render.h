#pragma once

#include <atomic>

#include "Brisane/engine/pipeline/PixelBuffer.h"
#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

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
// between them is fused into one pass over row bands, in parallel.
PixelBuffer render(const RenderImage& image, const PixelRect& region, const RenderSettings& settings = {});

}  // namespace brisane
