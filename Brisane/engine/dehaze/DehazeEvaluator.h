#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Brisane/engine/dehaze/DehazeEvaluationError.h"
#include "Brisane/engine/dehaze/DehazeEvidence.h"
#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/io/CancellationToken.h"
#include "Brisane/platform/Rect.h"

namespace brisane {

class PixelBuffer;
class SerialQueue;

// Dehaze in the dark-channel manner: haze lifts a pixel's darkest channel towards the colour of
// the ambient light (the airlight). The airlight is measured once per image at a fixed analysis
// resolution (the evidence); the depth of the haze is the locally minimised, airlight-normalised
// dark channel; each pixel is then pulled away from the airlight (a positive amount) or towards
// it (a negative one). Constants are DehazeSemantics'.
namespace DehazeEvaluator {

// The process-wide serial queue "com.kestrale.Brisane.dehaze-v1-evidence", made once, on which
// every engine's evidence is measured one at a time. Nothing running on it waits for an
// engine's lane or render queue.
SerialQueue& evidenceQueue();

// --- airlight evidence ---

// The analysis render's size for an image extent: the long side L becomes 512, each side
// round(side · 512 / L) (halves away from zero), at least 8.
struct AnalysisSize {
    int width = 0;
    int height = 0;
};
AnalysisSize analysisSize(const PixelRect& extent);

// The erosion radius of the evidence: round(24 · max(width, height) · max(detail scale, 0.0001) / L),
// halves away from zero, at least 1; L the long side of the analysed extent.
int evidenceErosionRadius(const AnalysisSize& size, double longSide, double detailScale);

// The minimum over a square window of 2 · radius + 1 cut at the borders (rows first, then
// columns, each from the running minima of blocks of the window's length: a constant per value
// whatever the radius); radius 0 or below returns the values.
std::vector<float> slidingMinimum(const std::vector<float>& values, int width, int height, int radius);

// How many of `candidates` bright pixels give the airlight medians: the brightest quarter but at
// least 8, or all of them when there are fewer.
int robustSampleCount(int candidates);

// The statistics of an analysis render (`pixels`, width × height float RGBA, rows in buffer
// order): the fingerprint (FNV-1a over the 32-bit patterns of red, green and blue), the dark
// channel minimised with `radius`, the 99th percentile of it, the candidates at or above it
// ordered by luminance (brightest first, equal ones by position), and the medians of the
// robust samples, each kept to 0.35…1. Throws EvaluationError evidenceRenderFailed for a value
// that is not finite or when no candidate is left; CancellationError when `cancelled` is set at
// one of its checks.
DehazeEvidence evidenceFromAnalysisPixels(const PixelBuffer& pixels, int radius, const std::atomic<bool>* cancelled);

// The evidence of `image`, computed on the calling thread: its integral extent E (invalidExtent
// when empty, or when the detail scale is not positive and finite), the image moved to the
// origin and scaled to analysisSize(E) (the kit's bilinear transform), rendered as linear sRGB
// floats, then evidenceFromAnalysisPixels with evidenceErosionRadius. The pixels do not depend
// on the thread count or the band height. Each computation raises the engine's count of
// evidence computations.
DehazeEvidence computeEvidence(const RenderImage& image, double detailScale, const std::atomic<bool>* cancelled);

// computeEvidence as one work item on the evidence queue; the caller waits. Cancelling the
// token stops it at its checks with CancellationError (before it starts too).
DehazeEvidence airlightEvidence(const RenderImage& image, double detailScale,
                                const CancellationToken& cancellation = CancellationToken());

// --- application ---

// Where the depth maps are made for an image extent X, a frame extent F and a detail scale s:
// the domain D is F when it is finite, not empty and contains X, else X; with Ld its long side,
// a = min(2048 / Ld, 1). The erosion radius is max(s · 24 · a, 1), the blur radius
// max(s · 18 · a, 0.01). When a < 1 the maps are made on a proxy of D of max(trunc(a · side), 8)
// pixels a side (scales sx, sy), over the working rectangle of it that covers X.
struct DepthMapPlan {
    Rect domain;
    double scale = 1;  // a
    bool onProxy = false;
    double sx = 1, sy = 1;
    PixelRect working;  // proxy pixels (origin at the domain's corner); X itself without a proxy
    double erosionRadius = 1;
    double blurRadius = 0.01;
};
DepthMapPlan depthMapPlan(const PixelRect& extent, const std::optional<Rect>& frameExtent, double detailScale);

// The depth maps of `image` over its extent as one image: red the eroded normalised dark
// channel, green that smoothed. Made as the plan says: on the proxy, the image is averaged
// (areaAverage, sRGB-encoded, decoded back), normalised, eroded and blurred there and placed
// back bilinearly; otherwise normalised, eroded and blurred at full size. The proxy or the full
// maps are rendered here (on the calling thread, honouring the token); what covers the image is
// a point stage reading them.
RenderImage dehazeStage(const RenderImage& image, const std::optional<Rect>& frameExtent,
                        const std::array<double, 3>& airlight, double detailScale,
                        const CancellationToken& cancellation = CancellationToken());

// The image's pixels rendered once into memory and read from there by every later stage: the
// image itself when its pixels already lie in memory.
RenderImage keptImage(const RenderImage& image, const CancellationToken& cancellation = CancellationToken());

// The whole stage. The image itself when the version is absent or not one of "dehaze-v2" and
// "dehaze-v1", the value is not finite or (clamped to −100…100) 0, or the detail scale is not
// positive and finite. Otherwise: no evidence fails with missingEvidence, evidence of another
// version with mismatchedEvidence; then the image is kept, its depth maps made (dehazeStage)
// and boundedTransmission applied with slider value / 100, cropped to the image's extent.
RenderImage apply(const RenderImage& image, double value, const std::optional<std::string>& algorithmVersion,
                  const DehazeEvidence* evidence, double detailScale, const std::optional<Rect>& frameExtent,
                  const CancellationToken& cancellation = CancellationToken());

// What makes the depth maps of a kept image for an airlight: dehazeStage with the frame extent
// and the detail scale, or a memo that hands back the maps of an equal image (DehazeInputMemo.h).
using DepthMapMaker = std::function<RenderImage(const RenderImage& kept, const std::array<double, 3>& airlight)>;

// apply with the depth maps made by `depthMaps` (called once, after the checks).
RenderImage apply(const RenderImage& image, double value, const std::optional<std::string>& algorithmVersion,
                  const DehazeEvidence* evidence, double detailScale, const DepthMapMaker& depthMaps,
                  const CancellationToken& cancellation = CancellationToken());

}  // namespace DehazeEvaluator

}  // namespace brisane
