#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "Brisane/io/ExistingFileIdentity.h"
#include "Brisane/io/FileContentProof.h"

namespace brisane {

// Puts one finished export file in place. The destination keeps what it held or receives
// the complete new file, flushed to stable storage; a partly written file is never visible
// under its name. Before anything is replaced the writer checks that the destination is
// still the file the user chose (or still free), and it can hand the caller a proof of the
// bytes about to be installed for a last check of its own. Stateless; calls for different
// destinations may run at the same time.
class AtomicExportFileWriter {
public:
    using FileContentProof = brisane::FileContentProof;
    using FileObjectIdentity = brisane::FileObjectIdentity;
    using ExistingFileIdentity = brisane::ExistingFileIdentity;

    class InstallationError : public std::runtime_error {
    public:
        enum class Kind { destinationChanged, sourceChanged };
        static InstallationError destinationChanged(std::string fileName);
        static InstallationError sourceChanged(std::string fileName);

        Kind kind() const { return kind_; }
        const std::string& fileName() const { return fileName_; }

    private:
        InstallationError(Kind kind, std::string fileName, const std::string& message);
        Kind kind_;
        std::string fileName_;
    };

    class ContentProofError : public std::runtime_error {
    public:
        enum class Kind { unreadable, notRegularFile, changedDuringRead };
        static ContentProofError unreadable(std::string fileName);
        static ContentProofError notRegularFile(std::string fileName);
        static ContentProofError changedDuringRead(std::string fileName);

        Kind kind() const { return kind_; }
        const std::string& fileName() const { return fileName_; }

    private:
        ContentProofError(Kind kind, std::string fileName, const std::string& message);
        Kind kind_;
        std::string fileName_;
    };

    using BeforeInstall = std::function<void(const FileContentProof&)>;
    using Encode = std::function<void(const std::filesystem::path& temporaryFile)>;
    // Reads the encoded file back and throws when it is not what was meant to be written.
    using Check = std::function<void(const std::filesystem::path& temporaryFile)>;
    // Told the running byte count after each chunk a proof reads (tests change files here).
    using ChunkObserver = std::function<void(std::uint64_t bytesReadSoFar)>;

    static constexpr std::size_t proofChunkSize = 1 << 20;

    // The identity of the file at `path` now, or nothing when either status query fails
    // (missing path, dangling link, access refused). Never throws.
    static std::optional<ExistingFileIdentity> existingFileIdentity(const std::filesystem::path& path);

    // Reads the regular file at `path` (a final symbolic link is not followed) in chunks of at
    // most 1 MiB and digests it, making sure it did not change meanwhile. Throws
    // ContentProofError naming the last path component of `path`.
    static FileContentProof fileContentProof(const std::filesystem::path& path,
                                             const ChunkObserver& afterChunk = {});

    // Fails as an install into `folder` would when it makes its temporary file there (a
    // missing folder, one without write permission, a full or read-only file system), with
    // the same FileSystemError, which names the folder; writes and leaves nothing. Lets an export
    // find a folder it cannot write to before it does the work of making the file.
    static void checkInstallFolder(const std::filesystem::path& folder);

    // Installs the file that `encode` writes at the temporary path it is given: an unnamed
    // file on the destination's file system where it allows one (the path is then its /proc
    // link; the file exists, empty, and must be written in place), else a file not yet created
    // in a hidden directory beside the destination. An encode that leaves no file, or an empty
    // one, fails with ContentProofError::unreadable. When `destinationExistedWhenChosen` is
    // given, a file must (true) or must not (false) exist at the destination when the write
    // starts; when `destinationIdentityWhenChosen` is given, the destination must still have
    // it at the start and just before it is replaced. When `beforeInstall` is given it
    // receives the proof of the encoded file and may throw to stop the install. A destination
    // that was free at the start is never replaced: a file that appears there meanwhile ends
    // the write with `destinationChanged` and is left alone, while a dangling link that stood
    // there from the start gives the move's own error. The errors of `encode` and
    // `beforeInstall` pass unchanged; the temporary file is gone on every path, and a process
    // killed meanwhile leaves nothing the next install into the folder does not remove.
    // `check`, when given, runs once `encode` is done, before `beforeInstall`; its error passes
    // unchanged and stops the install. As it only reads the file, the file is flushed to
    // stable storage and its proof made at the same time. Returns `destination`.
    static std::filesystem::path write(const std::filesystem::path& destination,
                                       std::optional<bool> destinationExistedWhenChosen,
                                       const std::optional<ExistingFileIdentity>& destinationIdentityWhenChosen,
                                       const BeforeInstall& beforeInstall, const Encode& encode,
                                       const Check& check = {});
};

}  // namespace brisane
