/*
 * Pairs the forward and inverse tables of one analysis and film type, so that codes mapped forward
 * can be carried back through the matching inverse.
 */
#include "Brisane/retouch/HealPositiveDomain.h"

#include "Brisane/analysis/NegativeAutoAnalysis.h"

namespace brisane {

std::optional<HealPositiveDomain> HealPositiveDomain::make(const std::optional<NegativeAutoAnalysis>& analysis,
                                                           std::optional<FilmType> filmType)
{
    if (!analysis || !filmType || *filmType == FilmType::automatic)
        return std::nullopt;
    HealPositiveDomain domain;
    domain.forward = SharpenDomain::encodedForwardLUTs(*analysis, *filmType);
    domain.inverse = SharpenDomain::encodedInverseLUTs(*analysis, *filmType);
    // Other film types leave the plan empty, so no channel gets rebuilt for them.
    if (*filmType == FilmType::colorNegative)
        domain.reconstruction = analysis->clippedChannelReconstruction;
    return domain;
}

}  // namespace brisane
