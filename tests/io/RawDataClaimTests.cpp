// A RAW file whose bytes cannot hold the photosites its header claims is refused before the
// photosites and the developed frame, both sized by the claim, are allocated; a file that holds
// them develops as before.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libraw/libraw.h>
#include <tiffio.h>

#include "Brisane/io/RawDataClaim.h"
#include "Brisane/io/RawDeveloper.h"
#include "io/DecodeTestFiles.h"
#include "io/LosslessDngTestFiles.h"
#include "io/SlicedRawTestFiles.h"
#include "support/TestPaths.h"

namespace brisane {
namespace {

namespace fs = std::filesystem;
using quessel::test::TemporaryDirectory;
namespace files = quessel::test;

void writeLittleEndian32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

// 6 KB of a Nikon D70's NEF (its photosites cut off after 4,812 bytes of Huffman codes), its raw
// SubIFD made to claim `width` × `height` photosites.
void writeNefClaiming(const fs::path& path, std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint8_t> bytes = files::fileBytes(files::fixturePath("raw/exiftool_NikonD70_truncated.nef"));
    // The values of the raw SubIFD's ImageWidth and ImageLength (3040 × 2014 as the camera wrote them).
    constexpr std::size_t imageWidthValue = 1172, imageLengthValue = 1184;
    writeLittleEndian32(bytes, imageWidthValue, width);
    writeLittleEndian32(bytes, imageLengthValue, height);
    files::writeFileBytes(path, bytes);
}

// Canon's sliced lossless JPEG of 80 × 40 photosites, its frame made to claim `rows` rows.
void writeCr2WithFrameRows(const fs::path& path, std::uint16_t rows)
{
    files::writeSlicedRaw(path, files::noisySamples(80, 40), 80, 40, 2, 24);
    std::vector<std::uint8_t> bytes = files::fileBytes(path);
    for (std::size_t at = 0; at + 7 < bytes.size(); ++at)
        if (bytes[at] == 0xFF && bytes[at + 1] == 0xC3) {  // the lossless frame's header: its height at 5
            bytes[at + 5] = static_cast<std::uint8_t>(rows >> 8);
            bytes[at + 6] = static_cast<std::uint8_t>(rows);
            break;
        }
    files::writeFileBytes(path, bytes);
}

struct ClaimRow {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::optional<std::uint64_t> leastBytes;  // nothing: a loading whose least is not known
    bool held;
    bool develops;
};

std::vector<ClaimRow> claimRows()
{
    // 64 × 48 photosites, then the directory (a few hundred bytes): a claim is held against both.
    const auto dng = [](int bits, std::uint32_t claimedWidth = 64, std::uint32_t claimedHeight = 48) {
        return [=](const fs::path& path) {
            files::writeBayerDng(path, 64, 48, 300, 700, 400, {.bitsPerSample = bits});
            files::patchTiffValue(path, TIFFTAG_IMAGEWIDTH, claimedWidth);
            files::patchTiffValue(path, TIFFTAG_IMAGELENGTH, claimedHeight);
        };
    };
    const auto fixture = [](const char* name) {
        return [=](const fs::path& path) { fs::copy_file(files::fixturePath(name), path); };
    };
    return {
        // Packed photosites: every one at its bits, exactly what the writer stored.
        {"16-bit DNG", dng(16), 64 * 48 * 2, true, true},
        {"16-bit DNG claiming twice its rows", dng(16, 64, 96), 64 * 96 * 2, false, false},
        {"16-bit DNG claiming 6400 x 4800", dng(16, 6400, 4800), 6400ull * 4800 * 2, false, false},
        {"12-bit DNG", dng(12), 64 * 48 * 12 / 8, true, true},
        {"12-bit DNG claiming twice its rows", dng(12, 64, 96), 64 * 96 * 12 / 8, false, false},
        // Huffman codes: one bit a photosite at least.
        {"sliced CR2", [](const fs::path& path) { writeCr2WithFrameRows(path, 40); }, 80 * 40 / 8, true, true},
        {"sliced CR2 whose frame claims 40000 rows", [](const fs::path& path) { writeCr2WithFrameRows(path, 40000); },
         80ull * 40000 / 8, false, false},
        {"6 KB NEF claiming the D70's 3040 x 2014", [](const fs::path& path) { writeNefClaiming(path, 3040, 2014); },
         3040ull * 2014 / 8, false, false},
        {"6 KB NEF claiming 11232 x 32734", [](const fs::path& path) { writeNefClaiming(path, 11232, 32734); },
         11232ull * 32734 / 8, false, false},
        // Claims the bytes can hold pass; LibRaw's unpacking then finds another frame's codes.
        {"6 KB NEF claiming 160 x 100", [](const fs::path& path) { writeNefClaiming(path, 160, 100); }, 160 * 100 / 8,
         true, false},
        // Tiles found through a table of offsets keep LibRaw's own handling.
        {"lossless-JPEG DNG of tiles", fixture("fuzz/dng/lossless_jpeg_tiles.dng"), std::nullopt, true, true},
    };
}

TEST(RawDataClaim, AFileThatCannotHoldItsPhotositesIsRefusedBeforeItIsUnpacked)
{
    TemporaryDirectory folder;
    int index = 0;
    for (const ClaimRow& row : claimRows()) {
        SCOPED_TRACE(row.name);
        // LibRaw knows a file by its content, not by its name.
        const fs::path path = folder / ("claim" + std::to_string(++index) + ".raw");
        row.make(path);
        {
            auto opened = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
            ASSERT_EQ(opened->open_file(path.c_str()), LIBRAW_SUCCESS);
            EXPECT_EQ(leastPhotositeBytes(*opened), row.leastBytes);
            EXPECT_EQ(fileHoldsClaimedPhotosites(*opened), row.held);
        }
        const auto expected = row.develops ? RawDevelopment::Outcome::developed : RawDevelopment::Outcome::failed;
        EXPECT_EQ(developRawFile(path, RawDevelopmentScale::full).outcome, expected);
        EXPECT_EQ(developRawFile(path, RawDevelopmentScale::half).outcome, expected);
    }
}

}  // namespace
}  // namespace brisane
