#include "io/LosslessDngTestFiles.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "app/dng/LosslessJpegEncoder.h"
#include "io/SlicedRawTestFiles.h"

namespace quessel::test {

namespace {

void putLittleEndian(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t littleEndianAt(const std::vector<std::uint8_t>& bytes, std::size_t at, int count)
{
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes.at(at + static_cast<std::size_t>(i));
    return value;
}

// A directory entry's values, little-endian: kept in the entry when they fit in four bytes,
// after the directory otherwise.
struct Entry {
    std::uint16_t tag;
    std::uint16_t type;  // 1 byte, 2 ASCII, 3 short, 4 long, 5 rational, 10 signed rational
    std::uint32_t count;
    std::vector<std::uint8_t> values;
};

constexpr int typeSize(std::uint16_t type)
{
    return type == 3 ? 2 : type == 4 ? 4 : type == 5 || type == 10 ? 8 : 1;
}

Entry numbers(std::uint16_t tag, std::uint16_t type, const std::vector<std::int64_t>& values)
{
    Entry entry{tag, type, static_cast<std::uint32_t>(values.size() / (type == 5 || type == 10 ? 2 : 1)), {}};
    for (const std::int64_t value : values)
        putLittleEndian(entry.values, static_cast<std::uint64_t>(value), type == 5 || type == 10 ? 4 : typeSize(type));
    return entry;
}

Entry text(std::uint16_t tag, const std::string& value)
{
    Entry entry{tag, 2, static_cast<std::uint32_t>(value.size() + 1), {value.begin(), value.end()}};
    entry.values.push_back(0);
    return entry;
}

// The frame of the tile whose top left photosite is (left, top): its rows as pairs of photosites,
// each pair a pixel of two components; photosites beyond the image are those two columns or rows
// back, of the same colour. At 16 bits by the application's encoder, at fewer by the tests' own.
std::vector<std::uint8_t> tileFrame(const std::vector<std::uint16_t>& photosites, int width, int height, int left,
                                    int top, int tileSize, int bits)
{
    std::vector<std::uint16_t> tile(static_cast<std::size_t>(tileSize) * static_cast<std::size_t>(tileSize));
    auto inside = [](int at, int size) { return at < size ? at : size - 2 + (at - size) % 2; };
    for (int y = 0; y < tileSize; ++y)
        for (int x = 0; x < tileSize; ++x)
            tile[static_cast<std::size_t>(y * tileSize + x)] =
                photosites[static_cast<std::size_t>(inside(top + y, height) * width + inside(left + x, width))];
    if (bits < 16) {
        LosslessJpegOptions options;
        options.bits = bits;
        options.tables = {cameraCodes};
        return losslessJpeg(tile, tileSize / 2, tileSize, options);
    }
    quessel::LosslessJpegSamples samples;
    samples.data = tile.data();
    samples.rowStride = tileSize;
    samples.width = tileSize / 2;
    samples.height = tileSize;
    samples.components = 2;
    return quessel::encodeLosslessJpeg(samples);
}

void putBigEndian16(std::vector<std::uint8_t>& out, unsigned value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// A JPEG marker segment: marker, length, body.
void putSegment(std::vector<std::uint8_t>& out, std::uint8_t marker, const std::vector<std::uint8_t>& body)
{
    out.insert(out.end(), {0xFF, marker});
    putBigEndian16(out, static_cast<unsigned>(body.size() + 2));
    out.insert(out.end(), body.begin(), body.end());
}

// An extended sequential DCT frame of one 12-bit component, `width` × `height`, of blocks holding
// only their DC coefficient, each one more than the block before (DC difference 1, class 1), every
// block's coefficients ending at once: a quantisation table whose first entry is 8, a DC table of
// 4-bit codes for classes 0 to 11, an AC table in which the end-of-block code is a single 0 bit.
std::vector<std::uint8_t> dctFrame(int width, int height)
{
    std::vector<std::uint8_t> out{0xFF, 0xD8};
    std::vector<std::uint8_t> quantisation{0x10};  // 16-bit entries, table 0
    for (int entry = 0; entry < 64; ++entry)
        putBigEndian16(quantisation, entry == 0 ? 8 : 1);
    putSegment(out, 0xDB, quantisation);
    std::vector<std::uint8_t> frame{12};
    putBigEndian16(frame, static_cast<unsigned>(height));
    putBigEndian16(frame, static_cast<unsigned>(width));
    frame.insert(frame.end(), {1, 1, 0x11, 0});
    putSegment(out, 0xC1, frame);
    std::vector<std::uint8_t> tables{0x00, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (std::uint8_t symbol = 0; symbol < 12; ++symbol)
        tables.push_back(symbol);
    tables.insert(tables.end(), {0x10, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01});
    putSegment(out, 0xC4, tables);
    putSegment(out, 0xDA, {1, 1, 0x00, 0, 63, 0});
    // Per block: the DC class 1 (code 0001), the difference 1 (bit 1), end of block (bit 0): six
    // bits; blocks are packed four to three bytes, padded with one bits.
    const int blocks = (width / 8) * (height / 8);
    std::uint32_t bits = 0;
    int count = 0;
    for (int block = 0; block < blocks; ++block) {
        bits = (bits << 6) | 0b000110;
        count += 6;
        while (count >= 8) {
            out.push_back(static_cast<std::uint8_t>(bits >> (count - 8)));
            count -= 8;
        }
    }
    if (count > 0)
        out.push_back(static_cast<std::uint8_t>((bits << (8 - count)) | ((1u << (8 - count)) - 1)));
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// A mosaic DNG (red, green / green, blue; white at 4095) whose square tiles of `tileSize`
// photosites are `frames`, left to right, then top down, its samples of `bitsPerSample` bits.
std::vector<std::uint8_t> mosaicDngOfTiles(const std::vector<std::vector<std::uint8_t>>& frames, int width,
                                           int height, int tileSize, int bitsPerSample)
{
    const auto tiles = static_cast<std::int64_t>(frames.size());
    std::vector<Entry> entries = {
        numbers(254, 4, {0}),
        numbers(256, 4, {width}),
        numbers(257, 4, {height}),
        numbers(258, 3, {bitsPerSample}),
        numbers(259, 3, {7}),       // lossless JPEG
        numbers(262, 3, {32803}),   // colour filter array
        text(271, "Quessel"),
        text(272, "Test Lossless Mosaic"),
        numbers(274, 3, {1}),
        numbers(277, 3, {1}),
        numbers(284, 3, {1}),
        numbers(322, 4, {tileSize}),
        numbers(323, 4, {tileSize}),
        numbers(324, 4, std::vector<std::int64_t>(static_cast<std::size_t>(tiles))),  // filled in below
        numbers(325, 4, std::vector<std::int64_t>(static_cast<std::size_t>(tiles))),
        numbers(33421, 3, {2, 2}),
        numbers(33422, 1, {0, 1, 1, 2}),
        numbers(50706, 1, {1, 4, 0, 0}),
        text(50708, "Quessel Test Lossless Mosaic"),
        numbers(50717, 4, {4095}),
        // XYZ (D65) to camera: linear sRGB's matrix, in ten-thousandths.
        numbers(50721, 10, {32406, 10000, -15372, 10000, -4986, 10000, -9689, 10000, 18758, 10000, 415, 10000, 557,
                            10000, -2040, 10000, 10570, 10000}),
        numbers(50728, 5, {1, 1, 1, 1, 1, 1}),
        numbers(50778, 3, {21}),  // D65
    };
    // Header, directory, the values that do not fit their entries, then the frames.
    const std::size_t directoryAt = 8, valuesAt = directoryAt + 2 + 12 * entries.size() + 4;
    std::size_t framesAt = valuesAt;
    for (const Entry& entry : entries)
        if (entry.values.size() > 4)
            framesAt += (entry.values.size() + 1) & ~std::size_t(1);
    auto valuesOf = [&entries](std::uint16_t tag) -> std::vector<std::uint8_t>& {
        return std::find_if(entries.begin(), entries.end(), [tag](const Entry& entry) { return entry.tag == tag; })
            ->values;
    };
    std::vector<std::uint8_t>& offsets = valuesOf(324);
    std::vector<std::uint8_t>& byteCounts = valuesOf(325);
    std::size_t frameAt = framesAt;
    for (std::size_t t = 0; t < frames.size(); ++t) {
        for (std::size_t i = 0; i < 4; ++i) {
            offsets[4 * t + i] = static_cast<std::uint8_t>(frameAt >> (8 * i));
            byteCounts[4 * t + i] = static_cast<std::uint8_t>(frames[t].size() >> (8 * i));
        }
        frameAt += frames[t].size();
    }

    std::vector<std::uint8_t> file{'I', 'I', 42, 0};
    putLittleEndian(file, directoryAt, 4);
    putLittleEndian(file, entries.size(), 2);
    std::vector<std::uint8_t> values;
    for (const Entry& entry : entries) {
        putLittleEndian(file, entry.tag, 2);
        putLittleEndian(file, entry.type, 2);
        putLittleEndian(file, entry.count, 4);
        if (entry.values.size() <= 4) {
            std::vector<std::uint8_t> kept = entry.values;
            kept.resize(4, 0);
            file.insert(file.end(), kept.begin(), kept.end());
        } else {
            putLittleEndian(file, valuesAt + values.size(), 4);
            values.insert(values.end(), entry.values.begin(), entry.values.end());
            values.resize((values.size() + 1) & ~std::size_t(1), 0);
        }
    }
    putLittleEndian(file, 0, 4);  // no further directory
    file.insert(file.end(), values.begin(), values.end());
    for (const std::vector<std::uint8_t>& frame : frames)
        file.insert(file.end(), frame.begin(), frame.end());
    return file;
}

}  // namespace

std::vector<std::uint8_t> losslessMosaicDng(const std::vector<std::uint16_t>& photosites, int width, int height,
                                            int tileSize, int bitsPerSample)
{
    std::vector<std::vector<std::uint8_t>> frames;
    for (int top = 0; top < height; top += tileSize)
        for (int left = 0; left < width; left += tileSize)
            frames.push_back(tileFrame(photosites, width, height, left, top, tileSize, bitsPerSample));
    return mosaicDngOfTiles(frames, width, height, tileSize, bitsPerSample);
}

std::vector<std::uint8_t> dctMosaicDng(int width, int height, int tileSize)
{
    const int tilesAcross = (width + tileSize - 1) / tileSize, tilesDown = (height + tileSize - 1) / tileSize;
    const std::vector<std::vector<std::uint8_t>> frames(static_cast<std::size_t>(tilesAcross * tilesDown),
                                                        dctFrame(2 * tileSize, tileSize / 2));
    return mosaicDngOfTiles(frames, width, height, tileSize, 12);
}

StoredTiles storedTiles(const std::vector<std::uint8_t>& tiff)
{
    if (tiff.size() < 8 || tiff[0] != 'I' || tiff[1] != 'I')
        throw std::runtime_error("not a little-endian TIFF");
    const std::size_t directory = littleEndianAt(tiff, 4, 4);
    const std::uint32_t entries = littleEndianAt(tiff, directory, 2);
    for (std::uint32_t index = 0; index < entries; ++index) {
        const std::size_t at = directory + 2 + 12 * index;
        if (littleEndianAt(tiff, at, 2) != 324)
            continue;
        if (littleEndianAt(tiff, at + 2, 2) != 4)
            throw std::runtime_error("tile offsets that are no LONGs");
        const std::uint32_t count = littleEndianAt(tiff, at + 4, 4);
        const std::size_t first = count == 1 ? at + 8 : littleEndianAt(tiff, at + 8, 4);
        StoredTiles tiles;
        for (std::uint32_t tile = 0; tile < count; ++tile) {
            tiles.offsetEntries.push_back(first + 4 * tile);
            tiles.offsets.push_back(littleEndianAt(tiff, first + 4 * tile, 4));
        }
        return tiles;
    }
    throw std::runtime_error("no tiles");
}

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace quessel::test
