// The scene model: decoding its output tensor, one prediction with its log lines, loading once
// per context, and a tiny real model run through OpenCV.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

#include "SceneTestSupport.h"
#include "Brisane/platform/OnnxModel.h"
#include "app/scene/DETRInference.h"
#include "app/scene/OnnxSceneSegmentationModel.h"
#include "app/scene/SceneModelContext.h"
#include "support/TestPaths.h"

namespace quessel {
namespace {

using namespace RVSceneAnalysis;
using brisane::Tensor;
using brisane::TensorElementType;

// ---- Tensors of any element type and layout ----

// Half precision of a float that half precision holds exactly (the tests' values).
std::uint16_t halfOf(float value)
{
    // Zero has no exponent to shift: its field of 0 would become 0 - 127 + 15 = -112 and spoil the
    // other bits.
    if (value == 0.0f)
        return 0;
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t sign = (bits >> 16) & 0x8000u;
    // The exponent's bias changes from 127 to 15. For 5.0 the field 129 becomes 17, and with the
    // top ten mantissa bits, 0x100, the result is 0x4500. The new field has to lie in 1 to 30, and
    // the 13 mantissa bits dropped below have to be zero.
    const std::int32_t exponent = std::int32_t((bits >> 23) & 0xFFu) - 127 + 15;
    return std::uint16_t(sign | (std::uint32_t(exponent) << 10) | ((bits >> 13) & 0x3FFu));
}

// A tensor of `shape` whose element at row-major position k of the shape is values[k], stored in
// memory in the order of `memoryOrder` (a permutation of the axes, outermost first), as `type`.
Tensor tensorOf(const std::vector<std::int64_t>& shape, const std::vector<double>& values, TensorElementType type,
                std::vector<std::size_t> memoryOrder = {})
{
    // No order given means plain row-major storage, axis 0 outermost.
    if (memoryOrder.empty())
        for (std::size_t k = 0; k < shape.size(); ++k)
            memoryOrder.push_back(k);
    std::vector<std::int64_t> strides(shape.size());
    std::int64_t stride = 1;
    // Strides count elements, not bytes, and are built from the innermost axis outwards. Shape [1,
    // 201, 3, 4] with order {0, 2, 3, 1} gives the class axis stride 1, the width 201, the height
    // 804 and the first axis 2412.
    for (std::size_t k = memoryOrder.size(); k-- > 0;) {
        strides[memoryOrder[k]] = stride;
        stride *= shape[memoryOrder[k]];
    }
    const std::size_t size = brisane::elementSize(type);
    // There has to be one value for each element of the shape, as the storage is sized by the
    // values and the offsets by the shape. Shared ownership lets the tensor keep the bytes alive
    // after this function returns.
    auto storage = std::make_shared<std::vector<std::byte>>(values.size() * size);
    std::vector<std::int64_t> index(shape.size(), 0);
    for (std::size_t n = 0; n < values.size(); ++n) {
        std::int64_t offset = 0;
        // The logical index goes through the strides, so the values list keeps its order while the
        // place in memory depends on memoryOrder.
        for (std::size_t k = 0; k < shape.size(); ++k)
            offset += index[k] * strides[k];
        std::byte* at = storage->data() + std::size_t(offset) * size;
        // The storage is raw bytes, so each value is converted first and then copied in with
        // memcpy. The int32 conversion cuts off any fraction, so fractional ids have to be tested
        // with a floating type.
        switch (type) {
        case TensorElementType::float16: {
            const std::uint16_t half = halfOf(float(values[n]));
            std::memcpy(at, &half, 2);
            break;
        }
        case TensorElementType::float32: {
            const float v = float(values[n]);
            std::memcpy(at, &v, 4);
            break;
        }
        case TensorElementType::float64: std::memcpy(at, &values[n], 8); break;
        case TensorElementType::int32: {
            const std::int32_t v = std::int32_t(values[n]);
            std::memcpy(at, &v, 4);
            break;
        }
        }
        // Advances the index like an odometer, last axis fastest: an axis that reaches its end
        // returns to 0 and carries into the one before it.
        for (std::size_t k = shape.size(); k-- > 0;) {
            if (++index[k] < shape[k])
                break;
            index[k] = 0;
        }
    }
    const void* data = storage->data();
    // The storage is passed as the owner next to the pointer into it; the last argument is the
    // size in bytes, not in elements.
    return Tensor(type, shape, strides, storage, data, storage->size());
}

// The class ids of a 3 × 4 grid the probability volumes encode.
const std::vector<SceneClassID> gridIDs = {0, 5, 200, 187, 148, 148, 9, 0, 3, 3, 3, 155};
// Height and width differ so that a decoder that swaps them cannot pass.
constexpr std::int64_t gridHeight = 3, gridWidth = 4;

// Scores of a probability volume of shape [1, 201, 3, 4] (classFirst) or [1, 3, 4, 201]: 1 for
// the pixel's class, `other` for the rest.
std::vector<double> volumeScores(bool classFirst, double other = 0.0)
{
    std::vector<double> values(std::size_t(sceneClassCount * gridHeight * gridWidth), other);
    for (std::int64_t y = 0; y < gridHeight; ++y)
        for (std::int64_t x = 0; x < gridWidth; ++x) {
            const std::int64_t c = gridIDs[std::size_t(y * gridWidth + x)];
            // The offset of class c at (x, y) in either layout. For y = 0, x = 2 the class is 200,
            // which gives (200 * 3 + 0) * 4 + 2 = 2402 with the class first and (0 * 4 + 2) * 201
            // + 200 = 602 with the class last.
            const std::int64_t at = classFirst ? (c * gridHeight + y) * gridWidth + x : (y * gridWidth + x) * sceneClassCount + c;
            values[std::size_t(at)] = 1.0;
        }
    return values;
}

std::vector<double> mapValues(std::vector<double> values = {})
{
    // Calling it without arguments gives the ids of gridIDs as doubles; a list of its own lets a
    // case alter single entries.
    if (values.empty())
        for (SceneClassID id : gridIDs)
            values.push_back(id);
    return values;
}

// It copies gridIDs while the globals are being initialised, which happens in order of definition
// within a file, so it has to stay below it. A ClassGrid takes its ids, then width, then height.
const ClassGrid expectedGrid{gridIDs, gridWidth, gridHeight};

TEST(DecodeSemanticPredictions, AcceptsEveryLayout)
{
    using T = TensorElementType;
    const std::vector<std::int64_t> classFirst = {1, sceneClassCount, gridHeight, gridWidth};
    const std::vector<std::int64_t> classLast = {1, gridHeight, gridWidth, sceneClassCount};
    // The cases vary the shape, the element type and the order in memory, one grid behind them
    // all. The scores of -3.5 show that the top score is compared, not a sum or a non-zero test;
    // the last case strays 0.00009 from whole ids to either side, below 0 as well.
    const struct {
        const char* name;
        Tensor tensor;
    } cases[] = {
        {"[1, 201, H, W] f32", tensorOf(classFirst, volumeScores(true), T::float32)},
        {"[1, H, W, 201] f32", tensorOf(classLast, volumeScores(false), T::float32)},
        {"[201, H, W] f16", tensorOf({sceneClassCount, gridHeight, gridWidth}, volumeScores(true), T::float16)},
        {"[1, 201, H, W] f64 with negative scores", tensorOf(classFirst, volumeScores(true, -3.5), T::float64)},
        {"[1, 201, H, W] i32", tensorOf(classFirst, volumeScores(true), T::int32)},
        {"[1, 201, H, W] stored class last", tensorOf(classFirst, volumeScores(true), T::float32, {0, 2, 3, 1})},
        {"[1, H, W, 201] stored column-major", tensorOf(classLast, volumeScores(false), T::float32, {3, 2, 1, 0})},
        {"[1, H, 1, W, 201] with a singleton in between",
         tensorOf({1, gridHeight, 1, gridWidth, sceneClassCount}, volumeScores(false), T::float16)},
        {"[H, W] id map f32", tensorOf({gridHeight, gridWidth}, mapValues(), T::float32)},
        {"[1, 1, H, W] id map i32", tensorOf({1, 1, gridHeight, gridWidth}, mapValues(), T::int32)},
        {"[H, W] id map f16", tensorOf({gridHeight, gridWidth}, mapValues(), T::float16)},
        {"[H, W] id map f64 stored transposed", tensorOf({gridHeight, gridWidth}, mapValues(), T::float64, {1, 0})},
        {"[H, W] id map within 1e-4",
         tensorOf({gridHeight, gridWidth},
                  mapValues({0.00009, 5.00005, 199.99991, 187, 148, 148, 9, -0.00009, 3, 3, 3, 155}), T::float64)},
    };
    for (const auto& c : cases) {
        const std::optional<ClassGrid> grid = decodeSemanticPredictions(c.tensor);
        // ASSERT rather than EXPECT, as the next line dereferences the optional.
        ASSERT_TRUE(grid) << c.name;
        EXPECT_EQ(*grid, expectedGrid) << c.name;
    }
}

// Scores of a volume [201, 2, 2] in which classes 17, 42 and 200 share the top score everywhere.
std::vector<double> tiedScores(std::int64_t pixels)
{
    // The scores are listed class by class, so they fit shapes with the class axis first; pixels
    // has to be the product of the other axes.
    std::vector<double> scores;
    for (SceneClassID c = 0; c < sceneClassCount; ++c)
        for (std::int64_t k = 0; k < pixels; ++k)
            scores.push_back(c == 17 || c == 42 || c == 200 ? 0.9 : 0.25);
    return scores;
}

TEST(DecodeSemanticPredictions, EqualTopScoresGiveTheLowerClass)
{
    // The tied scores are one and the same double stored as float64, so the tie is exact and no
    // rounding picks the winner.
    const auto grid = decodeSemanticPredictions(tensorOf({sceneClassCount, 2, 2}, tiedScores(4), TensorElementType::float64));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->classIDs, (std::vector<SceneClassID>{17, 17, 17, 17}));
}

TEST(DecodeSemanticPredictions, RefusesWhatItCannotRead)
{
    using T = TensorElementType;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> nanVolume = volumeScores(true);
    // With the class first, 500 = 41 * 12 + 8 is class 41 at pixel 8, whose own class is 3. A
    // decoder that merely looked for the largest score could pass over it.
    nanVolume[500] = nan;  // one score of a pixel that would not win anyway
    std::vector<double> infVolume = volumeScores(false);
    // With the class last, index 3 is class 3 of pixel 0, whose class is 0. Minus infinity could
    // not win either, yet the volume is refused.
    infVolume[3] = -inf;
    // Eight floats, 32 bytes, back the three tensors with odd strides. Their offsets stay within
    // them, so it is the layout that is refused and not a read out of bounds: with strides {1, 1}
    // the elements (0, 1) and (1, 0) share offset 1, and with {4, 1} the last of six elements sits
    // at offset 6.
    auto storage = std::make_shared<std::vector<float>>(8, 1.0f);
    // Axes of length 1 do not count towards the layout. That is why [201, 2, 1] is taken for an id
    // map, where 0.25 is no id, and why a volume of a single pixel has too few axes. Two axes of
    // 201 leave open which one holds the classes.
    const struct {
        const char* name;
        Tensor tensor;
    } cases[] = {
        {"the empty tensor", Tensor()},
        {"one dimension", tensorOf({12}, mapValues(), T::float32)},
        {"one axis above 1", tensorOf({1, 12, 1}, mapValues(), T::float32)},
        {"a volume of one pixel (one axis above 1)", tensorOf({1, sceneClassCount, 1, 1}, tiedScores(1), T::float32)},
        {"a volume one column wide reads as an id map of 201 rows", tensorOf({sceneClassCount, 2, 1}, tiedScores(2), T::float32)},
        {"four axes above 1", tensorOf({2, sceneClassCount, 2, 2}, std::vector<double>(std::size_t(8 * sceneClassCount)), T::float32)},
        {"two axes of 201", tensorOf({sceneClassCount, sceneClassCount, 2}, std::vector<double>(std::size_t(2 * sceneClassCount * sceneClassCount)), T::float32)},
        {"three axes, none of 201", tensorOf({5, 3, 4}, std::vector<double>(60), T::float32)},
        {"a NaN anywhere in a volume", tensorOf({1, sceneClassCount, gridHeight, gridWidth}, nanVolume, T::float32)},
        {"an infinite score", tensorOf({1, gridHeight, gridWidth, sceneClassCount}, infVolume, T::float64)},
        {"an id of 201", tensorOf({gridHeight, gridWidth}, mapValues({0, 5, 201, 187, 148, 148, 9, 0, 3, 3, 3, 155}), T::int32)},
        {"an id of -1", tensorOf({gridHeight, gridWidth}, mapValues({0, 5, -1, 187, 148, 148, 9, 0, 3, 3, 3, 155}), T::int32)},
        {"3.2 is no id", tensorOf({gridHeight, gridWidth}, mapValues({0, 5, 3.2, 187, 148, 148, 9, 0, 3, 3, 3, 155}), T::float32)},
        {"3.0002 is too far from 3", tensorOf({gridHeight, gridWidth}, mapValues({0, 5, 3.0002, 187, 148, 148, 9, 0, 3, 3, 3, 155}), T::float64)},
        {"an infinite id", tensorOf({gridHeight, gridWidth}, mapValues({0, 5, inf, 187, 148, 148, 9, 0, 3, 3, 3, 155}), T::float64)},
        {"a NaN id", tensorOf({gridHeight, gridWidth}, mapValues({0, 5, nan, 187, 148, 148, 9, 0, 3, 3, 3, 155}), T::float32)},
        {"a zero dimension", tensorOf({0, 4}, {}, T::float32)},
        {"overlapping axes", Tensor(T::float32, {2, 3}, {1, 1}, storage, storage->data(), 32)},
        {"a broadcast axis (stride 0)", Tensor(T::float32, {2, 3}, {0, 1}, storage, storage->data(), 32)},
        {"padded rows reach past the elements", Tensor(T::float32, {2, 3}, {4, 1}, storage, storage->data(), 32)},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(decodeSemanticPredictions(c.tensor)) << c.name;
}

TEST(DecodeSemanticPredictions, SingletonAxesMayHaveAnyStride)
{
    auto storage = std::make_shared<std::vector<float>>(std::vector<float>{1, 2, 3, 4, 5, 6});
    // The index on an axis of length 1 is 0, so its stride adds nothing to an offset. Using the 99
    // would lead far outside the six floats; only the row stride 3 and the column stride 1 matter.
    const Tensor tensor(TensorElementType::float32, {1, 2, 1, 3}, {0, 3, 99, 1}, storage, storage->data(), 24);
    const auto grid = decodeSemanticPredictions(tensor);
    ASSERT_TRUE(grid);
    EXPECT_EQ(*grid, (ClassGrid{{1, 2, 3, 4, 5, 6}, 3, 2}));
}

// ---- One prediction ----

class FakeSceneModel : public SceneSegmentationModel {
public:
    // Has to be set before a prediction is asked for, as calling an empty std::function throws. An
    // exception from it passes through semanticPredictions to the caller, which is how a failing
    // network is imitated.
    std::function<std::optional<Tensor>()> answer;
    std::optional<Tensor> semanticPredictions(const brisane::Image&) const override { return answer(); }
};

TEST(RunDETR, ReturnsTheDecodedGridOrLogsWhyNot)
{
    // The exception's text holds braces that would be taken for placeholders if it were used as a
    // format string; they have to reach the log unchanged. A missing output and one that does not
    // decode give the same line.
    const struct {
        const char* name;
        std::function<std::optional<Tensor>()> answer;
        bool decodes;
        std::vector<std::string> log;
    } cases[] = {
        {"a decodable map", [] { return tensorOf({gridHeight, gridWidth}, mapValues(), TensorElementType::int32); },
         true, {}},
        {"the prediction throws, braces and all",
         []() -> std::optional<Tensor> { throw std::runtime_error("layer {0} failed: {}"); }, false,
         {"RVSceneAnalysis: DETR request failed: layer {0} failed: {}"}},
        {"no output of that name", [] { return std::optional<Tensor>(); }, false,
         {"RVSceneAnalysis: DETR returned no valid semanticPredictions output"}},
        {"an output that does not decode", [] { return tensorOf({12}, mapValues(), TensorElementType::int32); },
         false, {"RVSceneAnalysis: DETR returned no valid semanticPredictions output"}},
    };
    for (const auto& c : cases) {
        // A log for each turn of the loop, so the lines of one case do not count towards the next.
        test::SceneLog log;
        FakeSceneModel model;
        model.answer = c.answer;
        // The fake ignores the image, so its size and colour do not matter.
        const std::optional<ClassGrid> grid = runDETR(test::solidImage(4, 4, {1, 2, 3}), model);
        EXPECT_EQ(grid.has_value(), c.decodes) << c.name;
        if (grid) {
            EXPECT_EQ(*grid, expectedGrid) << c.name;
        }
        // This also checks that a successful prediction logs nothing.
        EXPECT_EQ(log.lines(), c.log) << c.name;
    }
}

// ---- Loading once ----

std::shared_ptr<const SceneSegmentationModel> fakeModel()
{
    // Its answer stays unset, which is enough for the loading tests: they compare pointers and
    // count loads but do not predict.
    return std::make_shared<FakeSceneModel>();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    // The stream is a temporary, closed at the end of this statement, so the bytes are on file
    // before a test goes on to load them.
    std::ofstream(path, std::ios::binary) << bytes;
}

const std::string modelFileName = std::string(detrResourceName) + ".onnx";

TEST(SceneModelContext, AMissingModelIsLookedForOnce)
{
    test::TemporaryDirectory folder;
    int loads = 0;
    // The loader counts its calls, which separates looking for the file from loading it: without a
    // file it must not be called.
    SceneModelContext context({folder.path()}, [&](const std::filesystem::path&) {
        ++loads;
        return fakeModel();
    });
    test::SceneLog log;
    const DETRModelState first = context.loadDETRModel();
    EXPECT_TRUE(first.failed);
    EXPECT_EQ(first.model, nullptr);
    EXPECT_EQ(first.failureMessage, "DETR model is missing from the application bundle.");
    // The file appears only after the first look. A context that looked again would find it and
    // call the loader, so the second failure and the count of 0 show that the first outcome is
    // kept.
    writeFile(folder / modelFileName, "installed too late");
    const DETRModelState second = context.loadDETRModel();
    EXPECT_TRUE(second.failed);
    EXPECT_EQ(second.failureMessage, "DETR model is missing from the application bundle.");
    EXPECT_EQ(loads, 0);
    // Two calls, one line: the failure is logged when it happens and not each time it is handed
    // out.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"RVSceneAnalysis: DETR model is missing from the application bundle."});
}

TEST(SceneModelContext, AFailedLoadIsNeverRetried)
{
    test::TemporaryDirectory folder;
    writeFile(folder / modelFileName, "not a model");
    int loads = 0;
    // The return type is written out because a body that only throws would be deduced as void,
    // which does not fit the loader's signature.
    SceneModelContext context({folder.path()}, [&](const std::filesystem::path&) -> std::shared_ptr<const SceneSegmentationModel> {
        // Counted before the throw, so failed attempts are included.
        ++loads;
        throw std::runtime_error("unreadable {file}");
    });
    test::SceneLog log;
    for (int call = 0; call < 3; ++call) {
        const DETRModelState state = context.loadDETRModel();
        EXPECT_TRUE(state.failed);
        EXPECT_EQ(state.failureMessage, "DETR model could not be loaded.");
    }
    EXPECT_EQ(loads, 1);
    // The exception's text goes to the log, braces intact, while the failure message of the state
    // stays the general sentence.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"RVSceneAnalysis: DETR model could not be loaded. unreadable {file}"});
}

TEST(SceneModelContext, LoadsOnceAndKeepsTheModel)
{
    // The folder without a model comes first in the list, so the search has to go on past it.
    test::TemporaryDirectory empty, models;
    writeFile(models / modelFileName, "stand-in");
    std::vector<std::filesystem::path> loaded;
    // A single instance, so that comparing pointers shows both calls handed out the same model.
    const auto model = fakeModel();
    SceneModelContext context({empty.path(), models.path()}, [&](const std::filesystem::path& file) {
        loaded.push_back(file);
        return model;
    });
    const DETRModelState first = context.loadDETRModel();
    const DETRModelState second = context.loadDETRModel();
    EXPECT_FALSE(first.failed);
    EXPECT_EQ(first.failureMessage, std::nullopt);
    EXPECT_EQ(first.model, model);
    EXPECT_EQ(second.model, model);
    // The one entry proves two things: the loader ran once for two calls, and it was given the
    // path in the second folder.
    EXPECT_EQ(loaded, std::vector<std::filesystem::path>{models / modelFileName}) << "the first folder holding it";
}

TEST(SceneModelContext, ContextsAreIndependent)
{
    test::TemporaryDirectory empty, models;
    writeFile(models / modelFileName, "stand-in");
    const auto load = [](const std::filesystem::path&) { return fakeModel(); };
    // Both contexts share the loader and differ only in their folders. The one that fails is asked
    // first, so a result kept outside the context would make the other fail too.
    SceneModelContext missing({empty.path()}, load), present({models.path()}, load);
    EXPECT_TRUE(missing.loadDETRModel().failed);
    EXPECT_FALSE(present.loadDETRModel().failed);
}

TEST(SceneModelContext, AFileOpenCVCannotReadIsAClearFailure)
{
    test::TemporaryDirectory folder;
    writeFile(folder / modelFileName, "these bytes are no ONNX model");
    // No loader is passed, so the context uses its default one, and the error text comes from the
    // real attempt to read the file.
    SceneModelContext context({folder.path()});
    test::SceneLog log;
    const DETRModelState state = context.loadDETRModel();
    EXPECT_TRUE(state.failed);
    EXPECT_EQ(state.failureMessage, "DETR model could not be loaded.");
    // Asserted before the lines below index the log.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with("RVSceneAnalysis: DETR model could not be loaded. ")) << log.lines()[0];
    // The text after the prefix comes from the library and may change with it, so only its
    // presence is checked.
    EXPECT_GT(log.lines()[0].size(), std::string("RVSceneAnalysis: DETR model could not be loaded. ").size())
        << "the description follows";
}

// ---- The ONNX model ----

class FakeNetwork : public brisane::TensorModel {
public:
    // inputs() and outputs() return references to these lists, so they have to be filled before
    // the network is handed to a model that inspects them.
    std::vector<brisane::TensorInfo> declaredInputs;
    std::vector<brisane::TensorInfo> declaredOutputs;
    // The inputs of the last prediction, copied (they are views of the caller's samples).
    mutable std::map<std::string, std::pair<std::vector<std::int64_t>, std::vector<float>>> lastInputs;
    // Returned as it is for any input. Nothing ties it to declaredOutputs, so a test can declare
    // an output and then leave it out of the answer.
    brisane::TensorMap answer;

    const std::vector<brisane::TensorInfo>& inputs() const override { return declaredInputs; }
    const std::vector<brisane::TensorInfo>& outputs() const override { return declaredOutputs; }
    brisane::TensorMap predict(const brisane::TensorMap& inputs) const override
    {
        // Clearing first keeps an input of an earlier call from passing for one of this call.
        lastInputs.clear();
        for (const auto& [name, tensor] : inputs)
            lastInputs[name] = {tensor.shape(), tensor.floats()};
        return answer;
    }
};

// The defaults are the names the model accepts; a test overrides one to break just that. The shape
// is batch, channels, height, width, with -1 for an open dimension.
std::shared_ptr<FakeNetwork> network(std::vector<std::int64_t> imageShape, std::string inputName = "image",
                                     std::string outputName = "semanticPredictions")
{
    auto made = std::make_shared<FakeNetwork>();
    made->declaredInputs = {{inputName, TensorElementType::float32, imageShape}};
    made->declaredOutputs = {{outputName, TensorElementType::float32, {1, 201, 4, 4}}};
    return made;
}

TEST(OnnxSceneSegmentationModel, RefusesANetworkOfAnotherShape)
{
    const struct {
        const char* name;
        std::shared_ptr<FakeNetwork> network;
    } cases[] = {
        {"input named otherwise", network({1, 3, 448, 448}, "pixel_values")},
        {"output named otherwise", network({1, 3, 448, 448}, "image", "logits")},
        {"one channel", network({1, 1, 448, 448})},
        {"three dimensions", network({3, 448, 448})},
        {"a batch of two", network({2, 3, 448, 448})},
        {"open height", network({1, 3, -1, 448})},
        {"open width", network({-1, 3, 448, -1})},
    };
    // The refusal comes from the constructor, before any image is seen, so a wrong network already
    // counts as a failed load.
    for (const auto& c : cases)
        EXPECT_THROW(OnnxSceneSegmentationModel{c.network}, brisane::OnnxModelError) << c.name;
    // An open batch is accepted, unlike an open height or width, since those two fix the size
    // images are stretched to. 448 and 640 differ so that a swap of height and width would show.
    const OnnxSceneSegmentationModel open(network({-1, 3, 448, 640}));
    EXPECT_EQ(open.inputWidth(), 640);
    EXPECT_EQ(open.inputHeight(), 448);
}

TEST(OnnxSceneSegmentationModel, HandsTheWholeImageStretchedAsPlanarRGBFrom0To1)
{
    auto fake = network({1, 3, 2, 4});
    // The answer is a 2 × 2 map although the network declares a volume: the output is passed on by
    // name, and judging its shape is left to the decoder.
    fake->answer.emplace("semanticPredictions", tensorOf({2, 2}, {1, 2, 3, 4}, TensorElementType::float32));
    const OnnxSceneSegmentationModel model(fake);
    // 8 × 2: the left half (51, 102, 255), the right half (0, 255, 0); stretched to 4 × 2.
    cv::Mat pixels(2, 8, CV_8UC3, cv::Scalar(51, 102, 255));
    // colRange leaves out its end, so this fills columns 4 to 7. Channel 0 is red here, not blue
    // as is common in OpenCV.
    pixels.colRange(4, 8).setTo(cv::Scalar(0, 255, 0));
    const auto output = model.semanticPredictions(test::imageOf(pixels));
    ASSERT_TRUE(output);
    EXPECT_EQ(output->floats(), (std::vector<float>{1, 2, 3, 4}));
    // Each plane holds 2 × 4 samples: 51 / 255 = 0.2, 102 / 255 = 0.4 and 255 / 255 = 1. Only the
    // width is halved, so the proportions are not kept, and the colour edge at column 4 falls
    // between output columns 1 and 2, where nothing blends.
    const auto& [shape, samples] = fake->lastInputs.at("image");
    EXPECT_EQ(shape, (std::vector<std::int64_t>{1, 3, 2, 4}));
    const std::vector<float> expected = {
        0.2f, 0.2f, 0, 0, 0.2f, 0.2f, 0, 0,  // R
        0.4f, 0.4f, 1, 1, 0.4f, 0.4f, 1, 1,  // G
        1,    1,    0, 0, 1,    1,    0, 0,  // B
    };
    // A wrong count has to stop the test here, as the loop below indexes both lists.
    ASSERT_EQ(samples.size(), expected.size());
    for (std::size_t k = 0; k < samples.size(); ++k)
        EXPECT_NEAR(samples[k], expected[k], 1e-6) << k;
}

TEST(OnnxSceneSegmentationModel, NoOutputOfThatNameIsNothing)
{
    auto fake = network({1, 3, 2, 2});
    // The network declares the right output, so construction succeeds, and only the prediction
    // lacks it.
    fake->answer.emplace("logits", tensorOf({2, 2}, {1, 2, 3, 4}, TensorElementType::float32));
    const OnnxSceneSegmentationModel model(fake);
    // A missing output is an empty optional and not an exception, which runDETR reports
    // differently; an empty image does throw.
    EXPECT_EQ(model.semanticPredictions(test::solidImage(2, 2, {0, 0, 0})), std::nullopt);
    EXPECT_THROW(model.semanticPredictions(brisane::Image()), std::exception);
}

// The tiny real model: red, green and blue above 0.5 score classes 5, 7 and 9; anything dimmer is
// class 3. Its input is 12 × 8, so a 24 × 16 image is halved.
TEST(OnnxSceneSegmentationModel, ATinyRealModelRunsThroughOpenCV)
{
    // The default loader and the real file are used here, so this covers the whole path from
    // finding the model to the decoded grid.
    SceneModelContext context({test::fixturePath("onnx/scene")});
    const DETRModelState state = context.loadDETRModel();
    ASSERT_FALSE(state.failed) << state.failureMessage.value_or("");
    cv::Mat pixels(16, 24, CV_8UC3, cv::Scalar(255, 0, 0));  // red
    // Each quadrant is 12 × 8 and becomes 6 × 4 when halved. Its edges lie on even coordinates, so
    // no output pixel mixes two colours. Blue is 230 / 255 = 0.90 and green 200 / 255 = 0.78, both
    // above the threshold, while the green's other channels are at 0.08.
    pixels(cv::Rect(12, 0, 12, 8)).setTo(cv::Scalar(0, 0, 230));    // top right blue
    pixels(cv::Rect(0, 8, 12, 8)).setTo(cv::Scalar(100, 0, 0));     // bottom left dim red: 0.39 < 0.5
    pixels(cv::Rect(12, 8, 12, 8)).setTo(cv::Scalar(20, 200, 20));  // bottom right green
    const std::optional<ClassGrid> grid = runDETR(test::imageOf(pixels), *state.model);
    ASSERT_TRUE(grid);
    // Both sizes are asserted, since the loop relies on them to index the ids row by row.
    ASSERT_EQ(grid->width, 12);
    ASSERT_EQ(grid->height, 8);
    for (std::int64_t y = 0; y < 8; ++y)
        for (std::int64_t x = 0; x < 12; ++x) {
            // The top half expects red's 5 and blue's 9, the bottom half 3 for the dim red and 7
            // for green, so a flip in either direction or swapped colour channels would fail.
            const SceneClassID expected = y < 4 ? (x < 6 ? 5 : 9) : (x < 6 ? 3 : 7);
            EXPECT_EQ(grid->classIDs[std::size_t(y * 12 + x)], expected) << x << "," << y;
        }
}

}  // namespace
}  // namespace quessel
