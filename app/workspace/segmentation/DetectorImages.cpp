#include "app/workspace/segmentation/DetectorImages.h"

#include <exception>

#include "Brisane/io/ImageTransforms.h"
#include "app/workspace/ports/SegmentationPort.h"

namespace quessel {

DetectorImages makeDetectorImages(SegmentationPort& port, const brisane::Image& proxy, brisane::ConversionStage stage,
                                  const std::optional<brisane::NegativeAutoAnalysis>& analysis,
                                  brisane::FilmType filmType, int orientedRotationDegrees,
                                  const brisane::CancellationToken& token)
{
    DetectorImages images;
    if (stage == brisane::ConversionStage::identity) {
        images.positive = proxy;
    } else if (analysis && filmType != brisane::FilmType::automatic) {
        try {
            images.positive = port.encodedAutoPositive(proxy, *analysis, filmType, token);
        } catch (const std::exception&) {
            images.positive.reset();  // the detectors read the proxy and report it
        }
    }
    // Turned on the calling worker: on a busy machine the hop to a loading lane took far longer
    // than the turn itself.
    if (images.positive && !images.positive->isNull())
        images.upright = orientedRotationDegrees == 0 ? images.positive
                                                      : brisane::rotate(*images.positive, orientedRotationDegrees, false);
    else
        images.positive.reset();
    return images;
}

}  // namespace quessel
