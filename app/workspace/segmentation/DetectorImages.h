#pragma once

// The images a segmentation pass reads: the positive in the orientation of the frame's source
// (what the people, object and subject detectors read) and the same positive turned upright
// (what the scene analysis reads), both made from the frame's proxy or a small copy of its scan.

#include <optional>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/model/ConversionStage.h"
#include "Brisane/model/FilmType.h"
#include "Brisane/platform/Image.h"

namespace brisane {
class CancellationToken;
}

namespace quessel {

class SegmentationPort;

struct DetectorImages {
    std::optional<brisane::Image> positive;  // none: the detectors read the proxy as a raw negative
    std::optional<brisane::Image> upright;   // none without a positive, or when it could not be turned
};

// The scan itself at the identity stage, else its automatic positive, which needs an analysis
// and a known film type; a positive that cannot be made leaves both images out. Blocking (a
// worker's call); never throws.
DetectorImages makeDetectorImages(SegmentationPort& port, const brisane::Image& proxy, brisane::ConversionStage stage,
                                  const std::optional<brisane::NegativeAutoAnalysis>& analysis,
                                  brisane::FilmType filmType, int orientedRotationDegrees,
                                  const brisane::CancellationToken& token);

}  // namespace quessel
