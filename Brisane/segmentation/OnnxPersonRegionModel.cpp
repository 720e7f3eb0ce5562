/*
 * Fits a general tensor model to the person region interface. The constructor checks the declared
 * signature once, so predict only has to pass the caller's tensor in under the input's name and
 * pick the named output from the results.
 */
#include "Brisane/segmentation/OnnxPersonRegionModel.h"

#include <stdexcept>

namespace brisane {

namespace {

const TensorInfo* findTensor(const std::vector<TensorInfo>& infos, std::string_view name)
{
    for (const TensorInfo& info : infos)
        if (info.name == name)
            return &info;
    return nullptr;
}

// [1, 256, 256, channels], a dimension the file leaves open allowed.
bool isChannelsLast(const TensorInfo& info, std::int64_t channels)
{
    const std::vector<std::int64_t>& shape = info.shape;
    // A negative dimension is one left open, so [-1, 256, 256, 3] passes for 3 channels while [1,
    // 3, 256, 256] does not.
    auto fits = [](std::int64_t dimension, std::int64_t expected) { return dimension == expected || dimension < 0; };
    return shape.size() == 4 && fits(shape[0], 1) && fits(shape[1], 256) && fits(shape[2], 256)
           && fits(shape[3], channels);
}

}  // namespace

OnnxPersonRegionModel::OnnxPersonRegionModel(std::shared_ptr<const TensorModel> model) : model_(std::move(model))
{
    // Tests the member, since the parameter has been moved from, and must come before the lookups
    // that dereference it.
    if (!model_)
        throw std::invalid_argument("OnnxPersonRegionModel: no model");
    const TensorInfo* input = findTensor(model_->inputs(), inputName);
    const TensorInfo* output = findTensor(model_->outputs(), outputName);
    // Exactly one input is required because predict supplies only one; further outputs are
    // tolerated and ignored.
    if (model_->inputs().size() != 1 || !input || !isChannelsLast(*input, 3) || !output || !isChannelsLast(*output, 6))
        throw OnnxModelError("The model's inputs and outputs are not the person region model's: it needs the input "
                             "\"input_29\" of shape [1, 256, 256, 3] and the output \"Identity\" of shape "
                             "[1, 256, 256, 6]");
}

std::shared_ptr<OnnxPersonRegionModel> OnnxPersonRegionModel::read(const std::filesystem::path& file)
{
    return std::make_shared<OnnxPersonRegionModel>(OnnxModel::read(file));
}

std::optional<Tensor> OnnxPersonRegionModel::predict(const Tensor& input) const
{
    TensorMap inputs;
    inputs.emplace(inputName, input);
    TensorMap outputs = model_->predict(inputs);
    auto output = outputs.find(outputName);
    // A missing output is reported as nothing, not as an error; the region analysis turns that
    // into badOutput. The output's actual shape is not checked here but by that caller.
    if (output == outputs.end())
        return std::nullopt;
    return output->second;
}

}  // namespace brisane
