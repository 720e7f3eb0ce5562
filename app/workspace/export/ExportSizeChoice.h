#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "Brisane/platform/RawValueEnum.h"

namespace quessel {

// The export items sheet's size choice, stored by its raw text ("small", "medium", "large",
// "original"); any other text gives none (the sheet then starts with `original`).
enum class ExportSizeChoice : std::uint8_t { small, medium, large, original };

constexpr std::string_view toString(ExportSizeChoice choice)
{
    switch (choice) {
    case ExportSizeChoice::small: return "small";
    case ExportSizeChoice::medium: return "medium";
    case ExportSizeChoice::large: return "large";
    case ExportSizeChoice::original: return "original";
    }
    return {};
}

}  // namespace quessel

template <>
struct brisane::RawValueCases<quessel::ExportSizeChoice> {
    using Choice = quessel::ExportSizeChoice;
    static constexpr std::array all{Choice::small, Choice::medium, Choice::large, Choice::original};
};
