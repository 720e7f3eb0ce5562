#pragma once

// OpenCV's network module, reading and running ONNX graphs, in a module of the library
// (Brisane/modules/OnnxNetwork.cpp, found and loaded as LibraryModule.h says) that OnnxModel
// loads when it reads its first model file. Linking OpenCV's network module into the application
// starts it and its protocol-buffer library with every start, while only the features that run
// a model file use it, and only when the file is installed.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace brisane {

// One network made from a model file's bytes, on OpenCV's own backend on the processor. Not safe
// for concurrent use. OpenCV's failures are thrown as cv::Exception.
class OnnxNetwork {
public:
    virtual ~OnnxNetwork() = default;
    virtual void setInput(const cv::Mat& blob, const std::string& name) = 0;
    // Runs the network; `outputs` gets the named outputs, written in place into matrices of the
    // right shape that it already holds.
    virtual void forward(std::vector<cv::Mat>& outputs, const std::vector<std::string>& names) = 0;
    // The bytes of the intermediate blobs a prediction on an input of `inputShape` holds.
    virtual std::size_t blobBytes(const std::vector<int>& inputShape) = 0;
};

// What the module gives. A module built against another version of this table is refused.
struct OnnxNetworkFunctions {
    int interfaceVersion = 0;
    // The network of the ONNX graph in `bytes`; null when OpenCV makes an empty one; cv::Exception
    // when it cannot read the graph.
    std::unique_ptr<OnnxNetwork> (*readNetwork)(const char* bytes, std::size_t size) = nullptr;

    bool complete() const { return readNetwork != nullptr; }
};

inline constexpr int onnxNetworkInterfaceVersion = 1;
// The module's file name, and the one symbol it exports: a function returning its table.
inline constexpr const char* onnxNetworkModuleName = "libBrisaneOnnxNetwork.so";
inline constexpr const char* onnxNetworkEntryName = "brisaneOnnxNetworkFunctions";

// The running program's module, loaded on the first call; null, with `failure` saying why, when
// it cannot be loaded or is not this program's.
const OnnxNetworkFunctions* onnxNetworkModule(std::string& failure);

}  // namespace brisane
