/*
 * Each export runs as one job on a single serial queue, from choosing the output name to settling
 * the recipe sidecar. Inside the job, helper threads gather metadata, profile and TIFF layout
 * while the writer is handed three callbacks: one encodes into a temporary file, one reads that
 * file back, and an optional one runs before the install. The callbacks share locals of one stack
 * frame, so encoding must precede the read-back. The source's identity is compared repeatedly, so
 * a file replaced midway ends the export.
 */
#include "Brisane/io/PositiveExportService.h"

#include <future>

#include "Brisane/io/ExportColorProfile.h"
#include "Brisane/io/ExportFileNaming.h"
#include "Brisane/io/ExportMetadata.h"
#include "Brisane/io/JpegExportEncoder.h"
#include "Brisane/io/TiffExportEncoder.h"
#include "Brisane/platform/SerialQueue.h"

namespace brisane {

namespace fs = std::filesystem;
using Service = PositiveExportService;
using Writer = AtomicExportFileWriter;

Service::ExportError::ExportError(Kind kind, std::string fileName, const std::string& message)
    : std::runtime_error(message), kind_(kind), fileName_(std::move(fileName))
{
}

Service::ExportError Service::ExportError::writeFailed(std::string fileName)
{
    // Built before `fileName` is moved from on the next line.
    std::string message = "Could not write " + fileName;
    return {Kind::writeFailed, std::move(fileName), message};
}

Service::ExportError Service::ExportError::verificationFailed()
{
    return {Kind::verificationFailed, {}, "The exported file could not be verified, so nothing was written."};
}

namespace {

SerialQueue& exportQueue()
{
    // Made on first use, once for the process, even when several threads ask at the same time.
    static SerialQueue queue("com.orvel.Quessel.export");
    return queue;
}

// Does nothing when no identity was recorded. A source whose identity can no longer be obtained
// counts as changed, the same as one with a different identity.
void checkSourceIdentity(const fs::path& source, const std::optional<ExistingFileIdentity>& whenDecoded)
{
    if (!whenDecoded)
        return;
    std::optional<ExistingFileIdentity> now = Writer::existingFileIdentity(source);
    if (!now || *now != *whenDecoded)
        throw Writer::InstallationError::sourceChanged(source.filename().string());
}

fs::path sharedWrite(const Image& image, const fs::path& source, const fs::path& folder, Service::OutputFormat format,
                     const Service::Options& options)
{
    checkSourceIdentity(source, options.sourceIdentityWhenDecoded);
    const fs::path output = options.destination ? *options.destination : Service::freeOutputPath(source, folder, format);
    // What the encoder needs besides the pixels is found on threads of their own while the
    // writer checks the destination and makes its temporary file: the source's metadata, the
    // ICC profile and, for a TIFF, whether an opaque positive's alpha is left out (a read of
    // every pixel, on the processors).
    const bool tiff = format.kind == Service::OutputFormat::Kind::tiff16;
    // These threads hold references to the arguments. A future from std::async waits in its
    // destructor, so a throw before get() still lets them finish before the references go.
    std::future<ExportMetadata> metadataRead = std::async(std::launch::async, [&source] { return ExportMetadata::read(source); });
    std::future<std::vector<std::uint8_t>> profileMade =
        std::async(std::launch::async, [&image] { return exportColorProfile(image); });
    // Stays without a task for a JPEG, so get() may be called on it only when `tiff` is true.
    std::future<int> tiffSamplesFound;
    if (tiff)
        tiffSamplesFound =
            std::async(std::launch::async, [&] { return lzwTiffSamplesPerPixel(image, options.stripScheduling); });

    Writer::BeforeInstall beforeInstall;
    if (options.sourceIdentityWhenDecoded || options.beforeInstall) {
        beforeInstall = [&](const FileContentProof& proof) {
            if (options.beforeInstall)
                options.beforeInstall(proof);
            // Checked after the caller's own callback, so a source replaced while that callback
            // ran is still noticed.
            checkSourceIdentity(source, options.sourceIdentityWhenDecoded);
        };
    }
    // A name from freeOutputPath was just found free, hence false and no identity; a destination
    // the caller chose brings its own values instead.
    std::optional<bool> existedWhenChosen = false;
    std::optional<ExistingFileIdentity> identityWhenChosen;
    if (options.destination) {
        existedWhenChosen = options.destinationExistedWhenChosen;
        identityWhenChosen = options.destinationIdentityWhenChosen;
    }

    const std::string outputName = output.filename().string();
    // Filled by `encode` and compared with the temporary file by `readBack`.
    LzwTiffStrips tiffStrips;
    WrittenJpeg jpeg;
    auto encode = [&](const fs::path& temporary) {
        const ExportMetadata metadata = metadataRead.get();  // the source's own error is told first
        // Repeated once the metadata is in hand: metadata read from a replaced file must not be
        // joined to pixels decoded from the earlier one.
        checkSourceIdentity(source, options.sourceIdentityWhenDecoded);
        const std::vector<std::uint8_t> profile = profileMade.get();
        try {
            if (tiff)
                tiffStrips = writeLzwTiff(image, tiffSamplesFound.get(), profile, metadata, temporary,
                                          options.stripScheduling);
            else
                jpeg = writeJpeg(image, format.quality, profile, metadata, temporary, options.stripScheduling);
        } catch (const std::exception&) {
            // Covers the TIFF sample count's failure too, and names the final file, not the
            // temporary one. Metadata and profile errors arise outside the try and keep their own
            // type.
            throw Service::ExportError::writeFailed(outputName);
        }
    };
    auto readBack = [&](const fs::path& temporary) {
        if (options.afterEncodeForTesting)
            options.afterEncodeForTesting(temporary);
        bool verified = tiff ? verifyLzwTiff(temporary, image, tiffStrips, options.stripScheduling)
                          : verifyWrittenJpeg(temporary, image.width(), image.height(), jpeg);
        if (!verified)
            throw Service::ExportError::verificationFailed();
    };
    return Writer::write(output, existedWhenChosen, identityWhenChosen, beforeInstall, encode, readBack);
}

}  // namespace

fs::path Service::freeOutputPath(const fs::path& sourceURL, const fs::path& folder, OutputFormat format)
{
    return freeExportPath(sourceURL, folder, format.kind == OutputFormat::Kind::tiff16 ? "tif" : "jpg");
}

fs::path Service::write(const Image& image, const fs::path& sourceURL, const fs::path& destinationFolder,
                        OutputFormat format, const Options& options)
{
    // The free name is looked up and installed within the same job, so two exports of one source
    // through this queue cannot settle on the same name. Capturing by reference works because sync
    // returns only after the job ends.
    return exportQueue().sync([&] {
        fs::path installed = sharedWrite(image, sourceURL, destinationFolder, format, options);
        // Comes after the install, so an error here reaches the caller with the image already in
        // place. Without a recipe, a sidecar left by an earlier export to this path is removed, as
        // it would describe a different picture.
        if (options.recipe)
            writeRecipeSidecar(*options.recipe, sourceURL, installed, sidecarOutputColorProfile);
        else
            removeEarlierRecipeSidecar(installed);
        return installed;
    });
}

fs::path Service::writeJPEG(const Image& image, const fs::path& sourceURL, const fs::path& destinationFolder,
                            double quality, const Options& options)
{
    return write(image, sourceURL, destinationFolder, OutputFormat::jpeg(quality), options);
}

fs::path Service::writeTIFF16(const Image& image, const fs::path& sourceURL, const fs::path& destinationFolder,
                              const Options& options)
{
    return write(image, sourceURL, destinationFolder, OutputFormat::tiff16(), options);
}

}  // namespace brisane
