/*
 * Maps each heal zoom tier to its title, help text and factor, and the model's fit flag and factor
 * back to a tier.
 */
#include "app/inspector/HealZoomTier.h"

namespace quessel {

const char* healZoomTierTitle(HealZoomTier tier)
{
    switch (tier) {
    case HealZoomTier::fit: return "Fit";
    case HealZoomTier::twice: return "2×";
    case HealZoomTier::fourTimes: return "4×";
    case HealZoomTier::eightTimes: return "8×";
    }
    return "Fit";
}

const char* healZoomTierHelp(HealZoomTier tier)
{
    switch (tier) {
    case HealZoomTier::fit: return "Fit the whole photo in the Heal workspace";
    case HealZoomTier::twice: return "Zoom to 2× for closer Heal touch-ups";
    case HealZoomTier::fourTimes: return "Zoom to 4× for precise Heal touch-ups";
    case HealZoomTier::eightTimes: return "Zoom to 8× for the finest Heal touch-ups";
    }
    return "";
}

HealZoomTier healZoomTier(bool fit, double factor)
{
    if (fit)
        return HealZoomTier::fit;
    // Exact comparison works here because a double holds 4 and 8 exactly. Anything between or
    // beyond them, such as 3 or 16, ends up as twice.
    if (factor == 4)
        return HealZoomTier::fourTimes;
    if (factor == 8)
        return HealZoomTier::eightTimes;
    return HealZoomTier::twice;
}

double healZoomTierFactor(HealZoomTier tier)
{
    switch (tier) {
    case HealZoomTier::fourTimes: return 4;
    case HealZoomTier::eightTimes: return 8;
    // Fit lands here too and yields 2, so a caller must tell fit apart first.
    default: return 2;
    }
}

}  // namespace quessel
