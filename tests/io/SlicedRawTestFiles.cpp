/*
 * Builds synthetic raw camera files for tests: sample values are encoded as a lossless JPEG,
 * optionally damaged on purpose, and wrapped in a little-endian TIFF container with a slice layout
 * entry. noisySamples makes repeatable input, losslessJpeg turns samples into a JPEG byte stream,
 * and writeSlicedRaw calls losslessJpeg and puts the result behind a hand-laid header. The Huffman
 * table segment and the codes used for the data both come from the same code lengths, so the two
 * agree. Offsets in the container are computed before any byte is written, so the write order has
 * to match them exactly.
 */
#include "io/SlicedRawTestFiles.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

namespace quessel::test {

namespace {

// Bits of a lossless JPEG's entropy-coded data, with a zero stuffed after every 0xFF byte.
class BitWriter {
public:
    // Appends the low length bits of value, highest first: put(5, 3) adds 1, 0, 1. A length of 0
    // adds nothing.
    void put(unsigned value, int length)
    {
        for (int bit = length - 1; bit >= 0; --bit) {
            current_ = static_cast<std::uint8_t>((current_ << 1) | ((value >> bit) & 1));
            if (++filled_ == 8)
                flush();
        }
    }
    // Pads the last partial byte with one bits, as JPEG requires before a marker. The padding goes
    // through put, so a byte that becomes 0xFF still gets its stuffed zero. The bytes stay in the
    // writer, so a new segment needs a new BitWriter.
    std::vector<std::uint8_t> finished()
    {
        while (filled_ != 0)
            put(1, 1);
        return bytes_;
    }

private:
    void flush()
    {
        bytes_.push_back(current_);
        if (current_ == 0xFF)
            bytes_.push_back(0);
        current_ = 0;
        filled_ = 0;
    }
    std::vector<std::uint8_t> bytes_;
    std::uint8_t current_ = 0;
    int filled_ = 0;
};

// Keeps only the low 16 bits of value, high byte first as JPEG segments want it.
void putBigEndian16(std::vector<std::uint8_t>& out, unsigned value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// A table's codes by class, assigned as JPEG does: shortest first, classes in order within a
// length, each code the one after the previous, widened by a zero bit with each longer length.
std::array<unsigned, 17> canonicalCodes(const CodeLengths& lengths)
{
    // Classes with length 0 have no code and stay at 0. With lengths 2, 2 and 3 for classes 0, 1
    // and 2, the codes are 00, 01 and 100: after 01 the counter is 2, which the step to length 3
    // doubles to 4.
    std::array<unsigned, 17> codes{};
    unsigned code = 0;
    for (int length = 1; length <= 16; ++length, code <<= 1)
        for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol)
            if (lengths[symbol] == length)
                codes[symbol] = code++;
    return codes;
}

// Writes the id, sixteen counts of codes per length, then the classes ordered by length and,
// within a length, by class. That is the order canonicalCodes numbers them in, so a decoder
// rebuilds the same codes.
void putHuffmanTable(std::vector<std::uint8_t>& out, int id, const CodeLengths& lengths)
{
    out.push_back(static_cast<std::uint8_t>(id));
    for (int length = 1; length <= 16; ++length)
        out.push_back(static_cast<std::uint8_t>(std::count(lengths.begin(), lengths.end(), length)));
    for (int length = 1; length <= 16; ++length)
        for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol)
            if (lengths[symbol] == length)
                out.push_back(static_cast<std::uint8_t>(symbol));
}

void putLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

// Expects jpegWidth * jpegHeight * components samples, interleaved by component, and at least one
// table, even when the damage leaves the table segment out, because encoding still uses its codes.
// Each table needs a code for every difference size that occurs.
std::vector<std::uint8_t> losslessJpeg(const std::vector<std::uint16_t>& samples, int jpegWidth, int jpegHeight,
                                       const LosslessJpegOptions& options)
{
    using Damage = LosslessJpegOptions::Damage;
    const int components = options.components, bits = options.bits;
    std::vector<std::uint8_t> out{0xFF, 0xD8, 0xFF, 0xC3};
    putBigEndian16(out, 8 + 3 * components);
    out.push_back(static_cast<std::uint8_t>(bits));
    putBigEndian16(out, static_cast<unsigned>(jpegHeight));
    putBigEndian16(out, static_cast<unsigned>(jpegWidth));
    out.push_back(static_cast<std::uint8_t>(components));
    for (int c = 0; c < components; ++c)
        out.insert(out.end(), {static_cast<std::uint8_t>(c + 1), 0x11, 0});
    // All tables are gathered first because they share one segment, whose length comes before
    // them.
    std::vector<std::uint8_t> tables;
    for (std::size_t t = 0; t < options.tables.size(); ++t)
        putHuffmanTable(tables, static_cast<int>(t), options.tables[t]);
    if (options.damage != Damage::noHuffmanTables) {
        out.insert(out.end(), {0xFF, 0xC4});
        putBigEndian16(out, static_cast<unsigned>(2 + tables.size()));
        out.insert(out.end(), tables.begin(), tables.end());
    }
    if (options.restartRows > 0) {
        out.insert(out.end(), {0xFF, 0xDD, 0, 4});
        // The restart interval counts columns of the JPEG, not single samples, hence rows times
        // jpegWidth.
        putBigEndian16(out, static_cast<unsigned>(options.restartRows * jpegWidth));
    }
    out.insert(out.end(), {0xFF, 0xDA});
    putBigEndian16(out, static_cast<unsigned>(6 + 2 * components));
    out.push_back(static_cast<std::uint8_t>(components));
    for (int c = 0; c < components; ++c)
        out.insert(out.end(), {static_cast<std::uint8_t>(c + 1), 0});
    out.insert(out.end(), {static_cast<std::uint8_t>(options.predictor), 0, 0});

    std::vector<std::array<unsigned, 17>> codes;
    for (const CodeLengths& lengths : options.tables)
        codes.push_back(canonicalCodes(lengths));
    BitWriter data;
    // Holds, per component, the prediction for column 0: the first sample of the row above, or
    // half the sample range at the start and after a restart, such as 2048 for 12 bits.
    std::vector<int> firstOfRow(static_cast<std::size_t>(components));
    const std::size_t rowLength = static_cast<std::size_t>(jpegWidth) * components;
    int restartMarkers = 0;
    for (int row = 0; row < jpegHeight; ++row) {
        const bool restarts = options.restartRows > 0 ? row % options.restartRows == 0 : row == 0;
        if (restarts) {
            if (row > 0) {
                std::vector<std::uint8_t> segment = data.finished();
                out.insert(out.end(), segment.begin(), segment.end());
                // The marker number cycles through 0 to 7. When markers are left out, the segments
                // are still padded and the predictions still reset.
                if (options.damage != Damage::restartMarkersMissing)
                    out.insert(out.end(), {0xFF, static_cast<std::uint8_t>(0xD0 + restartMarkers++ % 8)});
                // Without a fresh writer, the bytes already copied to out would be written a
                // second time.
                data = BitWriter();
            }
            std::fill(firstOfRow.begin(), firstOfRow.end(), 1 << (bits - 1));
        }
        const std::uint16_t* line = samples.data() + row * rowLength;
        const std::uint16_t* above = row > 0 ? line - rowLength : nullptr;
        for (int column = 0; column < jpegWidth; ++column)
            for (int c = 0; c < components; ++c) {
                const std::size_t at = static_cast<std::size_t>(column * components + c);
                const int value = line[at];
                int prediction = 0;
                if (column == 0) {
                    prediction = firstOfRow[static_cast<std::size_t>(c)];
                    firstOfRow[static_cast<std::size_t>(c)] = value;
                } else {
                    prediction = options.predictor == 2 && row > 0 ? above[at] : line[at - components];
                }
                // Differences modulo 2^16, as the standard has them.
                int difference = (value - prediction) & 0xFFFF;
                if (difference >= 0x8000)
                    difference -= 0x10000;
                int size = 0;
                // Size is the number of bits in the magnitude: 0 for 0, 3 for 5 or -5, 16 for
                // -32768.
                while (size < 16 && (std::abs(difference) >> size) != 0)
                    ++size;
                if (difference == -0x8000)
                    size = 16;
                const std::size_t table = std::min<std::size_t>(static_cast<std::size_t>(c), codes.size() - 1);
                const bool breakCode = options.damage == Damage::codeNoTableHas && row == 3 && column == 5;
                // Stray one bits go in ahead of the real code, for each component at this
                // position. An image without row 3 or column 5 stays undamaged.
                if (breakCode)
                    data.put(0x1F, 5);
                data.put(codes[table][static_cast<std::size_t>(size)], options.tables[table][static_cast<std::size_t>(size)]);
                // Negative values are stored offset so that their top bit is 0: 5 becomes 101, and
                // -5 becomes -5 + 8 - 1 = 2, or 010. Size 16 stands for a single value and has no
                // extra bits.
                if (size > 0 && size < 16)
                    data.put(static_cast<unsigned>(difference > 0 ? difference : difference + (1 << size) - 1), size);
            }
    }
    // With restarts this is only the last segment, so the damage below falls after the last
    // restart.
    std::vector<std::uint8_t> entropy = data.finished();
    if (options.damage == Damage::lastByteMissing) {
        // A stuffed zero is not data, so a final 0xFF goes together with its zero.
        const bool stuffed = entropy.size() >= 2 && entropy[entropy.size() - 2] == 0xFF && entropy.back() == 0;
        entropy.resize(entropy.size() - (stuffed ? 2 : 1));
    }
    if (options.damage == Damage::markerInsideTheScan)
        entropy.insert(entropy.begin() + static_cast<std::ptrdiff_t>(entropy.size() / 2), {0xFF, 0xD9});
    // Returns early, so neither an end marker nor trailing zeros follow the cut.
    if (options.damage == Damage::truncatedScan) {
        entropy.resize(entropy.size() * 2 / 3);
        out.insert(out.end(), entropy.begin(), entropy.end());
        return out;
    }
    out.insert(out.end(), entropy.begin(), entropy.end());
    // The zeros take the place of the end marker.
    if (options.trailingZeroBytes > 0)
        out.resize(out.size() + options.trailingZeroBytes, 0);
    else
        out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// Samples are encoded in the order given; nothing here rearranges them into slices. rawWidth must
// be a multiple of the component count, or the JPEG rows would come out shorter than the raw rows.
// A negative lastSliceWidth means the rest of the width: 100 wide with two slices of 30 gives 40.
void writeSlicedRaw(const std::filesystem::path& path, const std::vector<std::uint16_t>& samples, int rawWidth,
                    int rawHeight, int sliceCount, int sliceWidth, const LosslessJpegOptions& options,
                    int lastSliceWidth)
{
    const std::vector<std::uint8_t> jpeg = losslessJpeg(samples, rawWidth / options.components, rawHeight, options);
    // The explicit lengths keep the closing zero, which the counts 6 and 14 in the entries
    // include.
    const std::string make("Canon\0", 6), model("Canon EOS 30D\0", 14);
    // Has to equal the number of entry calls below, since the later offsets depend on it: with 6
    // entries the extra data starts at 16 + 2 + 72 + 4 = 94 and the JPEG at 122.
    constexpr int entries = 6;
    const std::uint32_t ifdOffset = 16, extraOffset = ifdOffset + 2 + 12 * entries + 4;
    const std::uint32_t makeOffset = extraOffset, modelOffset = makeOffset + 6, slicesOffset = modelOffset + 14;
    const std::uint32_t jpegOffset = slicesOffset + 8;

    std::vector<std::uint8_t> file{'I', 'I', 42, 0};
    putLittleEndian(file, ifdOffset, 4);
    // These eight bytes fill the header up to offset 16, where the directory starts.
    file.insert(file.end(), {'C', 'R', 2, 0, 0, 0, 0, 0});
    putLittleEndian(file, entries, 2);
    auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        putLittleEndian(file, tag, 2);
        putLittleEndian(file, type, 2);
        putLittleEndian(file, count, 4);
        putLittleEndian(file, value, 4);
    };
    // TIFF wants entries in ascending tag order.
    entry(259, 3, 1, 6);  // compression: old-style JPEG
    entry(271, 2, 6, makeOffset);
    entry(272, 2, 14, modelOffset);
    entry(273, 4, 1, jpegOffset);
    entry(279, 4, 1, static_cast<std::uint32_t>(jpeg.size()));
    entry(50752, 3, 3, slicesOffset);  // Canon's slice layout
    // A zero offset to the next directory ends the chain.
    putLittleEndian(file, 0, 4);
    file.insert(file.end(), make.begin(), make.end());
    file.insert(file.end(), model.begin(), model.end());
    putLittleEndian(file, static_cast<std::uint32_t>(sliceCount), 2);
    putLittleEndian(file, static_cast<std::uint32_t>(sliceWidth), 2);
    putLittleEndian(file, static_cast<std::uint32_t>(lastSliceWidth < 0 ? rawWidth - sliceCount * sliceWidth : lastSliceWidth),
                    2);
    // Pads the three slice values to the 8 bytes reserved for them in jpegOffset.
    putLittleEndian(file, 0, 2);
    file.insert(file.end(), jpeg.begin(), jpeg.end());
    // The stream is a temporary, so the file is closed when this statement ends.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));
}

std::vector<std::uint16_t> noisySamples(int width, int height, int bits)
{
    // The fixed seed gives the same samples on each call with the same arguments.
    std::mt19937 random(11);
    // The ramp is laid out for 12 bits and scaled up for deeper samples, by 4 for 14 bits; below
    // 12 bits the scale stays 1 and the clamp cuts it to range.
    const int largest = (1 << bits) - 1, scale = 1 << (bits - 12 > 0 ? bits - 12 : 0);
    std::uniform_int_distribution<int> noise(-300 * scale, 300 * scale), anywhere(0, largest);
    std::vector<std::uint16_t> samples(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int ramp = (900 + (x * 37 + y * 11) % 1500) * scale + noise(random);
            // Each 13th sample is drawn from the full range, which brings in large differences
            // between neighbours that the ramp and its noise rarely give.
            samples[static_cast<std::size_t>(y) * width + x] =
                static_cast<std::uint16_t>((y * width + x) % 13 == 0 ? anywhere(random) : std::clamp(ramp, 0, largest));
        }
    return samples;
}

}  // namespace quessel::test
