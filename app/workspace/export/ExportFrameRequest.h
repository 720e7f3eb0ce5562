#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/workspace/CustomExportOptions.h"
#include "app/workspace/export/ExportFileWrite.h"

namespace quessel {

// What a run asks of one frame's export, besides the frame itself.
struct ExportFrameRequest {
    std::filesystem::path folder;                        // for a save-panel export, the file's folder
    std::optional<std::int64_t> maxLongEdge;             // none: the source's own size
    bool fullSizeMaster = false;                         // the open-positives run: full-size 16-bit TIFF
    std::optional<ChosenExportDestination> destination;  // the save panel's file; none otherwise
    std::optional<CustomExportOptions::Format> format;   // none in the open-positives run
    std::optional<double> jpegQuality;                   // none in the open-positives run
    std::optional<std::string> fileName;                 // the batch name; none otherwise
};

// How one frame's export ended: the file written, or the failure line ("name: message"), or
// neither after a cancellation.
struct ExportFrameOutcome {
    std::optional<std::filesystem::path> writtenURL;
    std::optional<std::string> failureLine;

    friend bool operator==(const ExportFrameOutcome&, const ExportFrameOutcome&) = default;
};

}  // namespace quessel
