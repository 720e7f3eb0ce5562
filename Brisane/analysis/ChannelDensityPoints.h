#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/model/FilmBaseSample.h"

namespace brisane {

// tBase at or below this multiple of tWhite means the histogram's range collapsed onto its floor.
inline constexpr double collapsedRangeFactor = 1.2000000012;

// The density points of one channel from its 4096-bin log histogram holding N pixels: tWhite at
// the first bin where the running count reaches trunc(0.005 · N), tBase at the first bin where
// it reaches trunc(0.995 · N) (4095 when none does), tBase at least 1.2 · tWhite. No gamma override.
NegativeAutoAnalysis::ChannelPoints channelPoints(const std::vector<std::int64_t>& histogram, std::int64_t pixelCount);

// Black-and-white film: tBase moved toward the luminance of a film-base sample given in the
// negative colour space, by at most 2^±0.35, never below 1.2 · tWhite nor above 0.999999.
// Throws QSFilmBaseSampleError tooDense when the sample is darker than 0.3 · tBase.
NegativeAutoAnalysis::ChannelPoints anchoredLuminancePoints(const FilmBaseSample& sample,
                                                            const NegativeAutoAnalysis::ChannelPoints& points);

// Colour film: the red, green and blue tBase moved in log space toward the sample's colour
// (never by more than a 0.35 spread between the channels) while keeping the luminance of the
// histogram's base. Throws QSFilmBaseSampleError tooDense (sample darker than 0.3 of the base's
// luminance) or invalidStoredSample (no strength gives usable values).
std::array<NegativeAutoAnalysis::ChannelPoints, 3> anchoredColorChannelPoints(
    const FilmBaseSample& sample, const NegativeAutoAnalysis::ChannelPoints& red,
    const NegativeAutoAnalysis::ChannelPoints& green, const NegativeAutoAnalysis::ChannelPoints& blue);

}  // namespace brisane
