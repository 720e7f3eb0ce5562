// A JPEG whose restart intervals are whole rows of MCUs is decoded in bands on the processors.
// Restart markers change only how the coefficients are entropy-coded, so a picture written with
// them decodes to exactly the pixels of the same picture written without them (which can only
// be decoded whole): the bands must give those pixels, at every scale. Damaged files must not be
// decoded in bands at all, and come out as libjpeg's own decoding of the whole file says.

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <opencv2/core.hpp>

#include "Brisane/io/DecodedRaster.h"
#include "Brisane/io/ImageDecoding.h"
#include "Brisane/io/JpegDecoder.h"
#include "Brisane/io/JpegRestartBands.h"
#include "Brisane/platform/ImageMat.h"
#include "io/DecodeTestFiles.h"
#include "support/TestPaths.h"

namespace brisane {
namespace {

namespace fs = std::filesystem;
using quessel::test::TemporaryDirectory;
namespace files = quessel::test;

// The size and type comparisons come first because cv::norm raises an error on matrices that
// differ in either; && then stops before it. NORM_INF is the largest absolute difference over all
// samples, so 0.0 means that not one sample differs, with no tolerance for rounding.
bool identicalDecodes(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

// The decoder's smallest edge that lets it scale by 1/`denominator` (0: full size).
int edgeForScale(const cv::Mat& picture, int denominator)
{
    // The division rounds up, as libjpeg does for scaled sides: a longest side of 260 at 1/8 gives
    // (260 + 7) / 8 = 33, while 32 would be smaller than the picture at that scale.
    int longest = std::max(picture.cols, picture.rows);
    return denominator == 1 ? 0 : (longest + denominator - 1) / denominator;
}

// Decodes `path` through the bands alone, set up as the JPEG decoder sets up its own decoding:
// the pixels when the bands took the picture.
std::optional<cv::Mat> decodeThroughRestartBands(const fs::path& path, int denominator)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return std::nullopt;
    // The standard error manager ends the process on a fatal error, so the file's header must be
    // readable up to its first scan. The damaged files below are changed only after that point.
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    bool gray = info.num_components == 1;
    info.out_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned>(denominator);
    // Works out output_width and output_height from the scale without starting the decompression.
    // It has to follow the scale settings and precede the allocation of the matrix, which takes
    // its size from them.
    jpeg_calc_output_dimensions(&info);
    cv::Mat pixels(static_cast<int>(info.output_height), static_cast<int>(info.output_width), gray ? CV_8UC1 : CV_8UC3);
    // libjpeg reads the file in blocks, so the file position is already past the header it has
    // parsed. Taking off the bytes still waiting in its buffer gives the offset of the first
    // entropy-coded byte: at position 4096 with 3500 bytes unread, the data starts at 596.
    auto entropyStart = static_cast<std::uint64_t>(::ftello(file)) - info.src->bytes_in_buffer;
    bool decoded = decodeInRestartBands(info, ::fileno(file), entropyStart, &pixels);
    // Destroying is allowed in any state of the decompressor, so nothing has to be finished first,
    // whether or not the bands took the picture.
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return decoded ? std::optional<cv::Mat>(pixels) : std::nullopt;
}

// ---- Bands give the whole picture's pixels ----

struct RestartLayout {
    const char* name;
    int width;
    int height;
    bool gray;
    int lumaHorizontalSampling;
    int lumaVerticalSampling;
    // The restart interval in rows of MCUs; the layouts that count it in single MCUs leave this at
    // 0 and set restartMcus instead.
    int restartRows;
    int restartMcus;
    // Whether decodeInRestartBands must take the picture. The same answer is expected at all four
    // scales.
    bool inBands;
};

// Both files hold the same picture with the same quality and sampling, so they differ in their
// restart markers alone. The loader's result is compared for every layout, including those the
// bands refuse; the bands' own result is compared only when there is one.
TEST(JpegRestartBands, DecodeToThePixelsOfThePictureWrittenWithoutRestarts)
{
    // The counts follow from the MCU size. A gray picture 130 wide has 17 MCUs of 8 pixels to a
    // row, so 34 are two rows; at 260 wide a row has 33, so 49 end in mid-row. A height of 72
    // gives nine rows and thus nine intervals, one more than the eight that make a single band at
    // 64.
    const std::vector<RestartLayout> layouts = {
        {"colour 4:4:4, a restart on every row of MCUs", 260, 150, false, 1, 1, 1, 0, true},
        {"colour 4:4:4, three rows of MCUs per restart, sides no multiple of 8", 1001, 997, false, 1, 1, 3, 0, true},
        {"colour 4:4:4, nine intervals: the last band is one of them", 400, 72, false, 1, 1, 1, 0, true},
        {"colour 4:4:4, narrow: bands of two groups of intervals", 203, 150, false, 1, 1, 1, 0, true},
        {"colour 4:4:4, tall and narrow: bands of eleven groups of intervals", 24, 1000, false, 1, 1, 1, 0, true},
        {"colour 4:4:4, too narrow for more than one band", 16, 1000, false, 1, 1, 1, 0, false},
        {"colour 4:2:2, a restart on every row of MCUs, odd width", 333, 211, false, 2, 1, 1, 0, true},
        {"gray, a restart on every row of MCUs", 517, 301, true, 0, 0, 1, 0, true},
        {"gray, two rows of MCUs per restart counted in MCUs", 130, 300, true, 0, 0, 0, 34, true},
        {"colour 4:2:0: upsampling blends neighbouring rows of MCUs", 300, 300, false, 2, 2, 1, 0, false},
        {"restarts every one and a half rows of MCUs", 260, 150, false, 1, 1, 0, 49, false},
        {"eight intervals: a single band", 260, 64, false, 1, 1, 1, 0, false},
    };
    TemporaryDirectory folder;
    for (const RestartLayout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        cv::Mat picture = files::patternImage(layout.width, layout.height, layout.gray ? CV_8UC1 : CV_8UC3);
        files::JpegOptions options;
        options.quality = 90;
        options.lumaHorizontalSampling = layout.lumaHorizontalSampling;
        options.lumaVerticalSampling = layout.lumaVerticalSampling;
        files::writeJpeg(folder / "plain.jpg", picture, options);
        // Set only after plain.jpg has been written, so that the reference file carries no restart
        // markers.
        options.restartRows = layout.restartRows;
        options.restartMcus = layout.restartMcus;
        files::writeJpeg(folder / "restarts.jpg", picture, options);
        for (int denominator : {1, 2, 4, 8}) {
            SCOPED_TRACE("scaled by 1/" + std::to_string(denominator));
            int edge = edgeForScale(picture, denominator);
            cv::Mat whole = decodeJpeg(folder / "plain.jpg", edge).pixels;
            // Makes sure the requested edge led to the intended scale: 1001 pixels at 1/8 must
            // give 1008 / 8 = 126. Otherwise the two loader results could agree at some other size
            // and the scale would go untested.
            ASSERT_EQ(whole.cols, (layout.width + denominator - 1) / denominator);
            EXPECT_TRUE(identicalDecodes(decodeJpeg(folder / "restarts.jpg", edge).pixels, whole));
            std::optional<cv::Mat> banded = decodeThroughRestartBands(folder / "restarts.jpg", denominator);
            EXPECT_EQ(banded.has_value(), layout.inBands);
            if (banded) {
                EXPECT_TRUE(identicalDecodes(*banded, whole));
            }
        }
    }
}

// The loader must give the same image, colour space and thumbnails from both files, so the steps
// after decoding cannot depend on whether the pixels came from bands.
TEST(JpegRestartBands, TheLoaderTurnsTagsAndShrinksThePictureAsBefore)
{
    TemporaryDirectory folder;
    cv::Mat picture = files::patternImage(640, 400, CV_8UC3);
    files::JpegOptions options;
    options.orientation = 6;
    options.iccProfile = files::displayP3Profile();
    options.lumaHorizontalSampling = 1;
    options.lumaVerticalSampling = 1;
    files::writeJpeg(folder / "plain.jpg", picture, options);
    options.restartRows = 1;
    files::writeJpeg(folder / "restarts.jpg", picture, options);
    // Without this the comparisons below could pass with both files decoded whole.
    ASSERT_TRUE(decodeThroughRestartBands(folder / "restarts.jpg", 1));
    Image plain = decodeFullResolution(folder / "plain.jpg");
    Image banded = decodeFullResolution(folder / "restarts.jpg");
    // Orientation 6 turns the picture by a quarter, so the stored height of 400 becomes the width.
    EXPECT_EQ(banded.width(), 400);
    EXPECT_TRUE(banded.colorSpace() == plain.colorSpace());
    EXPECT_TRUE(identicalDecodes(imagePixels(banded), imagePixels(plain)));
    // The longest side is 640, so these sizes ask for reductions by 16, 6.4 and 2.5. After the
    // turn that side is the height, which must therefore equal the requested size.
    for (int maxPixelSize : {40, 100, 256}) {
        SCOPED_TRACE(maxPixelSize);
        Image plainThumbnail = decodeThumbnail(folder / "plain.jpg", maxPixelSize);
        Image bandedThumbnail = decodeThumbnail(folder / "restarts.jpg", maxPixelSize);
        EXPECT_EQ(bandedThumbnail.height(), maxPixelSize);
        EXPECT_TRUE(identicalDecodes(imagePixels(bandedThumbnail), imagePixels(plainThumbnail)));
    }
}

// ---- Damaged files are decoded whole, as before ----

// libjpeg's own decoding of the whole file, warnings noted and passed over.
struct LibjpegDecoding {
    std::optional<cv::Mat> pixels;  // none after an error
    bool dataRanOutBeforeTheLastRow = false;
    int warnings = 0;
};

// `base` has to stay the first member: libjpeg hands back only a pointer to it, and the callbacks
// cast that pointer to the whole structure.
struct NotingErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    LibjpegDecoding* decoding;
};

// Takes the place of libjpeg's emit_message, which reports warnings with a negative level and
// trace messages with zero or more. The cast to a decompressor holds because only
// decodeWithLibjpeg installs it.
void noteLibjpegMessage(j_common_ptr common, int level)
{
    auto* errors = reinterpret_cast<NotingErrors*>(common->err);
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    if (level >= 0)
        return;
    ++errors->decoding->warnings;
    // This warning means the entropy decoder needed more data but had met a marker.
    // output_scanline counts the rows already handed out, so a warning raised after the last row
    // has been delivered does not count as missing data.
    if (common->err->msg_code == JWRN_HIT_MARKER && info->output_scanline < info->output_height)
        errors->decoding->dataRanOutBeforeTheLastRow = true;
}

// libjpeg requires that error_exit does not return, so control jumps back to the setjmp in
// decodeWithLibjpeg.
void leaveLibjpeg(j_common_ptr common)
{
    std::longjmp(reinterpret_cast<NotingErrors*>(common->err)->jump, 1);
}

// The structures, the file and the result belong to the caller. A longjmp runs no destructors, so
// this function keeps no local object that needs one, and its parameters, unchanged after setjmp,
// are still valid when control comes back.
void decodeWithLibjpeg(std::FILE* file, NotingErrors* errors, jpeg_decompress_struct* info)
{
    // jpeg_std_error fills in the whole table of callbacks, so the two replacements have to come
    // after it.
    info->err = jpeg_std_error(&errors->base);
    errors->base.emit_message = noteLibjpegMessage;
    errors->base.error_exit = leaveLibjpeg;
    // Set before the first libjpeg call that can fail, as creating the decompressor can. An error
    // later on may find the matrix partly filled; resetting it makes `pixels` empty after any
    // error.
    if (setjmp(errors->jump)) {
        errors->decoding->pixels.reset();
        jpeg_destroy_decompress(info);
        return;
    }
    jpeg_create_decompress(info);
    jpeg_stdio_src(info, file);
    jpeg_read_header(info, TRUE);
    bool gray = info->num_components == 1;
    info->out_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(info);
    errors->decoding->pixels.emplace(static_cast<int>(info->output_height), static_cast<int>(info->output_width),
                                     gray ? CV_8UC1 : CV_8UC3);
    // Each row is decoded straight into the matrix. output_scanline is the index of the next row,
    // and jpeg_read_scanlines advances it.
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = errors->decoding->pixels->ptr<std::uint8_t>(static_cast<int>(info->output_scanline));
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    jpeg_destroy_decompress(info);
}

LibjpegDecoding libjpegDecoding(const fs::path& path)
{
    LibjpegDecoding decoding;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    NotingErrors errors{};
    errors.decoding = &decoding;
    jpeg_decompress_struct info{};
    decodeWithLibjpeg(file, &errors, &info);
    std::fclose(file);
    return decoding;
}

std::string bytesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The offset of the restart marker ending interval `interval` (0-based).
std::size_t restartMarkerAfter(const std::string& jpeg, int interval)
{
    // The search starts at the scan header and meets the markers in turn, their codes cycling from
    // D0 to D7: for interval 9 it passes D0 to D7 and D0 again and stops at D1. In entropy-coded
    // data an FF byte is followed by 00, so these pairs occur there only as markers. The result is
    // npos if one is not found.
    std::size_t at = jpeg.find("\xFF\xDA");
    for (int i = 0; i <= interval && at != std::string::npos; ++i)
        at = jpeg.find(std::string{'\xFF', static_cast<char>(0xD0 + i % 8)}, at + 2);
    return at;
}

struct JpegDamage {
    const char* name;
    std::function<std::string(const std::string&)> damage;
    // Certainly not decoded in bands. Garbled data may decode without a warning, and libjpeg
    // passes over stray bytes it has read ahead up to a restart marker without a word; the
    // bands then decode them just as libjpeg does.
    bool refusedByBands;
};

// The picture has 19 rows of MCUs and as many intervals, in bands of eight: 0 to 7, 8 to 15, and
// 16 to 18.
TEST(JpegRestartBands, DamagedFilesComeOutAsLibjpegDecodesThemWhole)
{
    TemporaryDirectory folder;
    cv::Mat picture = files::patternImage(260, 150, CV_8UC3);
    files::JpegOptions options;
    options.quality = 90;
    options.lumaHorizontalSampling = 1;
    options.lumaVerticalSampling = 1;
    options.restartRows = 1;
    files::writeJpeg(folder / "restarts.jpg", picture, options);
    const std::string intact = bytesOf(folder / "restarts.jpg");
    // The intact file must be taken by the bands, or the refusals below would say nothing about
    // the damage.
    ASSERT_TRUE(decodeThroughRestartBands(folder / "restarts.jpg", 1));
    const std::size_t middleMarker = restartMarkerAfter(intact, 9);  // inside the second band
    const std::size_t bandMarker = restartMarkerAfter(intact, 7);    // between the first two bands
    // The search for this marker passes over the one after interval 7, so finding it shows that
    // bandMarker was found too.
    ASSERT_NE(middleMarker, std::string::npos);

    const std::vector<JpegDamage> damages = {
        {"cut in the middle of its data", [&](const std::string& bytes) { return bytes.substr(0, middleMarker + 40); }, true},
        {"cut in its last row", [](const std::string& bytes) { return bytes.substr(0, bytes.size() - 40); }, true},
        {"without its end marker", [](const std::string& bytes) { return bytes.substr(0, bytes.size() - 2); }, true},
        {"stray bytes before a restart marker inside a band",
         [&](const std::string& bytes) { return bytes.substr(0, middleMarker) + "\x12\x34\x56" + bytes.substr(middleMarker); }, false},
        {"stray bytes before the restart marker between two bands",
         [&](const std::string& bytes) { return bytes.substr(0, bandMarker) + "\x12\x34\x56" + bytes.substr(bandMarker); }, false},
        {"a restart marker out of turn",
         [&](const std::string& bytes) {
             std::string damaged = bytes;
             // The marker after interval 9 is D1, since 9 % 8 = 1; D5 is a valid restart code in
             // the wrong place.
             damaged[middleMarker + 1] = static_cast<char>(0xD5);
             return damaged;
         },
         true},
        {"a marker inside the data",
         [&](const std::string& bytes) { return bytes.substr(0, middleMarker) + "\xFF\xFE\x00\x04zz" + bytes.substr(middleMarker); },
         true},
        {"garbled bytes in the middle of an interval",
         [&](const std::string& bytes) {
             std::string damaged = bytes;
             // Eight bytes are replaced in place, so the file's length and the position of the
             // marker stay the same.
             for (std::size_t i = middleMarker - 60; i < middleMarker - 52; ++i)
                 damaged[i] = '\x2A';
             return damaged;
         },
         false},
    };
    for (const JpegDamage& damage : damages) {
        SCOPED_TRACE(damage.name);
        // The temporary stream is closed at the end of this statement, so the bytes are on file
        // before the decoders open it.
        std::ofstream(folder / "damaged.jpg", std::ios::binary | std::ios::trunc) << damage.damage(intact);
        if (damage.refusedByBands) {
            EXPECT_FALSE(decodeThroughRestartBands(folder / "damaged.jpg", 1));
        }
        LibjpegDecoding expected = libjpegDecoding(folder / "damaged.jpg");
        // libjpeg goes on after running out of data and fills the remaining rows itself. Such a
        // picture is no reference: the decoder must throw then, just as it must after a libjpeg
        // error.
        if (expected.pixels && !expected.dataRanOutBeforeTheLastRow) {
            EXPECT_TRUE(identicalDecodes(decodeJpeg(folder / "damaged.jpg").pixels, *expected.pixels));
        } else {
            EXPECT_THROW(decodeJpeg(folder / "damaged.jpg"), RasterDecodeError);
        }
    }
}

}  // namespace
}  // namespace brisane
