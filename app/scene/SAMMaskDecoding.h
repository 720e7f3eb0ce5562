#pragma once

// Turning one seed component's prompt into a family mask at proxy size: the prompt as points
// and labels in the encoder frame, the choice among the decoder's candidate masks, the candidate's
// 256 × 256 logits brought to the proxy, and the test that a decoded mask still belongs to the
// family whose seed prompted it.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include <optional>

#include "Brisane/platform/TensorModel.h"
#include "app/scene/RVSceneAnalysisResult.h"
#include "app/scene/SAMEmbeddingCache.h"
#include "app/scene/SAMDelineationRecords.h"
#include "app/scene/SAMPrompts.h"

namespace quessel::RVSAMDelineation {

// The side of the square frame the image encoder sees; prompt coordinates are given in its pixels.
inline constexpr double encoderFrameSide = 1024;
// The side of the decoder's low-resolution masks.
inline constexpr std::int64_t lowResMaskSide = 256;
// A prompt holds 1 … 14 points (box corners included).
inline constexpr std::size_t maximumPromptPoints = 14;

// Point labels of the prompt encoder.
inline constexpr float positivePointLabel = 1;
inline constexpr float boxTopLeftLabel = 2;
inline constexpr float boxBottomRightLabel = 3;

struct PromptPoints {
    std::vector<Point> points;  // in encoder pixels
    std::vector<float> labels;  // one per point
};

// The box's corners first (top-left, label 2; bottom-right, label 3), then every point (label 1),
// each axis scaled from the grid to the encoder frame on its own.
PromptPoints promptPointList(const SAMPrompt& prompt, std::int64_t gridWidth, std::int64_t gridHeight);

struct CandidateChoice {
    std::int64_t index = 0;
    float score = 0;
};

// The best of the first three scores: a later one wins only when strictly greater, a NaN counts as
// minus infinity; no scores give index 0 with minus infinity.
CandidateChoice chosenCandidate(std::span<const float> scores);

struct DecodedMask {
    std::vector<float> logits;  // 256 × 256, row-major, over the whole encoder frame; above 0 is inside
    float score = 0;
};

// Runs the prompt encoder ("points" [1, N, 2] and "labels" [1, N], single precision holding values
// rounded to half precision) and the mask decoder ("image_embedding", "feats_s0", "feats_s1",
// "sparse_embedding", "dense_embedding", the embedding's and the prompt encoder's tensors passed on
// unchanged), and returns the chosen candidate of "low_res_masks" with its score. Nothing for a
// prompt outside 1 … 14 points, a missing output or a mask that cannot be read (silently), or a
// model that throws (logged "RVSAMDelineation: prompt decode failed: <description>").
std::optional<DecodedMask> decodeMask(const brisane::TensorModel& promptEncoder,
                                      const brisane::TensorModel& maskDecoder, const Embedding& embedding,
                                      const SAMPrompt& prompt, std::int64_t gridWidth, std::int64_t gridHeight);

// Bilinear with half-pixel centres (positions clamped to the logit grid), computed in double:
// 255 where the interpolated logit is above 0, else 0. All zero when the logits are not 256 × 256.
std::vector<std::uint8_t> upsampleMaskLogits(std::span<const float> logits, std::int64_t proxyWidth,
                                             std::int64_t proxyHeight);

// The same written into `mask` (resized to proxyWidth × proxyHeight, so a caller that keeps the
// buffer reuses its pages); returns the number of set pixels.
std::int64_t upsampleMaskLogitsInto(std::span<const float> logits, std::int64_t proxyWidth, std::int64_t proxyHeight,
                                    std::vector<std::uint8_t>& mask);

// True rejects the mask: less than half of its `setPixels` lie on the seed grid while more than half
// lie on cells of another family (for water, cells with a water subtype never count as another
// family; for every other family they always do). The grid is the result's; a seed grid, family or
// subtype list of another length rejects nothing.
bool failsIdentity(std::span<const std::uint8_t> proxyMask, std::int64_t setPixels, Family family,
                   std::span<const std::uint8_t> seedGrid, const RVSceneAnalysis::Result& result,
                   std::int64_t proxyWidth, std::int64_t proxyHeight);

}  // namespace quessel::RVSAMDelineation
