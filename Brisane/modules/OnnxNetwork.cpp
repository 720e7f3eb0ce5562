// The ONNX models' module: OpenCV's network module behind the table of
// Brisane/platform/OnnxNetworkModule.h. Only the table's entry is exported.
#include <opencv2/dnn.hpp>

#include "Brisane/platform/OnnxNetworkModule.h"

namespace brisane {

namespace {

class OpenCVOnnxNetwork final : public OnnxNetwork {
public:
    explicit OpenCVOnnxNetwork(cv::dnn::Net net) : net_(std::move(net))
    {
        // Both choices are made once, before any forward pass, so each network that readNetwork
        // hands out runs on OpenCV's own CPU implementation.
        net_.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        net_.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    }

    void setInput(const cv::Mat& blob, const std::string& name) override { net_.setInput(blob, name); }

    void forward(std::vector<cv::Mat>& outputs, const std::vector<std::string>& names) override
    {
        net_.forward(outputs, names);
    }

    std::size_t blobBytes(const std::vector<int>& inputShape) override
    {
        // OpenCV reports the weights and the layer blobs separately for this input shape; the
        // weights' size is dropped, so the result grows with the input but leaves the model's own
        // size out.
        std::size_t weights = 0, blobs = 0;
        net_.getMemoryConsumption(cv::dnn::MatShape(inputShape), weights, blobs);
        return blobs;
    }

private:
    cv::dnn::Net net_;
};

std::unique_ptr<OnnxNetwork> readNetwork(const char* bytes, std::size_t size)
{
    // Null stands only for a network without layers; a cv::Exception thrown while parsing passes
    // through to the caller.
    cv::dnn::Net net = cv::dnn::readNetFromONNX(bytes, size);
    if (net.empty())
        return nullptr;
    return std::make_unique<OpenCVOnnxNetwork>(std::move(net));
}

// Static storage keeps the address handed out by the exported entry valid while the module stays
// loaded.
const OnnxNetworkFunctions functions{onnxNetworkInterfaceVersion, readNetwork};

}  // namespace

}  // namespace brisane

extern "C" __attribute__((visibility("default"))) const brisane::OnnxNetworkFunctions* brisaneOnnxNetworkFunctions()
{
    return &brisane::functions;
}
