/*
 * Turns the output of one segmentation run into a grid holding one class id a pixel, or into
 * nothing. runDETR calls the model and hands its tensor to decodeSemanticPredictions, which proves
 * the layout sound before it reads any value, then picks a decoder by how many axes are longer
 * than 1. Both decoders index the values in row-major order, whatever strides the tensor itself
 * had, and the finished grid passes one last check. The decoding steps fail silently; logging is
 * left to runDETR.
 */
#include "app/scene/DETRInference.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "Brisane/platform/Image.h"
#include "Brisane/platform/Tensor.h"
#include "app/scene/SceneAnalysisLog.h"
#include "app/scene/SceneSegmentationModel.h"

namespace quessel::RVSceneAnalysis {

namespace {

constexpr double classIDTolerance = 1e-4;

// The checks on shape and strides before any value is read: equal lengths of at least two, every
// dimension at least 1, strides that are non-negative, at least 1 on every axis of size above 1,
// never overlapping (taken in ascending order, each stride at least the previous stride times its
// size) and never reaching past the elements.
bool layoutIsDense(const std::vector<std::int64_t>& shape, const std::vector<std::int64_t>& strides,
                   std::int64_t elementCount)
{
    if (shape.size() != strides.size() || shape.size() < 2)
        return false;
    std::int64_t product = 1;
    for (std::size_t k = 0; k < shape.size(); ++k) {
        if (shape[k] < 1 || strides[k] < 0)
            return false;
        product *= shape[k];
    }
    if (elementCount <= 0 || product != elementCount)
        return false;
    // Axes of size 1 are left out because their index stays 0, so their stride never moves an
    // offset.
    std::vector<std::size_t> axes;
    for (std::size_t k = 0; k < shape.size(); ++k)
        if (shape[k] > 1)
            axes.push_back(k);
    // Ascending strides put the fastest-moving axis first. Shape {2, 3} with strides {3, 1} visits
    // stride 1 (next at least 3), then stride 3 (next at least 6), and ends at offset 2 + 3 = 5,
    // inside 6 elements.
    std::stable_sort(axes.begin(), axes.end(), [&](std::size_t a, std::size_t b) { return strides[a] < strides[b]; });
    std::int64_t smallestNext = 1, lastOffset = 0;
    for (std::size_t axis : axes) {
        // Starting from 1, this also turns away a stride of 0 on an axis longer than 1.
        if (strides[axis] < smallestNext)
            return false;
        smallestNext = strides[axis] * shape[axis];
        lastOffset += (shape[axis] - 1) * strides[axis];
    }
    // Without overlap the last offset is at least elementCount − 1, so this bound rejects gaps
    // too: shape {2, 3} with strides {4, 1} ends at 6 and fails.
    return lastOffset < elementCount;
}

// Strides of the row-major order in which Tensor::doubles() hands the values back.
std::vector<std::int64_t> rowMajorStrides(const std::vector<std::int64_t>& shape)
{
    std::vector<std::int64_t> strides(shape.size(), 1);
    for (std::size_t k = shape.size(); k-- > 1;)
        strides[k - 1] = strides[k] * shape[k];
    return strides;
}

std::optional<ClassGrid> decodeProbabilityVolume(const std::vector<double>& values,
                                                 const std::vector<std::int64_t>& shape,
                                                 const std::vector<std::size_t>& axes)
{
    std::vector<std::size_t> classAxes;
    for (std::size_t axis : axes)
        if (shape[axis] == sceneClassCount)
            classAxes.push_back(axis);
    // With two axes of 201 the class axis would be ambiguous, so that fails just as having none
    // does.
    if (classAxes.size() != 1)
        return std::nullopt;
    // Needed before the search for the largest score: comparisons with NaN are false, so a NaN
    // would otherwise slip through unnoticed.
    if (!std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); }))
        return std::nullopt;
    const std::size_t classAxis = classAxes.front();
    std::vector<std::size_t> spatial;
    for (std::size_t axis : axes)
        if (axis != classAxis)
            spatial.push_back(axis);
    const std::vector<std::int64_t> strides = rowMajorStrides(shape);
    const std::int64_t height = shape[spatial[0]], width = shape[spatial[1]];
    const std::int64_t classStride = strides[classAxis];
    ClassGrid grid{std::vector<SceneClassID>(std::size_t(width * height)), width, height};
    for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t x = 0; x < width; ++x) {
            // Offset of the pixel's class 0 score. For shape {201, 4, 5} the strides are {20, 5,
            // 1}: y = 2, x = 3 gives 13, and class 7 lies at 13 + 7 × 20 = 153.
            const std::int64_t base = y * strides[spatial[0]] + x * strides[spatial[1]];
            SceneClassID best = 0;
            double bestScore = values[std::size_t(base)];
            for (SceneClassID c = 1; c < sceneClassCount; ++c) {
                const double score = values[std::size_t(base + c * classStride)];
                if (score > bestScore) {  // strictly larger: the lower id wins a tie
                    bestScore = score;
                    best = c;
                }
            }
            grid.classIDs[std::size_t(y * width + x)] = best;
        }
    }
    return grid;
}

std::optional<ClassGrid> decodeClassIDMap(const std::vector<double>& values, const std::vector<std::int64_t>& shape,
                                          const std::vector<std::size_t>& axes)
{
    const std::int64_t height = shape[axes[0]], width = shape[axes[1]];
    ClassGrid grid{std::vector<SceneClassID>(values.size()), width, height};
    // Every axis besides these two has size 1, so the row-major index i already equals y × width +
    // x.
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double value = values[i];
        if (!std::isfinite(value))
            return std::nullopt;
        const double nearest = std::round(value);  // halves away from zero
        if (std::fabs(value - nearest) > classIDTolerance || nearest < 0 || nearest > maximumSceneClassID)
            return std::nullopt;
        grid.classIDs[i] = SceneClassID(nearest);
    }
    return grid;
}

bool gridIsWhole(const ClassGrid& grid)
{
    return grid.width >= 1 && grid.height >= 1 && std::int64_t(grid.classIDs.size()) == grid.width * grid.height
           && std::all_of(grid.classIDs.begin(), grid.classIDs.end(), [](SceneClassID id) { return isModelClassID(id); });
}

}  // namespace

std::optional<ClassGrid> decodeSemanticPredictions(const brisane::Tensor& tensor)
{
    const std::vector<std::int64_t>& shape = tensor.shape();
    if (tensor.isEmpty() || !layoutIsDense(shape, tensor.strides(), tensor.elementCount()))
        return std::nullopt;
    // Dropping axes of size 1 makes {1, 201, 64, 64} decode like {201, 64, 64}. The entries stay
    // indices into the full shape, so strides can still be looked up with them.
    std::vector<std::size_t> axes;  // the axes of size above 1, in axis order
    for (std::size_t k = 0; k < shape.size(); ++k)
        if (shape[k] > 1)
            axes.push_back(k);
    if (axes.size() != 2 && axes.size() != 3)
        return std::nullopt;
    const std::vector<double> values = tensor.doubles();
    std::optional<ClassGrid> grid =
        axes.size() == 3 ? decodeProbabilityVolume(values, shape, axes) : decodeClassIDMap(values, shape, axes);
    if (!grid || !gridIsWhole(*grid))
        return std::nullopt;
    return grid;
}

std::optional<ClassGrid> runDETR(const brisane::Image& image, const SceneSegmentationModel& model)
{
    std::optional<brisane::Tensor> output;
    try {
        output = model.semanticPredictions(image);
    } catch (const std::exception& error) {
        sceneAnalysisLogger()->error("RVSceneAnalysis: DETR request failed: {}", error.what());
        return std::nullopt;
    }
    // A throw has already returned above, so a failed run logs one message, not two.
    std::optional<ClassGrid> grid = output ? decodeSemanticPredictions(*output) : std::nullopt;
    if (!grid)
        sceneAnalysisLogger()->error("RVSceneAnalysis: DETR returned no valid semanticPredictions output");
    return grid;
}

}  // namespace quessel::RVSceneAnalysis
