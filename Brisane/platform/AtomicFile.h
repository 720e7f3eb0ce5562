#pragma once

#include <filesystem>
#include <span>
#include <string_view>

namespace brisane::atomicfile {

// Durable, all-or-nothing installation of files. Every writer that puts a finished file in
// place goes through these: the bytes are written into a hidden temporary directory beside
// the destination (so the final rename stays on one file system), flushed with fsync, the
// descriptor's close is checked, the file is renamed over or onto the destination, and the
// folder is flushed so that the rename itself survives a power loss. Failures are thrown as
// std::filesystem::filesystem_error carrying the system's error code.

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

}  // namespace brisane::atomicfile
