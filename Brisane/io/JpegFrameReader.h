#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace brisane {

// The size a JPEG stream's frame header gives, and the rows of its blocks.
struct JpegFrameSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The height of one MCU: eight rows of one block of the component sampled most often down
    // the frame (a frame of one component is coded in single blocks). An encoder codes whole
    // MCUs, so some writers give a frame the height of the whole MCUs that hold its rows.
    std::uint32_t mcuHeight = 8;

    bool operator==(const JpegFrameSize&) const = default;
};

// Reads the frame headers of JPEG streams that lie in an open file between given offsets, as
// the strips and tiles of a JPEG-compressed TIFF do, with libjpeg: only the bytes up to a
// stream's first scan are read (with pread, so the file's position is left as it is). A stream
// may lack its tables when the file keeps them apart. One thread at a time.
class JpegFrameReader {
public:
    explicit JpegFrameReader(int file);
    ~JpegFrameReader();
    JpegFrameReader(const JpegFrameReader&) = delete;
    JpegFrameReader& operator=(const JpegFrameReader&) = delete;

    // The frame of the stream in the `length` bytes from `offset`; nothing when those bytes hold
    // no JPEG header that libjpeg reads up to a scan.
    std::optional<JpegFrameSize> frameAt(std::uint64_t offset, std::uint64_t length);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace brisane
