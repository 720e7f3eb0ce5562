#pragma once

// The inpainting of one run of heal spots inside the compositor's working buffer. Include only
// from .cpp files: it brings in OpenCV.
//
// The run is cut into tile groups (HealTileGroups.h). For each group, in order:
//   1. the square crop is copied (a 512 crop) or scaled with Lanczos into a 512 × 512 tile;
//   2. with a positive domain, a clipped channel is rebuilt in a copy of the tile and every
//      channel goes through the domain's forward table; the model sees code / 65535;
//   3. the soft mask a: 1 within rho + 2 of a spot's tile centre, falling linearly to 0 at
//      rho + 6 (rho = the spot's radius in tile pixels; overlapping spots keep the larger value);
//   4. the model mask: a ≥ 250/255 (first generation) or hard discs of rho + 8 (later ones);
//   5. one model call;
//   6. third generation with a positive domain: the grain inside the spot (source minus its round
//      trip through the tables) is replaced by a smooth fill, the normalised box blur (three
//      passes of radius about 6 + the largest rho) of the grain around it;
//   7. the output tile: the model's positive carried back through the inverse table as a change
//      of the source (or, with no domain, the model value itself), premultiplied by a;
//   8. the output tile is scaled back to the crop and laid over the buffer source-over.
// A model value that is not a finite number leaves the source value in its place.

#include <opencv2/core.hpp>

#include <span>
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

// The 512 × 512 buffers of one tile group, reused from group to group and run to run within a
// stretch (fresh memory is costly: they are put on huge pages).
struct InpaintingScratch {
    cv::Mat raw;            // CV_16UC4, the crop as the buffer holds it
    cv::Mat reconstructed;  // CV_16UC4, the raw tile with a clipped channel rebuilt
    cv::Mat softMask;       // CV_8U, a × 255
    cv::Mat output;         // CV_16UC4, premultiplied by a
    cv::Mat input;          // CV_32F, three planes of 512 rows, 0…1
    cv::Mat modelMask;      // CV_32F, 0 or 1
    cv::Mat fill;           // CV_32F, three residual planes and a weight plane, then the fill
};

// Bakes the run in place into `buffer` (16-bit RGBA premultiplied, continuous, in `space`), tile
// group by tile group, each group reading the buffer with the earlier ones composited. Throws
// HealCompositor::CompositorError (no model, or a bitmap that cannot be made), the model's errors
// unchanged (MLTileRuntime::RuntimeError badOutput for an output of the wrong size),
// CancellationError (checked before each group).
void bakeInpaintingRun(const InpaintingRun& run, cv::Mat& buffer, const ColorSpace& space,
                       const HealPositiveDomain* positiveDomain, const InpaintingModel* model,
                       InpaintingScratch& scratch, const CancellationToken& cancellation);

// The radius of one box pass in a three-pass approximation of a blur of `reach` pixels:
// max(1, round((√(4 reach² + 1) − 1) / 2)).
double residualBoxRadius(double reach);

// Three passes of a horizontal and a vertical running box sum over 2 radius + 1 pixels, divided
// by 2 radius + 1, with pixels outside the plane counting as 0 (a huge radius costs what the
// plane costs). Each plane is side × side floats, blurred in place.
void blurThreeBoxPasses(std::span<float* const> planes, int side, double radius);

}  // namespace brisane
