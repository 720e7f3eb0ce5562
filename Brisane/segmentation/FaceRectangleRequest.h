#pragma once

#include <vector>

#include "Brisane/platform/Image.h"
#include "Brisane/platform/Rect.h"

namespace brisane {
class FaceRectangleDetector;
}

namespace brisane::SegmentationService {

// The faces of an image as a people analysis reads them: normalised rectangles (0…1 over the
// image's width and height) with the origin at the BOTTOM left, in the detector's order.
class FaceRectangleRequest {
public:
    virtual ~FaceRectangleRequest() = default;
    // Throws the detector's own error when it cannot run.
    virtual std::vector<Rect> faceBoundingBoxes(const Image& image) const = 0;
};

// The library's cascade face detector behind that form: its pixel rectangles (origin top left)
// are normalised and turned to the bottom-left origin. The detector must outlive the request.
class CascadeFaceRectangleRequest final : public FaceRectangleRequest {
public:
    CascadeFaceRectangleRequest();  // the process's default detector
    explicit CascadeFaceRectangleRequest(const FaceRectangleDetector& detector);

    std::vector<Rect> faceBoundingBoxes(const Image& image) const override;

private:
    const FaceRectangleDetector& detector_;
};

}  // namespace brisane::SegmentationService
