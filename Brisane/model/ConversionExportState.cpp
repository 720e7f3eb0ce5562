/*
 * Hashes an export state by its case index first and then by the payload of the case it holds.
 */
#include "Brisane/model/ConversionExportState.h"

#include "Brisane/platform/Hashing.h"

namespace {

void combinePath(std::size_t& seed, const std::optional<std::filesystem::path>& path)
{
    // The presence flag keeps the two paths apart: only a master feeds 1, hash, 0, while only a
    // JPEG feeds 0, 1, hash.
    brisane::hashMix(seed, path ? 1u : 0u);
    if (path)
        brisane::hashMix(seed, std::filesystem::hash_value(*path));
}

}  // namespace

std::size_t std::hash<brisane::ConversionExportState>::operator()(const brisane::ConversionExportState& state) const noexcept
{
    using State = brisane::ConversionExportState;
    // For NotExported this index is the whole hash.
    std::size_t seed = brisane::hashValues(state.value.index());
    if (const auto* exporting = state.get<State::Exporting>()) {
        brisane::hashCombine(seed, exporting->stage);
        brisane::hashCombine(seed, exporting->progress);
    } else if (const auto* exported = state.get<State::Exported>()) {
        combinePath(seed, exported->masterURL);
        combinePath(seed, exported->jpegURL);
    } else if (const auto* failed = state.get<State::Failed>()) {
        brisane::hashCombine(seed, failed->message);
    }
    return seed;
}
