/*
 * Decides from a recorded version text whether one kind of range contribution can be interpreted,
 * and spells the two keys.
 */
#include "Brisane/model/RangeContributionReadability.h"

namespace brisane {

std::string_view toString(RangeContributionKey key)
{
    switch (key) {
    case RangeContributionKey::colorRangeContributions:
        return "colorRangeContributions";
    case RangeContributionKey::luminanceRangeContributions:
        return "luminanceRangeContributions";
    }
    return "colorRangeContributions";
}

bool isRangeContributionUnreadable(RangeContributionKey key, const std::optional<std::string>& rangeSemanticsVersion)
{
    if (!rangeSemanticsVersion)
        return false;
    const std::string& version = *rangeSemanticsVersion;
    if (version == "range-mask-linear-srgb-lab-d65-v1" || version == "range-mask-contribution-union-linear-srgb-lab-d65-v2")
        return false;
    // The only version whose answer depends on the key: true for colour, false for luminance.
    if (version == "range-mask-contribution-union-lstar-d65-v3")
        return key == RangeContributionKey::colorRangeContributions;
    // Unrecognised text, including an empty string, counts as unreadable.
    return true;
}

}  // namespace brisane
