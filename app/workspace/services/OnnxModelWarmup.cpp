#include "app/workspace/services/LibraryServices.h"

#include <exception>
#include <functional>
#include <numeric>

#include "Brisane/platform/OnnxModel.h"
#include "Brisane/platform/Tensor.h"
#include "app/workspace/ports/ModelWarmupPort.h"

namespace quessel {

namespace {

// Scene models as ONNX files in the model folders. OpenCV runs them on the processor whatever
// units are asked for; a pixel buffer is the image tensor of its size, zero like the arrays.
class OnnxModelWarmup final : public ModelWarmupPort {
public:
    explicit OnnxModelWarmup(brisane::ModelFolders folders)
        : folders_(std::move(folders))
    {
    }

    bool warmUp(const std::string& resourceName, ComputeUnits, const std::vector<ZeroInput>& inputs) override
    {
        const std::optional<std::filesystem::path> file = brisane::findModelFile(folders_, resourceName);
        if (!file)
            return false;
        try {
            std::shared_ptr<brisane::OnnxModel> model = brisane::OnnxModel::read(*file);
            brisane::TensorMap tensors;
            for (const ZeroInput& input : inputs)
                tensors.emplace(input.name, zeroTensor(input.shape));
            model->predict(tensors);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

private:
    static brisane::Tensor zeroTensor(const std::vector<std::int64_t>& shape)
    {
        const std::int64_t count = std::accumulate(shape.begin(), shape.end(), std::int64_t(1), std::multiplies<>());
        return brisane::Tensor::fromFloats(shape, std::vector<float>(std::size_t(count), 0.0f));
    }

    const brisane::ModelFolders folders_;
};

}  // namespace

std::shared_ptr<ModelWarmupPort> makeOnnxModelWarmup(brisane::ModelFolders folders)
{
    return std::make_shared<OnnxModelWarmup>(std::move(folders));
}

}  // namespace quessel
