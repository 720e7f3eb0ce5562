/*
 * Maps each segmentation error to a fixed string literal, so asking for the text allocates nothing
 * and cannot throw.
 */
#include "Brisane/segmentation/SegmentationError.h"

namespace brisane::SegmentationService {

const char* SegmentationError::what() const noexcept
{
    switch (case_) {
    case Case::requestFailed: return "Subject segmentation failed";
    case Case::bufferConversionFailed: return "Mask buffer conversion failed";
    }
    return "";
}

}  // namespace brisane::SegmentationService
