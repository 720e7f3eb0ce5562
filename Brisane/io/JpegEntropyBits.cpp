#include "Brisane/io/JpegEntropyBits.h"

#include <algorithm>
#include <utility>

namespace brisane {

JpegEntropyBits::JpegEntropyBits(Read read, std::size_t chunkBytes)
    : read_(std::move(read)), buffer_(chunkBytes + 16)
{
    at_ = end_ = buffer_.data();
}

bool JpegEntropyBits::ensure(std::size_t count)
{
    if (static_cast<std::size_t>(end_ - at_) >= count)
        return true;
    if (streamEnded_)
        return false;
    const std::size_t unread = static_cast<std::size_t>(end_ - at_);
    std::memmove(buffer_.data(), at_, unread);
    const std::size_t wanted = buffer_.size() - unread;
    const std::size_t got = std::min(read_(buffer_.data() + unread, wanted), wanted);
    streamEnded_ = got < wanted;
    at_ = buffer_.data();
    end_ = at_ + unread + got;
    return static_cast<std::size_t>(end_ - at_) >= count;
}

// One byte at a time near a 0xFF byte or the buffer's end.
void JpegEntropyBits::fillByBytes(Cursor& cursor)
{
    while (cursor.held <= 56) {
        if (!ensure(1)) {
            ended_ = true;
            return;
        }
        const std::uint8_t byte = *at_;
        if (byte != 0xFF) {
            ++at_;
            take(cursor, byte);
            continue;
        }
        if (!ensure(2)) {
            // 0xFF as the stream's last byte ends the data as a marker would.
            at_ = end_;
            ended_ = true;
            return;
        }
        const std::uint8_t second = at_[1];
        at_ += 2;
        if (second != 0) {
            ended_ = true;
            markerSecondByte_ = second;
            return;
        }
        take(cursor, 0xFF);
    }
}

// LibRaw steps back two bytes from where its reading stopped and looks for 0xFF 0xDx from there.
// Its reading stops within the segment's data, or just after the marker that ends it, having
// read at least two bytes of the segment once sixteen bits were taken (the caller sees to that):
// the bytes it steps over are data, in which 0xFF is always followed by zero, so the pair it
// finds is the first one at or after the end of the data, wherever its reading stopped.
bool JpegEntropyBits::moveToNextRestart()
{
    int previous = 0;
    bool found = false;
    if (ended_) {
        if (markerSecondByte_ < 0)
            return false;
        found = (markerSecondByte_ >> 4) == 0xD;
        previous = markerSecondByte_;
    }
    while (!found) {
        if (!ensure(1))
            return false;
        const std::uint8_t byte = *at_++;
        found = previous == 0xFF && (byte >> 4) == 0xD;
        previous = byte;
    }
    cursor_ = Cursor{};
    ended_ = false;
    markerSecondByte_ = -1;
    segmentBytes_ = 0;
    return true;
}

}  // namespace brisane
