// Writing one exported frame: the destination settled and proved safe, the format's writer
// called, and a batch name that another program took meanwhile moved on to the next free one.

#include "app/workspace/export/ExportFileWrite.h"

#include <system_error>

#include "Brisane/io/AtomicExportFileWriter.h"
#include "Brisane/io/PositiveExportService.h"
#include "Brisane/io/SidecarRecipeFromRecipe.h"
#include "app/dng/DNGExportService.h"
#include "app/platform/Tasks.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/export/ExportDestinationRefusal.h"
#include "app/workspace/ports/ExporterPort.h"

namespace quessel {

namespace {

// How often a batch frame moves on to a new name after its name was taken while it was
// written; the next race is reported.
constexpr int batchNameRetries = 3;

// Where and how the writer is told to write.
struct WriterDestination {
    std::optional<std::filesystem::path> url;  // none: the writer names the file in the folder
    std::optional<bool> existedWhenChosen;
    std::optional<brisane::ExistingFileIdentity> identityWhenChosen;
};

// The blocking writer call of the frame's format, for a worker.
auto writerCall(std::shared_ptr<ExporterPort> exporter, const ExportFileWrite& write, WriterDestination destination)
{
    return [exporter = std::move(exporter), image = write.image, sourceURL = write.decodeURL, folder = write.folder,
            recipe = brisane::sidecarRecipeFrom(write.recipe), format = write.format,
            fullSizeMaster = write.fullSizeMaster, quality = write.jpegQuality,
            destination = std::move(destination)]() -> std::filesystem::path {
        if (!fullSizeMaster && format == CustomExportOptions::Format::dng) {
            DNGExportOptions options;
            options.recipe = recipe;
            options.destination = destination.url;
            options.destinationExistedWhenChosen = destination.existedWhenChosen;
            options.destinationIdentityWhenChosen = destination.identityWhenChosen;
            return exporter->writeDNG(image, sourceURL, folder, options);
        }
        brisane::PositiveExportOptions options;
        options.recipe = recipe;
        options.destination = destination.url;
        options.destinationExistedWhenChosen = destination.existedWhenChosen;
        options.destinationIdentityWhenChosen = destination.identityWhenChosen;
        const bool jpeg = !fullSizeMaster && format == CustomExportOptions::Format::jpeg;
        const auto outputFormat = jpeg ? brisane::PositiveExportService::OutputFormat::jpeg(quality.value_or(1.0))
                                       : brisane::PositiveExportService::OutputFormat::tiff16();
        return exporter->writePositive(image, sourceURL, folder, outputFormat, options);
    };
}

// Whether the writer failed because a file appeared at a name that was free when chosen.
bool isNameRace(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const brisane::AtomicExportFileWriter::InstallationError& installation) {
        return installation.kind() == brisane::AtomicExportFileWriter::InstallationError::Kind::destinationChanged;
    } catch (const std::system_error& system) {
        return system.code() == std::errc::file_exists;
    } catch (...) {
        return false;
    }
}

}  // namespace

std::string exportFileExtension(std::optional<CustomExportOptions::Format> format, bool fullSizeMaster)
{
    if (fullSizeMaster || !format)
        return "tif";
    return std::string(fileExtension(*format));
}

std::string positiveFileName(const std::filesystem::path& decodeURL, std::string_view extension)
{
    return decodeURL.stem().string() + "_positive." + std::string(extension);
}

Task<void> WorkspaceModel::checkExportFolder(std::filesystem::path folder)
{
    auto check = [exporter = environment_->exporter, folder = std::move(folder)] {
        exporter->checkDestinationFolder(folder);
    };
    co_await onWorker(WorkerLane::background, std::move(check));
}

Task<std::filesystem::path> WorkspaceModel::writeExportFile(ExportFileWrite write)
{
    const std::shared_ptr<ExporterPort> exporter = environment_->exporter;

    if (write.destination) {
        // The save panel's file, replaced only while it is what stood there when it was chosen.
        co_await refuseOriginalScanCollision(write.destination->url);
        auto call = writerCall(exporter, write,
                               {write.destination->url, write.destination->existedWhenChosen,
                                write.destination->identityWhenChosen});
        std::filesystem::path written = co_await onWorker(WorkerLane::background, std::move(call));
        co_return written;
    }

    if (!write.fileName) {
        // The open-positives run: the writer names the file itself, the same way.
        const std::string defaultName = positiveFileName(write.decodeURL, write.fileExtension);
        const std::filesystem::path candidate = co_await availableExportDestination(write.folder, defaultName);
        co_await refuseOriginalScanCollision(candidate);
        auto call = writerCall(exporter, write, {});
        std::filesystem::path written = co_await onWorker(WorkerLane::background, std::move(call));
        co_return written;
    }

    for (int attempt = 0;; ++attempt) {
        const std::filesystem::path destination = co_await availableExportDestination(write.folder, *write.fileName);
        co_await refuseOriginalScanCollision(destination);
        std::exception_ptr failure;
        try {
            auto call = writerCall(exporter, write, {destination, false, std::nullopt});
            std::filesystem::path written = co_await onWorker(WorkerLane::background, std::move(call));
            co_return written;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!isNameRace(failure))
            std::rethrow_exception(failure);
        if (attempt == batchNameRetries)
            throw ExportDestinationRefusal::destinationKeptAppearing(*write.fileName);
    }
}

}  // namespace quessel
