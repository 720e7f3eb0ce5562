/*
 * Decodes one prompt into a mask and judges whether that mask belongs to the family it was asked
 * for. decodeMask scales the prompt from grid cells to the encoder frame, runs the prompt encoder
 * and then the mask decoder, and keeps the best-scoring candidate as 256 × 256 logits. The
 * upsampling functions turn such logits into a 0 or 255 mask at proxy size and, in the Into form,
 * count its set pixels. failsIdentity takes that mask and count and compares them with the scene's
 * cell grid. No state is kept between calls.
 */
#include "app/scene/SAMMaskDecoding.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include <spdlog/spdlog.h>

#include "Brisane/platform/Logging.h"
#include "app/scene/SAMGridRoutines.h"
#include "app/scene/SAMModelSet.h"

namespace quessel::RVSAMDelineation {
namespace {

// Where output position i of `outputSize` samples a 256-long logit axis: the two neighbours and the
// weight of the second. Computed once per row and once per column.
struct AxisSample {
    std::int64_t first = 0, second = 0;
    double weight = 0;
};

// Aligns pixel centres, hence the half-pixel shifts, and clamps at the ends so that no sample
// reads outside the axis. outputSize must be at least 1.
std::vector<AxisSample> logitAxisSamples(std::int64_t outputSize)
{
    std::vector<AxisSample> samples(static_cast<std::size_t>(outputSize));
    const double scale = double(lowResMaskSide) / double(outputSize);
    for (std::int64_t i = 0; i < outputSize; ++i) {
        const double s = std::clamp(scale * (double(i) + 0.5) - 0.5, 0.0, double(lowResMaskSide - 1));
        const auto first = std::int64_t(s);
        // With outputSize 512, i = 1 gives s = 0.25: neighbours 0 and 1, weight 0.25. The last
        // position, i = 511, is clamped from 255.25 to 255, where both neighbours are 255 and the
        // weight is 0.
        samples[std::size_t(i)] = {first, std::min(first + 1, lowResMaskSide - 1), s - double(first)};
    }
    return samples;
}

// Finds the grid cell under the centre of proxy pixel i, in integers so that no rounding error can
// shift a boundary. With 3 cells over 10 pixels, pixel 2 gives 15 / 20 = 0 and pixel 3 gives 21 /
// 20 = 1.
std::int64_t cellCentreSample(std::int64_t i, std::int64_t gridSize, std::int64_t proxySize)
{
    return std::min((2 * i + 1) * gridSize / (2 * proxySize), gridSize - 1);
}

// The points as the prompt encoder's [1, N, 2] input: each value rounded to half precision.
brisane::Tensor pointsInput(const std::vector<Point>& points)
{
    const auto n = std::int64_t(points.size());
    std::vector<std::uint16_t> halves(std::size_t(2 * n), 0);
    // Dense row-major strides: point i fills elements 2i and 2i + 1.
    const std::int64_t strides[] = {2 * n, 2, 1};
    packPointsFloat16(halves, points, strides);
    std::vector<float> values(halves.size());
    // The tensor holds ordinary floats, but their values have already been rounded to half
    // precision. Between 512 and 1024 the step is 0.5, so 1001.3 is sent as 1001.5.
    std::transform(halves.begin(), halves.end(), values.begin(), brisane::halfToFloat);
    return brisane::Tensor::fromFloats({1, n, 2}, std::move(values));
}

std::shared_ptr<spdlog::logger> delineationLogger()
{
    return brisane::logger(brisane::applicationLogSubsystem, delineationLogCategory);
}

}  // namespace

// Points and labels are parallel lists, the box corners first. An empty grid yields empty lists,
// which decodeMask turns into no mask.
PromptPoints promptPointList(const SAMPrompt& prompt, std::int64_t gridWidth, std::int64_t gridHeight)
{
    PromptPoints list;
    if (gridWidth < 1 || gridHeight < 1)
        return list;
    const double sx = encoderFrameSide / double(gridWidth), sy = encoderFrameSide / double(gridHeight);
    const auto add = [&](double x, double y, float label) {
        list.points.emplace_back(x * sx, y * sy);
        list.labels.push_back(label);
    };
    if (prompt.box) {
        const auto& [a, b] = *prompt.box;
        // Taking the minimum and maximum per axis lets the box be given by either diagonal: (8, 2)
        // and (3, 6) become (3, 2) and (8, 6).
        add(std::min(a.first, b.first), std::min(a.second, b.second), boxTopLeftLabel);
        add(std::max(a.first, b.first), std::max(a.second, b.second), boxBottomRightLabel);
    }
    for (const Point& p : prompt.points)
        add(p.first, p.second, positivePointLabel);
    return list;
}

// Considers at most the first three scores. A NaN reads as minus infinity, so it cannot win over a
// real score; if nothing beats it, the result is index 0 with minus infinity.
CandidateChoice chosenCandidate(std::span<const float> scores)
{
    constexpr float minusInfinity = -std::numeric_limits<float>::infinity();
    const auto read = [&](std::size_t i) { return std::isnan(scores[i]) ? minusInfinity : scores[i]; };
    if (scores.empty())
        return {0, minusInfinity};
    CandidateChoice choice{0, read(0)};
    for (std::size_t i = 1; i < std::min<std::size_t>(scores.size(), 3); ++i)
        if (read(i) > choice.score)
            choice = {std::int64_t(i), read(i)};
    return choice;
}

std::optional<DecodedMask> decodeMask(const brisane::TensorModel& promptEncoder,
                                      const brisane::TensorModel& maskDecoder, const Embedding& embedding,
                                      const SAMPrompt& prompt, std::int64_t gridWidth, std::int64_t gridHeight)
{
    PromptPoints list = promptPointList(prompt, gridWidth, gridHeight);
    // Checked before any model runs, so an empty or oversized prompt costs no prediction.
    if (list.points.empty() || list.points.size() > maximumPromptPoints)
        return std::nullopt;
    brisane::TensorMap encoded, decoded;
    try {
        const auto n = std::int64_t(list.points.size());
        brisane::TensorMap promptInputs;
        promptInputs.emplace("points", pointsInput(list.points));
        // The labels are moved out here, so list.labels must not be read afterwards; n was taken
        // from the points beforehand.
        promptInputs.emplace("labels", brisane::Tensor::fromFloats({1, n}, std::move(list.labels)));
        encoded = promptEncoder.predict(promptInputs);
        const auto sparse = encoded.find("sparse_embeddings");
        const auto dense = encoded.find("dense_embeddings");
        if (sparse == encoded.end() || dense == encoded.end())
            return std::nullopt;
        brisane::TensorMap decoderInputs;
        decoderInputs.emplace("image_embedding", embedding.imageEmbedding);
        decoderInputs.emplace("feats_s0", embedding.featsS0);
        decoderInputs.emplace("feats_s1", embedding.featsS1);
        // The names differ on purpose of the two models' interfaces: the prompt encoder's outputs
        // are plural, the decoder's inputs singular.
        decoderInputs.emplace("sparse_embedding", sparse->second);
        decoderInputs.emplace("dense_embedding", dense->second);
        decoded = maskDecoder.predict(decoderInputs);
    } catch (const std::exception& error) {
        delineationLogger()->error("RVSAMDelineation: prompt decode failed: {}", error.what());
        return std::nullopt;
    }
    const auto scores = decoded.find("scores");
    const auto masks = decoded.find("low_res_masks");
    if (scores == decoded.end() || masks == decoded.end())
        return std::nullopt;
    const CandidateChoice choice = chosenCandidate(scores->second.floats());
    // The mask must come from the same index as the score, since the two are returned together as
    // one result.
    auto logits = selectedLowResMask(masks->second, choice.index);
    if (!logits)
        return std::nullopt;
    return DecodedMask{std::move(*logits), choice.score};
}

std::vector<std::uint8_t> upsampleMaskLogits(std::span<const float> logits, std::int64_t proxyWidth,
                                             std::int64_t proxyHeight)
{
    std::vector<std::uint8_t> mask;
    upsampleMaskLogitsInto(logits, proxyWidth, proxyHeight, mask);
    return mask;
}

// Interpolates the logits first and thresholds afterwards, which places the outline between logit
// samples instead of along their blocks. The caller's buffer is resized and overwritten, so it can
// be reused from one mask to the next.
std::int64_t upsampleMaskLogitsInto(std::span<const float> logits, std::int64_t proxyWidth, std::int64_t proxyHeight,
                                    std::vector<std::uint8_t>& mask)
{
    if (proxyWidth < 1 || proxyHeight < 1) {
        mask.clear();
        return 0;
    }
    mask.assign(std::size_t(proxyWidth * proxyHeight), 0);
    // Logits of the wrong size leave an all-zero mask of the full proxy size and a count of 0.
    if (std::int64_t(logits.size()) != lowResMaskSide * lowResMaskSide)
        return 0;
    const auto rows = logitAxisSamples(proxyHeight);
    const auto columns = logitAxisSamples(proxyWidth);
    std::int64_t setPixels = 0;
    for (std::int64_t r = 0; r < proxyHeight; ++r) {
        const AxisSample& y = rows[std::size_t(r)];
        const float* top = logits.data() + y.first * lowResMaskSide;
        const float* bottom = logits.data() + y.second * lowResMaskSide;
        std::uint8_t* out = mask.data() + r * proxyWidth;
        for (std::int64_t c = 0; c < proxyWidth; ++c) {
            const AxisSample& x = columns[std::size_t(c)];
            const double upper = (1 - x.weight) * double(top[x.first]) + x.weight * double(top[x.second]);
            const double lower = (1 - x.weight) * double(bottom[x.first]) + x.weight * double(bottom[x.second]);
            // Exactly 0 counts as outside: upper = -1, lower = 3 and a row weight of 0.25 give
            // -0.75 + 0.75 = 0, so the pixel stays 0.
            const bool inside = (1 - y.weight) * upper + y.weight * lower > 0;
            out[c] = inside ? 255 : 0;
            setPixels += inside ? 1 : 0;
        }
    }
    return setPixels;
}

// Samples the cell under each set pixel and sorts it into on the seed, foreign, or neither.
// setPixels must be the mask's non-zero count, as upsampleMaskLogitsInto returns it, because both
// shares are divided by it.
bool failsIdentity(std::span<const std::uint8_t> proxyMask, std::int64_t setPixels, Family family,
                   std::span<const std::uint8_t> seedGrid, const RVSceneAnalysis::Result& result,
                   std::int64_t proxyWidth, std::int64_t proxyHeight)
{
    const std::int64_t gridWidth = result.width, gridHeight = result.height;
    const std::int64_t cells = gridWidth * gridHeight;
    // Returns false when the inputs do not fit together or the mask is empty: without a basis for
    // comparison the mask is not rejected here.
    if (proxyHeight < 1 || proxyWidth < 1 || setPixels < 1 || gridWidth < 1 || gridHeight < 1
        || std::int64_t(proxyMask.size()) != proxyWidth * proxyHeight || std::int64_t(seedGrid.size()) != cells
        || std::int64_t(result.families.size()) != cells || std::int64_t(result.waterSurfaceSubtypes.size()) != cells)
        return false;
    const RVSceneFamily own = sceneFamily(family);
    std::int64_t onSeed = 0, foreign = 0;
    for (std::int64_t r = 0; r < proxyHeight; ++r) {
        const std::int64_t rowStart = cellCentreSample(r, gridHeight, proxyHeight) * gridWidth;
        for (std::int64_t c = 0; c < proxyWidth; ++c) {
            if (proxyMask[std::size_t(r * proxyWidth + c)] == 0)
                continue;
            const auto cell = std::size_t(rowStart + cellCentreSample(c, gridWidth, proxyWidth));
            // The seed is tested first, so a seed cell never counts as foreign, whatever family
            // the result gives it.
            if (seedGrid[cell] != 0) {
                ++onSeed;
                continue;
            }
            const RVSceneFamily cellFamily = result.families[cell];
            const bool familyDiffers = cellFamily != RVSceneFamily::other && cellFamily != own;
            const bool hasWaterSubtype = result.waterSurfaceSubtypes[cell] != -1;
            // Cells of family other are neutral unless they carry a water subtype. For water, any
            // subtype makes a cell acceptable; for the remaining families, any subtype makes it
            // foreign, even where the cell's family matches.
            if (family == Family::water ? (!hasWaterSubtype && familyDiffers) : (hasWaterSubtype || familyDiffers))
                ++foreign;
        }
    }
    const double a = double(setPixels);
    // Of 100 set pixels, 45 on the seed and 52 foreign fail the mask; 45 and 48 do not, because
    // the foreign cells hold no majority.
    return double(onSeed) / a < 0.5 && double(foreign) / a > 0.5;
}

}  // namespace quessel::RVSAMDelineation
