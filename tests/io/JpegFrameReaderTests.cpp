#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "Brisane/io/JpegFrameReader.h"
#include "io/DecodeTestFiles.h"
#include "support/TestPaths.h"

namespace brisane {

void PrintTo(const JpegFrameSize& frame, std::ostream* out)
{
    *out << frame.width << "x" << frame.height << " in MCUs of " << frame.mcuHeight << " rows";
}

namespace {

using quessel::test::TemporaryDirectory;
namespace files = quessel::test;

std::string fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A JPEG of 40 × 24 pixels whose header carries an EXIF segment and a comment of 6,000 bytes
// (skipped, not read, past the reader's first 4 KB) lies in a file between other bytes: its frame
// is read from the stream's own bytes only, and only when they reach its first scan.
TEST(JpegFrameReader, ReadsTheFrameOfTheStreamWithinItsBytesOnly)
{
    TemporaryDirectory folder;
    files::writeJpeg(folder / "frame.jpg", files::patternImage(40, 24, CV_8UC3), {.orientation = 6});
    std::string jpeg = fileBytes(folder / "frame.jpg");
    // The comment is made of frame headers of 16 × 16 pixels: a reader that lands inside it finds those.
    const std::string falseFrame("\xFF\xC0\x00\x11\x08\x00\x10\x00\x10\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 19);
    std::string comment("\xFF\xFE\x17\x70", 4);  // 6,000 bytes with the length's own two
    while (comment.size() < 6002)
        comment += falseFrame.substr(0, std::min<std::size_t>(falseFrame.size(), 6002 - comment.size()));
    jpeg.insert(2, comment);
    const std::size_t startOfFrame = jpeg.find("\xFF\xC0"), startOfScan = jpeg.find("\xFF\xDA");
    ASSERT_NE(startOfFrame, std::string::npos);
    ASSERT_NE(startOfScan, std::string::npos);
    const std::string before(1000, '\x55'), after(500, '\xFF');
    std::ofstream(folder / "container.bin", std::ios::binary) << before << jpeg << after;

    const int file = ::open((folder / "container.bin").c_str(), O_RDONLY);
    ASSERT_GE(file, 0);
    JpegFrameReader frames(file);
    struct Row {
        const char* name;
        std::uint64_t offset, length;
        std::optional<JpegFrameSize> frame;
    };
    const std::vector<Row> rows = {
        {"the whole stream", before.size(), jpeg.size(), JpegFrameSize{40, 24, 16}},
        {"the stream up to its first scan's header", before.size(), startOfScan + 14, JpegFrameSize{40, 24, 16}},
        {"the stream cut inside its frame header", before.size(), startOfFrame + 6, std::nullopt},
        {"the stream cut before its first scan", before.size(), startOfScan, std::nullopt},
        {"no bytes", before.size(), 0, std::nullopt},
        {"bytes before the stream", 0, before.size(), std::nullopt},
        {"the stream from its second byte", before.size() + 1, jpeg.size() - 1, std::nullopt},
        {"the whole stream again, after failures", before.size(), jpeg.size(), JpegFrameSize{40, 24, 16}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(frames.frameAt(row.offset, row.length), row.frame);
    }
    ::close(file);
}

// The height of an MCU follows the sampling of the component sampled most often down the frame;
// a frame of one component is coded in single blocks, whatever its sampling factors say.
TEST(JpegFrameReader, GivesTheHeightOfTheFramesMcus)
{
    TemporaryDirectory folder;
    struct Row {
        const char* name;
        int type;
        files::JpegOptions options;
        std::uint32_t mcuHeight;
    };
    const std::vector<Row> rows = {
        {"4:2:0", CV_8UC3, {}, 16},
        {"4:2:2", CV_8UC3, {.lumaHorizontalSampling = 2, .lumaVerticalSampling = 1}, 8},
        {"4:4:4", CV_8UC3, {.lumaHorizontalSampling = 1, .lumaVerticalSampling = 1}, 8},
        {"luma sampled four times down", CV_8UC3, {.lumaHorizontalSampling = 1, .lumaVerticalSampling = 4}, 32},
        {"gray", CV_8UC1, {}, 8},
        {"gray with sampling factors of 2", CV_8UC1, {.lumaHorizontalSampling = 2, .lumaVerticalSampling = 2}, 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        files::writeJpeg(folder / "frame.jpg", files::patternImage(40, 24, row.type), row.options);
        const int file = ::open((folder / "frame.jpg").c_str(), O_RDONLY);
        ASSERT_GE(file, 0);
        const std::uint64_t size = std::filesystem::file_size(folder / "frame.jpg");
        EXPECT_EQ(JpegFrameReader(file).frameAt(0, size), (JpegFrameSize{40, 24, row.mcuHeight}));
        ::close(file);
    }
}

}  // namespace
}  // namespace brisane
