#pragma once

// The coarse scene families every pixel of a scene analysis belongs to. Raw values are 8-bit and
// stored in family maps and vote counts; the order of the cases is the order of the raw values,
// and where family votes tie, the lower raw value wins.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quessel {

enum class RVSceneFamily : std::uint8_t {
    other = 0,
    sky = 1,
    land = 2,
    water = 3,
    vegetation = 4,
    builtEnvironment = 5,
};

inline constexpr std::array<RVSceneFamily, 6> allSceneFamilies = {
    RVSceneFamily::other, RVSceneFamily::sky,        RVSceneFamily::land,
    RVSceneFamily::water, RVSceneFamily::vegetation, RVSceneFamily::builtEnvironment,
};

constexpr std::uint8_t rawValue(RVSceneFamily family) { return static_cast<std::uint8_t>(family); }

// The family of a raw value; nothing for 6 and above.
constexpr std::optional<RVSceneFamily> sceneFamilyFromRawValue(std::uint8_t raw)
{
    if (raw >= allSceneFamilies.size())
        return std::nullopt;
    return static_cast<RVSceneFamily>(raw);
}

// The case name ("other", "sky", "land", "water", "vegetation", "builtEnvironment"), for logs.
std::string_view description(RVSceneFamily family);

}  // namespace quessel
