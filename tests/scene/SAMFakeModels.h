#pragma once

// Fakes of the three SAM models for the composition, reference and entry-point tests, installed
// through a delineation context of their own:
//   - the image encoder hands the drawn proxy (its "image" input, [1, 3, 1024, 1024], RGB 0…1) on as
//     its "image_embedding", so a decoder can follow colours;
//   - the prompt encoder hands its points and labels on as its sparse and dense embeddings;
//   - the mask decoder asks the test's function for one mask (256 × 256 logits over the encoder
//     frame, above 0 inside) and its score; nothing from the function leaves the outputs out.
// All three may be called from several threads at once, as the real ones may.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <sstream>

#include "Brisane/platform/Logging.h"
#include "Brisane/platform/Tensor.h"
#include "Brisane/platform/TensorModel.h"
#include "app/scene/ClassFamilyTable.h"
#include "app/scene/RVSceneAnalysisResult.h"
#include "app/scene/SAMDelineationQueue.h"
#include "app/scene/SAMModelSet.h"
#include "support/TestPaths.h"

namespace quessel::test {

// Collects the lines of the "RVSAMDelineation" logger while it lives.
class DelineationLog {
public:
    DelineationLog()
        : logger_(brisane::logger(brisane::applicationLogSubsystem, RVSAMDelineation::delineationLogCategory))
    {
        sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_);
        sink_->set_pattern("%v");
        logger_->sinks().push_back(sink_);
    }
    ~DelineationLog() { logger_->sinks().pop_back(); }
    DelineationLog(const DelineationLog&) = delete;
    DelineationLog& operator=(const DelineationLog&) = delete;
    std::vector<std::string> lines() const
    {
        logger_->flush();
        std::vector<std::string> result;
        std::istringstream in(stream_.str());
        for (std::string line; std::getline(in, line);)
            result.push_back(line);
        return result;
    }

private:
    std::shared_ptr<spdlog::logger> logger_;
    std::ostringstream stream_;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

// ---- Masks in the encoder frame ------------------------------------------------------------------

// The side of the square proxies the delineation tests hand SAM.
inline constexpr std::int64_t proxySide = 256;

inline constexpr int logitSide = 256;

// 256 × 256 logits: +1 where `inside(x, y)` holds, -1 elsewhere.
inline std::vector<float> logitsWhere(const std::function<bool(int x, int y)>& inside)
{
    std::vector<float> logits(std::size_t(logitSide * logitSide));
    for (int y = 0; y < logitSide; ++y)
        for (int x = 0; x < logitSide; ++x)
            logits[std::size_t(y * logitSide + x)] = inside(x, y) ? 1.0f : -1.0f;
    return logits;
}

struct FakeMask {
    std::vector<float> logits;
    float score = 0.9f;
};

// One decoder call: the prompt's points in encoder pixels (box corners first) with their labels,
// and the drawn proxy.
struct FakeDecoderCall {
    std::vector<std::pair<double, double>> points;
    std::vector<float> labels;
    const brisane::Tensor* image = nullptr;

    // The grid cell of the first positive point, else of the box's top-left corner.
    std::pair<std::int64_t, std::int64_t> firstCell(std::int64_t gridWidth, std::int64_t gridHeight) const
    {
        std::size_t i = 0;
        while (i + 1 < labels.size() && labels[i] != 1.0f)
            ++i;
        return {std::int64_t(points[i].first * double(gridWidth) / 1024.0),
                std::int64_t(points[i].second * double(gridHeight) / 1024.0)};
    }
    // The red, green and blue of encoder pixel (x, y), 0…1.
    std::array<float, 3> colourAt(std::int64_t x, std::int64_t y) const
    {
        const std::span<const float> values = image->contiguousFloats();
        const std::size_t plane = 1024 * 1024, at = std::size_t(y * 1024 + x);
        return {values[at], values[plane + at], values[2 * plane + at]};
    }
};

using FakeDecoder = std::function<std::optional<FakeMask>(const FakeDecoderCall&)>;

class FakeSAMModel : public brisane::TensorModel {
public:
    using Answer = std::function<brisane::TensorMap(const brisane::TensorMap&)>;
    FakeSAMModel(std::vector<std::string> inputNames, Answer answer) : answer_(std::move(answer))
    {
        for (auto& name : inputNames)
            inputs_.push_back({std::move(name), brisane::TensorElementType::float32, {}});
    }
    const std::vector<brisane::TensorInfo>& inputs() const override { return inputs_; }
    const std::vector<brisane::TensorInfo>& outputs() const override { return outputs_; }
    brisane::TensorMap predict(const brisane::TensorMap& inputs) const override { return answer_(inputs); }

private:
    std::vector<brisane::TensorInfo> inputs_, outputs_;
    Answer answer_;
};

class FakeSAM {
public:
    explicit FakeSAM(FakeDecoder decoder) : decoder_(std::move(decoder))
    {
        for (const std::string_view name : {RVSAMDelineation::imageEncoderName, RVSAMDelineation::promptEncoderName,
                                            RVSAMDelineation::maskDecoderName})
            std::ofstream(folder_ / (std::string(name) + ".onnx")) << "a fake model";
        context_.emplace(brisane::ModelFolders{folder_.path()},
                         [this](const std::filesystem::path& file) -> std::shared_ptr<const brisane::TensorModel> {
                             const std::string name = file.stem().string();
                             if (name == RVSAMDelineation::imageEncoderName)
                                 return encoder();
                             if (name == RVSAMDelineation::promptEncoderName)
                                 return promptEncoder();
                             return maskDecoder();
                         });
    }

    RVSAMDelineation::DelineationContext& context() { return *context_; }
    int encodes() const { return encodes_; }
    int decodes() const { return decodes_; }
    // Whether every encoding ran on the delineation queue.
    bool encodedOnQueueOnly() const { return !encodedElsewhere_; }
    // Makes the encoder throw.
    void failEncoding() { encoderThrows_ = true; }

private:
    std::shared_ptr<const brisane::TensorModel> encoder()
    {
        return std::make_shared<FakeSAMModel>(std::vector<std::string>{"image"}, [this](const brisane::TensorMap& in) {
            ++encodes_;
            if (!RVSAMDelineation::queue().isCurrent())
                encodedElsewhere_ = true;
            if (encoderThrows_)
                throw std::runtime_error("the encoder gave up");
            return brisane::TensorMap{{"image_embedding", in.at("image")},
                                      {"feats_s0", brisane::Tensor::fromFloats({1, 1}, {0.5f})},
                                      {"feats_s1", brisane::Tensor::fromFloats({1, 1}, {0.25f})}};
        });
    }
    std::shared_ptr<const brisane::TensorModel> promptEncoder()
    {
        return std::make_shared<FakeSAMModel>(std::vector<std::string>{"points", "labels"},
                                              [](const brisane::TensorMap& in) {
                                                  return brisane::TensorMap{{"sparse_embeddings", in.at("points")},
                                                                            {"dense_embeddings", in.at("labels")}};
                                              });
    }
    std::shared_ptr<const brisane::TensorModel> maskDecoder()
    {
        return std::make_shared<FakeSAMModel>(
            std::vector<std::string>{"image_embedding", "feats_s0", "feats_s1", "sparse_embedding", "dense_embedding"},
            [this](const brisane::TensorMap& in) {
                ++decodes_;
                FakeDecoderCall call;
                const std::vector<float> points = in.at("sparse_embedding").floats();
                call.labels = in.at("dense_embedding").floats();
                for (std::size_t i = 0; i + 1 < points.size(); i += 2)
                    call.points.emplace_back(points[i], points[i + 1]);
                call.image = &in.at("image_embedding");
                const std::optional<FakeMask> mask = decoder_(call);
                if (!mask)
                    return brisane::TensorMap{};
                return brisane::TensorMap{
                    {"low_res_masks", brisane::Tensor::fromFloats({1, 1, logitSide, logitSide}, mask->logits)},
                    {"scores", brisane::Tensor::fromFloats({1, 1}, {mask->score})}};
            });
    }

    TemporaryDirectory folder_;
    FakeDecoder decoder_;
    std::optional<RVSAMDelineation::DelineationContext> context_;
    std::atomic<int> encodes_{0}, decodes_{0};
    std::atomic<bool> encodedElsewhere_{false}, encoderThrows_{false};
};

// Logits that are inside over the grid cells `inside` names (the encoder frame divided as the grid).
inline std::vector<float> logitsOfCells(std::int64_t gridWidth, std::int64_t gridHeight,
                                        const std::function<bool(std::int64_t cx, std::int64_t cy)>& inside)
{
    return logitsWhere([&](int x, int y) { return inside(x * gridWidth / logitSide, y * gridHeight / logitSide); });
}

// ---- Scenes ----------------------------------------------------------------------------------------

// A scene result from rows of letters, one a cell: '.' no class, 'S' sky, 'W' sea, 'R' river,
// 'O' other water, 'L' a land class, 'T' tree, 'G' grass, 'B' building, 'F' roof. Water letters
// lie on the water surface. The key names the proxy size and `version`.
inline RVSceneAnalysis::Result sceneFromRows(const std::vector<std::string>& rows, std::int64_t proxyWidth,
                                             std::int64_t proxyHeight, const std::string& version = "scene")
{
    static const std::map<char, SceneClassID> classes = {{'.', -1},  {'S', 187}, {'W', 155}, {'R', 148},
                                                         {'O', 178}, {'L', 125}, {'T', 184}, {'G', 193},
                                                         {'B', 197}, {'F', 151}};
    const auto table = RVSceneFamilyRefinement::classFamilyTable();
    RVSceneAnalysis::Result result;
    result.height = std::int64_t(rows.size());
    result.width = rows.empty() ? 0 : std::int64_t(rows[0].size());
    result.key = {brisane::Uuid{}, proxyWidth, proxyHeight, version};
    for (const std::string& row : rows)
        for (const char letter : row) {
            const SceneClassID id = classes.at(letter);
            result.resolvedClassIDs.push_back(id);
            result.families.push_back(RVSceneFamilyRefinement::familyOf(id, table));
            const bool water = letter == 'W' || letter == 'R' || letter == 'O';
            result.waterSurfaceSubtypes.push_back(water ? id : -1);
        }
    return result;
}

// The proxy pixels of the cells whose letter is in `letters`, as 0/255.
inline std::vector<std::uint8_t> cellsAtProxy(const std::vector<std::string>& rows, const std::string& letters,
                                              std::int64_t proxyWidth, std::int64_t proxyHeight)
{
    const auto gridHeight = std::int64_t(rows.size()), gridWidth = std::int64_t(rows[0].size());
    std::vector<std::uint8_t> mask(std::size_t(proxyWidth * proxyHeight), 0);
    for (std::int64_t y = 0; y < proxyHeight; ++y)
        for (std::int64_t x = 0; x < proxyWidth; ++x) {
            const char letter = rows[std::size_t((2 * y + 1) * gridHeight / (2 * proxyHeight))]
                                    [std::size_t((2 * x + 1) * gridWidth / (2 * proxyWidth))];
            if (letters.find(letter) != std::string::npos)
                mask[std::size_t(y * proxyWidth + x)] = 255;
        }
    return mask;
}

// A decoder that answers by the letter of `layout` under the prompt's first cell: the answer given
// for that letter, or, for a letter without one, a mask of exactly the cells carrying it (score 0.9).
inline FakeDecoder decoderByLetter(std::vector<std::string> layout,
                                   std::map<char, std::function<std::optional<FakeMask>()>> answers = {})
{
    return [layout = std::move(layout), answers = std::move(answers)](const FakeDecoderCall& call)
               -> std::optional<FakeMask> {
        const auto gridHeight = std::int64_t(layout.size()), gridWidth = std::int64_t(layout[0].size());
        const auto [cx, cy] = call.firstCell(gridWidth, gridHeight);
        const char letter = layout[std::size_t(cy)][std::size_t(cx)];
        if (const auto answer = answers.find(letter); answer != answers.end())
            return answer->second();
        return FakeMask{logitsOfCells(gridWidth, gridHeight,
                                      [&](std::int64_t x, std::int64_t y) {
                                          return layout[std::size_t(y)][std::size_t(x)] == letter;
                                      }),
                        0.9f};
    };
}

// The scene's letters with every component letter of `layout` replaced by `letter`.
inline std::vector<std::string> lettered(std::vector<std::string> layout, const std::string& componentLetters,
                                         char letter)
{
    for (std::string& row : layout)
        for (char& cell : row)
            if (componentLetters.find(cell) != std::string::npos)
                cell = letter;
    return layout;
}

inline std::int64_t setPixels(const std::vector<std::uint8_t>& mask)
{
    return std::int64_t(std::count_if(mask.begin(), mask.end(), [](std::uint8_t v) { return v != 0; }));
}

// True when the mask holds width × height bytes, each 0 or 255.
inline bool isProxyMask(const std::vector<std::uint8_t>& mask, std::int64_t width, std::int64_t height)
{
    return std::int64_t(mask.size()) == width * height
        && std::all_of(mask.begin(), mask.end(), [](std::uint8_t v) { return v == 0 || v == 255; });
}

}  // namespace quessel::test
