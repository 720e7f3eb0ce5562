/*
 * Runs small ONNX models from the fixtures through the model class and checks what it declares,
 * computes and refuses. A model is read from a path and lists its inputs and outputs by name,
 * element type and shape; predict then turns a map of named tensors into a map of named outputs.
 * Further tests run one model from several threads, hold outputs across later runs, and look for a
 * model file through an ordered list of folders.
 */
#include <gtest/gtest.h>

#include <opencv2/dnn.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <vector>

#include "Brisane/platform/OnnxModel.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;
using brisane::OnnxModel;
using brisane::OnnxModelError;
using brisane::Tensor;
using brisane::TensorElementType;
using brisane::TensorInfo;
using quessel::test::fixturePath;
using quessel::test::TemporaryDirectory;

namespace {

// Reads total() floats in one run from the first element, so `mat` must be continuous and hold
// 32-bit floats. A 2 × 3 × 7 × 5 matrix gives the shape {2, 3, 7, 5} and 210 values.
Tensor tensorOfMat(const cv::Mat& mat)
{
    std::vector<std::int64_t> shape;
    for (int k = 0; k < mat.dims; ++k)
        shape.push_back(mat.size[k]);
    const float* begin = mat.ptr<float>();
    return Tensor::fromFloats(shape, std::vector<float>(begin, begin + mat.total()));
}

// The stream is a temporary: it is flushed and closed at the end of the statement, so the file can
// be read as soon as this returns. An existing file is replaced.
void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

TEST(OnnxModel, Conv2dFixtureReproducesItsReferenceOutput)
{
    auto model = OnnxModel::read(fixturePath("onnx/conv2d/model.onnx"));
    // The weights are listed among the graph inputs too; only the image is an input.
    ASSERT_EQ(model->inputs().size(), 1u);
    EXPECT_EQ(model->inputs()[0], (TensorInfo{"0", TensorElementType::float32, {2, 3, 7, 5}}));
    ASSERT_EQ(model->outputs().size(), 1u);
    EXPECT_EQ(model->outputs()[0], (TensorInfo{"3", TensorElementType::float32, {2, 4, 5, 4}}));

    const cv::Mat input = cv::dnn::readTensorFromONNX(fixturePath("onnx/conv2d/test_data_set_0/input_0.pb").string());
    const cv::Mat expected = cv::dnn::readTensorFromONNX(fixturePath("onnx/conv2d/test_data_set_0/output_0.pb").string());
    brisane::TensorMap inputs;
    inputs.emplace("0", tensorOfMat(input));
    const brisane::TensorMap outputs = model->predict(inputs);
    ASSERT_TRUE(outputs.contains("3"));
    const Tensor& output = outputs.at("3");
    EXPECT_EQ(output.shape(), (std::vector<std::int64_t>{2, 4, 5, 4}));
    const std::vector<float> values = output.floats();
    // The loop below indexes `expected` by the output's length, so a longer output must stop the
    // test here.
    ASSERT_EQ(values.size(), expected.total());
    // A tolerance, because convolution sums round differently with the order in which they are
    // added up.
    for (std::size_t i = 0; i < values.size(); ++i)
        ASSERT_NEAR(values[i], expected.ptr<float>()[i], 1e-3) << "value " << i;
}

TEST(OnnxModel, OpenDimensionsAreDeclaredAsMinusOne)
{
    auto model = OnnxModel::read(fixturePath("onnx/identity.onnx"));
    ASSERT_EQ(model->inputs().size(), 1u);
    // Only the three channels are fixed, which is why other tests may feed this same model 4 × 4
    // and 16 × 16 images.
    EXPECT_EQ(model->inputs()[0], (TensorInfo{"image", TensorElementType::float32, {-1, 3, -1, -1}}));
    auto inpaint = OnnxModel::read(fixturePath("onnx/inpaint512.onnx"));
    ASSERT_EQ(inpaint->inputs().size(), 2u);
    EXPECT_EQ(inpaint->inputs()[1], (TensorInfo{"mask", TensorElementType::float32, {1, 1, 512, 512}}));
}

TEST(OnnxModel, FilesThatAreNoModelThrowItsError)
{
    TemporaryDirectory folder;
    writeFile(folder / "empty.onnx", "");
    writeFile(folder / "text.onnx", "this is not a model at all\n");
    writeFile(folder / "truncated.onnx", std::string("\x08\x07\x3a\xff\xff\x01", 6));
    // "missing.onnx" is never written: a file that cannot be opened must give the same error type
    // as one with unusable contents.
    for (const char* name : {"missing.onnx", "empty.onnx", "text.onnx", "truncated.onnx"})
        EXPECT_THROW(OnnxModel::read(folder / name), OnnxModelError) << name;
}

TEST(OnnxModel, MissingInputIsItsError)
{
    auto model = OnnxModel::read(fixturePath("onnx/identity.onnx"));
    brisane::TensorMap inputs;
    // The shape fits the model (1 × 3 × 2 × 2 is 12 values); only the name is wrong, as the model
    // declares "image".
    inputs.emplace("input", Tensor::fromFloats({1, 3, 2, 2}, std::vector<float>(12, 0.5f)));
    EXPECT_THROW(model->predict(inputs), OnnxModelError);
}

TEST(OnnxModel, ConcurrentPredictionsEachGetTheirOwnAnswer)
{
    auto model = OnnxModel::read(fixturePath("onnx/identity.onnx"));
    // Declared after the model and so destroyed before it: the future of a std::async task waits
    // for that task in its destructor, so no thread outlives the model it refers to.
    std::vector<std::future<bool>> runs;
    for (int n = 0; n < 6; ++n)
        runs.push_back(std::async(std::launch::async, [&model, n] {
            bool allRight = true;
            for (int repeat = 0; repeat < 20; ++repeat) {
                // Differs for each run, so an answer meant for another thread is noticed: `repeat`
                // adds at most 0.019, less than the 0.125 between two values of `n`. For n = 2 and
                // repeat = 5 it is about 0.255.
                const float value = float(n) / 8 + float(repeat) / 1000;
                brisane::TensorMap inputs;
                inputs.emplace("image", Tensor::fromFloats({1, 3, 16, 16}, std::vector<float>(768, value)));
                const std::vector<float> out = model->predict(inputs).at("output").floats();
                allRight = allRight && out.size() == 768 && out.front() == value && out.back() == value;
            }
            return allRight;
        }));
    for (auto& run : runs)
        EXPECT_TRUE(run.get());
}

TEST(OnnxModel, FindModelFileTakesTheFirstFolderHoldingTheFile)
{
    TemporaryDirectory root;
    fs::create_directories(root / "first");
    fs::create_directories(root / "second");
    fs::create_directories(root / "third" / "SCUNet.onnx");  // a folder by that name is no file
    writeFile(root / "second" / "SCUNet.onnx", "x");
    // The right name with another extension, so "first" does not count as holding the model.
    writeFile(root / "first" / "SCUNet.mlmodelc", "x");
    struct Row {
        const char* name;
        brisane::ModelFolders folders;
        std::optional<fs::path> expected;
    };
    const Row rows[] = {
        {"found in the second", {root / "first", root / "second"}, root / "second" / "SCUNet.onnx"},
        {"a missing folder is skipped", {root / "absent", root / "second"}, root / "second" / "SCUNet.onnx"},
        {"a folder named like the file is skipped", {root / "third", root / "second"}, root / "second" / "SCUNet.onnx"},
        {"in none", {root / "first", root / "third"}, std::nullopt},
        {"no folders", {}, std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(brisane::findModelFile(row.folders, "SCUNet"), row.expected) << row.name;

    // Written only after the table, whose rows need "first" to be without the file. With both
    // folders holding it, the order of the list decides.
    writeFile(root / "first" / "SCUNet.onnx", "x");
    EXPECT_EQ(brisane::findModelFile({root / "first", root / "second"}, "SCUNet"), root / "first" / "SCUNet.onnx");
}

TEST(OnnxModel, OutputsStayAsTheyWereWhileLaterPredictionsRun)
{
    // A network writes its next outputs into the memory of its last ones, so it must not run
    // again while those outputs are still held.
    auto model = OnnxModel::read(fixturePath("onnx/identity.onnx"));
    auto predict = [&](float value) {
        brisane::TensorMap inputs;
        inputs.emplace("image", Tensor::fromFloats({1, 3, 4, 4}, std::vector<float>(48, value)));
        return model->predict(inputs);
    };
    const brisane::TensorMap first = predict(0.25f);
    // Keeps two more results alive beside `first`; clearing them frees their memory for the run
    // after, while `first` is still held.
    std::vector<brisane::TensorMap> later;
    for (float value : {0.5f, 0.75f})
        later.push_back(predict(value));
    later.clear();
    const brisane::TensorMap afterRelease = predict(1.0f);
    // Read last, after three more predictions: had one of them written into the held output, this
    // would show 0.5, 0.75 or 1.0.
    EXPECT_EQ(first.at("output").floats(), std::vector<float>(48, 0.25f));
    EXPECT_EQ(afterRelease.at("output").floats(), std::vector<float>(48, 1.0f));
}
