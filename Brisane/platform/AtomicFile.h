#pragma once

#include <cstddef>
#include <atomic>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace brisane {
class Uuid;
}

namespace brisane::atomicfile {

// Durable, all-or-nothing installation of files. Every writer that puts a finished file in
// place goes through these: the bytes are written into a temporary file on the destination's
// file system (unnamed where it can be, else in a hidden directory beside the destination),
// flushed with fsync (a named one's close checked), the file is linked or renamed over or onto
// the destination, and the folder is flushed so that the rename itself survives a power loss.
// A file that an install replaces is let go of on a queue of its own afterwards, so the install
// does not wait while its blocks are freed. Failures are thrown as FileSystemError, the
// std::filesystem::filesystem_error of the system's error code, described in the user's words:
// the file being saved (the destination, never a temporary) or the folder it goes into, or the
// file being read. Tests make the calls fail through the seam of AtomicFileFaults.h.

enum class InstallMode {
    replaceExisting,  // rename(2): an existing destination is replaced in one step
    neverReplace,     // renameat2(RENAME_NOREPLACE): fails with EEXIST if the destination exists
};

// A fresh private directory made with mkdtemp beside `destination` (in its folder), hidden by
// a leading dot ".quessel-install-…". While it exists its process holds a lock on it, so a
// folder left by a process that was killed can be told from one in use: making a new one
// first removes such abandoned folders (and files) from the destination's folder. It and
// everything in it are removed when the object dies (errors ignored).
class HiddenTemporaryDirectory {
public:
    explicit HiddenTemporaryDirectory(const std::filesystem::path& destination);
    ~HiddenTemporaryDirectory();
    HiddenTemporaryDirectory(const HiddenTemporaryDirectory&) = delete;
    HiddenTemporaryDirectory& operator=(const HiddenTemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    int lock_ = -1;  // the directory, open and locked
};

// A new file on its way to `destination`, on the destination's file system. Where the file
// system allows it the file has no name at all until it is installed (O_TMPFILE), so a
// process killed while writing it leaves nothing behind; `path()` is then the /proc link of
// its descriptor, which writers open like any path (the file already exists, empty; it cannot
// be renamed or replaced through that path). Elsewhere `path()` is a file not yet created,
// named `fallbackName`, in a HiddenTemporaryDirectory beside the destination. Whatever was
// not installed is gone when the object dies.
class TemporaryFile {
public:
    TemporaryFile(const std::filesystem::path& destination, const std::string& fallbackName);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    bool isUnnamed() const { return descriptor_ >= 0; }
    // The unnamed file, open for reading and writing; -1 for a named one.
    int descriptor() const { return descriptor_; }

    // Flushes the file, its data and its metadata, to stable storage ahead of `install`, whose
    // own flush then finds nothing left to write: this can run while the file is read back.
    // Only reads the file. The flush takes a failed write's error from the file (a later
    // flush finds the pages clean and succeeds), so it is kept here and `install` refuses
    // with it.
    void writeBack() const;

    // Flushes the file, gives it the destination's name as `mode` says (for an unnamed file
    // without replacing: linkat, which fails with EEXIST) and flushes the folder. Once only.
    void install(const std::filesystem::path& destination, InstallMode mode);

private:
    std::filesystem::path path_;
    int descriptor_ = -1;
    std::unique_ptr<HiddenTemporaryDirectory> directory_;
    // The error of a failed flush ahead of the install, 0 when none failed; `install` reports it.
    mutable std::atomic<int> writeBackError_{0};
};

// Tests turn unnamed temporary files off to exercise the hidden folders that file systems
// without O_TMPFILE get. Process-wide.
void setUnnamedTemporaryFilesAllowed(bool allowed);

// Removes what killed processes left in `folder`: hidden ".quessel-install-…" folders and
// files of the current user that no running process holds locked. Errors are ignored.
void removeAbandonedInstallFiles(const std::filesystem::path& folder);

// Writes every byte to the descriptor, retrying after interruptions and short writes. Failures
// name `pathForErrors` as the file being saved.
void writeAll(int descriptor, std::span<const std::byte> bytes, const std::filesystem::path& pathForErrors);
// fsync(2) followed by a checked close(2). The descriptor is closed on every path.
void syncAndClose(int descriptor, const std::filesystem::path& pathForErrors);
// Flushes a file already written by someone else (an encoder library) to stable storage.
// Failures name `file` as the file being saved.
void syncFile(const std::filesystem::path& file);
// Flushes a directory's entries (after a rename into it).
void syncDirectory(const std::filesystem::path& directory);

// Flushes `temporary`, renames it to `destination` as `mode` says, then flushes the
// destination's folder. `temporary` must be on the destination's file system.
void installFile(const std::filesystem::path& temporary, const std::filesystem::path& destination, InstallMode mode);

// Writes `bytes` as the complete new content of `destination`: a reader sees either the old
// file or the new one, never a part, and the result is on stable storage when this returns.
void writeFileAtomically(const std::filesystem::path& destination, std::span<const std::byte> bytes,
                         InstallMode mode = InstallMode::replaceExisting);
void writeFileAtomically(const std::filesystem::path& destination, std::string_view text,
                         InstallMode mode = InstallMode::replaceExisting);

// --- stored files that are saved again and again (the workspace file, caches) ---
//
// Such a file is replaced through a temporary with a name of its own beside it,
// ".<file name>.<UUID>.saving", so that what a killed process left is known by name: its
// owner removes those with removeSavingTemporaries when it next reads the file (only the
// owner writes there, so none of them can still be in use then).

// The temporary of one save of `destination`: ".<file name>.<id>.saving" in its folder.
std::filesystem::path savingTemporaryFor(const std::filesystem::path& destination, const Uuid& id);
// Whether `name` is such a temporary of the file named `destinationName`: the middle part
// must be a UUID's text.
bool isSavingTemporaryOf(std::string_view name, std::string_view destinationName);
// Removes the saving temporaries of `destination` from its folder; nothing else. A folder
// that cannot be listed, and removals that fail, are passed over.
void removeSavingTemporaries(const std::filesystem::path& destination) noexcept;

// Replaces `destination` with `bytes` through a new saving temporary: created exclusively,
// written, flushed with fsync, closed (checked), renamed over the destination, and the folder
// flushed. On failure the temporary is removed (also when the rename failed) and the
// destination is as it was, except when only the final flush of the folder failed: the new
// file is then in place but not known to be durable, and that is reported too.
void writeFileThroughSavingTemporary(const std::filesystem::path& destination, std::span<const std::byte> bytes);
void writeFileThroughSavingTemporary(const std::filesystem::path& destination, std::string_view text);

// Renames `from` to `to` unless something is already at `to` (renameat2 with
// RENAME_NOREPLACE, or link and unlink where the file system lacks it). Throws with EEXIST
// when `to` is taken. Nothing is flushed.
void moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// The whole content of a file of at most `maximumSize` bytes. Interrupted calls are retried;
// every other failure throws with the system's code (ENOENT or ENOTDIR when there is no such
// file). A larger file, or one that never ends (a link to a device), throws with EFBIG once
// more than `maximumSize` bytes are seen, so each stored file's bound is far above what its
// writer ever writes. Opened without blocking, so a named pipe in the file's place reads as
// empty instead of waiting for a writer.
std::string readFile(const std::filesystem::path& file, std::size_t maximumSize);

}  // namespace brisane::atomicfile
