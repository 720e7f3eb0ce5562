#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisane {

// The tuning of the presence controls (texture and clarity): the algorithm version stored edits
// refer to, the candidate calibrations, and the ones this version renders with.
namespace PresenceSemantics {

inline constexpr std::string_view version = "presence-v1";

struct TextureCalibration {
    std::string id;
    double radius = 0;
    double maximumGain = 0;
    double detailLimit = 0;

    friend bool operator==(const TextureCalibration&, const TextureCalibration&) = default;
};

struct ClarityCalibration {
    std::string id;
    double fineSuppressionRadius = 0;
    double radius = 0;
    double maximumGain = 0;
    double detailLimit = 0;
    double shadowFadeStart = 0;
    double shadowFadeEnd = 0;
    double highlightFadeStart = 0;
    double highlightFadeEnd = 0;

    friend bool operator==(const ClarityCalibration&, const ClarityCalibration&) = default;
};

const std::vector<TextureCalibration>& textureCandidates();
const std::vector<ClarityCalibration>& clarityCandidates();

// "texture-b".
const TextureCalibration& selectedTexture();
// The second clarity candidate, "clarity-b".
const ClarityCalibration& selectedClarity();

// True exactly for "presence-v1".
bool supports(const std::optional<std::string>& version);

}  // namespace PresenceSemantics
}  // namespace brisane

template <>
struct std::hash<brisane::PresenceSemantics::TextureCalibration> {
    std::size_t operator()(const brisane::PresenceSemantics::TextureCalibration& calibration) const noexcept;
};

template <>
struct std::hash<brisane::PresenceSemantics::ClarityCalibration> {
    std::size_t operator()(const brisane::PresenceSemantics::ClarityCalibration& calibration) const noexcept;
};
