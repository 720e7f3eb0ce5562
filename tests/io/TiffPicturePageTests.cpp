// The picture of a TIFF file is its first full-resolution page, whichever page comes first; the
// decoder and the header reading agree on it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <tiffio.h>

#include "Brisane/io/HeaderLongEdge.h"
#include "Brisane/io/TiffDecoder.h"
#include "io/DecodeTestFiles.h"
#include "io/LosslessDngTestFiles.h"
#include "support/TestPaths.h"

namespace brisane {
namespace {

namespace fs = std::filesystem;
using quessel::test::TemporaryDirectory;
namespace files = quessel::test;

// One page of a test file: 8-bit RGB pixels of `width` × `height` (the tests' pattern) in strips
// of 8 rows, or a camera's colour filter array of that size; its own SubIFDs written after it.
struct Page {
    int width = 0, height = 0;
    bool reducedResolution = false;
    bool cameraRawData = false;
    std::vector<Page> subPages{};
};

void writePageDirectory(TIFF* tiff, const Page& page)
{
    const cv::Mat pixels = files::patternImage(page.width, page.height, page.cameraRawData ? CV_8UC1 : CV_8UC3);
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, page.reducedResolution ? FILETYPE_REDUCEDIMAGE : 0);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(page.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(page.height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(pixels.channels()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, page.cameraRawData ? PHOTOMETRIC_CFA : PHOTOMETRIC_RGB);
    if (page.cameraRawData) {
        const std::uint16_t repeat[2] = {2, 2};
        TIFFSetField(tiff, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
        TIFFSetField(tiff, TIFFTAG_CFAPATTERN, 4, "\x00\x01\x01\x02");
    }
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 8u);
    std::vector<std::uint64_t> subOffsets(page.subPages.size(), 0);
    if (!page.subPages.empty())  // the next directories written are this one's SubIFDs
        TIFFSetField(tiff, TIFFTAG_SUBIFD, static_cast<std::uint16_t>(subOffsets.size()), subOffsets.data());
    for (int y = 0; y < pixels.rows; ++y)
        TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(pixels.ptr<std::uint8_t>(y)), static_cast<std::uint32_t>(y), 0);
    TIFFWriteDirectory(tiff);
    for (const Page& sub : page.subPages)
        writePageDirectory(tiff, sub);
}

void writePages(const fs::path& path, const std::vector<Page>& pages)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "wl");
    ASSERT_NE(tiff, nullptr);
    for (const Page& page : pages)
        writePageDirectory(tiff, page);
    TIFFClose(tiff);
}

// Points the first directory's link to the next one past the file's end.
void linkFirstPagePastTheEnd(const fs::path& path)
{
    std::vector<std::uint8_t> bytes = files::fileBytes(path);
    auto read = [&](std::size_t at, int count) {
        std::uint32_t value = 0;
        for (int i = count - 1; i >= 0; --i)
            value = value << 8 | bytes.at(at + static_cast<std::size_t>(i));
        return value;
    };
    const std::size_t first = read(4, 4), entries = read(first, 2), link = first + 2 + 12 * entries;
    const auto pastTheEnd = static_cast<std::uint32_t>(bytes.size() + 4096);
    for (std::size_t i = 0; i < 4; ++i)
        bytes.at(link + i) = static_cast<std::uint8_t>(pastTheEnd >> (8 * i));
    files::writeFileBytes(path, bytes);
}

TEST(TiffPicturePage, IsTheFirstFullResolutionPageForTheDecoderAndTheHeaderAlike)
{
    const Page thumbnail{24, 16, true}, smallThumbnail{12, 8, true}, picture{96, 64}, otherPicture{80, 40};
    const Page mosaic{96, 64, false, true};
    struct Row {
        const char* name;
        std::vector<Page> pages;
        Page expected;
        bool firstPageLinkDamaged = false;
    };
    const std::vector<Row> rows = {
        {"the picture alone", {picture}, picture},
        {"the picture, then a thumbnail", {picture, thumbnail}, picture},
        {"a thumbnail, then the picture", {thumbnail, picture}, picture},
        {"two thumbnails, then the picture", {thumbnail, smallThumbnail, picture}, picture},
        {"a thumbnail whose SubIFD is the picture, then another page",
         {Page{24, 16, true, false, {picture}}, otherPicture}, picture},
        {"a thumbnail whose SubIFDs are a smaller one and the picture",
         {Page{24, 16, true, false, {smallThumbnail, picture}}}, picture},
        {"a thumbnail whose SubIFD is a thumbnail, then the picture",
         {Page{24, 16, true, false, {smallThumbnail}}, picture}, picture},
        // No full-resolution page that this loader reads: the first page, as it always was.
        {"thumbnails only", {thumbnail, smallThumbnail}, thumbnail},
        {"a thumbnail, then a camera's raw photosites", {thumbnail, mosaic}, thumbnail},
        {"a thumbnail whose link to the next page leads past the file's end", {thumbnail, picture}, thumbnail, true},
    };
    TemporaryDirectory folder;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path path = folder / "pages.tif";
        writePages(path, row.pages);
        if (row.firstPageLinkDamaged)
            linkFirstPagePastTheEnd(path);
        const cv::Mat expected = files::patternImage(row.expected.width, row.expected.height, CV_8UC3);
        for (TiffDecodeMode mode : {TiffDecodeMode::sequential, TiffDecodeMode::parallel}) {
            const cv::Mat decoded = decodeTiff(path, mode).pixels;
            ASSERT_EQ(decoded.size(), expected.size());
            EXPECT_EQ(cv::norm(decoded, expected, cv::NORM_INF), 0.0);
        }
        EXPECT_EQ(headerLongEdge(path), std::max(row.expected.width, row.expected.height));
    }
}

}  // namespace
}  // namespace brisane
