/*
 * Turns a scene's proxy into the image embedding that the later mask decoding reads. encodeImage
 * drives the work: it consults the context's failure state, then the cache, and only then draws
 * the proxy, runs the encoder and checks the result. The context carries what is shared between
 * calls, namely the cached embeddings and the model state. Failing the magnitude check changes
 * that state, while the other failures end just the current call.
 */
#include "app/scene/SAMImageEmbedding.h"

#include <opencv2/core.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>

#include "Brisane/platform/ImageDrawing.h"
#include "Brisane/platform/Logging.h"
#include "app/scene/SAMModelSet.h"

namespace quessel::RVSAMDelineation {
namespace {

std::shared_ptr<spdlog::logger> delineationLogger()
{
    return brisane::logger(brisane::applicationLogSubsystem, delineationLogCategory);
}

bool hasImageInput(const brisane::TensorModel& encoder)
{
    const auto& inputs = encoder.inputs();
    return std::any_of(inputs.begin(), inputs.end(), [](const brisane::TensorInfo& info) { return info.name == "image"; });
}

}  // namespace

float maxAbsoluteValue(const brisane::Tensor& tensor)
{
    // Infinity rather than 0, so an embedding without elements fails the bound in encodeImage
    // instead of passing it.
    if (tensor.elementCount() == 0)
        return std::numeric_limits<float>::infinity();
    float largest = 0;
    const auto consider = [&](float value) {
        if (std::fabs(value) > largest)  // false for a NaN
            largest = std::fabs(value);
    };
    const std::span<const float> direct = tensor.contiguousFloats();
    // Tensors without elements have already returned, so an empty span here means there is no
    // direct view and the values must come through floats().
    if (!direct.empty()) {
        for (float value : direct)
            consider(value);
    } else {
        for (float value : tensor.floats())
            consider(value);
    }
    return largest;
}

std::optional<brisane::Tensor> encoderInput(const brisane::Image& proxy)
{
    if (proxy.isNull() || proxy.width() <= 0 || proxy.height() <= 0)
        return std::nullopt;
    cv::Mat pixels;
    try {
        pixels = brisane::drawImagePixels(
            proxy, {encoderInputSide, encoderInputSide, brisane::PixelDepth::uint8, brisane::ColorSpace::sRGB()},
            brisane::DrawingInterpolation::high);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    constexpr std::size_t plane = std::size_t(encoderInputSide) * encoderInputSide;
    std::vector<float> values(3 * plane);
    for (int y = 0; y < encoderInputSide; ++y) {
        const std::uint8_t* row = pixels.ptr<std::uint8_t>(y);
        const std::size_t offset = std::size_t(y) * encoderInputSide;
        for (int x = 0; x < encoderInputSide; ++x)
            for (std::size_t c = 0; c < 3; ++c)
                values[c * plane + offset + std::size_t(x)] = float(row[4 * x + int(c)]) / 255.0f;
    }
    return brisane::Tensor::fromFloats({1, 3, encoderInputSide, encoderInputSide}, std::move(values));
}

std::optional<Embedding> encodeImage(DelineationContext& context, const brisane::TensorModel& encoder,
                                     const RVSceneAnalysis::Result& result, const brisane::Image& proxy)
{
    // Must come before the cache lookup; otherwise scenes encoded before the failure would still
    // be served. The cache goes by result.key alone, so the proxy has to be the one belonging to
    // that result.
    if (context.state().stateCase == ModelLoadState::Case::failed)
        return std::nullopt;
    if (auto hit = context.embeddingCache().cached(result.key))
        return hit;
    auto input = encoderInput(proxy);
    if (!input || !hasImageInput(encoder))
        return std::nullopt;
    brisane::TensorMap outputs;
    double seconds = 0;
    try {
        brisane::TensorMap inputs;
        inputs.emplace("image", std::move(*input));
        const auto start = std::chrono::steady_clock::now();
        outputs = encoder.predict(inputs);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } catch (const std::exception& error) {
        delineationLogger()->error("RVSAMDelineation: image encode failed: {}", error.what());
        // Neither the state nor the cache is touched here, so a later call for the same scene
        // tries again.
        return std::nullopt;
    }
    const auto embedding = outputs.find("image_embedding");
    const auto s0 = outputs.find("feats_s0");
    const auto s1 = outputs.find("feats_s1");
    if (embedding == outputs.end() || s0 == outputs.end() || s1 == outputs.end())
        return std::nullopt;
    // A magnitude of exactly 50 still passes. The check precedes the store, so a rejected
    // embedding never reaches the cache.
    if (!(maxAbsoluteValue(embedding->second) <= embeddingSanityBound)) {
        delineationLogger()->error("RVSAMDelineation: {}", sanityBoundMessage);
        context.fail(std::string(sanityBoundMessage));
        return std::nullopt;
    }
    Embedding encoded{embedding->second, s0->second, s1->second, seconds};
    context.embeddingCache().store(result.key, encoded);
    return encoded;
}

}  // namespace quessel::RVSAMDelineation
