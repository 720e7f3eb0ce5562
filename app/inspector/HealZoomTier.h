#pragma once

// The heal workspace's zoom tiers as the heal tool block offers them. Qt-free.

#include <array>
#include <cstdint>

namespace quessel {

enum class HealZoomTier : std::uint8_t { fit, twice, fourTimes, eightTimes };

inline constexpr std::array<HealZoomTier, 4> allHealZoomTiers{HealZoomTier::fit, HealZoomTier::twice,
                                                              HealZoomTier::fourTimes, HealZoomTier::eightTimes};

// "Fit", "2×", "4×", "8×".
const char* healZoomTierTitle(HealZoomTier tier);
const char* healZoomTierHelp(HealZoomTier tier);
// The tier the model's zoom reads as: fit when fitted, 4× and 8× for those factors, 2× for any
// other factor.
HealZoomTier healZoomTier(bool fit, double factor);
// The zoom factor of a tier other than fit.
double healZoomTierFactor(HealZoomTier tier);

}  // namespace quessel
