#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace brisane {
class Uuid;
}

namespace brisane::atomicfile {

// Durable, all-or-nothing installation of files. Every writer that puts a finished file in
// place goes through these: the bytes are written into a hidden temporary directory beside
// the destination (so the final rename stays on one file system), flushed with fsync, the
// descriptor's close is checked, the file is renamed over or onto the destination, and the
// folder is flushed so that the rename itself survives a power loss. Failures are thrown as
// std::filesystem::filesystem_error carrying the system's error code. Tests make the calls
// fail through the seam of AtomicFileFaults.h.

enum class InstallMode {
    replaceExisting,  // rename(2): an existing destination is replaced in one step
    neverReplace,     // renameat2(RENAME_NOREPLACE): fails with EEXIST if the destination exists
};

// A fresh private directory made with mkdtemp beside `destination` (in its folder), hidden by
// a leading dot. It and everything in it are removed when the object dies (errors ignored).
class HiddenTemporaryDirectory {
public:
    explicit HiddenTemporaryDirectory(const std::filesystem::path& destination);
    ~HiddenTemporaryDirectory();
    HiddenTemporaryDirectory(const HiddenTemporaryDirectory&) = delete;
    HiddenTemporaryDirectory& operator=(const HiddenTemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Writes every byte to the descriptor, retrying after interruptions and short writes.
void writeAll(int descriptor, std::span<const std::byte> bytes, const std::filesystem::path& pathForErrors);
// fsync(2) followed by a checked close(2). The descriptor is closed on every path.
void syncAndClose(int descriptor, const std::filesystem::path& pathForErrors);
// Flushes a file already written by someone else (an encoder library) to stable storage.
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

// The whole content of a file. Interrupted calls are retried; every other failure throws with
// the system's code (ENOENT or ENOTDIR when there is no such file). Opened without blocking,
// so a named pipe in the file's place reads as empty instead of waiting for a writer.
std::string readFile(const std::filesystem::path& file);

}  // namespace brisane::atomicfile
