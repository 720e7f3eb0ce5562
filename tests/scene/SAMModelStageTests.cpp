// The SAM delineation's model stages with fake models: the image embedding (its cache, the sanity
// bound and each failure) and the decoding of one prompt.

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "Brisane/platform/Logging.h"
#include "app/scene/SAMImageEmbedding.h"
#include "app/scene/SAMMaskDecoding.h"
#include "app/scene/SAMModelSet.h"
#include "SAMFakeModels.h"
#include "SceneTestSupport.h"
#include "support/TestPaths.h"

namespace quessel {
namespace {

using namespace RVSAMDelineation;

using test::DelineationLog;

// A model that answers with whatever its test gives it and remembers every input map.
class ScriptedModel : public brisane::TensorModel {
public:
    // The names become the model's declared inputs, as float32 with an empty shape. encodeImage
    // depends on them: a model that declares "pixels" instead of "image" is turned away without a
    // run.
    ScriptedModel(std::vector<std::string> inputNames, std::function<brisane::TensorMap(const brisane::TensorMap&)> answer)
        : answer_(std::move(answer))
    {
        for (auto& name : inputNames)
            inputs_.push_back({std::move(name), brisane::TensorElementType::float32, {}});
    }
    const std::vector<brisane::TensorInfo>& inputs() const override { return inputs_; }
    // outputs_ is never filled, so the fakes declare no outputs. What they produce is known only
    // from the map that predict returns.
    const std::vector<brisane::TensorInfo>& outputs() const override { return outputs_; }
    brisane::TensorMap predict(const brisane::TensorMap& inputs) const override
    {
        // Recorded before the answer runs, so a prediction that throws still counts as one call.
        // The failure table relies on this when it expects one run for the throwing encoder.
        calls.push_back(inputs);
        return answer_(inputs);
    }
    // Mutable because predict is const in the interface. Nothing guards the vector, so a fake must
    // be called from one thread at a time.
    mutable std::vector<brisane::TensorMap> calls;

private:
    std::vector<brisane::TensorInfo> inputs_, outputs_;
    std::function<brisane::TensorMap(const brisane::TensorMap&)> answer_;
};

// The value count is the product of the dimensions, so {1, 4, 2, 2} gives 16 values and any zero
// dimension gives none. It is computed before the shape is moved into the tensor.
brisane::Tensor filled(std::vector<std::int64_t> shape, float value)
{
    std::int64_t n = 1;
    for (auto d : shape)
        n *= d;
    return brisane::Tensor::fromFloats(std::move(shape), std::vector<float>(std::size_t(n), value));
}

// Only the image embedding takes the given value, which lets a test place it on either side of the
// sanity bound. The two feature maps differ in shape and value, so exchanging them would show.
brisane::TensorMap encoderOutputs(float embeddingValue)
{
    return {{"image_embedding", filled({1, 4, 2, 2}, embeddingValue)},
            {"feats_s0", filled({1, 2, 4, 4}, 0.5f)},
            {"feats_s1", filled({1, 2, 2, 2}, 0.25f)}};
}

// Only the key is filled in. Its height of 100 does not follow the 30-pixel-high proxies used
// below: the cache goes by the key alone, so equal width and version mean the same scene.
RVSceneAnalysis::Result sceneWithKey(std::int64_t proxyWidth, std::string version = "1")
{
    RVSceneAnalysis::Result result;
    result.key = {brisane::Uuid{}, proxyWidth, 100, std::move(version)};
    return result;
}

// Each call gives a context with its own cache and load state, which matters because exceeding the
// sanity bound leaves the state failed. The loader throws, so these tests must pass their models
// in directly. Returning a temporary needs no copy or move of the context.
DelineationContext freshContext()
{
    return DelineationContext({}, [](const std::filesystem::path&) -> std::shared_ptr<const brisane::TensorModel> {
        throw std::runtime_error("no models in these tests");
    });
}

// ---- The cache -------------------------------------------------------------------------------------

RVSceneAnalysisKey key(int n)
{
    return {brisane::Uuid{}, n, 10, "1"};
}

// The tensors stay empty; the seconds serve as a tag that tells one stored embedding from another.
Embedding embeddingTimed(double seconds)
{
    return Embedding{{}, {}, {}, seconds};
}

TEST(SAMEmbeddingCache, KeepsTheFourMostRecentlyUsed)
{
    EmbeddingCache evicting;
    for (int n = 1; n <= 5; ++n)
        evicting.store(key(n), embeddingTimed(n));
    // keys() runs from the least to the most recently used, so the entry that leaves next stands
    // first.
    EXPECT_EQ(evicting.keys(), (std::vector<RVSceneAnalysisKey>{key(2), key(3), key(4), key(5)}));
    EXPECT_FALSE(evicting.cached(key(1)));

    // A hit before the fifth store makes the first the most recent, so the second leaves instead.
    EmbeddingCache refreshed;
    for (int n = 1; n <= 4; ++n)
        refreshed.store(key(n), embeddingTimed(n));
    // The lookup itself changes the order: 1, 2, 3, 4 becomes 2, 3, 4, 1. The fifth store then
    // drops 2 and leaves 3, 4, 1, 5.
    ASSERT_TRUE(refreshed.cached(key(1)));
    refreshed.store(key(5), embeddingTimed(5));
    EXPECT_EQ(refreshed.keys(), (std::vector<RVSceneAnalysisKey>{key(3), key(4), key(1), key(5)}));

    // Storing a cached key again leaves one entry, the most recent, with the new embedding.
    refreshed.store(key(3), embeddingTimed(33));
    // Key 3 moves from the front to the end and nothing is evicted, because the number of entries
    // stays at four.
    EXPECT_EQ(refreshed.keys(), (std::vector<RVSceneAnalysisKey>{key(4), key(1), key(5), key(3)}));
    EXPECT_EQ(refreshed.cached(key(3))->encoderSeconds, 33);
}

TEST(SAMEmbeddingCache, KeysDifferInAnyOfTheirFourFields)
{
    EmbeddingCache cache;
    const RVSceneAnalysisKey base{brisane::Uuid::random(), 64, 48, "1"};
    cache.store(base, embeddingTimed(1));
    // Each copy differs from the stored key in exactly one field, so a comparison that skipped
    // that field would produce a hit here.
    RVSceneAnalysisKey otherSource = base, otherWidth = base, otherHeight = base, otherVersion = base;
    otherSource.sourceGeneration = brisane::Uuid::random();
    otherWidth.proxyWidth = 65;
    otherHeight.proxyHeight = 49;
    otherVersion.analysisVersion = "2";
    for (const auto& other : {otherSource, otherWidth, otherHeight, otherVersion})
        EXPECT_FALSE(cache.cached(other));
    // The unchanged key must still hit; otherwise the four misses could simply mean that the entry
    // was never stored.
    EXPECT_TRUE(cache.cached(base));
}

// ---- The sanity bound ------------------------------------------------------------------------------

TEST(SAMImageEmbedding, LargestMagnitudeIgnoresNaNAndAnEmptyArrayFails)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::vector<float> values;
        float largest;
    };
    // An array holding nothing but NaN measures 0 and so stays under the bound, unlike an empty
    // array, which measures infinity.
    const Case cases[] = {
        {{1, -50, 3}, 50},
        {{50.01f, 2}, 50.01f},
        {{-50.01f}, 50.01f},
        {{nan, -2, nan}, 2},
        {{nan}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.values));
        EXPECT_EQ(maxAbsoluteValue(brisane::Tensor::fromFloats({std::int64_t(c.values.size())}, c.values)), c.largest);
    }
    // Infinity lies above any finite bound, so an embedding without values is treated like one
    // that is too large.
    EXPECT_EQ(maxAbsoluteValue(brisane::Tensor::fromFloats({0}, {})), std::numeric_limits<float>::infinity());

    // Half precision through gapped strides: -60 (0xD380) counts, the skipped 1000 (0x63D0) does not.
    auto halves = std::make_shared<std::vector<std::uint16_t>>(std::vector<std::uint16_t>{0x3C00, 0x63D0, 0xD380, 0x63D0});
    // Two elements at stride 2 are entries 0 and 2 of the buffer, 1 and -60. Code that ignored the
    // stride would read entries 0 and 1 and answer 1000.
    const brisane::Tensor strided(brisane::TensorElementType::float16, {2}, {2}, halves, halves->data(), 8);
    EXPECT_EQ(maxAbsoluteValue(strided), 60.0f);
}

// ---- Encoding --------------------------------------------------------------------------------------

TEST(SAMImageEmbedding, TheProxyIsStretchedToTheSquareAsRGBBetweenZeroAndOne)
{
    // 400 × 100: the left half red, the right half blue.
    cv::Mat rgb(100, 400, CV_8UC3, cv::Scalar(0, 0, 255));
    // The scalars are in RGB order, not OpenCV's customary BGR: 255 in first place is red, and it
    // must arrive in channel 0 of the tensor.
    rgb(cv::Rect(0, 0, 200, 100)).setTo(cv::Scalar(255, 0, 0));
    const auto input = encoderInput(test::imageOf(rgb));
    ASSERT_TRUE(input);
    EXPECT_EQ(input->shape(), (std::vector<std::int64_t>{1, 3, 1024, 1024}));
    const auto at = [&](std::int64_t c, std::int64_t y, std::int64_t x) {
        const std::int64_t index[] = {0, c, y, x};
        return input->floatAt(index);
    };
    // The seam at column 200 lands at 200 × 1024 / 400 = 512, so columns 100 and 900 are clear of
    // any blending. Rows 511 and 1023 tell stretching from fitting: with the aspect ratio kept,
    // the picture would fill only 256 rows.
    for (std::int64_t y : {0, 511, 1023}) {
        EXPECT_FLOAT_EQ(at(0, y, 100), 1.0f);
        EXPECT_FLOAT_EQ(at(2, y, 100), 0.0f);
        EXPECT_FLOAT_EQ(at(0, y, 900), 0.0f);
        EXPECT_FLOAT_EQ(at(2, y, 900), 1.0f);
        EXPECT_FLOAT_EQ(at(1, y, 900), 0.0f);
    }
    EXPECT_FALSE(encoderInput(brisane::Image{}));
}

TEST(SAMImageEmbedding, ASceneIsEncodedOnceAndThenServedFromTheCache)
{
    auto context = freshContext();
    ScriptedModel encoder({"image"}, [](const brisane::TensorMap&) { return encoderOutputs(3.0f); });
    const auto proxy = test::solidImage(40, 30, {10, 20, 30});
    DelineationLog log;
    const auto first = encodeImage(context, encoder, sceneWithKey(40), proxy);
    ASSERT_TRUE(first);
    EXPECT_GT(first->encoderSeconds, 0.0);
    EXPECT_EQ(first->featsS1.shape(), (std::vector<std::int64_t>{1, 2, 2, 2}));
    ASSERT_EQ(encoder.calls.size(), 1U);
    EXPECT_EQ(encoder.calls[0].at("image").shape(), (std::vector<std::int64_t>{1, 3, 1024, 1024}));

    // An empty image cannot be turned into encoder input, so success here means that the cache is
    // consulted before the proxy is looked at.
    const auto second = encodeImage(context, encoder, sceneWithKey(40), brisane::Image{});
    ASSERT_TRUE(second);
    // A cached embedding keeps the duration of the run that made it; a hit does not report a time
    // of its own.
    EXPECT_EQ(second->encoderSeconds, first->encoderSeconds);
    EXPECT_EQ(encoder.calls.size(), 1U);
    // Another analysis version is another scene.
    EXPECT_TRUE(encodeImage(context, encoder, sceneWithKey(40, "2"), proxy));
    EXPECT_EQ(encoder.calls.size(), 2U);
    EXPECT_TRUE(log.lines().empty());
}

TEST(SAMImageEmbedding, EachFailureGivesNothingWithItsLineOrSilence)
{
    const auto proxy = test::solidImage(40, 30, {10, 20, 30});
    struct Case {
        const char* name;
        std::vector<std::string> inputNames;
        std::function<brisane::TensorMap(const brisane::TensorMap&)> answer;
        std::vector<std::string> lines;
        std::size_t runs;
    };
    // The braces in the exception text must reach the log unchanged, which requires passing the
    // text as an argument and not as the format string.
    const std::vector<Case> cases = {
        {"no image input", {"pixels"}, [](const brisane::TensorMap&) { return encoderOutputs(1); }, {}, 0},
        {"the prediction throws", {"image"},
         [](const brisane::TensorMap&) -> brisane::TensorMap { throw std::runtime_error("layer {0} broke"); },
         {"RVSAMDelineation: image encode failed: layer {0} broke"}, 1},
        {"feats_s1 missing", {"image"},
         [](const brisane::TensorMap&) {
             auto outputs = encoderOutputs(1);
             outputs.erase("feats_s1");
             return outputs;
         },
         {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = freshContext();
        ScriptedModel encoder(c.inputNames, c.answer);
        DelineationLog log;
        EXPECT_FALSE(encodeImage(context, encoder, sceneWithKey(40), proxy));
        EXPECT_EQ(encoder.calls.size(), c.runs);
        EXPECT_EQ(log.lines(), c.lines);
        // A failed attempt leaves no entry behind, so a later call for the same scene cannot be
        // served an incomplete embedding.
        EXPECT_TRUE(context.embeddingCache().keys().empty());
        // These failures concern one attempt only. Unlike a breach of the sanity bound, they do
        // not put the context into the failed state.
        EXPECT_NE(context.state().stateCase, ModelLoadState::Case::failed);
    }
}

TEST(SAMImageEmbedding, TheSanityBoundSwitchesTheDelineationOff)
{
    const auto proxy = test::solidImage(40, 30, {10, 20, 30});
    // The bound is inclusive and applies to the magnitude: 50 and -50 both pass, while 50.01 below
    // does not.
    for (float value : {50.0f, -50.0f}) {
        auto context = freshContext();
        ScriptedModel encoder({"image"}, [&](const brisane::TensorMap&) { return encoderOutputs(value); });
        EXPECT_TRUE(encodeImage(context, encoder, sceneWithKey(40), proxy)) << value;
    }
    auto context = freshContext();
    ScriptedModel encoder({"image"}, [](const brisane::TensorMap&) { return encoderOutputs(50.01f); });
    DelineationLog log;
    EXPECT_FALSE(encodeImage(context, encoder, sceneWithKey(40), proxy));
    EXPECT_EQ(context.state().stateCase, ModelLoadState::Case::failed);
    EXPECT_EQ(context.state().message, sanityBoundMessage);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"RVSAMDelineation: " + std::string(sanityBoundMessage)});
    EXPECT_TRUE(context.embeddingCache().keys().empty());
    // No encoder run afterwards, for any scene.
    EXPECT_FALSE(encodeImage(context, encoder, sceneWithKey(41), proxy));
    EXPECT_EQ(encoder.calls.size(), 1U);

    auto emptyContext = freshContext();
    ScriptedModel emptyEncoder({"image"}, [](const brisane::TensorMap&) {
        auto outputs = encoderOutputs(1);
        // The output is present but has no elements. Its largest magnitude is therefore infinite
        // and the context fails, whereas a missing output only gives nothing.
        outputs["image_embedding"] = brisane::Tensor::fromFloats({1, 0}, {});
        return outputs;
    });
    EXPECT_FALSE(encodeImage(emptyContext, emptyEncoder, sceneWithKey(40), proxy));
    EXPECT_EQ(emptyContext.state().stateCase, ModelLoadState::Case::failed);
}

// ---- Decoding --------------------------------------------------------------------------------------

// 256 × 256 logits for each of three candidates: candidate i is i + 1 everywhere.
brisane::TensorMap decoderOutputs(std::vector<float> scores, std::int64_t side = 256)
{
    std::vector<float> masks;
    // Each plane is constant, so a single logit identifies the chosen candidate: 2 means index 1.
    // Three planes are made however many scores are given.
    for (int i = 0; i < 3; ++i)
        masks.insert(masks.end(), std::size_t(side * side), float(i + 1));
    // Taken before scores is moved into the tensor, since its size cannot be relied on afterwards.
    const auto n = std::int64_t(scores.size());
    return {{"scores", brisane::Tensor::fromFloats({1, n}, std::move(scores))},
            {"low_res_masks", brisane::Tensor::fromFloats({1, 3, side, side}, std::move(masks))}};
}

brisane::TensorMap promptOutputs(const brisane::TensorMap& inputs)
{
    const std::int64_t n = inputs.at("points").shape()[1];
    // The sparse length follows the prompt, so three points give four rows and the decoder's input
    // shows which prompt it came from. The names here are plural while the decoder's inputs are
    // singular; decodeMask has to map one to the other.
    return {{"sparse_embeddings", filled({1, n + 1, 256}, 0.1f)}, {"dense_embeddings", filled({1, 256, 64, 64}, 0.2f)}};
}

// Shapes and fill values all differ, so a tensor handed to the wrong decoder input is noticed.
const Embedding fakeEmbedding{filled({1, 256, 64, 64}, 1.5f), filled({1, 32, 256, 256}, 2.5f),
                              filled({1, 64, 128, 128}, 3.5f), 0.0};

TEST(SAMMaskDecoding, APromptRunsBothModelsAndGivesTheChosenCandidate)
{
    ScriptedModel promptEncoder({"points", "labels"}, promptOutputs);
    ScriptedModel maskDecoder({"image_embedding", "feats_s0", "feats_s1", "sparse_embedding", "dense_embedding"},
                              [](const brisane::TensorMap&) { return decoderOutputs({0.2f, 0.7f, 0.7f}); });
    // Box x 10 … 19, y 5 … 9 on a 128 × 64 grid and one point; 1000.3 / 8 rounds to a half value.
    const SAMPrompt prompt{std::pair{Point{10, 5}, Point{20, 10}}, {Point{1000.3 / 8, 0.5}}};
    DelineationLog log;
    const auto decoded = decodeMask(promptEncoder, maskDecoder, fakeEmbedding, prompt, 128, 64);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->score, 0.7f);
    // One plane of 256 × 256, not all three candidates.
    ASSERT_EQ(decoded->logits.size(), 65536U);
    EXPECT_EQ(decoded->logits.front(), 2.0f);  // candidate 1

    ASSERT_EQ(promptEncoder.calls.size(), 1U);
    const auto& sent = promptEncoder.calls[0];
    EXPECT_EQ(sent.at("points").shape(), (std::vector<std::int64_t>{1, 3, 2}));
    // The grid scales by 1024 / 128 = 8 across and 1024 / 64 = 16 down, so corner (10, 5) becomes
    // (80, 80). Half precision has steps of 0.5 between 512 and 1024, which turns 1000.3 into
    // 1000.5.
    EXPECT_EQ(sent.at("points").floats(), (std::vector<float>{80, 80, 160, 160, 1000.5f, 8}));
    EXPECT_EQ(sent.at("labels").shape(), (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(sent.at("labels").floats(), (std::vector<float>{2, 3, 1}));

    ASSERT_EQ(maskDecoder.calls.size(), 1U);
    const auto& fed = maskDecoder.calls[0];
    EXPECT_EQ(fed.size(), 5U);
    EXPECT_EQ(fed.at("feats_s0").shape(), (std::vector<std::int64_t>{1, 32, 256, 256}));
    EXPECT_EQ(fed.at("feats_s1").floatAt(std::vector<std::int64_t>{0, 0, 0, 0}), 3.5f);
    // Two box corners and one point make three prompt points, and the fake adds one row.
    EXPECT_EQ(fed.at("sparse_embedding").shape(), (std::vector<std::int64_t>{1, 4, 256}));
    EXPECT_EQ(fed.at("dense_embedding").shape(), (std::vector<std::int64_t>{1, 256, 64, 64}));
    EXPECT_TRUE(log.lines().empty());
}

TEST(SAMMaskDecoding, RefusedPromptsAndMissingOutputsGiveNothingSilently)
{
    ScriptedModel promptEncoder({"points", "labels"}, promptOutputs);
    ScriptedModel maskDecoder({}, [](const brisane::TensorMap&) { return decoderOutputs({0.5f}); });
    DelineationLog log;
    SAMPrompt fifteen;
    fifteen.points.assign(15, Point{1, 1});
    EXPECT_FALSE(decodeMask(promptEncoder, maskDecoder, fakeEmbedding, fifteen, 8, 8));
    EXPECT_FALSE(decodeMask(promptEncoder, maskDecoder, fakeEmbedding, SAMPrompt{}, 8, 8));
    // Both the prompt with too many points and the empty one are refused before either model runs.
    // Fourteen points without a box are still accepted.
    EXPECT_TRUE(promptEncoder.calls.empty());
    SAMPrompt fourteen;
    fourteen.points.assign(14, Point{1, 1});
    EXPECT_TRUE(decodeMask(promptEncoder, maskDecoder, fakeEmbedding, fourteen, 8, 8));

    const SAMPrompt one{std::nullopt, {Point{1, 1}}};
    ScriptedModel noDense({}, [](const brisane::TensorMap& inputs) {
        auto outputs = promptOutputs(inputs);
        outputs.erase("dense_embeddings");
        return outputs;
    });
    EXPECT_FALSE(decodeMask(noDense, maskDecoder, fakeEmbedding, one, 8, 8));
    ScriptedModel noScores({}, [](const brisane::TensorMap&) {
        auto outputs = decoderOutputs({0.5f});
        outputs.erase("scores");
        return outputs;
    });
    EXPECT_FALSE(decodeMask(promptEncoder, noScores, fakeEmbedding, one, 8, 8));
    // Planes of 128 × 128 hold a quarter of the expected logits, so the result is refused instead
    // of being passed on at the wrong size.
    ScriptedModel smallMasks({}, [](const brisane::TensorMap&) { return decoderOutputs({0.5f}, 128); });
    EXPECT_FALSE(decodeMask(promptEncoder, smallMasks, fakeEmbedding, one, 8, 8));
    EXPECT_TRUE(log.lines().empty());
}

TEST(SAMMaskDecoding, AModelThatThrowsIsLogged)
{
    const SAMPrompt one{std::nullopt, {Point{1, 1}}};
    ScriptedModel promptEncoder({}, promptOutputs);
    ScriptedModel throwing({}, [](const brisane::TensorMap&) -> brisane::TensorMap {
        throw std::runtime_error("decoder {} failed");
    });
    DelineationLog log;
    EXPECT_FALSE(decodeMask(promptEncoder, throwing, fakeEmbedding, one, 8, 8));
    // Here the first stage throws already, while the call before got as far as the mask decoder.
    // Both give the same line, so the log does not tell which of the two models failed.
    EXPECT_FALSE(decodeMask(throwing, throwing, fakeEmbedding, one, 8, 8));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"RVSAMDelineation: prompt decode failed: decoder {} failed",
                                                     "RVSAMDelineation: prompt decode failed: decoder {} failed"}));
}

// ---- Through OpenCV ---------------------------------------------------------------------------------

// Tiny ONNX models with the real models' names and tensor shapes (tests/fixtures/onnx/sam): the
// seam carries the encoder's outputs to the decoder unchanged, with prompts of different lengths.
TEST(SAMModelStages, TinyOnnxModelsRunThroughTheSeam)
{
    DelineationContext context({test::fixturePath("onnx/sam")});
    const ModelLoadState& state = context.loadedModelSet();
    ASSERT_EQ(state.stateCase, ModelLoadState::Case::loaded) << state.message;
    const SAMModelSet models = state.models;

    const auto embedding = encodeImage(context, *models.imageEncoder, sceneWithKey(40), test::solidImage(40, 30, {200, 100, 50}));
    ASSERT_TRUE(embedding);
    EXPECT_EQ(embedding->imageEmbedding.shape(), (std::vector<std::int64_t>{1, 256, 64, 64}));
    EXPECT_EQ(embedding->featsS0.shape(), (std::vector<std::int64_t>{1, 32, 256, 256}));
    EXPECT_EQ(embedding->featsS1.shape(), (std::vector<std::int64_t>{1, 64, 128, 128}));
    // 0.1 × (200 + 100 + 50) / 255 in every channel.
    EXPECT_NEAR(embedding->imageEmbedding.floatAt(std::vector<std::int64_t>{0, 7, 10, 20}), 0.1 * 350 / 255, 1e-3);

    const SAMPrompt onePoint{std::nullopt, {Point{2, 2}}};
    const SAMPrompt boxAndPoints{std::pair{Point{1, 1}, Point{6, 5}}, {Point{2, 2}, Point{3, 3}}};
    // The prompts send one, four and again one point (two box corners and two points make four).
    // Returning to the short prompt checks that a run does not leave the models tied to the
    // previous length.
    for (const SAMPrompt* prompt : {&onePoint, &boxAndPoints, &onePoint}) {
        const auto decoded = decodeMask(*models.promptEncoder, *models.maskDecoder, *embedding, *prompt, 8, 8);
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded->logits.size(), 65536U);
        // The third candidate (about 5.8, twice the first's weights; the second is negative) is chosen.
        EXPECT_GT(decoded->score, 4.0f);
        // The first candidate, with half the weights, would reach only about 2.9, so a limit of 4
        // separates the two. The logits are checked as well as the score because both must come
        // from the same candidate.
        EXPECT_GT(decoded->logits[1000], 4.0f);
    }
}

}  // namespace
}  // namespace quessel
