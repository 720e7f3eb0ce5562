// Lossless-JPEG DNGs: LibRaw's walk over their tiles, the frames it places, and files whose tiles
// are whole or damaged, made by the test with the application's lossless-JPEG encoder and DNG
// writer.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libraw/libraw.h>

#include "Brisane/io/LosslessDngTiles.h"
#include "Brisane/io/RawDeveloper.h"
#include "Brisane/io/SlicedJpegRawProcessor.h"
#include "app/dng/DNGWriter.h"
#include "io/LosslessDngTestFiles.h"
#include "io/RawDevelopmentComparison.h"
#include "io/SlicedRawTestFiles.h"
#include "support/TestPaths.h"

namespace brisane {
namespace {

using quessel::test::TemporaryDirectory;
using Bytes = std::vector<std::uint8_t>;

// ---- LibRaw's walk over the tiles ----

std::vector<LosslessDngTile> walkedTiles(const LosslessDngLayout& layout, bool& endless)
{
    LosslessDngTileWalk walk(layout);
    std::vector<LosslessDngTile> tiles;
    while (const std::optional<LosslessDngTile> tile = walk.next())
        tiles.push_back(*tile);
    endless = walk.endless();
    return tiles;
}

LosslessDngLayout layoutOf(std::uint32_t rawWidth, std::uint32_t rawHeight, std::uint32_t tileWidth,
                           std::uint32_t tileLength)
{
    LosslessDngLayout layout;
    layout.rawWidth = rawWidth;
    layout.rawHeight = rawHeight;
    layout.tileWidth = tileWidth;
    layout.tileLength = tileLength;
    return layout;
}

TEST(LosslessDngTileWalk, GoesLeftToRightThenDownAsLibRawDoes)
{
    constexpr std::uint32_t untiled = INT_MAX;
    struct Row {
        const char* name;
        LosslessDngLayout layout;
        std::vector<LosslessDngTile> tiles;
        bool endless = false;
    };
    const std::vector<Row> rows = {
        {"tiles with partial ones at the edges", layoutOf(80, 40, 32, 32),
         {{0, 0}, {0, 32}, {0, 64}, {32, 0}, {32, 32}, {32, 64}}},
        {"tiles that fit exactly", layoutOf(64, 32, 32, 32), {{0, 0}, {0, 32}}},
        {"one tile wider and longer than the image", layoutOf(20, 10, 32, 32), {{0, 0}}},
        {"no tiles: one frame", layoutOf(80, 40, untiled, untiled), {{0, 0}}},
        {"a tile of no width", layoutOf(4, 3, 0, 32), {}, true},
        {"a tile of no length", layoutOf(4, 3, 32, 0), {}, true},
        {"tiles as long as LibRaw's counters go", layoutOf(4, 3, 4, 0xFFFFFFFF), {{0, 0}}},
        {"an image of no width", layoutOf(0, 3, 32, 32), {}, true},
        {"an image of no rows", layoutOf(4, 0, 32, 32), {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bool endless = false;
        const std::vector<LosslessDngTile> tiles = walkedTiles(row.layout, endless);
        EXPECT_EQ(endless, row.endless);
        if (!row.endless) {
            EXPECT_TRUE(tiles == row.tiles);
        }
    }
}

// ---- A tile's frame against the photosites LibRaw places from it ----

// A mosaic in square tiles.
LosslessDngLayout mosaic(std::uint32_t rawWidth, std::uint32_t rawHeight, std::uint32_t tileSize)
{
    return layoutOf(rawWidth, rawHeight, tileSize, tileSize);
}

LosslessDngLayout withSamples(LosslessDngLayout layout, std::uint32_t samples)
{
    layout.samplesPerPhotosite = samples;
    return layout;
}

// A frame at a tile, and whether it fills the tile.
struct FrameAtTile {
    const char* name;
    LosslessJpegFrame frame;
    LosslessDngLayout layout;
    LosslessDngTile tile;
    bool fills;
};

void expectFills(const std::vector<FrameAtTile>& rows,
                 bool (*fills)(const LosslessJpegFrame&, const LosslessDngLayout&, const LosslessDngTile&))
{
    for (const FrameAtTile& row : rows)
        EXPECT_EQ(fills(row.frame, row.layout, row.tile), row.fills) << row.name;
}

TEST(LosslessDngFrame, FillsItsTileWhenLibRawPlacesAPhotositeOnEveryOneOfTheTileInTheImage)
{
    auto linear = [](std::uint32_t rawWidth, std::uint32_t rawHeight, std::uint32_t tileSize, std::uint32_t samples) {
        LosslessDngLayout layout = layoutOf(rawWidth, rawHeight, tileSize, tileSize);
        layout.mosaic = false;
        layout.samplesPerPhotosite = samples;
        return layout;
    };
    auto untiled = [](LosslessDngLayout layout) {
        layout.tileWidth = layout.tileLength = INT_MAX;
        return layout;
    };
    const std::vector<FrameAtTile> rows = {
        {"a mosaic tile as pairs of photosites", {16, 32, 2}, mosaic(80, 40, 32), {0, 0}, true},
        {"the same frame one row short", {16, 31, 2}, mosaic(80, 40, 32), {0, 0}, false},
        {"the same frame one row long", {16, 33, 2}, mosaic(80, 40, 32), {0, 0}, false},
        {"a mosaic tile as single photosites", {32, 32, 1}, mosaic(80, 40, 32), {0, 0}, true},
        {"a mosaic tile as two image rows a frame row", {32, 16, 2}, mosaic(80, 40, 32), {0, 0}, true},
        {"a padded tile at the bottom right", {16, 32, 2}, mosaic(80, 40, 32), {32, 64}, true},
        {"a bottom tile ending with the image", {16, 8, 2}, mosaic(80, 40, 32), {32, 0}, true},
        {"a bottom tile ending above the image's end", {16, 7, 2}, mosaic(80, 40, 32), {32, 0}, false},
        {"a tile wider than the image", {16, 32, 2}, mosaic(20, 40, 32), {0, 0}, false},
        {"a mosaic of two samples a photosite", {32, 32, 2}, withSamples(mosaic(80, 40, 32), 2), {0, 0}, true},
        {"a mosaic of three samples a photosite from a frame of two", {16, 32, 2}, withSamples(mosaic(80, 40, 32), 3),
         {0, 0}, false},
        {"a linear tile of three samples", {32, 32, 3}, linear(80, 40, 32, 3), {0, 0}, true},
        {"a linear tile of fewer samples than its photosites take", {32, 32, 1}, linear(80, 40, 32, 3), {0, 0},
         false},
        {"a mosaic tile as half rows", {8, 64, 2}, mosaic(80, 40, 32), {0, 0}, true},
        {"a frame whose rows straddle the tile's", {12, 43, 2}, mosaic(80, 40, 32), {0, 0}, false},
        {"one frame for the whole image", {40, 40, 2}, untiled(mosaic(80, 40, 32)), {0, 0}, true},
        {"one tile padded below the image", {40, 48, 2}, untiled(mosaic(80, 40, 32)), {0, 0}, true},
        {"one tile padded right of the image", {48, 48, 2}, untiled(mosaic(80, 40, 32)), {0, 0}, false},
        {"the first of several strips", {40, 20, 2}, untiled(mosaic(80, 40, 32)), {0, 0}, false},
        // LibRaw takes such rows sample by sample.
        {"a grey image whose frame rows hold an image row", {20, 40, 4}, untiled(linear(80, 40, 32, 1)), {0, 0},
         true},
        {"no rows", {16, 0, 2}, mosaic(80, 40, 32), {0, 0}, false},
    };
    expectFills(rows, frameFillsTile);
}

TEST(LosslessDngDctFrame, FillsItsTileWhenLibRawsBlocksCoverEveryPhotositeOfTheTileInTheImage)
{
    const std::vector<FrameAtTile> rows = {
        {"twice the tile's width, half its length", {64, 16, 1}, mosaic(80, 40, 32), {0, 0}, true},
        {"half the rows", {64, 8, 1}, mosaic(80, 40, 32), {0, 0}, false},
        {"rows beyond the tile", {64, 24, 1}, mosaic(80, 40, 32), {0, 0}, false},
        {"a last block row not whole, so not placed", {64, 17, 1}, mosaic(80, 40, 32), {0, 0}, true},
        {"as wide as the tile: even rows only", {32, 32, 1}, mosaic(80, 40, 32), {0, 0}, false},
        {"four times the tile's width", {128, 8, 1}, mosaic(80, 40, 32), {0, 0}, false},
        {"a bottom tile ending with the image", {64, 8, 1}, mosaic(80, 40, 32), {32, 0}, true},
        {"a bottom tile of blocks none of which is whole", {64, 4, 1}, mosaic(80, 40, 32), {32, 0}, false},
        {"two components", {64, 16, 2}, mosaic(80, 40, 32), {0, 0}, false},
        {"tiles of a width that is no multiple of 8", {40, 10, 1}, mosaic(80, 40, 20), {0, 0}, false},
        {"photosites of three samples", {64, 16, 1}, withSamples(mosaic(80, 40, 32), 3), {0, 0}, false},
        {"an image without tiles", {160, 20, 1}, layoutOf(80, 40, INT_MAX, INT_MAX), {0, 0}, false},
    };
    expectFills(rows, dctFrameFillsTile);
}

// ---- Lossless-JPEG DNGs unpacked and developed ----

void noteDngDataError(void* reported, const char*, const int)
{
    *static_cast<bool*>(reported) = true;
}

// What unpacking a file left behind.
struct DngUnpacking {
    bool opened = false;
    bool succeeded = false;
    bool dataError = false;
    bool damagedTile = false;  // the processor found a damaged tile, and nothing was unpacked
    std::vector<std::uint16_t> photosites;  // a mosaic's, or every colour of a linear image's
    bool whole() const { return succeeded && !dataError; }
};

std::vector<std::uint16_t> unpackedPhotosites(const LibRaw& processor)
{
    const libraw_rawdata_t& data = processor.imgdata.rawdata;
    const libraw_image_sizes_t& sizes = processor.imgdata.sizes;
    const std::size_t width = sizes.raw_width, height = sizes.raw_height;
    if (data.raw_image != nullptr)
        return {data.raw_image, data.raw_image + width * height};
    std::vector<std::uint16_t> samples;
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x)
            for (std::size_t c = 0; c < 3; ++c) {
                if (data.color4_image != nullptr)
                    samples.push_back(data.color4_image[y * (sizes.raw_pitch / 8) + x][c]);
                else if (data.color3_image != nullptr)
                    samples.push_back(data.color3_image[y * (sizes.raw_pitch / 6) + x][c]);
            }
    return samples;
}

enum class DngLoading {
    libRaw,             // LibRaw's own, unchecked
    checked,            // the processor's, its checks reading the file on the worker threads
    checkedFromMemory,  // the same through a stream that names no file: checked one tile at a time
};

DngUnpacking unpackDng(const std::filesystem::path& path, DngLoading loading)
{
    const Bytes bytes = quessel::test::fileBytes(path);  // outlives the processor
    auto processor = std::make_unique<SlicedJpegRawProcessor>();
    DngUnpacking unpacked;
    processor->set_dataerror_handler(noteDngDataError, &unpacked.dataError);
    const int opened = loading == DngLoading::checkedFromMemory
        ? processor->open_buffer(const_cast<std::uint8_t*>(bytes.data()), bytes.size())
        : processor->open_file(path.c_str());
    unpacked.opened = opened == LIBRAW_SUCCESS;
    if (!unpacked.opened)
        return unpacked;
    unpacked.damagedTile = loading != DngLoading::libRaw && processor->hasDamagedLosslessDngTile();
    if (unpacked.damagedTile)
        return unpacked;
    unpacked.succeeded = processor->unpack() == LIBRAW_SUCCESS;
    if (unpacked.succeeded)
        unpacked.photosites = unpackedPhotosites(*processor);
    return unpacked;
}

// The kinds of lossless DNG: a mosaic in square tiles (six here, the right and lower ones padded),
// coded at 16 bits or at the 12 of its samples, and the application's own linear DNG (two tiles of
// three samples a pixel, or one tile padded below the image, which LibRaw takes for a frame
// without tiles); and the mosaic in DCT tiles as some cinema cameras store it
// (quessel::test::dctMosaicDng).
enum class DngKind { mosaic, mosaicOf12BitSamples, linear, linearInOneTile, dctMosaic };

Bytes losslessDng(DngKind kind, const TemporaryDirectory& folder)
{
    if (kind == DngKind::mosaic || kind == DngKind::mosaicOf12BitSamples)
        return quessel::test::losslessMosaicDng(quessel::test::noisySamples(80, 40), 80, 40, 32,
                                                kind == DngKind::mosaic ? 16 : 12);
    if (kind == DngKind::dctMosaic)
        return quessel::test::dctMosaicDng(80, 40, 32);
    const int width = kind == DngKind::linear ? 300 : 256, height = 40;
    const std::vector<std::uint16_t> rgb = quessel::test::noisySamples(width * 3, height, 16);
    quessel::DNGWriter::writeLinearDNG(rgb.data(), width, height, width * 3 * 2, 3, {}, folder / "linear.dng");
    return quessel::test::fileBytes(folder / "linear.dng");
}

const char* dngKindName(DngKind kind)
{
    switch (kind) {
    case DngKind::mosaic: return "a mosaic";
    case DngKind::mosaicOf12BitSamples: return "a mosaic of 12-bit samples";
    case DngKind::linear: return "a linear DNG";
    case DngKind::linearInOneTile: return "a linear DNG in one tile";
    case DngKind::dctMosaic: return "a mosaic in DCT tiles";
    }
    return "";
}

// The photosites LibRaw decodes from quessel::test::dctMosaicDng: block k of each tile's frame
// (frame rows of 2 · tileSize / 8 blocks) is 2049 + k throughout, its rows placed two apart, those
// of the frame's left half on the tile's even rows, of its right half on the odd ones.
std::vector<std::uint16_t> dctMosaicPhotosites(int width, int height, int tileSize)
{
    std::vector<std::uint16_t> photosites(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const int blocksAFrameRow = 2 * tileSize / 8;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int row = y % tileSize, column = x % tileSize;
            const int block = row / 16 * blocksAFrameRow + (row % 2) * (tileSize / 8) + column / 8;
            photosites[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                static_cast<std::uint16_t>(2049 + block);
        }
    return photosites;
}

TEST(LosslessDng, UnpacksAndDevelopsAsLibRawDoes)
{
    TemporaryDirectory folder;
    for (DngKind kind : {DngKind::mosaic, DngKind::mosaicOf12BitSamples, DngKind::linear, DngKind::linearInOneTile,
                         DngKind::dctMosaic}) {
        SCOPED_TRACE(dngKindName(kind));
        const auto path = folder / "intact.dng";
        const Bytes bytes = losslessDng(kind, folder);
        EXPECT_EQ(quessel::test::storedTiles(bytes).offsets.size(),
                  std::size_t(kind == DngKind::linear ? 2 : kind == DngKind::linearInOneTile ? 1 : 6));
        quessel::test::writeFileBytes(path, bytes);

        const DngUnpacking reference = unpackDng(path, DngLoading::libRaw);
        ASSERT_TRUE(reference.whole());
        if (kind == DngKind::dctMosaic) {
            EXPECT_TRUE(reference.photosites == dctMosaicPhotosites(80, 40, 32));
        }
        for (DngLoading loading : {DngLoading::checked, DngLoading::checkedFromMemory}) {
            const DngUnpacking ours = unpackDng(path, loading);
            EXPECT_FALSE(ours.damagedTile);
            EXPECT_TRUE(ours.whole());
            EXPECT_TRUE(ours.photosites == reference.photosites);
        }
        for (RawDemosaicking demosaicking : {RawDemosaicking::parallelBands, RawDemosaicking::libRaw})
            EXPECT_EQ(developRawFile(path, RawDevelopmentScale::full, demosaicking).outcome,
                      RawDevelopment::Outcome::developed);
    }
}

// ---- Damaged tiles ----

// Where the frame at `frame` has its first `marker` (0xFF then `marker`).
std::size_t markerOf(const Bytes& bytes, std::size_t frame, std::uint8_t marker)
{
    for (std::size_t at = frame; at + 1 < bytes.size(); ++at)
        if (bytes[at] == 0xFF && bytes[at + 1] == marker)
            return at;
    throw std::runtime_error("no such marker");
}

// A place halfway through the scan of the frame at `frame`, past a byte that is not 0xFF (bytes
// written there begin a code, or a marker, of their own).
std::size_t halfwayThroughTheScan(const Bytes& bytes, std::size_t frame)
{
    const std::size_t scan = markerOf(bytes, frame, 0xDA), end = markerOf(bytes, scan + 2, 0xD9);
    std::size_t at = scan + (end - scan) / 2;
    while (bytes[at - 1] == 0xFF)
        ++at;
    return at;
}

void writeBigEndian16(Bytes& bytes, std::size_t at, unsigned value)
{
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value);
}

// The kinds a damage is made in: those of lossless tiles, or those that end with their last tile.
const std::vector<DngKind> losslessKinds = {DngKind::mosaic, DngKind::mosaicOf12BitSamples, DngKind::linear};
const std::vector<DngKind> endingWithTheLastTile = {DngKind::mosaic, DngKind::mosaicOf12BitSamples,
                                                    DngKind::dctMosaic};

struct TileDamage {
    const char* name;
    // Damages the file's second tile (or its last one).
    std::function<void(Bytes&, const quessel::test::StoredTiles&)> apply;
    bool libRawNotices = false;  // LibRaw's own loading fails or reports a data error
    std::vector<DngKind> kinds = losslessKinds;
};

std::vector<TileDamage> tileDamages()
{
    using quessel::test::StoredTiles;
    return {
        {"a tile without its Huffman table",  // the table's segment made an application segment
         [](Bytes& bytes, const StoredTiles& tiles) { bytes[markerOf(bytes, tiles.offsets[1], 0xC4) + 1] = 0xE1; }},
        {"a tile's code counts zeroed",
         [](Bytes& bytes, const StoredTiles& tiles) {
             const std::size_t counts = markerOf(bytes, tiles.offsets[1], 0xC4) + 5;
             std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(counts), 16, 0);
         }},
        {"the last tile's offset past the end of the file",
         [](Bytes& bytes, const StoredTiles& tiles) {
             const std::size_t past = bytes.size() + 4096, entry = tiles.offsetEntries.back();
             for (std::size_t i = 0; i < 4; ++i)
                 bytes[entry + i] = static_cast<std::uint8_t>(past >> (8 * i));
         }},
        {"a tile's frame half as tall as the tile",
         [](Bytes& bytes, const StoredTiles& tiles) {
             const std::size_t height = markerOf(bytes, tiles.offsets[1], 0xC3) + 5;
             writeBigEndian16(bytes, height, (bytes[height] << 8 | bytes[height + 1]) / 2u);
         }},
        {"a tile's frame of the baseline process, which LibRaw does not place",
         [](Bytes& bytes, const StoredTiles& tiles) { bytes[markerOf(bytes, tiles.offsets[1], 0xC3) + 1] = 0xC0; }},
        // Thirty-two one bits: the encoder gives no code of all ones.
        {"a tile's scan with a code its table lacks",
         [](Bytes& bytes, const StoredTiles& tiles) {
             const std::size_t at = halfwayThroughTheScan(bytes, tiles.offsets[1]);
             for (std::size_t i = 0; i < 8; i += 2)
                 bytes[at + i] = 0xFF, bytes[at + i + 1] = 0x00;
         }},
        {"a tile's scan ending halfway",
         [](Bytes& bytes, const StoredTiles& tiles) {
             const std::size_t at = halfwayThroughTheScan(bytes, tiles.offsets[1]);
             bytes[at] = 0xFF, bytes[at + 1] = 0xD9;
         },
         true},
        {"the file ending halfway through the last tile",
         [](Bytes& bytes, const StoredTiles& tiles) {
             bytes.resize(halfwayThroughTheScan(bytes, tiles.offsets.back()));
         },
         true, endingWithTheLastTile},
        // LibRaw decodes it as DCT blocks: without a quantisation table, a flat tile.
        {"a tile's lossless frame marked as an extended sequential DCT frame",
         [](Bytes& bytes, const StoredTiles& tiles) { bytes[markerOf(bytes, tiles.offsets[1], 0xC3) + 1] = 0xC1; }},
        // The first predictions 2¹⁵ where the samples were coded from 2¹¹: saturated photosites.
        {"a tile's frame at 16 bits where the file's samples are 12",
         [](Bytes& bytes, const StoredTiles& tiles) { bytes[markerOf(bytes, tiles.offsets[1], 0xC3) + 4] = 16; },
         false, {DngKind::mosaicOf12BitSamples}},
        {"a tile's frame at two bits more than the file's samples",
         [](Bytes& bytes, const StoredTiles& tiles) {
             const std::size_t precision = markerOf(bytes, tiles.offsets[1], 0xC3) + 4;
             bytes[precision] = static_cast<std::uint8_t>(bytes[precision] + 2);
         }},
        {"a DCT tile without its quantisation table",
         [](Bytes& bytes, const StoredTiles& tiles) { bytes[markerOf(bytes, tiles.offsets[1], 0xDB) + 1] = 0xE1; },
         false, {DngKind::dctMosaic}},
        {"a DCT tile's frame half as tall as it takes",
         [](Bytes& bytes, const StoredTiles& tiles) {
             const std::size_t height = markerOf(bytes, tiles.offsets[1], 0xC1) + 5;
             writeBigEndian16(bytes, height, (bytes[height] << 8 | bytes[height + 1]) / 2u);
         },
         false, {DngKind::dctMosaic}},
        {"a DCT tile's frame as wide as the tile",
         [](Bytes& bytes, const StoredTiles& tiles) {
             const std::size_t width = markerOf(bytes, tiles.offsets[1], 0xC1) + 7;
             writeBigEndian16(bytes, width, (bytes[width] << 8 | bytes[width + 1]) / 2u);
         },
         false, {DngKind::dctMosaic}},
        {"a DCT tile without its Huffman tables",
         [](Bytes& bytes, const StoredTiles& tiles) { bytes[markerOf(bytes, tiles.offsets[1], 0xC4) + 1] = 0xE1; },
         false, {DngKind::dctMosaic}},
    };
}

// LibRaw's own loading of such a file reports success and leaves blank or flat photosites (or, for
// data that runs out, a data error): the processor refuses every one of them, from a file or from
// memory, and the development fails.
TEST(LosslessDngWithADamagedTile, FailsToUnpackAndToDevelop)
{
    TemporaryDirectory folder;
    for (DngKind kind : {DngKind::mosaic, DngKind::mosaicOf12BitSamples, DngKind::linear, DngKind::dctMosaic}) {
        const Bytes intact = losslessDng(kind, folder);
        const quessel::test::StoredTiles tiles = quessel::test::storedTiles(intact);
        for (const TileDamage& damage : tileDamages()) {
            if (std::find(damage.kinds.begin(), damage.kinds.end(), kind) == damage.kinds.end())
                continue;
            SCOPED_TRACE(std::string(dngKindName(kind)) + ": " + damage.name);
            const auto path = folder / "damaged.dng";
            Bytes bytes = intact;
            damage.apply(bytes, tiles);
            quessel::test::writeFileBytes(path, bytes);

            const DngUnpacking libRaw = unpackDng(path, DngLoading::libRaw);
            ASSERT_TRUE(libRaw.opened);
            EXPECT_EQ(libRaw.whole(), !damage.libRawNotices);
            for (DngLoading loading : {DngLoading::checked, DngLoading::checkedFromMemory}) {
                const DngUnpacking ours = unpackDng(path, loading);
                EXPECT_TRUE(ours.opened);
                // Damage LibRaw reports itself is left to it.
                EXPECT_EQ(ours.damagedTile, !damage.libRawNotices);
                EXPECT_FALSE(ours.whole());
            }
            test::expectEveryDevelopmentFails(path);
        }
    }
}

}  // namespace
}  // namespace brisane
