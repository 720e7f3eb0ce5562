#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/workspace/CustomExportOptions.h"

namespace brisane {
struct ConversionExportState;
}

namespace quessel {

struct ExportSheetInitialState;

// What the export sheet would start with, as the Export section summarises it: "Original" for
// the original size or a remembered choice that names no size, else the size's name with its
// long edge when there is one ("Medium (3000 px)").
std::string exportSizeSummary(const ExportSheetInitialState& state);
// "JPEG", "16-bit TIFF" or "DNG".
std::string exportFormatSummary(CustomExportOptions::Format format);

// The frame's last export as the section shows it: a failure's message, or the exported file
// to reveal (the master file, else the JPEG file); neither while it was never exported, while
// it exports, or when the export named no file.
struct LastExportLine {
    std::optional<std::string> failure;
    std::optional<std::filesystem::path> exportedFile;
};
LastExportLine lastExportLine(const brisane::ConversionExportState& state);

}  // namespace quessel
