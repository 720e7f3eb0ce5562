/*
 * Turns a soft mask into numbered regions and puts chosen regions back together as one mask. The
 * split cleans the values, lets OpenCV label the connected support, counts the set pixels of each
 * component and renumbers the components that are large enough. Recombining needs only the stored
 * labels and values, so the original mask can be gone by then.
 */
#include "Brisane/segmentation/SalientRegions.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace brisane::SegmentationService {

SalientRegions SalientRegions::split(std::span<const float> mask, int width, int height)
{
    SalientRegions regions;
    regions.width = width;
    regions.height = height;
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    regions.values.resize(pixels);
    regions.labels.assign(pixels, 0);
    // A mask that is too short gives a full-size result with zero values, zero labels and no
    // instances; surplus values in a longer one are ignored.
    if (pixels == 0 || mask.size() < pixels)
        return regions;
    // NaN is replaced first because std::clamp would hand it back unchanged.
    std::transform(mask.begin(), mask.begin() + std::ptrdiff_t(pixels), regions.values.begin(),
                   [](float value) { return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f); });

    // Wraps the vector's memory without copying, so regions.values must not be resized while this
    // matrix is in use.
    const cv::Mat values(height, width, CV_32F, regions.values.data());
    cv::Mat support = values >= supportLevel;
    cv::Mat components;
    // The returned number includes the background, which is component 0, so component numbers
    // index the vectors below directly.
    const int found = cv::connectedComponents(support, components, 8, CV_32S, cv::CCL_DEFAULT);

    std::vector<std::size_t> setPixels(std::size_t(found), 0);
    for (int y = 0; y < height; ++y) {
        const float* value = values.ptr<float>(y);
        const std::int32_t* component = components.ptr<std::int32_t>(y);
        for (int x = 0; x < width; ++x)
            if (value[x] >= setLevel)
                ++setPixels[std::size_t(component[x])];
    }
    const double minimumArea = minimumAreaFraction * double(pixels);
    // For a 256 × 256 mask the minimum is 65.536, so 66 set pixels make an instance and 65 do not.
    auto isInstance = [&](std::int32_t component) {
        const std::size_t set = setPixels[std::size_t(component)];
        return component > 0 && set > 0 && double(set) >= minimumArea;
    };
    // Numbered in the order of their first pixel, row by row, whatever numbers the component
    // labelling gave: the numbers stay the same for any thread count.
    std::vector<std::int32_t> instanceOf(std::size_t(found), -1);
    // One pointer can walk all rows because OpenCV allocates a new matrix without gaps between
    // them.
    const std::int32_t* component = components.ptr<std::int32_t>(0);
    for (std::size_t i = 0; i < pixels; ++i) {
        // Here −1 means not met yet and 0 means rejected. Being a reference, it stores the
        // decision, so a component is judged, and count raised, once only.
        std::int32_t& label = instanceOf[std::size_t(component[i])];
        if (label < 0)
            label = isInstance(component[i]) ? ++regions.count : 0;
        regions.labels[i] = label;
    }
    return regions;
}

std::vector<float> SalientRegions::combined(std::span<const std::int64_t> instances) const
{
    // Slot 0 stays false, which keeps pixels without an instance at 0. A repeated number just sets
    // its slot again.
    std::vector<bool> chosen(std::size_t(count) + 1, false);
    for (std::int64_t instance : instances)
        if (instance >= 0 && instance < count)
            chosen[std::size_t(instance) + 1] = true;
    std::vector<float> mask(values.size(), 0.0f);
    for (std::size_t i = 0; i < values.size(); ++i)
        if (chosen[std::size_t(labels[i])])
            mask[i] = values[i];
    return mask;
}

}  // namespace brisane::SegmentationService
