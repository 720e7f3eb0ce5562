#pragma once

#include <array>
#include <optional>

namespace brisane {

// What the density stages take of a negative's analysis: per channel (red, green, blue) the
// transmittance that maps to white (`tWhite`) and the film base's, which maps to black
// (`tBase`), and the optional print exponent. Black-and-white negatives give the luminance
// points for all three channels.
struct DensityEndpoints {
    struct Channel {
        double tWhite = 1;
        double tBase = 1;
        std::optional<double> gammaOverride;  // absent: the standard print exponent 0.6

        friend bool operator==(const Channel&, const Channel&) = default;
    };

    std::array<Channel, 3> channels;  // red, green, blue

    // The same points on all three channels.
    static DensityEndpoints uniform(const Channel& channel) { return {{channel, channel, channel}}; }

    friend bool operator==(const DensityEndpoints&, const DensityEndpoints&) = default;
};

}  // namespace brisane
