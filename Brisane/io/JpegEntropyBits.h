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

    static constexpr std::size_t defaultChunkBytes = std::size_t(1) << 18;

    explicit JpegEntropyBits(Read read, std::size_t chunkBytes = defaultChunkBytes);

    // The window a decoding loop keeps in registers: taken with `cursor`, refilled with
    // `fill(cursor)`, handed back with `keep` before any other call.
    struct Cursor {
        std::uint64_t window = 0;  // the next bits, most significant first
        int held = 0;              // how many of them are the data's; below zero after an overrun
        bool needsFill() const { return held < 32; }
        void skip(int count)
        {
            window <<= count;
            held -= count;
        }
    };
    Cursor cursor() const { return cursor_; }
    void keep(const Cursor& cursor) { cursor_ = cursor; }

    // Makes at least 32 of the cursor's bits the data's (or the zeros after its end).
    void fill(Cursor& cursor)
    {
        if (ended_ || cursor.held > 56)
            return;
        std::uint64_t next = 0;
        if (end_ - at_ >= 8) {
            std::memcpy(&next, at_, 8);
            next = __builtin_bswap64(next);
            if (!hasByteFF(next)) {
                // Bytes beyond the whole ones taken are the next data bytes: taken again later.
                cursor.window |= next >> cursor.held;
                const int bytes = (63 - cursor.held) >> 3;
                at_ += bytes;
                segmentBytes_ += static_cast<std::uint64_t>(bytes);
                cursor.held |= 56;
                return;
            }
        }
        fillByBytes(cursor);
    }

    // Whether more bits were taken from the current segment than it holds.
    bool overrun() const { return cursor_.held < 0; }
    // The bits taken from the current segment so far.
    std::int64_t takenBits() const { return static_cast<std::int64_t>(segmentBytes_ * 8) - cursor_.held; }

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
    void fillByBytes(Cursor& cursor);
    void take(Cursor& cursor, std::uint8_t byte)
    {
        cursor.window |= std::uint64_t(byte) << (56 - cursor.held);
        cursor.held += 8;
        ++segmentBytes_;
    }
    // At least `count` unread bytes in the buffer, reading more when needed; false at the end.
    bool ensure(std::size_t count);

    Read read_;
    std::vector<std::uint8_t> buffer_;
    const std::uint8_t* at_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    bool streamEnded_ = false;
    Cursor cursor_;
    bool ended_ = false;        // the segment's data ended: only zeros follow
    int markerSecondByte_ = -1; // the byte after 0xFF of the marker that ended it, if one did
    std::uint64_t segmentBytes_ = 0;
};

}  // namespace brisane
