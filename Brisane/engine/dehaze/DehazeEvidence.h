#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace brisane {

// The airlight of a frame, measured once at a fixed analysis resolution (DehazeEvaluator.h), so
// that a small preview, a loupe tile and a full export of the frame dehaze alike.
struct DehazeEvidence {
    std::string algorithmVersion = "dehaze-v2";
    double redAirlight = 1;    // linear, 0.35…1
    double greenAirlight = 1;
    double blueAirlight = 1;
    int analysisWidth = 0;     // the analysis render, in pixels
    int analysisHeight = 0;
    int robustSampleCount = 0; // the pixels whose medians gave the airlight
    std::uint64_t fingerprint = 0;  // digest of the analysed red, green and blue values

    friend bool operator==(const DehazeEvidence&, const DehazeEvidence&) = default;
};

}  // namespace brisane

template <>
struct std::hash<brisane::DehazeEvidence> {
    std::size_t operator()(const brisane::DehazeEvidence& evidence) const noexcept;
};
