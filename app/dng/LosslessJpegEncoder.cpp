#include "app/dng/LosslessJpegEncoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>

namespace quessel {

namespace {

// Difference categories 0…16 (the number of bits of a difference's magnitude).
constexpr int categoryCount = 17;
constexpr int maximumCodeLength = 16;

using Histogram = std::array<std::uint64_t, categoryCount>;

struct HuffmanTable {
    std::array<std::uint8_t, maximumCodeLength + 1> countOfLength{};  // [1…16]
    std::vector<std::uint8_t> symbols;                                 // by code length, then value
    std::array<std::uint16_t, categoryCount> code{};
    std::array<std::uint8_t, categoryCount> length{};
};

// The difference of a sample from its prediction modulo 2^16, as the signed value the decoder
// adds back: −32768…32767. −32768 stands for ±32768 alike, which is all the 16-bit category
// means to a decoder.
inline int wrappedDifference(unsigned sample, unsigned prediction)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(sample - prediction));
}

// The number of bits of a difference's magnitude: 0…16 (16 only for −32768).
inline int categoryOf(int difference)
{
    const int sign = difference >> 31;
    return static_cast<int>(std::bit_width(static_cast<unsigned>((difference ^ sign) - sign)));
}

// Calls `visit(difference, i)` for every sample in coding order (row by row, pixel by pixel,
// component by component; `i` counts them) with the predictor-1 prediction of lossless JPEG.
template <typename Visit>
void forEachDifference(const LosslessJpegSamples& s, Visit&& visit)
{
    const int n = s.components;
    const std::ptrdiff_t rowSamples = std::ptrdiff_t(s.width) * n;
    for (int y = 0; y < s.height; ++y) {
        const std::uint16_t* row = s.data + std::ptrdiff_t(y) * s.rowStride;
        const std::uint16_t* above = y > 0 ? row - s.rowStride : nullptr;
        for (int c = 0; c < n; ++c)
            visit(wrappedDifference(row[c], above ? above[c] : 32768u), c);
        for (std::ptrdiff_t i = n; i < rowSamples; ++i)
            visit(wrappedDifference(row[i], row[i - n]), i);
    }
}

// Counted into four tables in turn, so that runs of one category do not wait on each other.
Histogram histogramOf(const LosslessJpegSamples& samples)
{
    std::array<Histogram, 4> partial{};
    forEachDifference(samples, [&](int difference, std::ptrdiff_t i) {
        ++partial[std::size_t(i & 3)][std::size_t(categoryOf(difference))];
    });
    Histogram histogram{};
    for (const Histogram& part : partial)
        for (std::size_t k = 0; k < histogram.size(); ++k)
            histogram[k] += part[k];
    return histogram;
}

// Code lengths of at most 16 bits for the categories that occur, built as JPEG's optimal
// tables are: a Huffman tree over the frequencies plus one reserved symbol (so that no code is
// all ones), lengths above 16 folded back, the reserved symbol removed.
HuffmanTable optimalTable(const Histogram& histogram)
{
    constexpr int reserved = categoryCount;
    std::array<std::uint64_t, categoryCount + 1> frequency{};
    std::copy(histogram.begin(), histogram.end(), frequency.begin());
    frequency[reserved] = 1;
    std::array<int, categoryCount + 1> codeSize{};
    std::array<int, categoryCount + 1> next;
    next.fill(-1);

    for (;;) {
        // The two least frequent symbols still in play (the larger value first among equals).
        int least = -1;
        int second = -1;
        for (int i = 0; i <= reserved; ++i) {
            if (frequency[i] == 0)
                continue;
            if (least < 0 || frequency[i] <= frequency[least]) {
                second = least;
                least = i;
            } else if (second < 0 || frequency[i] <= frequency[second]) {
                second = i;
            }
        }
        if (second < 0)
            break;
        frequency[least] += frequency[second];
        frequency[second] = 0;
        for (int i = least;; i = next[i]) {
            ++codeSize[i];
            if (next[i] < 0) {
                next[i] = second;
                break;
            }
        }
        for (int i = second; i >= 0; i = next[i])
            ++codeSize[i];
    }

    std::array<int, 64> lengthCount{};
    for (int size : codeSize)
        if (size > 0)
            ++lengthCount[static_cast<std::size_t>(size)];
    for (int i = 63; i > maximumCodeLength; --i) {
        while (lengthCount[i] > 0) {
            int j = i - 2;
            while (lengthCount[j] == 0)
                --j;
            lengthCount[i] -= 2;
            lengthCount[i - 1] += 1;
            lengthCount[j + 1] += 2;
            lengthCount[j] -= 1;
        }
    }
    int longest = maximumCodeLength;
    while (lengthCount[longest] == 0)
        --longest;
    --lengthCount[longest];  // the reserved symbol's code

    HuffmanTable table;
    for (int length = 1; length <= maximumCodeLength; ++length)
        table.countOfLength[length] = static_cast<std::uint8_t>(lengthCount[length]);
    for (int size = 1; size < 64; ++size)
        for (int symbol = 0; symbol < categoryCount; ++symbol)
            if (codeSize[symbol] == size)
                table.symbols.push_back(static_cast<std::uint8_t>(symbol));
    // Canonical codes in order of length.
    unsigned code = 0;
    std::size_t k = 0;
    for (int length = 1; length <= maximumCodeLength; ++length) {
        for (int i = 0; i < table.countOfLength[length]; ++i, ++k) {
            const std::uint8_t symbol = table.symbols[k];
            table.code[symbol] = static_cast<std::uint16_t>(code++);
            table.length[symbol] = static_cast<std::uint8_t>(length);
        }
        code <<= 1;
    }
    table.symbols.resize(k);
    return table;
}

// Writes entropy-coded bits MSB first into memory large enough for them, stuffing a zero byte
// after every 0xFF. Whole 32-bit words go out at once when none of their bytes is 0xFF, as
// almost all do.
class BitWriter {
public:
    explicit BitWriter(std::uint8_t* out) : cursor_(out) {}

    // `count` ≤ 32.
    void put(std::uint32_t bits, int count)
    {
        accumulator_ = (accumulator_ << count) | bits;
        pending_ += count;
        if (pending_ >= 32) {
            pending_ -= 32;
            emitWord(static_cast<std::uint32_t>(accumulator_ >> pending_));
        }
    }

    // Flushes what is left, padding the last byte with one bits; returns the end of the data.
    std::uint8_t* finish()
    {
        if (pending_ % 8 != 0)
            put((1u << (8 - pending_ % 8)) - 1, 8 - pending_ % 8);
        while (pending_ >= 8) {
            pending_ -= 8;
            emitByte(static_cast<std::uint8_t>(accumulator_ >> pending_));
        }
        return cursor_;
    }

private:
    void emitByte(std::uint8_t byte)
    {
        *cursor_++ = byte;
        if (byte == 0xff)
            *cursor_++ = 0;
    }

    void emitWord(std::uint32_t word)
    {
        // A byte of 0xFF makes (its low seven bits + 1) carry into its top bit: all four at once.
        const bool hasFF = (((word & 0x7f7f7f7fu) + 0x01010101u) & word & 0x80808080u) != 0;
        if (hasFF) {
            for (int shift = 24; shift >= 0; shift -= 8)
                emitByte(static_cast<std::uint8_t>(word >> shift));
            return;
        }
        cursor_[0] = static_cast<std::uint8_t>(word >> 24);
        cursor_[1] = static_cast<std::uint8_t>(word >> 16);
        cursor_[2] = static_cast<std::uint8_t>(word >> 8);
        cursor_[3] = static_cast<std::uint8_t>(word);
        cursor_ += 4;
    }

    std::uint8_t* cursor_;
    std::uint64_t accumulator_ = 0;
    int pending_ = 0;
};

void putMarker(std::vector<std::uint8_t>& out, std::uint8_t marker)
{
    out.push_back(0xff);
    out.push_back(marker);
}

void putWord(std::vector<std::uint8_t>& out, unsigned value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xff));
}

void putHeaders(std::vector<std::uint8_t>& out, const LosslessJpegSamples& s, const HuffmanTable& table)
{
    putMarker(out, 0xd8);  // SOI

    putMarker(out, 0xc3);  // SOF3: lossless, Huffman coded
    putWord(out, 8 + 3 * unsigned(s.components));
    out.push_back(16);  // precision
    putWord(out, unsigned(s.height));
    putWord(out, unsigned(s.width));
    out.push_back(static_cast<std::uint8_t>(s.components));
    for (int c = 0; c < s.components; ++c) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0x11);  // no subsampling
        out.push_back(0);
    }

    putMarker(out, 0xc4);  // DHT: table 0 of class 0
    putWord(out, unsigned(2 + 1 + maximumCodeLength + table.symbols.size()));
    out.push_back(0x00);
    for (int length = 1; length <= maximumCodeLength; ++length)
        out.push_back(table.countOfLength[length]);
    out.insert(out.end(), table.symbols.begin(), table.symbols.end());

    putMarker(out, 0xda);  // SOS: every component, table 0, predictor 1, no point transform
    putWord(out, 6 + 2 * unsigned(s.components));
    out.push_back(static_cast<std::uint8_t>(s.components));
    for (int c = 0; c < s.components; ++c) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0x00);
    }
    out.push_back(1);  // predictor
    out.push_back(0);
    out.push_back(0);
}

}  // namespace

std::size_t encodeLosslessJpeg(const LosslessJpegSamples& samples, std::vector<std::uint8_t>& buffer)
{
    assert(samples.width >= 1 && samples.width <= 65535 && samples.height >= 1 && samples.height <= 65535);
    assert(samples.components >= 1 && samples.components <= 4);

    const HuffmanTable table = optimalTable(histogramOf(samples));

    std::vector<std::uint8_t> headers;
    putHeaders(headers, samples, table);
    // A sample takes at most 16 + 15 bits; stuffing can double the bytes.
    const std::size_t sampleCount = std::size_t(samples.width) * std::size_t(samples.height) * std::size_t(samples.components);
    const std::size_t bound = headers.size() + sampleCount * 8 + 16;
    if (buffer.size() < bound)
        buffer.resize(bound);
    std::copy(headers.begin(), headers.end(), buffer.begin());

    BitWriter bits(buffer.data() + headers.size());
    forEachDifference(samples, [&](int difference, std::ptrdiff_t) {
        const int category = categoryOf(difference);
        const auto symbol = std::size_t(category);
        // The category's code, then (but for category 16) the difference in `category` bits, a
        // negative one as its value minus one.
        const int extraBits = category & 15;
        const std::uint32_t extra = static_cast<std::uint32_t>(difference + (difference >> 31)) & ((1u << extraBits) - 1);
        bits.put((std::uint32_t(table.code[symbol]) << extraBits) | extra, table.length[symbol] + extraBits);
    });
    std::uint8_t* end = bits.finish();
    *end++ = 0xff;  // EOI
    *end++ = 0xd9;
    return std::size_t(end - buffer.data());
}

std::vector<std::uint8_t> encodeLosslessJpeg(const LosslessJpegSamples& samples)
{
    std::vector<std::uint8_t> buffer;
    buffer.resize(encodeLosslessJpeg(samples, buffer));
    return buffer;
}

}  // namespace quessel
