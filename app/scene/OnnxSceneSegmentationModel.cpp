/*
 * Wraps a tensor network as a scene-segmentation model. The constructor checks the declared input
 * and output first and takes the input size from them, so a constructed object has a network and a
 * positive size. Each prediction then draws the image at that size, turns its bytes into planar
 * floats, runs the network and picks the named output.
 */
#include "app/scene/OnnxSceneSegmentationModel.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "Brisane/platform/ImageDrawing.h"
#include "Brisane/platform/OnnxModel.h"

namespace quessel {

namespace {

// The result points into the caller's list and is valid only as long as that list is; null means
// the name is not declared.
const brisane::TensorInfo* declared(const std::vector<brisane::TensorInfo>& infos, std::string_view name)
{
    const auto found = std::find_if(infos.begin(), infos.end(), [&](const auto& info) { return info.name == name; });
    return found == infos.end() ? nullptr : &*found;
}

// Being noreturn, it lets the checks below use what they have just tested without an else branch.
[[noreturn]] void refuse(const std::string& why)
{
    throw brisane::OnnxModelError("The scene-segmentation model " + why);
}

// Planar R, G, B samples of an RGBA bitmap, each byte / 255.
std::vector<float> planarRGB(const cv::Mat& bitmap)
{
    const std::size_t plane = std::size_t(bitmap.rows) * std::size_t(bitmap.cols);
    std::vector<float> values(3 * plane);
    for (int y = 0; y < bitmap.rows; ++y) {
        const std::uint8_t* row = bitmap.ptr<std::uint8_t>(y);
        for (int x = 0; x < bitmap.cols; ++x) {
            // Samples are grouped by channel, not by pixel. In a 4 × 2 bitmap a plane is 8 values,
            // so green at x = 1, y = 1 lands at 1 × 8 + 5 = 13. Alpha is skipped, and byte 51
            // becomes 0.2.
            const std::size_t at = std::size_t(y) * std::size_t(bitmap.cols) + std::size_t(x);
            for (std::size_t c = 0; c < 3; ++c)
                values[c * plane + at] = float(row[4 * x + int(c)]) / 255.0f;
        }
    }
    return values;
}

}  // namespace

OnnxSceneSegmentationModel::OnnxSceneSegmentationModel(std::shared_ptr<const brisane::TensorModel> network)
    : network_(std::move(network))
{
    if (!network_)
        refuse("is missing");
    const brisane::TensorInfo* input = declared(network_->inputs(), inputName);
    if (!input)
        refuse("has no input named \"image\"");
    const std::vector<std::int64_t>& shape = input->shape;
    // A batch size of -1 is open and accepted, because prediction supplies a batch of 1.
    if (shape.size() != 4 || (shape[0] != 1 && shape[0] != -1) || shape[1] != 3)
        refuse("input \"image\" is not [1, 3, height, width]");
    // The image is drawn at exactly this size, so an open height or width would leave nothing to
    // draw to.
    if (shape[2] <= 0 || shape[3] <= 0)
        refuse("input \"image\" has no fixed height and width");
    if (!declared(network_->outputs(), outputName))
        refuse("has no output named \"semanticPredictions\"");
    inputHeight_ = shape[2];
    inputWidth_ = shape[3];
}

std::shared_ptr<const OnnxSceneSegmentationModel> OnnxSceneSegmentationModel::read(const std::filesystem::path& file)
{
    return std::make_shared<const OnnxSceneSegmentationModel>(brisane::OnnxModel::read(file));
}

std::optional<brisane::Tensor> OnnxSceneSegmentationModel::semanticPredictions(const brisane::Image& image) const
{
    if (image.isNull())
        throw std::invalid_argument("The image to segment is empty");
    const cv::Mat bitmap = brisane::drawImagePixels(
        image, {int(inputWidth_), int(inputHeight_), brisane::PixelDepth::uint8, brisane::ColorSpace::sRGB()},
        brisane::DrawingInterpolation::medium);
    // Kept in a named local so that the floats behind the tensor view are still alive when predict
    // runs.
    const std::vector<float> samples = planarRGB(bitmap);
    brisane::TensorMap inputs;
    inputs.emplace(std::string(inputName), brisane::Tensor::viewOfFloats({1, 3, inputHeight_, inputWidth_}, samples));
    brisane::TensorMap outputs = network_->predict(inputs);
    // An output absent from the results gives an empty optional rather than an exception, although
    // the constructor saw it declared.
    const auto found = outputs.find(outputName);
    if (found == outputs.end())
        return std::nullopt;
    return found->second;
}

}  // namespace quessel
