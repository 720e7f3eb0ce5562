#include "Brisane/platform/OnnxModel.h"

#include <opencv2/core.hpp>

#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

#include "Brisane/platform/OnnxFileSignature.h"
#include "Brisane/platform/OnnxNetworkModule.h"

namespace brisane {

std::optional<std::filesystem::path> findModelFile(const ModelFolders& folders, std::string_view resourceName)
{
    const std::string fileName = std::string(resourceName) + ".onnx";
    for (const std::filesystem::path& folder : folders) {
        std::filesystem::path candidate = folder / fileName;
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error))
            return candidate;
    }
    return std::nullopt;
}

// One network with the matrices its last prediction's outputs were written into: OpenCV writes
// a prediction's outputs into matrices of the right shape in place, so a network that is used
// again and again allocates nothing new (fresh memory costs a page fault per 4 KB).
struct PooledNetwork {
    std::unique_ptr<OnnxNetwork> net;
    std::vector<cv::Mat> outputs;
};

struct OnnxModel::Impl : std::enable_shared_from_this<OnnxModel::Impl> {
    std::filesystem::path file;
    std::vector<char> bytes;
    OnnxFileSignature signature;
    std::vector<std::string> outputNames;

    std::mutex mutex;
    std::vector<PooledNetwork> idle;  // networks no prediction is using

    std::unique_ptr<OnnxNetwork> makeNetwork() const
    {
        // OpenCV's network module is loaded with the first model read (OnnxNetworkModule.h).
        std::string failure;
        const OnnxNetworkFunctions* module = onnxNetworkModule(failure);
        if (!module)
            throw OnnxModelError("OpenCV's network module could not be loaded: " + failure);
        try {
            std::unique_ptr<OnnxNetwork> net = module->readNetwork(bytes.data(), bytes.size());
            if (!net)
                throw OnnxModelError("OpenCV made an empty network from the model file");
            return net;
        } catch (const cv::Exception& error) {
            throw OnnxModelError(error.err);
        }
    }

    PooledNetwork borrow()
    {
        {
            std::lock_guard lock(mutex);
            if (!idle.empty()) {
                PooledNetwork network = std::move(idle.back());
                idle.pop_back();
                return network;
            }
        }
        return {makeNetwork(), {}};
    }

    void giveBack(PooledNetwork network)
    {
        std::lock_guard lock(mutex);
        idle.push_back(std::move(network));
    }
};

namespace {

// A borrowed network, given back to the pool when the last output tensor of its prediction is
// released: until then nothing else writes into the matrices those tensors show.
struct NetworkLease {
    NetworkLease(std::shared_ptr<OnnxModel::Impl> owner, PooledNetwork borrowed)
        : model(std::move(owner)), network(std::move(borrowed))
    {
    }
    NetworkLease(const NetworkLease&) = delete;
    NetworkLease& operator=(const NetworkLease&) = delete;
    ~NetworkLease()
    {
        if (network.net)
            model->giveBack(std::move(network));
    }

    std::shared_ptr<OnnxModel::Impl> model;
    PooledNetwork network;
};

}  // namespace

namespace {

std::vector<char> fileBytes(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        throw OnnxModelError("The model file could not be opened: " + file.string());
    std::vector<char> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (stream.bad())
        throw OnnxModelError("The model file could not be read: " + file.string());
    return bytes;
}

// A blob for OpenCV: contiguous single-precision values are wrapped as they are (the network
// copies its inputs when it runs); any other tensor is converted into a matrix of its own.
cv::Mat matOf(const Tensor& tensor)
{
    std::vector<int> sizes;
    for (std::int64_t dimension : tensor.shape())
        sizes.push_back(int(dimension));
    if (sizes.empty())
        sizes.push_back(1);
    if (std::span<const float> direct = tensor.contiguousFloats(); !direct.empty())
        return cv::Mat(int(sizes.size()), sizes.data(), CV_32F, const_cast<float*>(direct.data()));
    cv::Mat mat(int(sizes.size()), sizes.data(), CV_32F);
    const std::vector<float> values = tensor.floats();
    std::copy(values.begin(), values.end(), mat.ptr<float>());
    return mat;
}

// An output matrix as a tensor, kept alive by `owner` (the lease of the network that wrote it).
Tensor tensorOf(cv::Mat mat, std::shared_ptr<const void> owner)
{
    if (mat.depth() != CV_32F || !mat.isContinuous()) {
        cv::Mat converted;
        mat.convertTo(converted, CV_32F);
        mat = converted;
        owner = std::make_shared<cv::Mat>(mat);
    }
    std::vector<std::int64_t> shape;
    for (int k = 0; k < mat.dims; ++k)
        shape.push_back(mat.size[k]);
    if (mat.channels() > 1)
        shape.push_back(mat.channels());
    std::vector<std::int64_t> strides(shape.size(), 1);
    for (std::size_t k = shape.size(); k-- > 1;)
        strides[k - 1] = strides[k] * shape[k];
    const void* data = mat.data;
    const std::size_t bytes = mat.total() * mat.elemSize();
    return Tensor(TensorElementType::float32, std::move(shape), std::move(strides), std::move(owner), data, bytes);
}

}  // namespace

std::shared_ptr<OnnxModel> OnnxModel::read(const std::filesystem::path& file)
{
    auto impl = std::make_shared<Impl>();
    impl->file = file;
    impl->bytes = fileBytes(file);
    const auto* begin = reinterpret_cast<const std::uint8_t*>(impl->bytes.data());
    std::optional<OnnxFileSignature> signature = readOnnxFileSignature({begin, impl->bytes.size()});
    if (!signature)
        throw OnnxModelError("Failed to parse ONNX model: " + file.string());
    impl->signature = std::move(*signature);
    for (const TensorInfo& output : impl->signature.outputs)
        impl->outputNames.push_back(output.name);
    impl->idle.push_back({impl->makeNetwork(), {}});  // OpenCV checks the whole graph here
    return std::shared_ptr<OnnxModel>(new OnnxModel(std::move(impl)));
}

OnnxModel::OnnxModel(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
OnnxModel::~OnnxModel() = default;

const std::filesystem::path& OnnxModel::file() const { return impl_->file; }
const std::vector<TensorInfo>& OnnxModel::inputs() const { return impl_->signature.inputs; }
const std::vector<TensorInfo>& OnnxModel::outputs() const { return impl_->signature.outputs; }

TensorMap OnnxModel::predict(const TensorMap& inputs) const
{
    std::vector<std::pair<std::string, cv::Mat>> blobs;
    for (const TensorInfo& input : impl_->signature.inputs) {
        auto given = inputs.find(input.name);
        if (given == inputs.end())
            throw OnnxModelError("The model input \"" + input.name + "\" was not given");
        blobs.emplace_back(input.name, matOf(given->second));
    }
    auto lease = std::make_shared<NetworkLease>(impl_, impl_->borrow());
    try {
        for (auto& [name, blob] : blobs)
            lease->network.net->setInput(blob, name);
        lease->network.net->forward(lease->network.outputs, impl_->outputNames);
    } catch (const cv::Exception& error) {
        lease->network.net.reset();  // not given back: its state is unknown now
        throw OnnxModelError(error.err);
    }
    TensorMap outputs;
    for (std::size_t k = 0; k < lease->network.outputs.size() && k < impl_->outputNames.size(); ++k)
        outputs.emplace(impl_->outputNames[k], tensorOf(lease->network.outputs[k], lease));
    return outputs;
}

std::size_t OnnxModel::predictionWorkingBytes(const std::vector<std::int64_t>& inputShape) const
{
    std::vector<int> shape;
    for (std::int64_t dimension : inputShape)
        shape.push_back(int(dimension));
    PooledNetwork network = impl_->borrow();
    std::size_t blobs = 0;  // when OpenCV cannot tell
    try {
        blobs = network.net->blobBytes(shape);
    } catch (const cv::Exception&) {
    }
    impl_->giveBack(std::move(network));
    return blobs;
}

}  // namespace brisane
