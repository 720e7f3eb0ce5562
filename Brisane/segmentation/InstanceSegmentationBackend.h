#pragma once

// What the segmentation service asks of an instance segmenter: the people or the foreground
// objects of an image, each an integer index, and for any subset of them a soft mask at the
// image's size. The service is handed one (an ONNX model per kind when installed, a fake in
// tests); it never looks for one itself.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "Brisane/platform/Image.h"
#include "Brisane/segmentation/FloatMaskBuffer.h"

namespace brisane::SegmentationService {

enum class InstanceSegmentationKind { person, foreground };

// One segmentation of one image: the instances found and their masks.
class InstanceMaskObservation {
public:
    virtual ~InstanceMaskObservation() = default;

    // The indices of every instance found (possibly none).
    virtual std::set<std::int64_t> allInstances() const = 0;

    // The given instances together as one soft mask (0…1) at the segmented image's width and
    // height. Throws the segmenter's own error when the mask cannot be made.
    virtual FloatMaskBuffer scaledMask(std::span<const std::int64_t> instances) const = 0;
};

class InstanceSegmentationBackend {
public:
    using Observations = std::vector<std::shared_ptr<const InstanceMaskObservation>>;

    virtual ~InstanceSegmentationBackend() = default;

    // Whether this kind of segmentation can run at all (its model is installed). Does not load it.
    virtual bool isAvailable(InstanceSegmentationKind kind) const = 0;

    // Segments `image`. Nothing means the request gave no result list; an empty list means it ran
    // and found nothing. Only the first observation is read. Throws the segmenter's own error when
    // the request cannot be performed (also when the kind's model is not available: the error
    // says which model and why).
    virtual std::optional<Observations> segmentInstances(const Image& image, InstanceSegmentationKind kind) const = 0;
};

}  // namespace brisane::SegmentationService
