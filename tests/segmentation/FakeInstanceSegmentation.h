#pragma once

// Fakes of the segmentation service's platform requests: an instance segmenter whose instances
// are float masks the test paints, and a face request that hands back given boxes.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "Brisane/platform/SerialQueue.h"
#include "Brisane/segmentation/FaceRectangleRequest.h"
#include "Brisane/segmentation/FloatMaskBuffer.h"
#include "Brisane/segmentation/InstanceSegmentationBackend.h"
#include "Brisane/segmentation/SegmentationService.h"

namespace quessel::test {

namespace seg = brisane::SegmentationService;

// The error a fake request fails with, standing for the platform's own.
struct FakeRequestError : std::runtime_error {
    FakeRequestError() : std::runtime_error("the fake request failed") {}
};

// A float mask of the size with `value` in the rectangle [x0, x1) × [y0, y1) and 0 elsewhere.
inline seg::FloatMaskBuffer floatRectangle(int width, int height, int x0, int y0, int x1, int y1, float value = 1.0f)
{
    seg::FloatMaskBuffer buffer(width, height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            buffer.mutableRow(y)[x] = value;
    return buffer;
}

// Instances as painted masks; a mask of several instances is their pixel-wise maximum.
class FakeObservation final : public seg::InstanceMaskObservation {
public:
    FakeObservation(int width, int height) : width_(width), height_(height) {}

    FakeObservation& add(std::int64_t index, seg::FloatMaskBuffer mask)
    {
        masks_[index] = std::move(mask);
        return *this;
    }

    // The mask of the n-th request (0 is the first: the analysis asks for all instances together
    // first, then for each one alone) fails, or comes without pixels.
    std::optional<int> failOnRequest;
    std::optional<int> withoutPixelsOnRequest;
    mutable std::atomic<int> maskRequests{0};

    std::set<std::int64_t> allInstances() const override
    {
        std::set<std::int64_t> indices;
        for (const auto& [index, mask] : masks_)
            indices.insert(index);
        return indices;
    }

    seg::FloatMaskBuffer scaledMask(std::span<const std::int64_t> instances) const override
    {
        const int request = maskRequests++;
        if (failOnRequest == request)
            throw FakeRequestError();
        if (withoutPixelsOnRequest == request)
            return {};
        if (instances.size() == 1)
            return masks_.at(instances[0]);  // shared, not copied: the fake costs nothing
        seg::FloatMaskBuffer combined(width_, height_);
        for (std::int64_t index : instances) {
            const seg::FloatMaskBuffer& mask = masks_.at(index);
            for (int y = 0; y < height_; ++y)
                for (int x = 0; x < width_; ++x)
                    combined.mutableRow(y)[x] = std::max(combined.row(y)[x], mask.row(y)[x]);
        }
        return combined;
    }

private:
    int width_, height_;
    std::map<std::int64_t, seg::FloatMaskBuffer> masks_;
};

class FakeInstanceBackend final : public seg::InstanceSegmentationBackend {
public:
    // What the request gives: nothing (no result list), or the observations.
    std::optional<Observations> results = Observations{};
    bool failRequest = false;
    mutable std::atomic<int> requests{0};
    mutable std::optional<seg::InstanceSegmentationKind> lastKind;
    mutable std::atomic<bool> ranOnSegmentationQueue{false};

    bool isAvailable(seg::InstanceSegmentationKind) const override { return true; }

    std::optional<Observations> segmentInstances(const brisane::Image&, seg::InstanceSegmentationKind kind) const override
    {
        ++requests;
        lastKind = kind;
        ranOnSegmentationQueue = seg::queue().isCurrent();
        if (failRequest)
            throw FakeRequestError();
        return results;
    }

    // One observation holding the given instances.
    static std::shared_ptr<FakeInstanceBackend> with(std::shared_ptr<const seg::InstanceMaskObservation> observation)
    {
        auto backend = std::make_shared<FakeInstanceBackend>();
        backend->results = Observations{std::move(observation)};
        return backend;
    }
};

class FakeFaceRequest final : public seg::FaceRectangleRequest {
public:
    explicit FakeFaceRequest(std::vector<brisane::Rect> bottomLeftBoxes = {}) : boxes(std::move(bottomLeftBoxes)) {}
    std::vector<brisane::Rect> boxes;
    bool failRequest = false;
    mutable std::atomic<int> requests{0};

    std::vector<brisane::Rect> faceBoundingBoxes(const brisane::Image&) const override
    {
        ++requests;
        if (failRequest)
            throw FakeRequestError();
        return boxes;
    }
};

}  // namespace quessel::test
