#pragma once

#include <filesystem>

#include "Brisane/io/PositiveExportService.h"
#include "Brisane/platform/Image.h"
#include "app/dng/DNGExportService.h"

namespace quessel {

// What the model needs of the exporters: writing a rendered positive as a JPEG or 16-bit TIFF,
// or as a linear DNG, each with its sidecar. Calls block their background caller, return the
// installed file and throw the exporters' errors.
class ExporterPort {
public:
    virtual ~ExporterPort() = default;

    virtual std::filesystem::path writePositive(const brisane::Image& image, const std::filesystem::path& sourceURL,
                                                const std::filesystem::path& destinationFolder,
                                                brisane::PositiveExportService::OutputFormat format,
                                                const brisane::PositiveExportOptions& options) = 0;
    virtual std::filesystem::path writeDNG(const brisane::Image& image, const std::filesystem::path& sourceURL,
                                           const std::filesystem::path& destinationFolder,
                                           const DNGExportOptions& options) = 0;
    // Throws what writing into `folder` would throw on making its temporary file (a missing or
    // read-only folder), writing nothing; the export asks before it decodes and renders.
    virtual void checkDestinationFolder(const std::filesystem::path& folder) = 0;
};

}  // namespace quessel
