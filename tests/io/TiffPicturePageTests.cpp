// The picture of a TIFF file is its first full-resolution page, whichever page comes first; the
// decoder and the header reading agree on it. A page met before the picture that cannot be read
// refuses the file; damage past the picture is never read.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <tiffio.h>

#include "Brisane/io/HeaderLongEdge.h"
#include "Brisane/io/ImageDecoding.h"
#include "Brisane/io/LoaderError.h"
#include "Brisane/io/TiffDecoder.h"
#include "io/DecodeTestFiles.h"
#include "io/LosslessDngTestFiles.h"
#include "support/TestPaths.h"

namespace brisane {
namespace {

namespace fs = std::filesystem;
using quessel::test::TemporaryDirectory;
namespace files = quessel::test;

// How a page is marked: a full-resolution picture, a reduced-resolution image (by NewSubfileType,
// or only by the SubfileType of TIFF 5), or a camera's colour filter array.
enum class Marking { picture, reduced, reducedByOldSubfileType, cameraRawData };

// One page of a test file: 8-bit RGB pixels of `width` × `height` (the tests' pattern) in strips
// of 8 rows, or a colour filter array of that size; its own SubIFDs written after it.
struct Page {
    int width = 0, height = 0;
    Marking marking = Marking::picture;
    std::vector<Page> subPages{};
};

// How the file's bytes are laid out: classic TIFF or BigTIFF, in either byte order.
struct FileForm {
    bool bigEndian = false;
    bool bigTiff = false;
};

void writePageDirectory(TIFF* tiff, const Page& page)
{
    const bool cameraRawData = page.marking == Marking::cameraRawData;
    const cv::Mat pixels = files::patternImage(page.width, page.height, cameraRawData ? CV_8UC1 : CV_8UC3);
    const bool reduced = page.marking == Marking::reduced || page.marking == Marking::reducedByOldSubfileType;
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, reduced ? FILETYPE_REDUCEDIMAGE : 0);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(page.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(page.height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(pixels.channels()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, cameraRawData ? PHOTOMETRIC_CFA : PHOTOMETRIC_RGB);
    if (cameraRawData) {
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

// The pages in the order they are written: each, then its SubIFDs.
void flatten(const std::vector<Page>& pages, std::vector<Page>& into)
{
    for (const Page& page : pages) {
        into.push_back(page);
        flatten(page.subPages, into);
    }
}

// A TIFF file's bytes, read and patched in place, to make what no writer makes.
class TiffFileBytes {
public:
    explicit TiffFileBytes(const fs::path& path)
        : bytes_(files::fileBytes(path))
    {
        bigEndian_ = bytes_.at(0) == 'M';
        bigTiff_ = integer(2, 2) == 43;
    }

    void save(const fs::path& path) const { files::writeFileBytes(path, bytes_); }

    // The offsets of the directories in the order a writer puts them: each of the chain, then its SubIFDs.
    std::vector<std::uint64_t> pages() const
    {
        std::vector<std::uint64_t> pages;
        for (std::uint64_t page = integer(bigTiff_ ? 8 : 4, offsetBytes()); page != 0;
             page = integer(linkOf(page), offsetBytes())) {
            pages.push_back(page);
            if (const std::optional<std::size_t> entry = entryOf(page, TIFFTAG_SUBIFD)) {
                // One offset is held in the entry, more where the entry points.
                const std::uint64_t count = integer(*entry + 4, offsetBytes());
                const std::uint64_t list = count == 1 ? valueOf(*entry) : integer(valueOf(*entry), offsetBytes());
                for (std::uint64_t i = 0; i < count; ++i)
                    pages.push_back(integer(list + i * offsetBytes(), offsetBytes()));
            }
        }
        return pages;
    }

    void setImageWidth(std::uint64_t page, std::uint32_t width) { setInteger(valueOf(*entryOf(page, TIFFTAG_IMAGEWIDTH)), 4, width); }
    void setLink(std::uint64_t page, std::uint64_t to) { setInteger(linkOf(page), offsetBytes(), to); }
    void setFirstSubDirectory(std::uint64_t page, std::uint64_t to)
    {
        setInteger(valueOf(*entryOf(page, TIFFTAG_SUBIFD)), offsetBytes(), to);
    }
    void setEntryCount(std::uint64_t page, std::uint64_t count) { setInteger(page, countBytes(), count); }
    std::uint64_t pastTheEnd() const { return bytes_.size() + 4096; }

    // Turns the page's NewSubfileType entry into the old SubfileType (a SHORT), value 2.
    void markReducedByOldSubfileType(std::uint64_t page)
    {
        const std::size_t entry = *entryOf(page, TIFFTAG_SUBFILETYPE);
        setInteger(entry, 2, TIFFTAG_OSUBFILETYPE);
        setInteger(entry + 2, 2, TIFF_SHORT);
        setInteger(valueOf(entry), offsetBytes(), 0);
        setInteger(valueOf(entry), 2, OFILETYPE_REDUCEDIMAGE);
    }

private:
    std::size_t countBytes() const { return bigTiff_ ? 8 : 2; }
    std::size_t entryBytes() const { return bigTiff_ ? 20 : 12; }
    std::size_t offsetBytes() const { return bigTiff_ ? 8 : 4; }
    std::size_t valueOf(std::size_t entry) const { return entry + 4 + offsetBytes(); }
    std::size_t linkOf(std::uint64_t page) const
    {
        return static_cast<std::size_t>(page + countBytes() + integer(page, countBytes()) * entryBytes());
    }

    std::optional<std::size_t> entryOf(std::uint64_t page, std::uint16_t tag) const
    {
        const std::uint64_t count = integer(page, countBytes());
        for (std::uint64_t i = 0; i < count; ++i) {
            const auto entry = static_cast<std::size_t>(page + countBytes() + i * entryBytes());
            if (integer(entry, 2) == tag)
                return entry;
        }
        return std::nullopt;
    }

    std::uint64_t integer(std::uint64_t at, std::size_t size) const
    {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i)
            value = value << 8 | bytes_.at(at + (bigEndian_ ? i : size - 1 - i));
        return value;
    }

    void setInteger(std::uint64_t at, std::size_t size, std::uint64_t value)
    {
        for (std::size_t i = 0; i < size; ++i)
            bytes_.at(at + (bigEndian_ ? size - 1 - i : i)) = static_cast<std::uint8_t>(value >> (8 * i));
    }

    std::vector<std::uint8_t> bytes_;
    bool bigEndian_ = false;
    bool bigTiff_ = false;
};

void writePages(const fs::path& path, const std::vector<Page>& pages, FileForm form = {})
{
    const std::string mode = std::string("w") + (form.bigEndian ? "b" : "l") + (form.bigTiff ? "8" : "");
    TIFF* tiff = TIFFOpen(path.c_str(), mode.c_str());
    ASSERT_NE(tiff, nullptr);
    for (const Page& page : pages)
        writePageDirectory(tiff, page);
    TIFFClose(tiff);
    std::vector<Page> written;
    flatten(pages, written);
    TiffFileBytes bytes(path);
    const std::vector<std::uint64_t> offsets = bytes.pages();
    ASSERT_EQ(offsets.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i)
        if (written[i].marking == Marking::reducedByOldSubfileType)
            bytes.markReducedByOldSubfileType(offsets[i]);
    bytes.save(path);
}

std::vector<Page> copies(const Page& page, int count)
{
    return std::vector<Page>(static_cast<std::size_t>(count), page);
}

std::vector<Page> operator+(std::vector<Page> pages, const std::vector<Page>& more)
{
    pages.insert(pages.end(), more.begin(), more.end());
    return pages;
}

const Page thumbnail{24, 16, Marking::reduced}, smallThumbnail{12, 8, Marking::reduced};
const Page picture{96, 64}, otherPicture{80, 40};

// The file's picture, decoded on one thread and on many, and the header's long edge, are the
// expected page's; or, where no page is expected, the file is refused: "Cannot decode …" and no
// long edge.
void expectPicture(const fs::path& path, const std::optional<Page>& expected)
{
    if (!expected) {
        EXPECT_EQ(files::decoderRefusal([&] { decodeTiff(path); }), "TIFF whose picture's directory cannot be read");
        try {
            decodeFullResolution(path);
            ADD_FAILURE() << "decoded";
        } catch (const LoaderError& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot decode " + path.filename().string());
        }
        EXPECT_EQ(headerLongEdge(path), std::nullopt);
        return;
    }
    const cv::Mat pixels = files::patternImage(expected->width, expected->height, CV_8UC3);
    for (TiffDecodeMode mode : {TiffDecodeMode::sequential, TiffDecodeMode::parallel}) {
        const cv::Mat decoded = decodeTiff(path, mode).pixels;
        ASSERT_EQ(decoded.size(), pixels.size());
        EXPECT_EQ(cv::norm(decoded, pixels, cv::NORM_INF), 0.0);
    }
    EXPECT_EQ(headerLongEdge(path), std::max(expected->width, expected->height));
}

TEST(TiffPicturePage, IsTheFirstFullResolutionPageForTheDecoderAndTheHeaderAlike)
{
    const Page mosaic{96, 64, Marking::cameraRawData};
    const Page oldThumbnail{24, 16, Marking::reducedByOldSubfileType};
    struct Row {
        const char* name;
        std::vector<Page> pages;
        std::optional<Page> expected;  // nothing: the file is refused
        FileForm form{};
    };
    const std::vector<Row> rows = {
        {"the picture alone", {picture}, picture},
        {"the picture, then a thumbnail", {picture, thumbnail}, picture},
        {"a thumbnail, then the picture", {thumbnail, picture}, picture},
        {"two thumbnails, then the picture", {thumbnail, smallThumbnail, picture}, picture},
        {"a thumbnail whose SubIFD is the picture, then another page",
         {Page{24, 16, Marking::reduced, {picture}}, otherPicture}, picture},
        {"a thumbnail whose SubIFDs are a smaller one and the picture",
         {Page{24, 16, Marking::reduced, {smallThumbnail, picture}}}, picture},
        {"a thumbnail whose SubIFD is a thumbnail, then the picture",
         {Page{24, 16, Marking::reduced, {smallThumbnail}}, picture}, picture},
        // TIFF 5's SubfileType, in either byte order and in a BigTIFF.
        {"a thumbnail marked by the old SubfileType alone, then the picture", {oldThumbnail, picture}, picture},
        {"the same, big-endian", {oldThumbnail, picture}, picture, {true, false}},
        {"the same, a BigTIFF", {oldThumbnail, picture}, picture, {false, true}},
        {"the same, a big-endian BigTIFF", {oldThumbnail, picture}, picture, {true, true}},
        // No full-resolution page that this loader reads: the first page, as it always was.
        {"thumbnails only", {thumbnail, smallThumbnail}, thumbnail},
        {"a thumbnail, then a camera's raw photosites", {thumbnail, mosaic}, thumbnail},
        {"64 thumbnails, every page read", copies(thumbnail, 64), thumbnail},
        // The walk reads 64 pages of the chain and 16 SubIFDs of a page: a picture past them may
        // be the file's only one.
        {"63 thumbnails, then the picture", copies(thumbnail, 63) + std::vector<Page>{picture}, picture},
        {"64 thumbnails, then the picture", copies(thumbnail, 64) + std::vector<Page>{picture}, std::nullopt},
        {"a thumbnail whose 16th SubIFD is the picture",
         {Page{24, 16, Marking::reduced, copies(smallThumbnail, 15) + std::vector<Page>{picture}}}, picture},
        {"a thumbnail of 17 SubIFDs, the last the picture",
         {Page{24, 16, Marking::reduced, copies(smallThumbnail, 16) + std::vector<Page>{picture}}}, std::nullopt},
        {"a thumbnail of 17 small SubIFDs, then the picture",
         {Page{24, 16, Marking::reduced, copies(smallThumbnail, 17)}, picture}, std::nullopt},
    };
    TemporaryDirectory folder;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path path = folder / "pages.tif";
        writePages(path, row.pages, row.form);
        expectPicture(path, row.expected);
    }
}

// Damage to one page of an intact file: each kind refuses the file where it comes before the
// picture (a thumbnail in its place would be a success that is none), and is never read where it
// comes after it.
TEST(TiffPicturePage, APageBeforeThePictureThatCannotBeReadRefusesTheFileOnePastItIsNeverRead)
{
    enum class Damage {
        widthZero,
        linkPastTheEnd,
        subDirectoryPastTheEnd,
        allEntriesClaimed,
        linkBackToTheFirstPage,
        subDirectoryBackToTheFirstPage,
    };
    struct Row {
        const char* name;
        std::vector<Page> pages;
        std::size_t damagedPage;  // in the order written: each page, then its SubIFDs
        Damage damage;
        std::optional<Page> expected;  // nothing: the file is refused
    };
    const Page thumbnailOverPicture{24, 16, Marking::reduced, {picture}};
    const std::vector<Row> rows = {
        {"the picture after a thumbnail says ImageWidth 0", {thumbnail, picture}, 1, Damage::widthZero, std::nullopt},
        {"a thumbnail links past the file's end", {thumbnail, picture}, 0, Damage::linkPastTheEnd, std::nullopt},
        {"a thumbnail's SubIFD lies past the file's end", {thumbnailOverPicture}, 0, Damage::subDirectoryPastTheEnd,
         std::nullopt},
        {"the picture after a thumbnail claims 65535 entries", {thumbnail, picture}, 1, Damage::allEntriesClaimed,
         std::nullopt},
        {"a second thumbnail links back to the first", {thumbnail, smallThumbnail, picture}, 1,
         Damage::linkBackToTheFirstPage, std::nullopt},
        {"a thumbnail's SubIFD, read before the chain's picture, claims 65535 entries",
         {Page{24, 16, Marking::reduced, {smallThumbnail}}, picture}, 1, Damage::allEntriesClaimed, std::nullopt},
        {"a thumbnail's SubIFD leads back to the thumbnail", {thumbnailOverPicture}, 0,
         Damage::subDirectoryBackToTheFirstPage, std::nullopt},
        {"a thumbnail's first SubIFD, the picture its second, leads back to the thumbnail", {Page{24, 16, Marking::reduced, {smallThumbnail, picture}}},
         0, Damage::subDirectoryBackToTheFirstPage, std::nullopt},
        {"the last of two thumbnails links past the file's end", {thumbnail, smallThumbnail}, 1, Damage::linkPastTheEnd,
         std::nullopt},

        {"a thumbnail after the picture says ImageWidth 0", {picture, thumbnail}, 1, Damage::widthZero, picture},
        {"the picture links past the file's end", {picture, thumbnail}, 0, Damage::linkPastTheEnd, picture},
        {"a thumbnail after the picture claims 65535 entries", {picture, thumbnail}, 1, Damage::allEntriesClaimed,
         picture},
        {"a thumbnail after the picture links back to the first page", {picture, thumbnail}, 1,
         Damage::linkBackToTheFirstPage, picture},
        {"the picture after a thumbnail links past the file's end", {thumbnail, picture, smallThumbnail}, 1,
         Damage::linkPastTheEnd, picture},
        {"a thumbnail whose SubIFD is the picture links past the file's end", {thumbnailOverPicture, otherPicture}, 0,
         Damage::linkPastTheEnd, picture},
        {"a SubIFD after the picture in a thumbnail's SubIFDs claims 65535 entries",
         {Page{24, 16, Marking::reduced, {picture, smallThumbnail}}}, 2, Damage::allEntriesClaimed, picture},
    };
    TemporaryDirectory folder;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path path = folder / "pages.tif";
        writePages(path, row.pages);
        TiffFileBytes bytes(path);
        const std::vector<std::uint64_t> pages = bytes.pages();
        ASSERT_LT(row.damagedPage, pages.size());
        const std::uint64_t page = pages[row.damagedPage];
        switch (row.damage) {
        case Damage::widthZero: bytes.setImageWidth(page, 0); break;
        case Damage::linkPastTheEnd: bytes.setLink(page, bytes.pastTheEnd()); break;
        case Damage::subDirectoryPastTheEnd: bytes.setFirstSubDirectory(page, bytes.pastTheEnd()); break;
        case Damage::allEntriesClaimed: bytes.setEntryCount(page, 0xFFFF); break;
        case Damage::linkBackToTheFirstPage: bytes.setLink(page, pages.front()); break;
        case Damage::subDirectoryBackToTheFirstPage: bytes.setFirstSubDirectory(page, pages.front()); break;
        }
        bytes.save(path);
        expectPicture(path, row.expected);
    }
}

}  // namespace
}  // namespace brisane
