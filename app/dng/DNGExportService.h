#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "Brisane/io/ExistingFileIdentity.h"
#include "Brisane/io/RecipeSidecar.h"
#include "Brisane/platform/Image.h"

namespace brisane {
class SerialQueue;
}

namespace quessel {

// The optional arguments of a DNG export.
struct DNGExportOptions {
    // When present, the recipe's sidecar is written beside the installed file.
    std::optional<brisane::SidecarRecipe> recipe;
    // A file the user chose; when absent a free name is chosen in the destination folder.
    std::optional<std::filesystem::path> destination;
    // Whether a file existed at the destination when it was chosen: checked before anything is
    // written, also for a name chosen in the folder.
    std::optional<bool> destinationExistedWhenChosen;
    // The destination's identity when it was chosen: it must still have it when the install
    // starts and just before it is replaced.
    std::optional<brisane::ExistingFileIdentity> destinationIdentityWhenChosen;
    // Called on the export queue with the written temporary file just before it is installed.
    std::function<void(const std::filesystem::path&)> afterWriteForTesting;
};

// Writes one rendered positive as a linear DNG: its pixels converted to 16-bit linear sRGB
// tile by tile, the source file's camera metadata carried over, the file written by DNGWriter
// into a temporary file on the destination's file system (unnamed where it allows one) and
// installed durably only when complete (AtomicFile), then the recipe's sidecar ("Linear sRGB (DNG)") beside it. Exports run
// one at a time on the serial queue "com.orvel.Quessel.dngExport", apart from the JPEG and
// TIFF exports; a call blocks its (background) caller until the queue is done and must not be
// made from that queue.
class DNGExportService {
public:
    static constexpr int maximumDimension = 65500;
    static constexpr const char* queueLabel = "com.orvel.Quessel.dngExport";
    // The output profile named in the sidecars of DNG exports.
    static constexpr const char* sidecarOutputColorProfile = "Linear sRGB (DNG)";

    class DNGExportError : public std::runtime_error {
    public:
        enum class Kind { destinationChanged, renderFailed, tooLarge };
        static DNGExportError destinationChanged(std::string fileName);
        static DNGExportError renderFailed();
        static DNGExportError tooLarge();

        Kind kind() const { return kind_; }
        const std::string& fileName() const { return fileName_; }  // empty but for destinationChanged

    private:
        DNGExportError(Kind kind, std::string fileName, const std::string& message);
        Kind kind_;
        std::string fileName_;
    };

    // Returns the path of the installed DNG. Errors reach the caller unchanged: DNGExportError,
    // the installation error of AtomicExportFileWriter (a destination changed since it was
    // chosen), DNGWriter::Error, or the system's FileSystemError (no temporary file, a
    // move onto a name that was taken meanwhile). Nothing is left behind by a failed export.
    static std::filesystem::path writeDNG(const brisane::Image& image, const std::filesystem::path& sourceURL,
                                          const std::filesystem::path& destinationFolder,
                                          const DNGExportOptions& options = {});

    // The first free name for a DNG export of `sourceURL` in `folder`: "<source name without
    // its last extension>_positive.dng", then "… 2.dng", "… 3.dng" and so on.
    static std::filesystem::path freeOutputPath(const std::filesystem::path& sourceURL,
                                                const std::filesystem::path& folder);

    // The serial queue every DNG export runs on.
    static brisane::SerialQueue& queue();
};

}  // namespace quessel
