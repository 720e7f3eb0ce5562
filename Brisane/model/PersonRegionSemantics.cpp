/*
 * Reduces a region selection to one canonical form, then judges from that form and the stored
 * model version whether the selection can be made again.
 */
#include "Brisane/model/PersonRegionSemantics.h"

#include <algorithm>

namespace brisane::PersonRegionSemantics {

std::vector<PersonRegion> canonicalRegions(const std::vector<PersonRegion>& regions)
{
    auto contains = [&regions](PersonRegion region) {
        return std::find(regions.begin(), regions.end(), region) != regions.end();
    };
    std::vector<PersonRegion> result;
    if (contains(PersonRegion::entirePerson))
        return result;
    // Walking the declared order sorts and removes repeats at once: clothes, hair, hair becomes
    // hair, clothes.
    for (PersonRegion region : allPersonRegions)
        if (contains(region))
            result.push_back(region);
    return result;
}

bool supports(const std::vector<PersonRegion>& regions, const std::optional<std::string>& version)
{
    const std::vector<PersonRegion> canonical = canonicalRegions(regions);
    // A selection holding entirePerson is also empty here, so it returns false even under the
    // right version.
    if (canonical.empty() || !version || *version != modelVersion)
        return false;
    return std::all_of(canonical.begin(), canonical.end(), [](PersonRegion region) {
        return std::find(supportedRegions.begin(), supportedRegions.end(), region) != supportedRegions.end();
    });
}

}  // namespace brisane::PersonRegionSemantics
