#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "Brisane/platform/RawValueEnum.h"
#include "app/workspace/CustomExportOptions.h"

namespace quessel {

// The values of the user's preferences, each enumeration stored by its raw text.

// The size the export items sheet proposes the first time it opens.
enum class ExportSizePreset { full, medium, small };
// The step of the text size every view scales with.
enum class TextSizeStep { small, medium, large, extraLarge };
// The JPEG quality of a full-size export of a JPEG source: 92 or 100.
enum class JPEGQualityTier { high, maximum };
// The format of a full-size export of a camera RAW source.
enum class RawExportFormat { jpegMaximum, tiff16 };

constexpr std::string_view toString(ExportSizePreset preset)
{
    switch (preset) {
    case ExportSizePreset::full: return "full";
    case ExportSizePreset::medium: return "medium";
    case ExportSizePreset::small: return "small";
    }
    return {};
}

constexpr std::string_view toString(TextSizeStep step)
{
    switch (step) {
    case TextSizeStep::small: return "small";
    case TextSizeStep::medium: return "medium";
    case TextSizeStep::large: return "large";
    case TextSizeStep::extraLarge: return "extraLarge";
    }
    return {};
}

constexpr std::string_view toString(JPEGQualityTier tier)
{
    switch (tier) {
    case JPEGQualityTier::high: return "high";
    case JPEGQualityTier::maximum: return "maximum";
    }
    return {};
}

constexpr std::string_view toString(RawExportFormat format)
{
    switch (format) {
    case RawExportFormat::jpegMaximum: return "jpegMaximum";
    case RawExportFormat::tiff16: return "tiff16";
    }
    return {};
}

// What the export items sheet opens with.
struct ExportSheetInitialState {
    CustomExportOptions::Format format = CustomExportOptions::Format::jpeg;
    std::string sizeChoiceRaw;  // the raw text of the sheet's size choice
    std::int64_t longEdge = 0;  // pixels
    double quality = 0;         // JPEG quality in percent
    std::string pattern;        // the naming pattern
    std::string dateFormatRaw;  // the raw text of the sheet's date format
    std::int64_t counterWidth = 0;

    friend bool operator==(const ExportSheetInitialState&, const ExportSheetInitialState&) = default;
};

// A window's place and size on the desktop, in logical pixels: the top-left corner of the frame
// the window manager draws around it, and the size of its content within that frame.
struct WindowFrame {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const WindowFrame&, const WindowFrame&) = default;
};

}  // namespace quessel

template <>
struct brisane::RawValueCases<quessel::ExportSizePreset> {
    static constexpr std::array all{quessel::ExportSizePreset::full, quessel::ExportSizePreset::medium,
                                    quessel::ExportSizePreset::small};
};
template <>
struct brisane::RawValueCases<quessel::TextSizeStep> {
    static constexpr std::array all{quessel::TextSizeStep::small, quessel::TextSizeStep::medium,
                                    quessel::TextSizeStep::large, quessel::TextSizeStep::extraLarge};
};
template <>
struct brisane::RawValueCases<quessel::JPEGQualityTier> {
    static constexpr std::array all{quessel::JPEGQualityTier::high, quessel::JPEGQualityTier::maximum};
};
template <>
struct brisane::RawValueCases<quessel::RawExportFormat> {
    static constexpr std::array all{quessel::RawExportFormat::jpegMaximum, quessel::RawExportFormat::tiff16};
};
