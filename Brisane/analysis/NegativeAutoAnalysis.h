#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "Brisane/analysis/ClippedChannelReconstruction.h"
#include "Brisane/analysis/QSChannelClipEvidence.h"
#include "Brisane/model/FilmType.h"
#include "Brisane/model/QSFilmTypeDetection.h"
#include "Brisane/platform/Hashing.h"

namespace brisane {

class JsonReader;
class JsonValue;

// The result of analysing one negative: the film-type verdict, the density points of the
// luminance and of each colour channel, what was found about clipped channels and, when one
// channel is clipped and can be rebuilt, the plan for rebuilding it. Cached on disk with the
// thumbnails' analyses, so its JSON form is a stored format.
struct NegativeAutoAnalysis {
    // The transmittances between which a channel's densities are mapped.
    struct ChannelPoints {
        double tWhite = 0.0;  // the densest image area: the positive's white end
        double tBase = 0.0;   // the film base (clear film): the positive's black end
        // Exponent of the density curve; absent means the engine's standard exponent.
        std::optional<double> gammaOverride;

        // Strict: tWhite and tBase are required; gammaOverride may be missing or null.
        static ChannelPoints fromJson(const JsonReader& reader);
        JsonValue toJson() const;

        friend bool operator==(const ChannelPoints&, const ChannelPoints&) = default;
    };

    QSFilmTypeDetection filmTypeDetection;
    ChannelPoints luminance;
    ChannelPoints red;
    ChannelPoints green;
    ChannelPoints blue;
    std::optional<QSChannelClipEvidence> clipEvidence;
    // Present exactly when the clip evidence's outcome is `reconstructed`.
    std::optional<ClippedChannelReconstruction> clippedChannelReconstruction;

    // The detection's film type; an uncertain verdict stays automatic.
    FilmType detectedFilmType() const { return filmTypeDetection.detectedFilmType(); }

    // Strict: filmTypeDetection and the four channel points are required, and every required
    // member of a present clipEvidence or clippedChannelReconstruction. Unknown members are
    // ignored. Throws JsonError.
    static NegativeAutoAnalysis fromJson(const JsonReader& reader);
    // Absent optional members are left out.
    JsonValue toJson() const;

    friend bool operator==(const NegativeAutoAnalysis&, const NegativeAutoAnalysis&) = default;
};

}  // namespace brisane

template <>
struct std::hash<brisane::NegativeAutoAnalysis::ChannelPoints> {
    std::size_t operator()(const brisane::NegativeAutoAnalysis::ChannelPoints& p) const noexcept
    {
        return brisane::hashValues(p.tWhite, p.tBase, p.gammaOverride);
    }
};

template <>
struct std::hash<brisane::NegativeAutoAnalysis> {
    std::size_t operator()(const brisane::NegativeAutoAnalysis& a) const noexcept
    {
        return brisane::hashValues(a.filmTypeDetection, a.luminance, a.red, a.green, a.blue, a.clipEvidence,
                                   a.clippedChannelReconstruction);
    }
};
