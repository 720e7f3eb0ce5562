/*
 * Derives the display name and the hash of a preview state from the position of its case in the
 * variant.
 */
#include "Brisane/model/ConversionPreviewState.h"

#include "Brisane/platform/Hashing.h"

namespace brisane {

std::string_view ConversionPreviewState::displayName() const
{
    // The numbers follow the order of the alternatives in Value, so reordering them there changes
    // the names here without a compile error.
    switch (value.index()) {
    case 0: return "Untouched";
    case 1: return "Converting\u2026";
    case 2: return "Converted";
    case 3: return "Adjusted";
    default: return "Failed";
    }
}

}  // namespace brisane

std::size_t std::hash<brisane::ConversionPreviewState>::operator()(
    const brisane::ConversionPreviewState& state) const noexcept
{
    std::size_t seed = brisane::hashValues(state.value.index());
    if (const auto* failed = state.failure())
        brisane::hashCombine(seed, failed->message);
    return seed;
}
