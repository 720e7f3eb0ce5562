#pragma once

// People and foreground objects of an image: each instance with its grey mask and anchor.
//
//   Segmenters segmenters{backend, std::make_shared<CascadeFaceRectangleRequest>()};
//   SemanticInstanceAnalysis people = personInstanceAnalysis(positive, segmenters);
//   if (auto chosen = instance({0.4, 0.6}, people)) …
//
// The analyses run on the segmentation queue: the caller (a background task, never the queue
// itself) waits for the work item, which runs to its end once submitted. They throw
// SegmentationError, or the segmenter's or face detector's own error unchanged; a failure gives
// no partial analysis.

#include <memory>
#include <optional>

#include "Brisane/model/MaskKind.h"
#include "Brisane/platform/Image.h"
#include "Brisane/platform/Point.h"
#include "Brisane/segmentation/SemanticInstanceAnalysis.h"

namespace brisane::SegmentationService {

class FaceRectangleRequest;
class InstanceSegmentationBackend;

// The segmenters an analysis runs. Without an instance segmenter every analysis fails with
// requestFailed; without a face request a people analysis finds no faces.
struct Segmenters {
    std::shared_ptr<const InstanceSegmentationBackend> instances;
    std::shared_ptr<const FaceRectangleRequest> faces;
};

// The people of the image, with individual instances and the number of faces found.
SemanticInstanceAnalysis personInstanceAnalysis(const Image& image, const Segmenters& segmenters);

// The foreground objects; individual instances only when asked for; no face count.
SemanticInstanceAnalysis foregroundInstanceAnalysis(const Image& image, bool includeIndividualInstances,
                                                    const Segmenters& segmenters);

// All foreground objects as one mask (identified by subjectMaskVersion).
Image subjectMask(const Image& image, const Segmenters& segmenters);

// The body of both analyses, run on the calling thread. `kind` is `person` (people, with faces)
// or `object` (foreground objects); any other kind fails with requestFailed.
SemanticInstanceAnalysis instanceAnalysis(const Image& image, MaskKind kind, bool includeIndividualInstances,
                                          const Segmenters& segmenters);

// The face boxes of a face request (origin bottom left) with the origin turned to the top left:
// x stays, y = 1 − max y, the size stays.
Rect topLeftFaceBox(const Rect& bottomLeftBox);

// Whether the pixel of `mask` under the normalised point (origin top left) is set. Column
// x × W and row y × H are limited to 0…W − 1 and 0…H − 1 and truncated; a coordinate that is
// not a number counts as 0. Nothing for an unreadable mask.
std::optional<bool> isSetUnder(Point point, const Image& mask);

// The first instance, in the analysis's order, whose mask is set under the point; instances
// whose mask cannot be read are skipped. Nothing when no mask is set there.
std::optional<SemanticMaskInstance> instance(Point at, const SemanticInstanceAnalysis& in);

}  // namespace brisane::SegmentationService
