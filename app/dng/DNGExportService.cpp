#include "app/dng/DNGExportService.h"

#include <sys/stat.h>

#include <array>
#include <cmath>

#include "Brisane/io/AtomicExportFileWriter.h"
#include "Brisane/io/ExportFileNaming.h"
#include "Brisane/platform/AtomicFile.h"
#include "Brisane/platform/SerialQueue.h"
#include "Brisane/platform/Uuid.h"
#include "app/dng/DNGSourceExif.h"
#include "app/dng/DNGWriter.h"
#include "app/dng/LinearSRGBPixels.h"

namespace quessel {

namespace fs = std::filesystem;
using Service = DNGExportService;
using brisane::AtomicExportFileWriter;
using InstallationError = AtomicExportFileWriter::InstallationError;

Service::DNGExportError::DNGExportError(Kind kind, std::string fileName, const std::string& message)
    : std::runtime_error(message), kind_(kind), fileName_(std::move(fileName))
{
}

Service::DNGExportError Service::DNGExportError::destinationChanged(std::string fileName)
{
    std::string message =
        fileName + " changed after the export destination was chosen. Nothing was written; choose the destination again.";
    return {Kind::destinationChanged, std::move(fileName), message};
}

Service::DNGExportError Service::DNGExportError::renderFailed()
{
    return {Kind::renderFailed, {}, "Could not render the DNG bitmap"};
}

Service::DNGExportError Service::DNGExportError::tooLarge()
{
    return {Kind::tooLarge, {}, "The image exceeds the DNG dimension limit (65,500 px)"};
}

namespace {

bool fileExists(const fs::path& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;  // follows links: a dangling link is absent
}

// Something was rendered: the alpha of a 5 by 5 grid of pixels (rows and columns at 0, ¼, ½, ¾
// and the whole of the way across) is not 0 everywhere.
bool hasVisiblePixels(const LinearSRGBPixels& pixels)
{
    static constexpr std::array<double, 5> fractions = {0, 0.25, 0.5, 0.75, 1};
    for (double f : fractions)
        for (double g : fractions) {
            const auto y = std::int64_t(std::floor(f * double(pixels.height() - 1)));
            const auto x = std::int64_t(std::floor(g * double(pixels.width() - 1)));
            std::uint16_t rgba[4];
            pixels.read({x, y, 1, 1}, rgba, 4, 4);
            if (rgba[3] != 0)
                return true;
        }
    return false;
}

// The image as linear sRGB, refused when it has no pixels, is too large or shows nothing.
LinearSRGBPixels checkedPixels(const brisane::Image& image)
{
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        throw Service::DNGExportError::renderFailed();
    if (image.width() > Service::maximumDimension || image.height() > Service::maximumDimension)
        throw Service::DNGExportError::tooLarge();
    try {
        LinearSRGBPixels pixels(image);
        if (hasVisiblePixels(pixels))
            return pixels;
    } catch (const std::exception&) {
    }
    throw Service::DNGExportError::renderFailed();
}

// Puts the file that `write` writes at the temporary path it is given in place at
// `destination`: the destination must be as it was chosen when this starts and again just
// before an existing file is replaced; a destination that was free is never replaced.
void install(const fs::path& destination, const DNGExportOptions& options,
             const std::function<void(const fs::path&)>& write)
{
    const std::string name = destination.filename().string();
    const bool existedAtStart = fileExists(destination);
    if (options.destinationExistedWhenChosen && *options.destinationExistedWhenChosen != existedAtStart)
        throw InstallationError::destinationChanged(name);
    auto stillAsChosen = [&] {
        if (!options.destinationIdentityWhenChosen)
            return true;
        std::optional<brisane::ExistingFileIdentity> now = AtomicExportFileWriter::existingFileIdentity(destination);
        return now && *now == *options.destinationIdentityWhenChosen;
    };
    if (!stillAsChosen())
        throw InstallationError::destinationChanged(name);

    // Unnamed where the file system allows it, as the JPEG and TIFF exports write, so that a
    // killed export leaves nothing in the folder; gone on every path out of here.
    std::string temporaryName = brisane::Uuid::random().toString();
    if (std::string extension = destination.extension().string(); extension.size() > 1)
        temporaryName += extension;
    brisane::atomicfile::TemporaryFile temporary(destination, temporaryName);
    write(temporary.path());
    if (options.afterWriteForTesting)
        options.afterWriteForTesting(temporary.path());

    if (existedAtStart) {
        if (!fileExists(destination))
            throw Service::DNGExportError::destinationChanged(name);
        if (!stillAsChosen())
            throw InstallationError::destinationChanged(name);
        temporary.install(destination, brisane::atomicfile::InstallMode::replaceExisting);
    } else {
        temporary.install(destination, brisane::atomicfile::InstallMode::neverReplace);
    }
}

fs::path renderAndInstall(const brisane::Image& image, const fs::path& source, const fs::path& folder,
                          const DNGExportOptions& options)
{
    const LinearSRGBPixels pixels = checkedPixels(image);
    const fs::path destination = options.destination ? *options.destination : Service::freeOutputPath(source, folder);
    const DNGExifDictionary exif = dngExifDictionary(source);
    install(destination, options,
            [&](const fs::path& temporary) { DNGWriter::writeLinearDNG(pixels.source(), exif, temporary); });
    return destination;
}

}  // namespace

brisane::SerialQueue& Service::queue()
{
    static brisane::SerialQueue queue(queueLabel);
    return queue;
}

fs::path Service::freeOutputPath(const fs::path& sourceURL, const fs::path& folder)
{
    return brisane::freeExportPath(sourceURL, folder, "dng");
}

fs::path Service::writeDNG(const brisane::Image& image, const fs::path& sourceURL, const fs::path& destinationFolder,
                           const DNGExportOptions& options)
{
    return queue().sync([&] {
        fs::path installed = renderAndInstall(image, sourceURL, destinationFolder, options);
        if (options.recipe)
            brisane::writeRecipeSidecar(*options.recipe, sourceURL, installed, sidecarOutputColorProfile);
        else
            brisane::removeEarlierRecipeSidecar(installed);
        return installed;
    });
}

}  // namespace quessel
