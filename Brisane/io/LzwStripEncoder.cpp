/*
 * Compresses a strip in one pass by following the longest string already in the table: while a
 * match goes on only `prefix` changes, and a miss writes `prefix`, enters the new pair and starts
 * again from the current byte. Code width and table clearing depend only on the codes written and
 * the bytes read, and each change is placed where a decoder makes the same one. The predictor
 * functions work on samples in place and are not called by the encoder.
 */
#include "Brisane/io/LzwStripEncoder.h"

#include <algorithm>

#include "Brisane/io/LzwCodes.h"

namespace brisane {

namespace {

using lzw::bitsMax;
using lzw::bitsMin;
using lzw::clearCode;
using lzw::endOfInformation;

constexpr int firstCode = static_cast<int>(lzw::firstCode);
// This is 4095, but the table counts as full once nextCode reaches 4094, so the codes given out
// run from 258 to 4093.
constexpr int lastCode = (1 << bitsMax) - 1;
// Input bytes between two checks of the compression ratio.
constexpr long ratioCheckGap = 10000;

constexpr int largestCode(int bits)
{
    return (1 << bits) - 1;
}

// The ratio of input to output as a 24.8 fixed-point number, as libtiff works it out (its
// shift would overflow past 2^23 input bytes).
long compressionRatio(long inputBytes, long outputBits)
{
    if (inputBytes > 0x007fffff) {
        const long scaled = outputBits >> 8;
        return scaled == 0 ? 0x7fffffff : inputBytes / scaled;
    }
    // 10000 bytes written as 40000 bits give 2560000 / 40000 = 64.
    return (inputBytes << 8) / outputBits;
}

template <typename Sample>
void differenceRows(Sample* samples, int width, int channels, int rows)
{
    const std::size_t rowLength = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    for (int r = 0; r < rows; ++r) {
        Sample* row = samples + static_cast<std::size_t>(r) * rowLength;
        // Right to left, so that the left neighbour still holds its original value: 10, 12, 15 in
        // one channel become 10, 2, 3. The first pixel stays as it is.
        for (std::size_t i = rowLength; i-- > static_cast<std::size_t>(channels);)
            row[i] = static_cast<Sample>(row[i] - row[i - static_cast<std::size_t>(channels)]);
    }
}

}  // namespace

LzwStripEncoder::LzwStripEncoder()
    : slots_(tableSize), pairOf_(std::size_t(1) << bitsMax)
{
}

void LzwStripEncoder::clearTable()
{
    // `pairOf_` can keep its old pairs, as it is read only for codes found in a slot.
    std::fill(slots_.begin(), slots_.end(), std::uint16_t(0));
}

void LzwStripEncoder::encode(const std::uint8_t* data, std::size_t count, std::vector<std::uint8_t>& out)
{
    // No code is wider than 12 bits and each takes at least one input byte.
    out.resize(count + count / 2 + 8);
    std::uint8_t* op = out.data();
    std::uint64_t pending = 0;  // bits not yet written, in the low `pendingBits`
    int pendingBits = 0;
    int bits = bitsMin;
    int maximum = largestCode(bitsMin);
    int nextCode = firstCode;
    long inputBytes = 0;
    long outputBits = 0;
    long checkpoint = ratioCheckGap;
    long ratio = 0;

    // Codes gather in `pending` and leave it four bytes at a time, most significant first.
    auto put = [&](std::uint32_t code) {
        // At most 31 bits wait here, so a 12-bit code makes 43 and one four-byte write is enough.
        // Bits already written stay above `pendingBits` until the casts drop them.
        pending = (pending << bits) | code;
        pendingBits += bits;
        if (pendingBits >= 32) {
            pendingBits -= 32;
            const auto word = static_cast<std::uint32_t>(pending >> pendingBits);
            op[0] = static_cast<std::uint8_t>(word >> 24);
            op[1] = static_cast<std::uint8_t>(word >> 16);
            op[2] = static_cast<std::uint8_t>(word >> 8);
            op[3] = static_cast<std::uint8_t>(word);
            op += 4;
        }
        outputBits += bits;
    };
    // The Clear code goes out at the old width, which the reader still expects, and only then does
    // the width fall to 9. `checkpoint` is kept although `inputBytes` starts again from zero.
    auto restart = [&] {
        clearTable();
        ratio = 0;
        inputBytes = 0;
        outputBits = 0;
        nextCode = firstCode;
        put(clearCode);
        bits = bitsMin;
        maximum = largestCode(bitsMin);
    };

    std::uint16_t* slots = slots_.data();
    std::uint32_t* pairOf = pairOf_.data();
    constexpr std::size_t mask = tableSize - 1;
    std::uint32_t prefix = 0;
    bool started = false;
    // An empty strip skips this and becomes End of Information alone, 9 bits padded to two bytes.
    if (count > 0) {
        clearTable();
        put(clearCode);
        prefix = data[0];
        inputBytes = 1;
        started = true;
    }
    for (std::size_t i = 1; i < count; ++i) {
        const std::uint32_t c = data[i];
        ++inputBytes;
        const std::uint32_t key = (c << bitsMax) | prefix;
        std::size_t slot = (key * 2654435761u) >> (32 - tableBits);
        std::uint32_t code = slots[slot];
        // Ends at the pair or at a free slot, which the table never runs out of; a new pair is
        // then entered in that same slot.
        while (code != 0 && pairOf[code] != key) {
            slot = (slot + 1) & mask;
            code = slots[slot];
        }
        // For the bytes 65, 65, 65 the second enters 258 as (65, 65) and the third matches it, so
        // the codes are 256, 65, 258, 257.
        if (code != 0) {
            prefix = code;
            continue;
        }
        put(prefix);
        prefix = c;
        slots[slot] = static_cast<std::uint16_t>(nextCode);
        pairOf[nextCode++] = key;
        if (nextCode == lastCode - 1) {
            restart();  // the table is full
        } else if (nextCode > maximum) {
            ++bits;
            maximum = largestCode(bits);
        } else if (inputBytes >= checkpoint) {
            checkpoint = inputBytes + ratioCheckGap;
            const long current = compressionRatio(inputBytes, outputBits);
            if (current <= ratio)
                restart();  // compression is slipping
            else
                ratio = current;
        }
    }
    if (started) {
        put(prefix);
        // No pair is entered for the last code, but it still counts towards the width of End of
        // Information: if nextCode goes from 511 to 512, that code takes 10 bits.
        ++nextCode;
        if (nextCode == lastCode - 1) {
            put(clearCode);
            bits = bitsMin;
        } else if (nextCode > maximum) {
            ++bits;
        }
    }
    put(endOfInformation);
    for (; pendingBits >= 8; pendingBits -= 8)
        *op++ = static_cast<std::uint8_t>(pending >> (pendingBits - 8));
    // The last bits move to the top of their byte, with zeros below.
    if (pendingBits > 0)
        *op++ = static_cast<std::uint8_t>(pending << (8 - pendingBits));
    out.resize(static_cast<std::size_t>(op - out.data()));
}

void applyHorizontalPredictor(std::uint8_t* samples, int width, int channels, int rows)
{
    differenceRows(samples, width, channels, rows);
}

void applyHorizontalPredictor(std::uint16_t* samples, int width, int channels, int rows)
{
    differenceRows(samples, width, channels, rows);
}

}  // namespace brisane
