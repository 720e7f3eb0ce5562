#pragma once

#include <libraw/libraw.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace brisane {

// The file LibRaw reads, with a bound on the reads and seeks of its opening. LibRaw's
// identification follows the offsets and sizes a file states; a damaged file can state a box
// or a directory that leads back to itself (an ISO media box of 64-bit size 0, say), and the
// parser then seeks and reads at the same place for ever. No camera file needs anywhere near
// `openingOperations` of them to be identified, so past that the stream fails as a corrupt
// file and the open ends with LibRaw's error code. The bound is lifted once the file is open:
// unpacking reads the photosites as often as their layout needs.
class BoundedRawFileStream final : public LibRaw_file_datastream {
public:
    static constexpr std::uint64_t openingOperations = 250'000;

    explicit BoundedRawFileStream(const std::filesystem::path& file);

    int read(void* buffer, std::size_t size, std::size_t count) override;
    int seek(INT64 offset, int whence) override;

    void liftBound() { left_ = UINT64_MAX; }

private:
    void spend();
    std::uint64_t left_ = openingOperations;
};

// Opens `file` in `processor` through a BoundedRawFileStream that `stream` then owns; it must
// outlive every later call of the processor that reads the file. Returns LibRaw's code.
int openRawFileBounded(LibRaw& processor, const std::filesystem::path& file,
                       std::unique_ptr<BoundedRawFileStream>& stream);

}  // namespace brisane
