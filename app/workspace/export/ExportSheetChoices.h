#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/workspace/CustomExportOptions.h"
#include "app/workspace/export/ExportNamingTemplate.h"
#include "app/workspace/export/ExportSizeChoice.h"

namespace quessel {

class AppSettings;

// The bounds of a long edge that a size preset or a typed value can give, and the `large` size.
inline constexpr std::int64_t smallestExportLongEdge = 512;
inline constexpr std::int64_t largestExportLongEdge = 16384;
inline constexpr std::int64_t largeExportLongEdge = 4000;

// What the export items sheet shows of an export's format, size, quality and naming; the
// options of the run and the remembered choices are made from it.
struct ExportSheetChoices {
    CustomExportOptions::Format format = CustomExportOptions::Format::jpeg;
    ExportSizeChoice sizeChoice = ExportSizeChoice::original;
    std::string longEdgeText;  // as typed into the long-edge field
    double quality = 92;       // the JPEG quality as shown, 10 to 100
    ExportNamingTemplate naming;

    friend bool operator==(const ExportSheetChoices&, const ExportSheetChoices&) = default;
};

// The long edge a size choice stands for: the Small and Medium settings (read now, so a change
// in Settings applies at once) within 512…16384, 4000 for `large`, none for `original`.
std::optional<std::int64_t> presetLongEdge(ExportSizeChoice choice, const AppSettings& settings);

// The long edge typed into the field: spaces and tabs trimmed, then an optional sign and
// decimal digits only, within 64 bits; below 1 gives none, anything else is clamped to
// 512…16384. Empty or malformed text gives none.
std::optional<std::int64_t> typedLongEdge(std::string_view text);

// The run's `maxLongEdge`: none for DNG (always the source's size) and for `original`, else
// the typed long edge, else the preset.
std::optional<std::int64_t> exportLongEdge(const ExportSheetChoices& choices, const AppSettings& settings);

// The JPEG quality as a fraction: `quality` / 100 within 0.1…1.0.
double jpegQualityFraction(double quality);

// The options the sheet hands to the export when the user exports.
CustomExportOptions customExportOptions(const ExportSheetChoices& choices, const AppSettings& settings);

// Writes the sheet's choices into the settings for the next sheet, in the order size choice,
// long edge (the typed one after its clamp, or 0), quality as shown, naming pattern (the
// default when it is only spaces and tabs), date format, counter width, format.
void rememberChoices(const ExportSheetChoices& choices, AppSettings& settings);

}  // namespace quessel
