#pragma once

#include <optional>

#include "Brisane/analysis/ClippedChannelReconstruction.h"
#include "Brisane/retouch/SharpenDomain.h"

namespace brisane {

struct NegativeAutoAnalysis;

// The positive domain an inpainting model works in: the sharpen domain's encoded tables (stored
// negative code → positive code and back, per channel) and, for colour negatives, the plan that
// rebuilds a clipped channel first.
struct HealPositiveDomain {
    SharpenDomain::ChannelTables forward;
    SharpenDomain::ChannelTables inverse;
    std::optional<ClippedChannelReconstruction> reconstruction;

    // With an analysis and a film type of black-and-white or colour negative; none otherwise.
    static std::optional<HealPositiveDomain> make(const std::optional<NegativeAutoAnalysis>& analysis,
                                                  std::optional<FilmType> filmType);
};

}  // namespace brisane
