#pragma once

// A boosted cascade of LBP stumps in OpenCV's cascade format (as OpenCV's frontal-face LBP
// cascades are), read into plain tables and searched here instead of by OpenCV's classifier:
// the windows it accepts are those OpenCV's CascadeClassifier::detectMultiScale accepts, found
// eight at a time where the processor has AVX2.
//
//   if (std::optional<LbpCascade> cascade = readLbpCascade(storage.getFirstTopLevelNode()))
//       std::vector<cv::Rect> windows = findLbpWindows(*cascade, gray, cv::Size(52, 52), 1.15);

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

namespace brisane {

struct LbpCascade {
    // One weak classifier: the feature it reads, the LBP codes that take the left leaf (a bit
    // for each of the 256), and its two leaves.
    struct Stump {
        int feature = 0;
        std::array<std::int32_t, 8> leftCodes{};
        float left = 0;
        float right = 0;
    };
    // A stage passes a window when the sum of its stumps' leaves is not below its threshold.
    struct Stage {
        int stumpCount = 0;
        float threshold = 0;
    };

    cv::Size window;
    // Each feature's block: the LBP code compares the 3 × 3 blocks of this size from here.
    std::vector<cv::Rect> features;
    std::vector<Stump> stumps;  // stage after stage
    std::vector<Stage> stages;
};

// The cascade `root` as plain tables, or nothing when it is not one this search handles (another
// feature or stage type, trees deeper than stumps, other than 256 categories, a feature's blocks
// outside the window, a stump's feature missing).
std::optional<LbpCascade> readLbpCascade(const cv::FileNode& root);

// Which instructions the search may use: the best the processor has, or only portable ones
// (the same windows, slower).
enum class LbpInstructions { best, portable };

// The windows of exactly `size` (not empty) that `cascade` accepts in `gray` (8-bit, one channel),
// ungrouped, each clipped to the image: those cv::CascadeClassifier::detectMultiScale(gray,
// windows, scaleFactor, 0, 0, size, size) gives, scale by scale (one, unless two of OpenCV's
// scales round to `size`) and by row then column.
std::vector<cv::Rect> findLbpWindows(const LbpCascade& cascade, const cv::Mat& gray, cv::Size size,
                                     double scaleFactor, LbpInstructions instructions = LbpInstructions::best);

}  // namespace brisane
