#pragma once

#include <cstddef>
#include <exception>
#include <functional>

namespace brisane::SegmentationService {

// The segmentation service's errors; what() is the sentence shown to the user. A failed request
// of an instance segmenter or face detector is not one of these: its own error passes through.
class SegmentationError : public std::exception {
public:
    enum class Case {
        requestFailed,           // "Subject segmentation failed"
        bufferConversionFailed,  // "Mask buffer conversion failed"
    };

    explicit SegmentationError(Case errorCase) : case_(errorCase) {}

    Case errorCase() const { return case_; }
    const char* what() const noexcept override;

    friend bool operator==(const SegmentationError& a, const SegmentationError& b) { return a.case_ == b.case_; }

private:
    Case case_;
};

}  // namespace brisane::SegmentationService

template <>
struct std::hash<brisane::SegmentationService::SegmentationError> {
    std::size_t operator()(const brisane::SegmentationService::SegmentationError& error) const noexcept
    {
        return std::hash<int>()(static_cast<int>(error.errorCase()));
    }
};
