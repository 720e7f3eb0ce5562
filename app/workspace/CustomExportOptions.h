#pragma once

#include <array>
#include <cstdint>
#include <optional>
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

    Format format = Format::jpeg;
    // The longest edge of the output in pixels; none keeps the source's own size.
    std::optional<std::int64_t> maxLongEdge;
    // The JPEG compression quality, 0.1 to 1.0; passed with every format, used only by JPEG.
    double jpegQuality = 0.92;

    friend bool operator==(const CustomExportOptions&, const CustomExportOptions&) = default;
};

// The extension of the files a batch writes in `format`, without the dot.
constexpr std::string_view fileExtension(CustomExportOptions::Format format)
{
    switch (format) {
    case CustomExportOptions::Format::jpeg: return "jpg";
    case CustomExportOptions::Format::tiff16: return "tif";
    case CustomExportOptions::Format::dng: return "dng";
    }
    return {};
}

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
