#pragma once

// A writer of lossless-JPEG DNGs for the RAW loading tests, and a reader of where such a file
// keeps its tiles: files made by the test itself with the application's lossless-JPEG encoder,
// so that their photosites, tiles and damage are known exactly.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace quessel::test {

// A DNG of a colour filter array (red, green / green, blue; white at 4095) whose photosites, row
// by row, are stored in square lossless-JPEG tiles of `tileSize` photosites, each made as Adobe's
// converter stores a mosaic: a frame half the tile wide of two interleaved components, coded at
// the file's `bitsPerSample` (16 by the application's encoder; fewer by the tests' own,
// losslessJpeg). Tiles at the right and bottom edges are padded with the photosites of the same
// colours beside them. The directory comes first and the tiles follow it in order, so the file
// ends with the last tile's frame.
std::vector<std::uint8_t> losslessMosaicDng(const std::vector<std::uint16_t>& photosites, int width, int height,
                                            int tileSize, int bitsPerSample = 16);

// The same mosaic DNG (12 bits a sample) stored as some cinema cameras store their lossy frames:
// each tile an extended sequential DCT frame (SOF1) of one component, twice the tile's width and
// half its length, whose 8 × 8 blocks hold only their DC coefficient, each one more than the
// block before (with a quantisation of 8, and LibRaw's DC prediction starting at 16384 in each
// tile, block k of a tile decodes to 2049 + k throughout).
std::vector<std::uint8_t> dctMosaicDng(int width, int height, int tileSize);

// Where the first directory of a little-endian TIFF keeps its tiles: the offset of each, and the
// place in the file where that offset is stored.
struct StoredTiles {
    std::vector<std::size_t> offsets;
    std::vector<std::size_t> offsetEntries;
};
StoredTiles storedTiles(const std::vector<std::uint8_t>& tiff);

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path);
void writeFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace quessel::test
