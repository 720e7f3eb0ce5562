#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "Brisane/platform/RawValueEnum.h"

namespace quessel {

// How "{date}" is written in export names, stored by its raw text: `isoHyphens` "hyphens"
// (2026-12-13), `compact` "compact" (20261213), `underscores` "underscores" (2026_12_13). Any
// other text gives none (the sheet then uses its default).
enum class ExportDateFormat : std::uint8_t { isoHyphens, compact, underscores };

constexpr std::string_view toString(ExportDateFormat format)
{
    switch (format) {
    case ExportDateFormat::isoHyphens: return "hyphens";
    case ExportDateFormat::compact: return "compact";
    case ExportDateFormat::underscores: return "underscores";
    }
    return {};
}

}  // namespace quessel

template <>
struct brisane::RawValueCases<quessel::ExportDateFormat> {
    using Format = quessel::ExportDateFormat;
    static constexpr std::array all{Format::isoHyphens, Format::compact, Format::underscores};
};
