/*
 * Turns the export settings and a frame's export state into the short values that the Export
 * section displays, each worked out from the argument alone.
 */
#include "app/inspector/ExportSummaries.h"

#include "Brisane/model/ConversionExportState.h"
#include "app/workspace/export/ExportSizeChoice.h"
#include "app/workspace/persistence/AppSettingsTypes.h"

namespace quessel {

std::string exportSizeSummary(const ExportSheetInitialState& state)
{
    const std::optional<ExportSizeChoice> choice = brisane::fromString<ExportSizeChoice>(state.sizeChoiceRaw);
    std::string name;
    // A raw choice that cannot be parsed counts as original, and original returns at once, so a
    // remembered long edge is not shown with it.
    switch (choice.value_or(ExportSizeChoice::original)) {
    case ExportSizeChoice::original: return "Original";
    case ExportSizeChoice::small: name = "Small"; break;
    case ExportSizeChoice::medium: name = "Medium"; break;
    case ExportSizeChoice::large: name = "Large"; break;
    }
    // A medium choice with a long edge of 0 gives just "Medium".
    if (state.longEdge >= 1)
        name += " (" + std::to_string(state.longEdge) + " px)";
    return name;
}

std::string exportFormatSummary(CustomExportOptions::Format format)
{
    switch (format) {
    case CustomExportOptions::Format::jpeg: return "JPEG";
    case CustomExportOptions::Format::tiff16: return "16-bit TIFF";
    case CustomExportOptions::Format::dng: return "DNG";
    }
    return {};
}

LastExportLine lastExportLine(const brisane::ConversionExportState& state)
{
    if (const auto* failed = state.get<brisane::ConversionExportState::Failed>())
        return {failed->message, std::nullopt};
    // When an export names both files the master is taken; when it names neither, both fields of
    // the line stay empty.
    if (const auto* exported = state.get<brisane::ConversionExportState::Exported>())
        return {std::nullopt, exported->masterURL ? exported->masterURL : exported->jpegURL};
    return {};
}

}  // namespace quessel
