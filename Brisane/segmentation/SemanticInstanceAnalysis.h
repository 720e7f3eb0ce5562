#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Brisane/model/SemanticInstanceAnchor.h"
#include "Brisane/platform/Image.h"
#include "Brisane/segmentation/SemanticReplayStatus.h"

namespace brisane::SegmentationService {

// One detected person or object.
struct SemanticMaskInstance {
    std::int64_t index = 0;          // its index among the segmenter's instances
    Image mask;                      // this instance alone, a grey mask at the analysed image's size
    SemanticInstanceAnchor anchor;   // its identity evidence (normalised, origin top left)
};

// The result of one people or foreground analysis of an image.
struct SemanticInstanceAnalysis {
    // The individual instances in the instance order (leftmost, then topmost, then lowest
    // index); empty when they were not asked for or nothing was found.
    std::vector<SemanticMaskInstance> instances;
    // Every instance together, at the analysed image's size; all zero when nothing was found.
    Image allInstancesMask;
    // Faces found by a people analysis (also where no person was); nothing for a foreground one.
    std::optional<std::int64_t> detectedFaceCount;
};

// A stored component's mask replayed on a fresh analysis, or a blank mask and the reason.
struct SemanticMaskResolution {
    Image mask;
    SemanticReplayStatus status = SemanticReplayStatus::resolved;
};

// The fresh instances a stored component means, in the order of its anchors; empty unless
// resolved.
struct SemanticInstanceResolution {
    std::vector<SemanticMaskInstance> instances;
    SemanticReplayStatus status = SemanticReplayStatus::resolved;
};

}  // namespace brisane::SegmentationService
