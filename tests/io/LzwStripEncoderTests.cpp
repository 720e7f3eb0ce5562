/*
 * Holds the LZW strip encoder and decoder to libtiff's results. samples() builds the pixels of a
 * case; libtiffStrip() writes them to a one-strip TIFF and reads the compressed bytes back raw,
 * while ourStrip() applies the predictor and encodes in memory. One parameterized suite compares
 * the two byte strings, the other passes libtiff's bytes through decodedStrip() and compares
 * samples, both over stripCases. Two plain tests cover strips the decoder refuses and the reuse of
 * one encoder. Random content draws on OpenCV's global generator, so its state is set before
 * samples() is called.
 */
#include <gtest/gtest.h>

#include <tiffio.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Brisane/io/LzwStripDecoder.h"
#include "Brisane/io/LzwStripEncoder.h"
#include "Brisane/io/RawDeveloper.h"
#include "Brisane/platform/ImageMat.h"
#include "support/TestPaths.h"

namespace {

using quessel::test::TemporaryDirectory;

// Lets a unique_ptr own the handle. The deleter is not run for a null pointer, so a failed
// TIFFOpen never reaches TIFFClose.
struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// The bytes libtiff stores for `pixels` (one strip of rows, samples as they are) with LZW and
// the horizontal predictor.
std::vector<std::uint8_t> libtiffStrip(const cv::Mat& pixels, const std::string& file)
{
    const int bits = pixels.depth() == CV_8U ? 8 : 16;
    {
        // The handle lives in its own block because closing it is what completes the file: the
        // directory with the strip's offset and size must be on disk before the file is opened
        // again below.
        std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(file.c_str(), "w"));
        EXPECT_TRUE(tiff);
        TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(pixels.cols));
        TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(pixels.rows));
        TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, pixels.channels());
        TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, pixels.channels() >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
        // Two channels are gray plus one extra sample, four are RGB plus one. libtiff takes this
        // tag as a count followed by a pointer to that many values.
        if (pixels.channels() == 2 || pixels.channels() == 4) {
            std::uint16_t extra = EXTRASAMPLE_ASSOCALPHA;
            TIFFSetField(tiff.get(), TIFFTAG_EXTRASAMPLES, 1, &extra);
        }
        TIFFSetField(tiff.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // The compression has to be set before the predictor: the predictor tag belongs to the LZW
        // codec, and libtiff does not know it until that codec is chosen.
        TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tiff.get(), TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        // As many rows per strip as the image has, so strip 0 holds everything.
        TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(pixels.rows));
        // A clone has no gaps between rows, which makes total() * elemSize() the exact byte count
        // of the strip, and it keeps the caller's pixels out of libtiff's reach.
        cv::Mat copy = pixels.clone();
        EXPECT_GE(TIFFWriteEncodedStrip(tiff.get(), 0, copy.data, static_cast<tmsize_t>(copy.total() * copy.elemSize())),
                  0);
    }
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(file.c_str(), "r"));
    EXPECT_TRUE(tiff);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(TIFFRawStripSize(tiff.get(), 0)));
    // A raw read skips decompression and predictor, so these are the stored bytes themselves.
    EXPECT_EQ(TIFFReadRawStrip(tiff.get(), 0, bytes.data(), static_cast<tmsize_t>(bytes.size())),
              static_cast<tmsize_t>(bytes.size()));
    return bytes;
}

std::vector<std::uint8_t> ourStrip(const cv::Mat& pixels)
{
    // The predictor replaces samples with differences in place, so it works on a copy; the caller
    // still needs the original pixels for comparison.
    cv::Mat copy = pixels.clone();
    // The pointer type selects the sample size: differences of 16-bit images are taken between
    // whole 16-bit values, not between their bytes. The encoder afterwards sees plain bytes in the
    // machine's order, which is also the order libtiff writes by default.
    if (copy.depth() == CV_8U)
        brisane::applyHorizontalPredictor(copy.ptr<std::uint8_t>(), copy.cols, copy.channels(), copy.rows);
    else
        brisane::applyHorizontalPredictor(copy.ptr<std::uint16_t>(), copy.cols, copy.channels(), copy.rows);
    std::vector<std::uint8_t> bytes;
    brisane::LzwStripEncoder encoder;
    encoder.encode(copy.data, copy.total() * copy.elemSize(), bytes);
    return bytes;
}

// A real photograph: the ColorChecker DNG developed at half size (16-bit RGBA).
const cv::Mat& photograph()
{
    // Developed once, on first use, and shared by all photograph cases. The clone gives the pixels
    // their own memory, since `development` ends with the lambda. A failed development leaves an
    // empty Mat, which the tests check before they use it.
    static const cv::Mat pixels = [] {
        brisane::RawDevelopment development = brisane::developRawFile(
            quessel::test::fixturePath("raw/canon_kissx4_colorchecker.dng"), brisane::RawDevelopmentScale::half);
        return development.image.isNull() ? cv::Mat() : brisane::imagePixels(development.image).clone();
    }();
    return pixels;
}

enum class Content { random, flat, gradient, photograph };

// `channels` of `depth` samples, `width` × `height`, of the given content.
cv::Mat samples(Content content, int depth, int channels, int width, int height)
{
    cv::Mat pixels;
    switch (content) {
    case Content::random:
        pixels.create(height, width, CV_MAKETYPE(depth, channels));
        // The upper bound of randu is exclusive, so 256 and 65536 let the largest sample value
        // occur.
        cv::randu(pixels, 0, depth == CV_8U ? 256 : 65536);
        break;
    // 1234 % 251 is 230, which fits in 8 bits as well as 16. With equal pixels, the predictor
    // leaves zeros after the first pixel of each row.
    case Content::flat: pixels = cv::Mat(height, width, CV_MAKETYPE(depth, channels), cv::Scalar::all(1234 % 251)); break;
    case Content::gradient: {
        cv::Mat ramp(height, width, CV_32FC1);
        // The ramp starts at 0 and stays below 1. For 5 × 1 the divisor is 5 + 3 = 8, giving 0,
        // 0.125, 0.25, 0.375 and 0.5, which are then scaled to the sample range.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ramp.at<float>(y, x) = float(x + 3 * y) / float(width + 3 * height);
        std::vector<cv::Mat> planes(static_cast<std::size_t>(channels), ramp);
        cv::Mat merged;
        cv::merge(planes, merged);
        merged.convertTo(pixels, CV_MAKETYPE(depth, channels), depth == CV_8U ? 255.0 : 65535.0);
        break;
    }
    case Content::photograph: {
        // The rectangle must lie within the photograph, or OpenCV throws; a case with larger
        // dimensions needs a larger source.
        cv::Mat source = photograph()(cv::Rect(0, 0, width, height));
        std::vector<cv::Mat> planes;
        cv::split(source, planes);
        // Keeps the colour planes: one for 1 or 2 channels, three for 3 or 4. The opaque alpha
        // plane added next brings 2 and 4 channels to their full count.
        planes.resize(static_cast<std::size_t>(channels) == 2 ? 1 : static_cast<std::size_t>(std::min(channels, 3)));
        if (channels == 2 || channels == 4)
            planes.push_back(cv::Mat(source.size(), CV_16UC1, cv::Scalar(65535)));
        cv::Mat merged;
        cv::merge(planes, merged);
        // 65535 / 257 is exactly 255, so the full 16-bit range maps onto the full 8-bit range.
        merged.convertTo(pixels, CV_MAKETYPE(depth, channels), depth == CV_8U ? 1.0 / 257.0 : 1.0);
        break;
    }
    }
    return pixels;
}

// One strip to test. `depth` is an OpenCV depth constant, sizes are in pixels, and `name` becomes
// part of the test's name, so it must be unique and made of letters, digits or underscores.
struct StripCase {
    const char* name;
    Content content;
    int depth;
    int channels;
    int width;
    int height;
};

// Every layout the export writer emits (gray, gray and alpha, RGB, RGBA at 8 and 16 bits), on
// content that compresses well, not at all and as photographs do; strips long enough for the
// table to fill and for the ratio checks to clear it, and the shortest ones.
const StripCase stripCases[] = {
    {"random8Gray", Content::random, CV_8U, 1, 301, 97},
    {"random8GrayAlpha", Content::random, CV_8U, 2, 257, 64},
    {"random8RGB", Content::random, CV_8U, 3, 640, 80},
    {"random8RGBA", Content::random, CV_8U, 4, 333, 41},
    {"random16Gray", Content::random, CV_16U, 1, 512, 100},
    {"random16GrayAlpha", Content::random, CV_16U, 2, 123, 77},
    {"random16RGB", Content::random, CV_16U, 3, 600, 120},
    {"random16RGBA", Content::random, CV_16U, 4, 200, 90},
    {"flat8RGB", Content::flat, CV_8U, 3, 1000, 200},
    {"flat16RGBA", Content::flat, CV_16U, 4, 777, 150},
    {"gradient8Gray", Content::gradient, CV_8U, 1, 2000, 100},
    {"gradient16RGB", Content::gradient, CV_16U, 3, 1500, 60},
    {"photograph8Gray", Content::photograph, CV_8U, 1, 860, 300},
    {"photograph8GrayAlpha", Content::photograph, CV_8U, 2, 860, 300},
    {"photograph8RGB", Content::photograph, CV_8U, 3, 860, 300},
    {"photograph8RGBA", Content::photograph, CV_8U, 4, 860, 300},
    {"photograph16Gray", Content::photograph, CV_16U, 1, 860, 300},
    {"photograph16GrayAlpha", Content::photograph, CV_16U, 2, 860, 300},
    {"photograph16RGB", Content::photograph, CV_16U, 3, 860, 300},
    {"photograph16RGBA", Content::photograph, CV_16U, 4, 860, 300},
    {"onePixel8Gray", Content::random, CV_8U, 1, 1, 1},
    {"onePixel16RGB", Content::random, CV_16U, 3, 1, 1},
    {"oneRow16RGBA", Content::gradient, CV_16U, 4, 5, 1},
};

class LzwStripEncoderMatchesLibtiff : public testing::TestWithParam<StripCase> {};

TEST_P(LzwStripEncoderMatchesLibtiff, ByteForByte)
{
    const StripCase& c = GetParam();
    // Checked before samples(), where cutting a rectangle out of an empty Mat would throw instead
    // of failing with a clear assertion.
    if (c.content == Content::photograph) {
        ASSERT_FALSE(photograph().empty());
    }
    // A fixed state gives a case the same random pixels whichever tests ran before it.
    cv::theRNG().state = 41;
    const cv::Mat pixels = samples(c.content, c.depth, c.channels, c.width, c.height);
    TemporaryDirectory folder;
    const std::vector<std::uint8_t> expected = libtiffStrip(pixels, (folder / "strip.tif").string());
    const std::vector<std::uint8_t> actual = ourStrip(pixels);
    ASSERT_EQ(actual.size(), expected.size());
    EXPECT_TRUE(actual == expected);
}

INSTANTIATE_TEST_SUITE_P(Layouts, LzwStripEncoderMatchesLibtiff, testing::ValuesIn(stripCases),
                         [](const testing::TestParamInfo<StripCase>& info) { return std::string(info.param.name); });

// The decoder reads what libtiff wrote, predictor undone, back into the very samples.
class LzwStripDecoderReadsLibtiff : public testing::TestWithParam<StripCase> {};

// Reverses ourStrip(): first the LZW codes, then the predictor. The predictor is undone even after
// a failed decode, so the result means something only when `decoded` is true.
cv::Mat decodedStrip(const std::vector<std::uint8_t>& bytes, const cv::Mat& like, bool& decoded)
{
    cv::Mat pixels(like.size(), like.type(), cv::Scalar::all(0));
    decoded = brisane::decodeLzwStrip(bytes.data(), bytes.size(), pixels.data, pixels.total() * pixels.elemSize());
    if (pixels.depth() == CV_8U)
        brisane::undoHorizontalPredictor(pixels.ptr<std::uint8_t>(), pixels.cols, pixels.channels(), pixels.rows);
    else
        brisane::undoHorizontalPredictor(pixels.ptr<std::uint16_t>(), pixels.cols, pixels.channels(), pixels.rows);
    return pixels;
}

TEST_P(LzwStripDecoderReadsLibtiff, SampleForSample)
{
    const StripCase& c = GetParam();
    if (c.content == Content::photograph) {
        ASSERT_FALSE(photograph().empty());
    }
    cv::theRNG().state = 41;
    const cv::Mat pixels = samples(c.content, c.depth, c.channels, c.width, c.height);
    TemporaryDirectory folder;
    bool decoded = false;
    const cv::Mat result = decodedStrip(libtiffStrip(pixels, (folder / "strip.tif").string()), pixels, decoded);
    ASSERT_TRUE(decoded);
    cv::Mat difference;
    // Viewed as one channel because countNonZero accepts no other layout; each sample then counts
    // separately.
    cv::absdiff(result.reshape(1), pixels.reshape(1), difference);
    EXPECT_EQ(cv::countNonZero(difference), 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, LzwStripDecoderReadsLibtiff, testing::ValuesIn(stripCases),
                         [](const testing::TestParamInfo<StripCase>& info) { return std::string(info.param.name); });

// What the decoder leaves to libtiff: a strip that ends before its samples do, one whose first
// code is not Clear (old-style LZW), one with a code the table does not hold yet.
TEST(LzwStripDecoder, RefusesStripsItCannotReadWhole)
{
    cv::theRNG().state = 3;
    const cv::Mat pixels = samples(Content::gradient, CV_16U, 3, 300, 40);
    const std::vector<std::uint8_t> bytes = ourStrip(pixels);
    const std::size_t size = pixels.total() * pixels.elemSize();
    std::vector<std::uint8_t> whole(size);
    // `whole` keeps the differences the predictor made, as it is compared only with another decode
    // of the same strip.
    ASSERT_TRUE(brisane::decodeLzwStrip(bytes.data(), bytes.size(), whole.data(), size));
    std::vector<std::uint8_t> out(size);

    EXPECT_FALSE(brisane::decodeLzwStrip(bytes.data(), bytes.size() / 2, out.data(), size)) << "cut in half";
    std::vector<std::uint8_t> noClear(bytes);
    noClear[0] = 0x00;  // the first nine bits now read 0, a plain byte
    EXPECT_FALSE(brisane::decodeLzwStrip(noClear.data(), noClear.size(), out.data(), size)) << "no Clear code first";
    // Clear, 'A', then the code 300 while the table holds nothing beyond 258 (9-bit codes
    // 100000000 001000001 100101100).
    const std::vector<std::uint8_t> unknownCode{0x80, 0x10, 0x65, 0x80};
    // Four bytes are requested although 'A' supplies one, so the decoder cannot finish before it
    // meets code 300.
    EXPECT_FALSE(brisane::decodeLzwStrip(unknownCode.data(), unknownCode.size(), out.data(), 4)) << "unknown code";
    // Asked for fewer bytes than the strip holds, the decoder gives the first ones.
    std::vector<std::uint8_t> part(size / 3);
    // Success here depends on filling the buffer, not on reaching the strip's end: 24000 of 72000
    // bytes are requested.
    ASSERT_TRUE(brisane::decodeLzwStrip(bytes.data(), bytes.size(), part.data(), part.size()));
    EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin()));
}

// One encoder compresses many strips in turn: nothing of one strip's table leaks into the next.
TEST(LzwStripEncoder, ReusedForManyStripsGivesEachItsOwnBytes)
{
    cv::theRNG().state = 7;
    const cv::Mat first = samples(Content::random, CV_16U, 3, 400, 50);
    const cv::Mat second = samples(Content::gradient, CV_16U, 3, 400, 50);
    brisane::LzwStripEncoder encoder;
    std::vector<std::uint8_t> bytes;
    encoder.encode(first.data, first.total() * first.elemSize(), bytes);
    // Writes into the vector that still holds the first strip. The comparison below therefore also
    // requires encode() to replace old contents rather than append to them.
    encoder.encode(second.data, second.total() * second.elemSize(), bytes);
    std::vector<std::uint8_t> fresh;
    brisane::LzwStripEncoder().encode(second.data, second.total() * second.elemSize(), fresh);
    EXPECT_TRUE(bytes == fresh);
}

}  // namespace
