#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brisane {

// The two range-contribution members of a mask component.
enum class RangeContributionKey { colorRangeContributions, luminanceRangeContributions };

// The JSON key of the member: "colorRangeContributions" or "luminanceRangeContributions".
std::string_view toString(RangeContributionKey key);

// Whether a mask component written under `rangeSemanticsVersion` holds contributions under
// `key` that this version cannot interpret, so that the component keeps them as raw JSON
// (a RecipeUnknownValue) and writes them back unchanged:
//   no version, "range-mask-linear-srgb-lab-d65-v1",
//   "range-mask-contribution-union-linear-srgb-lab-d65-v2"      readable for both keys;
//   "range-mask-contribution-union-lstar-d65-v3"                colour unreadable, luminance readable;
//   any other text                                              unreadable for both keys.
// MaskComponent::isRangeContributionUnreadable forwards here.
bool isRangeContributionUnreadable(RangeContributionKey key, const std::optional<std::string>& rangeSemanticsVersion);

}  // namespace brisane
