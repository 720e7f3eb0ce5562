#pragma once

// HEIC files made by the decoding tests: encoded with libheif's HEVC encoder (x265), or made from
// the coded picture of a small HEIC, the same picture alone or as every tile of a grid, each
// tile's data intact or damaged as a row of a test says.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace quessel::test {

struct HeicOptions {
    int bitDepth = 8;               // 8, 10 or 12: the samples of 16-bit pixels are of this depth
    const char* chroma = "420";     // the encoder's chroma subsampling: "420", "422" or "444"
    int quality = 90;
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

// A HEIC whose primary image is a grid of `columns` × (tiles / columns) tiles of the picture's
// size and configuration, each with its own data.
std::string gridHeic(const CodedHeicPicture& picture, const std::vector<std::string>& tileData, int columns);

}  // namespace quessel::test
