#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Brisane/io/ExistingFileIdentity.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/platform/Image.h"
#include "app/workspace/CustomExportOptions.h"

namespace quessel {

// A file the user chose in the save panel, with what stood at its path when the panel closed:
// the writer replaces it only while it is still that file (or still free).
struct ChosenExportDestination {
    std::filesystem::path url;
    bool existedWhenChosen = false;
    std::optional<brisane::ExistingFileIdentity> identityWhenChosen;

    friend bool operator==(const ChosenExportDestination&, const ChosenExportDestination&) = default;
};

// Everything one write of an exported frame needs, fixed when the write starts.
struct ExportFileWrite {
    brisane::Image image;                   // the finished positive
    std::filesystem::path decodeURL;        // the file the frame was decoded from
    brisane::NegativeConversionRecipe recipe;  // the export's copy of the frame's recipe, for the sidecar
    std::filesystem::path folder;           // the run's destination folder
    std::optional<std::string> fileName;    // the batch name; absent otherwise
    std::optional<ChosenExportDestination> destination;  // the save panel's file; absent otherwise
    std::optional<CustomExportOptions::Format> format;   // absent in the open-positives run
    bool fullSizeMaster = false;            // the open-positives run: a full-size 16-bit TIFF
    std::optional<double> jpegQuality;      // absent in the open-positives run
    std::string fileExtension;              // "jpg", "tif" or "dng" (exportFileExtension)
};

// The extension of an exported file: "tif" for a full-size master, else the format's.
std::string exportFileExtension(std::optional<CustomExportOptions::Format> format, bool fullSizeMaster);

// The name an export of a frame starts from when no template names it: the decoded file's name
// without its extension, "_positive." and the export's extension ("roll 1_positive.tif").
std::string positiveFileName(const std::filesystem::path& decodeURL, std::string_view extension);

}  // namespace quessel
