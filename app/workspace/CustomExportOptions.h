#pragma once

#include <array>
#include <string_view>

#include "Brisane/platform/RawValueEnum.h"

namespace quessel {

// One export run's choices, as the export items sheet makes them.
struct CustomExportOptions {
    // The file format, stored by its raw text.
    enum class Format {
        jpeg,
        tiff16,
        dng,
    };
};

constexpr std::string_view toString(CustomExportOptions::Format format)
{
    switch (format) {
    case CustomExportOptions::Format::jpeg: return "jpeg";
    case CustomExportOptions::Format::tiff16: return "tiff16";
    case CustomExportOptions::Format::dng: return "dng";
    }
    return {};
}

}  // namespace quessel

template <>
struct brisane::RawValueCases<quessel::CustomExportOptions::Format> {
    static constexpr std::array all{quessel::CustomExportOptions::Format::jpeg,
                                    quessel::CustomExportOptions::Format::tiff16,
                                    quessel::CustomExportOptions::Format::dng};
};
