#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "Brisane/io/AtomicExportFileWriter.h"
#include "Brisane/io/RecipeSidecar.h"
#include "Brisane/io/StripScheduling.h"
#include "Brisane/platform/Image.h"

namespace brisane {

// The optional arguments of a positive export.
struct PositiveExportOptions {
    // The source's identity when it was decoded: the source must still have it when the
    // export starts, after its metadata was read and just before the install.
    std::optional<ExistingFileIdentity> sourceIdentityWhenDecoded;
    // A file the user chose; when absent a free name is chosen in the destination folder.
    std::optional<std::filesystem::path> destination;
    // Handed to the writer with `destination` (ignored without it).
    std::optional<bool> destinationExistedWhenChosen;
    std::optional<ExistingFileIdentity> destinationIdentityWhenChosen;
    // Called on the export queue with the proof of the encoded file just before it is
    // installed; what it throws ends the export.
    AtomicExportFileWriter::BeforeInstall beforeInstall;
    // When present, the recipe's sidecar is written beside the installed file.
    std::optional<SidecarRecipe> recipe;
    // How strips are encoded and checked (the files are identical either way).
    StripScheduling stripScheduling = StripScheduling::parallel;
    // Called with the encoded temporary file before it is read back (tests damage it here).
    std::function<void(const std::filesystem::path&)> afterEncodeForTesting;
};

// Writes one rendered positive to disk as a JPEG or a 16-bit LZW TIFF: chooses a free name
// in a folder (or writes the file the caller names), carries the source's EXIF and
// descriptive TIFF tags over (orientation 1, no GPS or maker notes), embeds the image's own
// ICC profile, reads the encoded file back to check it, installs it through
// AtomicExportFileWriter and then writes the recipe's JSON sidecar beside it. Every export runs on the one serial queue
// "com.orvel.Quessel.export", one at a time in submission order; the calls block their
// (background) caller until the queue is done and must not be made from that queue.
class PositiveExportService {
public:
    struct OutputFormat {
        enum class Kind { jpeg, tiff16 };
        Kind kind = Kind::jpeg;
        double quality = 1.0;  // jpeg only: lossy compression quality, 0…1

        static OutputFormat jpeg(double quality) { return {Kind::jpeg, quality}; }
        static OutputFormat tiff16() { return {Kind::tiff16, 0.0}; }
        friend bool operator==(const OutputFormat&, const OutputFormat&) = default;
    };

    static constexpr double fullSizeQuality = 1.0;  // JPEG quality of full-size exports
    static constexpr double resizedQuality = 0.92;  // JPEG quality of resized exports
    // The output profile named in the sidecars of JPEG and TIFF exports.
    static constexpr const char* sidecarOutputColorProfile = "sRGB IEC61966-2.1";

    class ExportError : public std::runtime_error {
    public:
        enum class Kind { writeFailed, verificationFailed };
        static ExportError writeFailed(std::string fileName);
        static ExportError verificationFailed();

        Kind kind() const { return kind_; }
        const std::string& fileName() const { return fileName_; }  // empty for verificationFailed

    private:
        ExportError(Kind kind, std::string fileName, const std::string& message);
        Kind kind_;
        std::string fileName_;
    };

    using Options = PositiveExportOptions;

    // Return the path of the installed file. Errors reach the caller unchanged: ExportError,
    // the writer's InstallationError and ContentProofError, beforeInstall's own, or the
    // system's FileSystemError (a filesystem_error in the user's words).
    static std::filesystem::path writeJPEG(const Image& image, const std::filesystem::path& sourceURL,
                                           const std::filesystem::path& destinationFolder, double quality,
                                           const Options& options = {});
    static std::filesystem::path writeTIFF16(const Image& image, const std::filesystem::path& sourceURL,
                                             const std::filesystem::path& destinationFolder, const Options& options = {});
    static std::filesystem::path write(const Image& image, const std::filesystem::path& sourceURL,
                                       const std::filesystem::path& destinationFolder, OutputFormat format,
                                       const Options& options = {});

    // The first free name for an export of `sourceURL` in `folder`: "<source name without its
    // last extension>_positive.<jpg|tif>", then "… 2", "… 3" and so on.
    static std::filesystem::path freeOutputPath(const std::filesystem::path& sourceURL,
                                                const std::filesystem::path& folder, OutputFormat format);
};

}  // namespace brisane
