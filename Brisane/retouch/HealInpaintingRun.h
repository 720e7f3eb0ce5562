#pragma once

// The inpainting of one run of heal spots inside the compositor's working buffer. Include only
// from .cpp files: it brings in OpenCV.

#include <opencv2/core.hpp>

#include <vector>

#include "Brisane/io/CancellationToken.h"
#include "Brisane/model/HealSpot.h"
#include "Brisane/platform/ColorSpace.h"

namespace brisane {

class InpaintingModel;
struct HealPositiveDomain;

struct InpaintingRun {
    const std::vector<HealSpot>* spots = nullptr;  // sanitised, list order
    bool fullFeather = false;   // model mask: hard discs 8 tile pixels wider than the spots
    bool residualFill = false;  // the grain inside a spot replaced by a smooth fill (positive domain only)
};

// Bakes the run in place into `buffer` (16-bit RGBA premultiplied, in `space`), tile group by
// tile group, each group reading the buffer with the earlier ones composited. Throws
// HealCompositor::CompositorError, the model's errors, CancellationError (before each group).
void bakeInpaintingRun(const InpaintingRun& run, cv::Mat& buffer, const ColorSpace& space,
                       const HealPositiveDomain* positiveDomain, const InpaintingModel& model,
                       const CancellationToken& cancellation);

}  // namespace brisane
