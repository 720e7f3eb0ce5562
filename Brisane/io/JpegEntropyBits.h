#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace brisane {

// The bits of a JPEG scan's entropy-coded data, most significant first, read from a stream a
// chunk at a time into one buffer that is reused. A zero stuffed after a 0xFF byte is dropped.
// The data of a segment ends at the first marker (0xFF followed by anything but zero, or by the
// stream's end) or at the stream's end; past it only zero bits follow, as in LibRaw's reader.
// Taking more bits than a segment holds is an overrun, which the reader remembers.
class JpegEntropyBits {
public:
    // Reads up to `most` bytes into `into`; fewer than asked (or none) only at the stream's end.
    using Read = std::function<std::size_t(std::uint8_t* into, std::size_t most)>;

    explicit JpegEntropyBits(Read read, std::size_t chunkBytes = std::size_t(1) << 18);

    // The next 64 bits; at least 32 of them are the data's (or the zeros after its end) once
    // `fill` has run.
    std::uint64_t window() const { return window_; }
    bool needsFill() const { return held_ < 32; }
    void fill()
    {
        if (ended_ || held_ > 56)
            return;
        std::uint64_t next = 0;
        if (end_ - at_ >= 8) {
            std::memcpy(&next, at_, 8);
            next = __builtin_bswap64(next);
            if (!hasByteFF(next)) {
                // Bytes beyond the whole ones taken are the next data bytes: taken again later.
                window_ |= next >> held_;
                at_ += (63 - held_) >> 3;
                segmentBytes_ += static_cast<std::uint64_t>((63 - held_) >> 3);
                held_ |= 56;
                return;
            }
        }
        fillByBytes();
    }
    void skip(int count)
    {
        window_ <<= count;
        held_ -= count;
    }

    // Whether more bits were taken from the current segment than it holds.
    bool overrun() const { return held_ < 0; }
    // The bits taken from the current segment so far.
    std::int64_t takenBits() const { return static_cast<std::int64_t>(segmentBytes_ * 8) - held_; }

    // Moves to the segment after the next restart marker (0xFF 0xD0–0xDF), as LibRaw finds it:
    // the first such pair of bytes from where the current segment's data ends. False when the
    // stream ends first.
    bool moveToNextRestart();

private:
    static bool hasByteFF(std::uint64_t bytes)
    {
        const std::uint64_t inverted = ~bytes;
        return ((inverted - 0x0101010101010101ULL) & ~inverted & 0x8080808080808080ULL) != 0;
    }
    void fillByBytes();
    void take(std::uint8_t byte)
    {
        window_ |= std::uint64_t(byte) << (56 - held_);
        held_ += 8;
        ++segmentBytes_;
    }
    // At least `count` unread bytes in the buffer, reading more when needed; false at the end.
    bool ensure(std::size_t count);

    Read read_;
    std::vector<std::uint8_t> buffer_;
    const std::uint8_t* at_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    bool streamEnded_ = false;
    std::uint64_t window_ = 0;
    int held_ = 0;              // the window's bits that are data; below zero after an overrun
    bool ended_ = false;        // the segment's data ended: only zeros follow
    int markerSecondByte_ = -1; // the byte after 0xFF of the marker that ended it, if one did
    std::uint64_t segmentBytes_ = 0;
};

}  // namespace brisane
