/*
 * Checks the runtime that feeds image tiles to an ONNX model, once with small fixture files and
 * once with a fake model whose answers the test chooses. Tiles travel as flat float vectors, one
 * colour plane after another; the runtime checks their length, passes them to the model under the
 * name "image" and reads back the tensor called "output". There are two ways to get a runtime:
 * `make` throws what went wrong, while the loaders search folders in order, return null and write
 * a line to the log.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>

#include "Brisane/platform/OnnxModel.h"
#include "Brisane/retouch/MLTileRuntime.h"
#include "retouch/RetouchTestSupport.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;
using brisane::MLTileRuntime;
using brisane::Tensor;
using brisane::TensorElementType;
using brisane::TensorInfo;
using brisane::TensorMap;
using quessel::test::fixturePath;
using quessel::test::LibraryLog;
using quessel::test::TemporaryDirectory;
using RuntimeError = MLTileRuntime::RuntimeError;

namespace {

constexpr int tileSide = 96;
// One tile holds 3 × 96 × 96 = 27648 values, and each colour plane 9216 of them. The index sums in
// the tests below rest on these two numbers.
constexpr std::size_t tileValues = 3 * tileSide * tileSide;

// The side has to suit the file: the ramp fixture works at 96 and is turned down at 512, whereas
// the identity fixture is used at 65, 96 and 512.
std::shared_ptr<MLTileRuntime> runtimeOf(const char* fixture, int side = tileSide)
{
    return MLTileRuntime::make(fixturePath(std::string("onnx/") + fixture), "test-1", side);
}

// The values repeat after 50000, more than the 27648 of a tile, so within one tile no two are
// alike and a misplaced value shows.
std::vector<float> ramp(std::size_t count, float step = 1e-5f)
{
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = float(i % 50000) * step;
    return values;
}

// Stands in for a model whose prediction gives whatever `answer` returns.
class FakeTensorModel : public brisane::TensorModel {
public:
    explicit FakeTensorModel(std::function<TensorMap(const TensorMap&)> answer) : answer_(std::move(answer)) {}
    const std::vector<TensorInfo>& inputs() const override { return inputs_; }
    const std::vector<TensorInfo>& outputs() const override { return outputs_; }
    // The call goes straight to `answer_`, so an exception thrown there leaves predict() as if the
    // model itself had failed.
    TensorMap predict(const TensorMap& inputs) const override { return answer_(inputs); }

private:
    std::function<TensorMap(const TensorMap&)> answer_;
    // These names and shapes are what the runtime sees of the model when it is built. They are
    // fixed at 96, so runtimes over this fake are made with `tileSide`.
    std::vector<TensorInfo> inputs_{{"image", TensorElementType::float32, {1, 3, tileSide, tileSide}}};
    std::vector<TensorInfo> outputs_{{"output", TensorElementType::float16, {1, 3, tileSide, tileSide}}};
};

// Being unrelated to the runtime's own error type, it shows whether a failure was passed on or
// translated.
struct PredictionFailure : std::runtime_error {
    PredictionFailure() : std::runtime_error("the model refused") {}
};

// A folder with the given fixtures installed under the given resource file names.
void install(const fs::path& folder, const std::vector<std::pair<std::string, std::string>>& files)
{
    // The folder is made even when the list is empty, which gives the tests a folder that exists
    // but holds no model.
    fs::create_directories(folder);
    for (const auto& [fixture, name] : files) {
        // "garbage" is a keyword and not a fixture: it writes a short text in place of a model.
        // The other names are copied from the fixtures, and copy_file throws if the target exists,
        // so a name can be used once per folder.
        if (fixture == "garbage")
            std::ofstream(folder / name) << "not a model";
        else
            fs::copy_file(fixturePath("onnx/" + fixture), folder / name);
    }
}

}  // namespace

TEST(MLTileRuntime, VersionsAndSidesAreTheStoredOnes)
{
    // The strings are spelled out so that a changed version fails here. The first one also goes
    // into the engine of a model spot, so it has to stay stable.
    EXPECT_EQ(MLTileRuntime::lamaModelVersion(), "lama-fp16-coreml-1");
    EXPECT_EQ(MLTileRuntime::scunetModelVersion(), "scunet-color-real-psnr-fp16-512ov64-coreml-1");
    EXPECT_EQ(MLTileRuntime::nafnetModelVersion(), "nafnet-gopro-w64-fp16-512ov64-autopos-coreml-1");
    EXPECT_EQ(MLTileRuntime::tileSize, 512);
    EXPECT_EQ(MLTileRuntime::denoiseTileSize, 512);
    EXPECT_EQ(MLTileRuntime::sharpenTileSize, 512);
}

TEST(MLTileRuntime, ErrorDescriptionsSpeakOfInpainting)
{
    EXPECT_STREQ(RuntimeError(RuntimeError::Case::modelCompilationFailed).what(), "Inpainting model failed to load");
    EXPECT_STREQ(RuntimeError(RuntimeError::Case::badInput).what(), "Inpainting input had the wrong shape");
    EXPECT_STREQ(RuntimeError(RuntimeError::Case::badOutput).what(), "Inpainting model returned an unexpected result");
}

TEST(MLTileRuntime, LoadersFindTheFirstFolderHoldingTheModel)
{
    TemporaryDirectory root;
    install(root / "empty", {});
    install(root / "good", {{"identity.onnx", "SCUNet.onnx"}, {"identity.onnx", "NAFNet.onnx"}, {"inpaint512.onnx", "LaMa.onnx"}});
    install(root / "bad", {{"garbage", "SCUNet.onnx"}});

    // The order matters: the empty folder shows that the search moves on, and the unreadable file
    // comes last, where the good folder has already answered.
    const brisane::ModelFolders goodFirst{root / "empty", root / "good", root / "bad"};
    EXPECT_TRUE(MLTileRuntime::denoiseModelIsBundled(goodFirst));
    EXPECT_TRUE(MLTileRuntime::sharpenModelIsBundled(goodFirst));
    EXPECT_TRUE(MLTileRuntime::healModelIsBundled(goodFirst));
    struct Row {
        const char* name;
        std::shared_ptr<MLTileRuntime> (*load)(const brisane::ModelFolders&);
        const std::string& version;
    };
    const Row rows[] = {
        {"loadBundled", &MLTileRuntime::loadBundled, MLTileRuntime::lamaModelVersion()},
        {"loadBundledDenoise", &MLTileRuntime::loadBundledDenoise, MLTileRuntime::scunetModelVersion()},
        {"loadBundledSharpen", &MLTileRuntime::loadBundledSharpen, MLTileRuntime::nafnetModelVersion()},
        {"makeIfAvailable", &MLTileRuntime::makeIfAvailable, MLTileRuntime::lamaModelVersion()},
        {"makeDenoiseIfAvailable", &MLTileRuntime::makeDenoiseIfAvailable, MLTileRuntime::scunetModelVersion()},
        {"makeSharpenIfAvailable", &MLTileRuntime::makeSharpenIfAvailable, MLTileRuntime::nafnetModelVersion()},
    };
    // Each loader must attach its own version. The denoise and sharpen models are the same
    // identity file here, so the version is what tells their runtimes apart.
    for (const Row& row : rows) {
        std::shared_ptr<MLTileRuntime> runtime = row.load(goodFirst);
        ASSERT_TRUE(runtime) << row.name;
        EXPECT_EQ(runtime->modelVersion(), row.version) << row.name;
        EXPECT_EQ(runtime->side(), 512) << row.name;
    }

    // The unreadable file in the first folder holding one is the one that counts.
    LibraryLog log("MLTileRuntime");
    // The good folder comes second and is not tried: the search stops at the first file with the
    // right name, and failing to read it gives null.
    EXPECT_EQ(MLTileRuntime::loadBundledDenoise({root / "bad", root / "good"}), nullptr);
    EXPECT_NE(log.text().find("error: SCUNet failed to load: "), std::string::npos) << log.text();
}

TEST(MLTileRuntime, MissingModelIsNoRuntimeAndOneLoggedLine)
{
    TemporaryDirectory root;
    // The base name is right but the extension is not, so this file must not count as the model.
    // The second folder does not exist at all, which has to be treated like a folder without the
    // file.
    install(root / "other", {{"identity.onnx", "SCUNet.mlmodelc"}});
    const brisane::ModelFolders folders{root / "other", root / "absent"};
    struct Row {
        const char* file;
        bool (*present)(const brisane::ModelFolders&);
        std::shared_ptr<MLTileRuntime> (*load)(const brisane::ModelFolders&);
    };
    const Row rows[] = {
        {"LaMa.onnx", &MLTileRuntime::healModelIsBundled, &MLTileRuntime::loadBundled},
        {"SCUNet.onnx", &MLTileRuntime::denoiseModelIsBundled, &MLTileRuntime::loadBundledDenoise},
        {"NAFNet.onnx", &MLTileRuntime::sharpenModelIsBundled, &MLTileRuntime::makeSharpenIfAvailable},
    };
    for (const Row& row : rows) {
        LibraryLog log("MLTileRuntime");
        EXPECT_FALSE(row.present(folders)) << row.file;
        EXPECT_EQ(row.load(folders), nullptr) << row.file;
        // The whole text is compared, which also shows that the presence check before it writes
        // nothing to the log.
        EXPECT_EQ(log.text(), "info: " + std::string(row.file) + " is not in the package resource bundle or the app bundle\n");
    }
}

TEST(MLTileRuntime, FilesThatAreNoTileModelGiveTheFailedToLoadLine)
{
    const char* rows[] = {"garbage", "misnamed_input.onnx", "one_channel.onnx", "ramp96.onnx" /* tileSide 96, not 512 */};
    for (const char* fixture : rows) {
        TemporaryDirectory root;
        // A new folder for each fixture is needed, because all of them are installed under the
        // same name.
        install(root / "models", {{fixture, "NAFNet.onnx"}});
        LibraryLog log("MLTileRuntime");
        // Presence is a question of the file's name alone, so it holds even for a file that then
        // fails to load.
        EXPECT_TRUE(MLTileRuntime::sharpenModelIsBundled({root / "models"})) << fixture;
        EXPECT_EQ(MLTileRuntime::loadBundledSharpen({root / "models"}), nullptr) << fixture;
        // rfind with position 0 tests for a prefix. What follows it is the cause, which differs
        // from file to file and is left open.
        EXPECT_EQ(log.text().rfind("error: NAFNet failed to load: ", 0), 0u) << fixture << ": " << log.text();
    }
}

TEST(MLTileRuntime, MakeThrowsWhatLoadingGave)
{
    EXPECT_THROW(MLTileRuntime::make(fixturePath("onnx/absent.onnx"), "v", tileSide), brisane::OnnxModelError);
    EXPECT_THROW(runtimeOf("misnamed_input.onnx"), brisane::OnnxModelError);
    // Neighbouring tiles overlap by 64, as 96 with a stride of 32 shows, so a side of 64 leaves a
    // stride of 0 and the tiles would not advance. A side of 65 leaves 1, the smallest that works.
    EXPECT_THROW(runtimeOf("identity.onnx", 64), std::invalid_argument) << "the plan needs a positive stride";
    EXPECT_EQ(runtimeOf("identity.onnx", 65)->side(), 65);
}

TEST(MLTileRuntime, TwoLoadsAtOnceBothFinish)
{
    TemporaryDirectory root;
    install(root / "models", {{"identity.onnx", "SCUNet.onnx"}, {"inpaint512.onnx", "LaMa.onnx"}});
    const brisane::ModelFolders folders{root / "models"};
    // The async policy forces a thread for each load instead of running them one after the other
    // in get(). `folders` is captured by reference and outlives both, since the futures are waited
    // for in this scope.
    auto denoise = std::async(std::launch::async, [&] { return MLTileRuntime::loadBundledDenoise(folders); });
    auto heal = std::async(std::launch::async, [&] { return MLTileRuntime::loadBundled(folders); });
    EXPECT_NE(denoise.get(), nullptr);
    EXPECT_NE(heal.get(), nullptr);
}

TEST(MLTileRuntime, DenoiseTileChecksTheCountBeforeTheModel)
{
    // The empty answer below would lead to badOutput. Seeing badInput and a count of zero
    // therefore proves that the length is checked before the model is asked.
    std::atomic<int> predictions{0};
    auto model = std::make_shared<FakeTensorModel>([&](const TensorMap&) -> TensorMap {
        ++predictions;
        return {};
    });
    MLTileRuntime runtime(model, "v", tileSide);
    // The counts are one value short, one too many and none at all, so neither a minimum length
    // nor a special case for empty input would pass.
    for (std::size_t count : {tileValues - 1, tileValues + 1, std::size_t(0)}) {
        try {
            runtime.denoiseTile(std::vector<float>(count, 0.5f));
            ADD_FAILURE() << count;
        } catch (const RuntimeError& error) {
            EXPECT_EQ(error.errorCase(), RuntimeError::Case::badInput);
        }
    }
    EXPECT_EQ(predictions.load(), 0);
}

TEST(MLTileRuntime, OutputsAreCheckedAndReadInAnyLayout)
{
    // Half precision, stored channel-last: the runtime must read it in planar order.
    auto halfChannelLast = [](const TensorMap&) {
        // Value (c, y, x) lies at c + 288 y + 3 x, as the strides below say. Green at row 2,
        // column 5 is pixel 197, stored at 3 × 197 + 1 = 592, and 1 + 576 + 15 gives the same.
        auto storage = std::make_shared<std::vector<std::uint16_t>>(tileValues);
        for (std::size_t pixel = 0; pixel < std::size_t(tileSide * tileSide); ++pixel)
            for (std::size_t c = 0; c < 3; ++c)
                (*storage)[3 * pixel + c] = std::uint16_t(0x3800 + 0x400 * c);  // 0.5, 1, 2
        TensorMap out;
        out.emplace("output", Tensor(TensorElementType::float16, {1, 3, tileSide, tileSide}, {int64_t(tileValues), 1, 3 * tileSide, 3},
                                     storage, storage->data(), tileValues * 2));
        return out;
    };
    MLTileRuntime strided(std::make_shared<FakeTensorModel>(halfChannelLast), "v", tileSide);
    const std::vector<float> values = strided.denoiseTile(std::vector<float>(tileValues, 0));
    ASSERT_EQ(values.size(), tileValues);
    EXPECT_EQ(values[0], 0.5f);
    // This is the first green value, at 9216. Read in storage order it would be 0.5, because 9216
    // divides by 3 and so falls on a red value.
    EXPECT_EQ(values[std::size_t(tileSide * tileSide)], 1.0f);
    EXPECT_EQ(values[tileValues - 1], 2.0f);

    struct Row {
        const char* name;
        std::function<TensorMap(const TensorMap&)> answer;
    };
    // The second answer has the right shape and values but the wrong name, so the output has to be
    // looked up by name and not taken as the first one there is.
    const Row rows[] = {
        {"no output", [](const TensorMap&) { return TensorMap{}; }},
        {"output under another name",
         [](const TensorMap& in) { return TensorMap{{"result", in.at("image")}}; }},
        {"one value short",
         [](const TensorMap&) { return TensorMap{{"output", Tensor::fromFloats({int64_t(tileValues) - 1}, std::vector<float>(tileValues - 1))}}; }},
    };
    for (const Row& row : rows) {
        MLTileRuntime runtime(std::make_shared<FakeTensorModel>(row.answer), "v", tileSide);
        try {
            runtime.denoiseTile(std::vector<float>(tileValues, 0.5f));
            ADD_FAILURE() << row.name;
        } catch (const RuntimeError& error) {
            EXPECT_EQ(error.errorCase(), RuntimeError::Case::badOutput) << row.name;
        }
    }
    // A real file whose output is smaller than it declares.
    EXPECT_THROW(runtimeOf("halving.onnx")->denoiseTile(std::vector<float>(tileValues, 0.5f)), RuntimeError);
}

TEST(MLTileRuntime, PredictionErrorsPassThroughUnchanged)
{
    MLTileRuntime runtime(std::make_shared<FakeTensorModel>([](const TensorMap&) -> TensorMap { throw PredictionFailure(); }),
                          "v", tileSide);
    EXPECT_THROW(runtime.denoiseTile(std::vector<float>(tileValues, 0.5f)), PredictionFailure);
    // Three tiles go through the call for several tiles, where the error has to come out with its
    // type intact just as it does for one.
    const std::vector<float> tiles(3 * tileValues, 0.5f);
    std::vector<float> outputs(tiles.size());
    EXPECT_THROW(runtime.denoiseTiles(tiles, outputs), PredictionFailure);
}

TEST(MLTileRuntime, TilesRunThroughRealModelsAloneOrTogether)
{
    // Several tiles at once run side by side on separate networks.
    auto identity = runtimeOf("identity.onnx");
    auto rampModel = runtimeOf("ramp96.onnx");
    constexpr std::size_t count = 5;
    std::vector<float> tiles;
    // Each tile has its own step, 1e-5 times k + 1, so tiles returned in the wrong order would be
    // noticed.
    for (std::size_t k = 0; k < count; ++k) {
        const std::vector<float> tile = ramp(tileValues, 1e-5f * float(k + 1));
        tiles.insert(tiles.end(), tile.begin(), tile.end());
    }
    auto tile = [&](const std::vector<float>& all, std::size_t k) {
        return std::vector<float>(all.begin() + std::ptrdiff_t(k * tileValues), all.begin() + std::ptrdiff_t((k + 1) * tileValues));
    };

    EXPECT_EQ(identity->denoiseTile(tile(tiles, 0)), tile(tiles, 0));
    // The caller provides the room: `outputs` already has the size of the input, and the ramp
    // model later overwrites the same vector.
    std::vector<float> outputs(tiles.size());
    identity->denoiseTiles(tiles, outputs);
    EXPECT_EQ(outputs, tiles);

    rampModel->denoiseTiles(tiles, outputs);
    for (std::size_t k = 0; k < count; ++k) {
        // Running together must give exactly what running alone gives, tile by tile.
        EXPECT_EQ(tile(outputs, k), rampModel->denoiseTile(tile(tiles, k))) << k;
        // Column 10 of row 3 of the green plane: 0.001 × 10 added.
        const std::size_t at = k * tileValues + std::size_t(tileSide * tileSide) + 3 * tileSide + 10;
        // For k = 0 the index is 9216 + 288 + 10 = 9514, where the input is 0.09514 and the output
        // should be 0.10514. The tolerance leaves room for float rounding.
        EXPECT_NEAR(outputs[at], tiles[at] + 0.010f, 1e-6f) << k;
    }
    // One value less is no longer a whole number of tiles, so the call must fail as a whole
    // instead of running the four complete ones.
    std::vector<float> oneShort(tiles.begin(), tiles.end() - 1);
    EXPECT_THROW(identity->denoiseTiles(oneShort, outputs), RuntimeError);
}

TEST(MLTileRuntime, InpaintTilesAreAlways512)
{
    auto inpaint = runtimeOf("inpaint512.onnx", 512);
    const std::size_t pixels = 512 * 512;
    std::vector<float> tile(3 * pixels, 0.25f), mask(pixels, 0.0f);
    // A single masked pixel among zeros shows where the mask lands: 0.25 + 0.5 = 0.75 is expected
    // at index 7 of the first and the last plane, so one mask plane serves the colour planes, and
    // index 0 stays at 0.25.
    mask[7] = 0.5f;
    const std::vector<float> out = inpaint->inpaintTile(tile, mask);
    ASSERT_EQ(out.size(), 3 * pixels);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_FLOAT_EQ(out[7], 0.75f);
    EXPECT_FLOAT_EQ(out[2 * pixels + 7], 0.75f);

    // A runtime of another side still takes 512 × 512 tiles only.
    auto small = runtimeOf("identity.onnx");
    struct Row {
        const char* name;
        std::size_t tile, mask;
    };
    // The first row would be right for this runtime's own side of 96 and must still be refused.
    // The other two get either the tile or the mask wrong by one, so each length is checked by
    // itself.
    const Row rows[] = {
        {"tiles of the runtime's side", tileValues, std::size_t(tileSide * tileSide)},
        {"tile one value short", 3 * pixels - 1, pixels},
        {"mask one value long", 3 * pixels, pixels + 1},
    };
    for (const Row& row : rows)
        try {
            small->inpaintTile(std::vector<float>(row.tile), std::vector<float>(row.mask));
            ADD_FAILURE() << row.name;
        } catch (const RuntimeError& error) {
            EXPECT_EQ(error.errorCase(), RuntimeError::Case::badInput) << row.name;
        }
}
