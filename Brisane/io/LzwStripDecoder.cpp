#include "Brisane/io/LzwStripDecoder.h"

#include <array>
#include <cstring>

#include "Brisane/io/LzwCodes.h"

namespace brisane {

namespace {

using lzw::bitsMax;
using lzw::bitsMin;
using lzw::clearCode;
using lzw::endOfInformation;
using lzw::firstCode;

constexpr std::uint32_t tableSize = 1u << bitsMax;

// The strip's codes, most significant bit first.
class CodeReader {
public:
    CodeReader(const std::uint8_t* data, std::size_t count) : data_(data), end_(data + count) {}

    // The next code of `bits` bits, or false when the strip has fewer bits left.
    bool next(int bits, std::uint32_t& code)
    {
        while (available_ < bits) {
            if (data_ == end_)
                return false;
            buffer_ = (buffer_ << 8) | *data_++;
            available_ += 8;
        }
        available_ -= bits;
        code = static_cast<std::uint32_t>(buffer_ >> available_) & ((1u << bits) - 1);
        return true;
    }

private:
    const std::uint8_t* data_;
    const std::uint8_t* end_;
    std::uint64_t buffer_ = 0;
    int available_ = 0;
};

// Copies `length` bytes forward from `from` to `to`; the two may overlap when a string is its
// prefix followed by the prefix's first byte, and a forward copy repeats that byte as it must.
void copyForward(std::uint8_t* to, const std::uint8_t* from, std::size_t length)
{
    if (std::size_t(to - from) >= length) {
        std::memcpy(to, from, length);
        return;
    }
    for (std::size_t i = 0; i < length; ++i)
        to[i] = from[i];
}

template <typename Sample>
void accumulateRows(Sample* samples, int width, int channels, int rows)
{
    const std::size_t rowLength = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    for (int r = 0; r < rows; ++r) {
        Sample* row = samples + static_cast<std::size_t>(r) * rowLength;
        for (std::size_t i = static_cast<std::size_t>(channels); i < rowLength; ++i)
            row[i] = static_cast<Sample>(row[i] + row[i - static_cast<std::size_t>(channels)]);
    }
}

}  // namespace

bool decodeLzwStrip(const std::uint8_t* data, std::size_t count, std::uint8_t* out, std::size_t size)
{
    // Where each code's string was last written, and its length. A string added to the table is
    // the previous code's string and the next string's first byte, which follow each other in
    // the output: it starts where the previous code's string was written.
    std::array<std::uint32_t, tableSize> offset;
    std::array<std::uint32_t, tableSize> length;
    CodeReader reader(data, count);
    std::size_t position = 0;
    int bits = bitsMin;
    std::uint32_t nextCode = firstCode;
    std::uint32_t previous = 0;       // the code written before this one
    std::size_t previousAt = 0;       // where its string starts
    bool afterClear = false;          // the next code starts a new table
    std::uint32_t code = 0;

    if (!reader.next(bits, code) || code != clearCode)
        return false;  // old-style LZW, or not LZW at all
    afterClear = true;
    while (position < size) {
        if (!reader.next(bits, code))
            return false;
        if (code == endOfInformation)
            return false;  // fewer bytes than the strip holds
        if (code == clearCode) {
            bits = bitsMin;
            nextCode = firstCode;
            afterClear = true;
            continue;
        }
        if (afterClear) {
            if (code > 255)
                return false;
            previousAt = position;
            out[position++] = static_cast<std::uint8_t>(code);
            previous = code;
            afterClear = false;
            continue;
        }
        // Every other code first adds the previous string and this one's first byte.
        if (nextCode >= tableSize || code > nextCode)
            return false;
        offset[nextCode] = static_cast<std::uint32_t>(previousAt);
        length[nextCode] = (previous < 256 ? 1 : length[previous]) + 1;
        if (++nextCode > (1u << bits) - 2 && bits < bitsMax)
            ++bits;
        previousAt = position;
        previous = code;
        if (code < 256) {
            out[position++] = static_cast<std::uint8_t>(code);
            continue;
        }
        const std::size_t stringLength = length[code];
        const std::uint8_t* from = out + offset[code];
        std::uint8_t* to = out + position;
        if (stringLength <= 16 && size - position >= 16 && std::size_t(to - from) >= 16) {
            // Short strings, far enough behind and with room after them: one 16-byte copy (the
            // bytes past the string are written over by the strings that follow).
            std::memcpy(to, from, 16);
            position += stringLength;
            continue;
        }
        const std::size_t copied = std::min<std::size_t>(stringLength, size - position);
        copyForward(to, from, copied);
        position += copied;
    }
    return true;
}

void undoHorizontalPredictor(std::uint8_t* samples, int width, int channels, int rows)
{
    accumulateRows(samples, width, channels, rows);
}

void undoHorizontalPredictor(std::uint16_t* samples, int width, int channels, int rows)
{
    accumulateRows(samples, width, channels, rows);
}

}  // namespace brisane
