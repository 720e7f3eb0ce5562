#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "Brisane/analysis/QSColorChannel.h"
#include "Brisane/platform/Hashing.h"

namespace brisane {

class JsonReader;
class JsonValue;

// The plan for rebuilding one colour channel that the scan crushed to black: at and below
// `threshold` (linear) the channel is replaced by `ratio` times the donor's linear value;
// between `threshold` and twice `threshold` the replacement fades out (smoothstep).
struct ClippedChannelReconstruction {
    QSColorChannel channel = QSColorChannel::red;
    QSColorChannel donor = QSColorChannel::green;
    double threshold = 0.0;
    double ratio = 0.0;
    double redClipFraction = 0.0;
    double greenClipFraction = 0.0;
    double blueClipFraction = 0.0;

    // Rebuilds the plan's channel in a buffer of 16-bit RGBA samples encoded with the sRGB
    // curve (four samples a pixel; trailing samples that do not make a whole pixel are left
    // alone). Only the `channel` sample of a pixel is ever written; pixels whose channel lies
    // at or above twice the threshold are skipped without decoding.
    static void reconstructRGB16Pixels(std::uint16_t* samples, std::size_t sampleCount,
                                       const ClippedChannelReconstruction& plan);

    // Strict: all seven members are required. Throws JsonError.
    static ClippedChannelReconstruction fromJson(const JsonReader& reader);
    JsonValue toJson() const;

    friend bool operator==(const ClippedChannelReconstruction&, const ClippedChannelReconstruction&) = default;
};

}  // namespace brisane

template <>
struct std::hash<brisane::ClippedChannelReconstruction> {
    std::size_t operator()(const brisane::ClippedChannelReconstruction& p) const noexcept
    {
        return brisane::hashValues(p.channel, p.donor, p.threshold, p.ratio, p.redClipFraction, p.greenClipFraction,
                                   p.blueClipFraction);
    }
};
