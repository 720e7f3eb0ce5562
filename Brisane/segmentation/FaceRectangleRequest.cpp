/*
 * Runs a face detector over an image and rescales its pixel rectangles to fractions of the image's
 * size, with a null image giving no faces.
 */
#include "Brisane/segmentation/FaceRectangleRequest.h"

#include "Brisane/analysis/FaceRectangleDetector.h"

namespace brisane::SegmentationService {

CascadeFaceRectangleRequest::CascadeFaceRectangleRequest() : detector_(defaultFaceRectangleDetector()) {}

CascadeFaceRectangleRequest::CascadeFaceRectangleRequest(const FaceRectangleDetector& detector) : detector_(detector) {}

std::vector<Rect> CascadeFaceRectangleRequest::faceBoundingBoxes(const Image& image) const
{
    std::vector<Rect> boxes;
    if (image.isNull())
        return boxes;
    const double width = image.width();
    const double height = image.height();
    for (const Rect& face : detector_.detectFaceRectangles(image)) {
        const Rect pixels = face.standardized();
        // The flipped y comes from the lower edge: with height 200, a face at y 20 and 50 tall
        // gives 1 − 70 / 200 = 0.65.
        boxes.push_back({pixels.x / width, 1 - pixels.maxY() / height, pixels.width / width, pixels.height / height});
    }
    return boxes;
}

}  // namespace brisane::SegmentationService
