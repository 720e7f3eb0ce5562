/*
 * Writes finished images to disk by forwarding to the library's positive and DNG export services,
 * and lets a destination folder be checked separately from a write. It holds no state, so calls do
 * not depend on each other.
 */
#include "app/workspace/services/LibraryServices.h"

#include "Brisane/io/AtomicExportFileWriter.h"
#include "app/workspace/ports/ExporterPort.h"

namespace quessel {

namespace {

class LibraryExporter final : public ExporterPort {
public:
    // The caller supplies the source file and a folder, not a file name, so it has to take the
    // location of the export from the returned path.
    std::filesystem::path writePositive(const brisane::Image& image, const std::filesystem::path& sourceURL,
                                        const std::filesystem::path& destinationFolder,
                                        brisane::PositiveExportService::OutputFormat format,
                                        const brisane::PositiveExportOptions& options) override
    {
        return brisane::PositiveExportService::write(image, sourceURL, destinationFolder, format, options);
    }

    std::filesystem::path writeDNG(const brisane::Image& image, const std::filesystem::path& sourceURL,
                                   const std::filesystem::path& destinationFolder,
                                   const DNGExportOptions& options) override
    {
        return DNGExportService::writeDNG(image, sourceURL, destinationFolder, options);
    }

    // With no return value, a refused folder can reach the caller only as an exception.
    void checkDestinationFolder(const std::filesystem::path& folder) override
    {
        brisane::AtomicExportFileWriter::checkInstallFolder(folder);
    }
};

}  // namespace

std::shared_ptr<ExporterPort> makeLibraryExporter()
{
    return std::make_shared<LibraryExporter>();
}

}  // namespace quessel
