#pragma once

// HEIC files made by the decoding tests: encoded with libheif's HEVC encoder (x265), or made from
// the coded picture of a small HEIC, the same picture alone or as every tile of a grid, each
// tile's data intact or damaged as a row of a test says.

#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

namespace quessel::test {

struct HeicOptions {
    int bitDepth = 8;               // 8, 10 or 12: the samples of 16-bit pixels are of this depth
    const char* chroma = "420";     // the encoder's chroma subsampling: "420", "422" or "444"
    int quality = 90;
    bool lossless = false;
    bool rgbCoded = false;          // coded as RGB (matrix coefficients 0) rather than as YCbCr
    // Further parameters of libheif's encoder, x265's own with an "x265:" prefix ("x265:slices", "4").
    std::vector<std::pair<std::string, std::string>> parameters = {};
};
// 8- or 16-bit gray (a monochrome picture), RGB or RGBA (an alpha picture beside it).
void writeHeic(const std::filesystem::path& path, const cv::Mat& pixels, const HeicOptions& options = {});

// The coded picture of a HEIC whose one image item's data is the whole payload of its 'mdat' box
// (as libheif's encoder writes a file of one image): its decoder configuration box ('hvcC', whole)
// and its data (NAL units, each after its length in four bytes).
struct CodedHeicPicture {
    std::string configuration;
    std::string data;
    int width = 0;
    int height = 0;
};
CodedHeicPicture readCodedHeicPicture(const std::string& heic, int width, int height);

// The data of a picture of one NAL unit (its slice) with that unit cut to its first `length`
// bytes, the length before it saying so.
std::string withSliceCutTo(const std::string& data, std::size_t length);

// A HEIC of one image: the picture's configuration with `data` as its coded data.
std::string singleImageHeic(const CodedHeicPicture& picture, const std::string& data);

// A HEIC of one image whose item states `width` × `height` (the picture's own size when 0).
std::string singleImageHeic(const CodedHeicPicture& picture, const std::string& data, int width, int height);

// The sizes a grid states: its canvas (columns × rows of tiles when 0) and each tile's (the
// picture's when 0).
struct GridSizes {
    int canvasWidth = 0, canvasHeight = 0;
    int tileWidth = 0, tileHeight = 0;
};
// A HEIC whose primary image is a grid of `columns` × (tiles / columns) tiles of the picture's
// configuration, each with its own data.
std::string gridHeic(const CodedHeicPicture& picture, const std::vector<std::string>& tileData, int columns,
                     const GridSizes& sizes = {});

// The HEVC NAL units of a picture's data (each after its length in four bytes): where each
// starts in the data (after its length) and its type.
struct DataUnit {
    std::size_t offset = 0;
    std::size_t length = 0;
    int type = 0;
};
std::vector<DataUnit> dataUnits(const std::string& data);

}  // namespace quessel::test
