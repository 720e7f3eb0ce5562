#pragma once

// What the export items sheet shows under its controls and whether it may export: the file
// names the checked frames would get, the first and last of them, the first problem that stops
// a batch, and the export button's title and help. Pure functions over the sheet's values, run
// on every change: the folder's names come from the sheet's cache as keys, never listed here.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/workspace/CustomExportOptions.h"
#include "app/workspace/export/ExportNamingTemplate.h"

namespace quessel {

// The values one evaluation reads.
struct ExportSheetCheckInput {
    const std::vector<std::string>* labels = nullptr;  // the checked rows' labels, in display order
    ExportNamingTemplate naming;
    CustomExportOptions::Format format = CustomExportOptions::Format::jpeg;
    bool hasFolder = false;
    const std::unordered_set<std::string>* existingKeys = nullptr;  // name keys of the folder's entries
    std::chrono::system_clock::time_point now;
};

// The names the checked frames would get now: the batch's own resolution over the labels.
std::vector<std::string> exportPreviewFileNames(const ExportSheetCheckInput& input);

// The first and the last name; none below two names.
std::optional<std::pair<std::string, std::string>> firstAndLastPreview(const std::vector<std::string>& preview);
// "First:  " and "Last:   " before the two names, so the names line up.
std::vector<std::string> previewLines(const std::vector<std::string>& preview);

// A base name (pattern filled, no extension or suffix) of a checked frame contains "/".
bool namesContainSlash(const ExportSheetCheckInput& input);
// Two or more frames whose names would be the same whatever their labels: the pattern filled
// with a different placeholder for "{name}" per frame still gives repeated keys.
bool patternRepeatsNames(const ExportSheetCheckInput& input);
// A name, or the name of its settings sidecar, is longer than 251 bytes.
bool hasTooLongName(const std::vector<std::string>& preview);

// The first problem that stops the export, as the sentence the sheet shows; none when it may go.
std::optional<std::string> exportValidationMessage(const ExportSheetCheckInput& input,
                                                   const std::vector<std::string>& preview);

// "Export…" below two checked frames, else "Export N Items".
std::string exportButtonTitle(std::size_t checkedCount);
std::string exportButtonHelp(std::size_t checkedCount);

// One evaluation: the preview, its two lines and the message.
struct ExportSheetEvaluation {
    std::vector<std::string> preview;
    std::vector<std::string> previewLines;  // empty unless the preview has two names or more
    std::optional<std::string> validationMessage;
};
ExportSheetEvaluation evaluateExportSheet(const ExportSheetCheckInput& input);

}  // namespace quessel
