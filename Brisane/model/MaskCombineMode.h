#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace brisane {

// How a component combines with the components before it in its layer. Stored as its raw text.
enum class MaskCombineMode { add, intersect, subtract };

inline constexpr std::array<MaskCombineMode, 3> allMaskCombineModes = {
    MaskCombineMode::add, MaskCombineMode::intersect, MaskCombineMode::subtract};

std::string_view toString(MaskCombineMode mode);
std::optional<MaskCombineMode> maskCombineModeFromString(std::string_view text);
std::string_view displayName(MaskCombineMode mode);

}  // namespace brisane
