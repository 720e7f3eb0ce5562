// Damaged LZW strips: whatever a TIFF's strips hold, the decoder gives libtiff's pixels for
// them or its own error, never other pixels. Each case writes a small LZW TIFF whose strips are
// damaged on purpose (cut short, bytes flipped, codes the table does not hold, a storm of Clear
// codes, more data than the strip needs) and holds decodeTiff to libtiff reading the same file.

#include <gtest/gtest.h>

#include <tiffio.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Brisane/io/DecodedRaster.h"
#include "Brisane/io/LzwStripDecoder.h"
#include "Brisane/io/LzwStripEncoder.h"
#include "Brisane/io/TiffDecoder.h"
#include "io/DecodeTestFiles.h"
#include "support/TestPaths.h"

namespace brisane {
namespace {

using quessel::test::TemporaryDirectory;
using Bytes = std::vector<std::uint8_t>;

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

int quietly(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

TiffHandle openQuietly(const std::filesystem::path& path, const char* mode)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, quietly, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quietly, nullptr);
    TiffHandle tiff(TIFFOpenExt(path.c_str(), mode, options));
    TIFFOpenOptionsFree(options);
    return tiff;
}

// How the pixels are laid out in the file.
struct Layout {
    int width = 37, height = 23, channels = 3, depth = CV_16U;
    int rowsPerStrip = 8;
    bool predictor = true;
    bool bigEndian = false;  // samples and file in Motorola byte order

    std::size_t rowBytes() const
    {
        return std::size_t(width) * std::size_t(channels) * (depth == CV_8U ? 1 : 2);
    }
    int strips() const { return (height + rowsPerStrip - 1) / rowsPerStrip; }
    int rowsOf(int strip) const { return std::min(rowsPerStrip, height - strip * rowsPerStrip); }
};

cv::Mat pixelsOf(const Layout& layout)
{
    return quessel::test::patternImage(layout.width, layout.height, CV_MAKETYPE(layout.depth, layout.channels));
}

// Each strip's bytes as libtiff writes them (the encoder gives libtiff's bytes exactly).
std::vector<Bytes> encodedStrips(const Layout& layout, const cv::Mat& pixels)
{
    std::vector<Bytes> strips;
    for (int strip = 0; strip < layout.strips(); ++strip) {
        cv::Mat rows = pixels.rowRange(strip * layout.rowsPerStrip, strip * layout.rowsPerStrip + layout.rowsOf(strip)).clone();
        if (layout.predictor && layout.depth == CV_8U)
            applyHorizontalPredictor(rows.ptr<std::uint8_t>(), rows.cols, rows.channels(), rows.rows);
        else if (layout.predictor)
            applyHorizontalPredictor(rows.ptr<std::uint16_t>(), rows.cols, rows.channels(), rows.rows);
        if (layout.bigEndian && layout.depth == CV_16U)
            for (auto sample = rows.begin<std::uint16_t>(); sample != rows.end<std::uint16_t>(); ++sample)
                *sample = std::uint16_t(*sample << 8 | *sample >> 8);
        Bytes bytes;
        LzwStripEncoder().encode(rows.data, rows.total() * rows.elemSize(), bytes);
        strips.push_back(std::move(bytes));
    }
    return strips;
}

// A TIFF of `layout` whose strips hold exactly `strips` (empty strips get one zero byte).
void writeRawStrips(const std::filesystem::path& path, const Layout& layout, const std::vector<Bytes>& strips)
{
    TiffHandle tiff = openQuietly(path, layout.bigEndian ? "wb" : "wl");
    ASSERT_TRUE(tiff);
    TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, std::uint32_t(layout.width));
    TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, std::uint32_t(layout.height));
    TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, layout.depth == CV_8U ? 8 : 16);
    TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, layout.channels);
    TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, layout.channels >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    if (layout.channels == 2 || layout.channels == 4) {
        std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff.get(), TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    TIFFSetField(tiff.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tiff.get(), TIFFTAG_PREDICTOR, layout.predictor ? PREDICTOR_HORIZONTAL : PREDICTOR_NONE);
    TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, std::uint32_t(layout.rowsPerStrip));
    for (std::size_t strip = 0; strip < strips.size(); ++strip) {
        Bytes bytes = strips[strip].empty() ? Bytes{0} : strips[strip];
        ASSERT_EQ(TIFFWriteRawStrip(tiff.get(), std::uint32_t(strip), bytes.data(), tmsize_t(bytes.size())),
                  tmsize_t(bytes.size()));
    }
}

// The image as libtiff decodes the file, strip by strip; nothing when it fails on any strip.
std::optional<cv::Mat> libtiffPixels(const std::filesystem::path& path, const Layout& layout)
{
    TiffHandle tiff = openQuietly(path, "r");
    if (!tiff)
        return std::nullopt;
    cv::Mat pixels(layout.height, layout.width, CV_MAKETYPE(layout.depth, layout.channels));
    for (int strip = 0; strip < layout.strips(); ++strip) {
        const auto expected = tmsize_t(layout.rowBytes() * std::size_t(layout.rowsOf(strip)));
        if (TIFFReadEncodedStrip(tiff.get(), std::uint32_t(strip), pixels.ptr(strip * layout.rowsPerStrip), expected)
            != expected)
            return std::nullopt;
    }
    return pixels;
}

// What decodeTiff made of the file: its pixels, or its error's sentence.
struct Decoded {
    std::optional<cv::Mat> pixels;
    std::string error;
};

Decoded decodedByUs(const std::filesystem::path& path, TiffDecodeMode mode)
{
    try {
        return {decodeTiff(path, mode).pixels, {}};
    } catch (const RasterDecodeError& error) {
        return {std::nullopt, error.what()};
    }
}

bool samePixels(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a.reshape(1), b.reshape(1), cv::NORM_INF) == 0;
}

// decodeTiff and libtiff agree on the file: the same pixels, or both fail (decodeTiff with its
// own error). Empty when they agree, else what differs.
std::string disagreement(const std::filesystem::path& path, const Layout& layout, TiffDecodeMode mode)
{
    const std::optional<cv::Mat> reference = libtiffPixels(path, layout);
    const Decoded ours = decodedByUs(path, mode);
    if (!reference && ours.pixels)
        return "decoded pixels where libtiff fails";
    if (reference && !ours.pixels)
        return "failed (" + ours.error + ") where libtiff decodes";
    if (reference && !samePixels(*reference, *ours.pixels))
        return "pixels other than libtiff's";
    return {};
}

// MSB-first codes of chosen widths, for strips made code by code.
class CodeWriter {
public:
    void put(std::uint32_t code, int bits)
    {
        for (int bit = bits - 1; bit >= 0; --bit)
            putBit((code >> bit) & 1u);
    }
    void putBit(std::uint32_t bit)
    {
        if (count_ % 8 == 0)
            bytes_.push_back(0);
        bytes_.back() = std::uint8_t(bytes_.back() | (bit << (7 - count_ % 8)));
        ++count_;
    }
    // The bits of `bytes`, all of them, after those written so far.
    void append(const Bytes& bytes)
    {
        for (std::uint8_t byte : bytes)
            put(byte, 8);
    }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
    std::size_t count_ = 0;
};

constexpr std::uint32_t clearCode = 256, endOfInformation = 257, firstCode = 258;

// The width of the next code once `nextCode` is the next free entry (raised one entry early).
int widthFor(std::uint32_t nextCode)
{
    return nextCode >= 2047 ? 12 : nextCode >= 1023 ? 11 : nextCode >= 511 ? 10 : 9;
}

// A strip of codes written at the widths a decoder expects: each code after the first one
// behind a Clear adds a table entry.
Bytes codeStrip(const std::vector<std::uint32_t>& codes)
{
    CodeWriter writer;
    std::uint32_t nextCode = firstCode;
    bool afterClear = true;
    for (std::uint32_t code : codes) {
        writer.put(code, widthFor(nextCode));
        if (code == clearCode) {
            nextCode = firstCode;
            afterClear = true;
        } else if (afterClear) {
            afterClear = false;
        } else if (code != endOfInformation) {
            ++nextCode;
        }
    }
    return writer.bytes();
}

// `codes`, then literals enough to fill any strip of the layouts below: a decoder that let the
// codes pass would have the strip's bytes.
Bytes codesThenLiterals(std::vector<std::uint32_t> codes)
{
    for (int i = 0; i < 400; ++i)
        codes.push_back(std::uint32_t('a' + i % 26));
    codes.push_back(endOfInformation);
    return codeStrip(codes);
}

using Damage = std::function<void(std::vector<Bytes>& strips, const Layout& layout)>;

struct DamageCase {
    const char* name;
    Layout layout;
    Damage damage;
};

void PrintTo(const DamageCase& row, std::ostream* out)
{
    *out << row.name;
}

Bytes randomBytes(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (auto& byte : bytes)
        byte = std::uint8_t(random());
    return bytes;
}

// A strip whose every code after the first is the entry being defined (the string before it
// and its own first byte): strings of 1, 2, 3 … copies of one byte, longer than any short copy.
Bytes growingRunStrip(std::size_t bytesWanted)
{
    std::vector<std::uint32_t> codes{clearCode, 'A'};
    std::size_t produced = 1, length = 1;
    for (std::uint32_t code = firstCode; produced < bytesWanted && code < 4094; ++code) {
        codes.push_back(code);
        produced += ++length;
    }
    codes.push_back(endOfInformation);
    return codeStrip(codes);
}

// Literals only, past the 4096 entries a table holds, without the Clear a writer must send.
Bytes overfullTableStrip(std::size_t literals)
{
    std::vector<std::uint32_t> codes{clearCode};
    for (std::size_t i = 0; i < literals; ++i)
        codes.push_back(std::uint32_t((i * 37) % 256));
    codes.push_back(endOfInformation);
    return codeStrip(codes);
}

const Layout rgb16{};
const Layout gray8{.width = 61, .height = 17, .channels = 1, .depth = CV_8U, .rowsPerStrip = 5, .predictor = true};
const Layout rgba8Plain{.width = 33, .height = 9, .channels = 4, .depth = CV_8U, .rowsPerStrip = 4, .predictor = false};
const Layout grayAlpha16{.width = 3, .height = 7, .channels = 2, .depth = CV_16U, .rowsPerStrip = 100, .predictor = true};
const Layout rgb16BigEndian{.width = 19, .height = 11, .rowsPerStrip = 4, .bigEndian = true};
// One strip of 64 × 64 gray bytes: long enough for whole tables of strings.
const Layout gray8Square{.width = 64, .height = 64, .channels = 1, .depth = CV_8U, .rowsPerStrip = 64, .predictor = false};

const DamageCase damageCases[] = {
    {"undamaged16BitRgb", rgb16, [](std::vector<Bytes>&, const Layout&) {}},
    {"undamaged8BitGray", gray8, [](std::vector<Bytes>&, const Layout&) {}},
    {"undamagedRowsPerStripBeyondTheHeight", grayAlpha16, [](std::vector<Bytes>&, const Layout&) {}},
    {"undamagedBigEndian", rgb16BigEndian, [](std::vector<Bytes>&, const Layout&) {}},
    {"byteFlippedBigEndian", rgb16BigEndian, [](std::vector<Bytes>& s, const Layout&) { s[1][s[1].size() / 3] ^= 0x3c; }},
    {"cutInHalf", rgb16, [](std::vector<Bytes>& s, const Layout&) { s[1].resize(s[1].size() / 2); }},
    {"lastByteMissing", gray8, [](std::vector<Bytes>& s, const Layout&) { s[2].pop_back(); }},
    {"lastStripCutShort", rgba8Plain, [](std::vector<Bytes>& s, const Layout&) { s.back().resize(s.back().size() - 3); }},
    {"onlyTheClearCode", rgb16, [](std::vector<Bytes>& s, const Layout&) { s[0] = codeStrip({clearCode}); }},
    {"endOfInformationAtOnce", gray8, [](std::vector<Bytes>& s, const Layout&) { s[0] = codeStrip({clearCode, endOfInformation}); }},
    {"byteFlippedNearTheStart", rgb16, [](std::vector<Bytes>& s, const Layout&) { s[0][3] ^= 0xff; }},
    {"byteFlippedInTheMiddle", gray8, [](std::vector<Bytes>& s, const Layout&) { s[1][s[1].size() / 2] ^= 0x5a; }},
    {"byteFlippedAtTheEnd", rgba8Plain, [](std::vector<Bytes>& s, const Layout&) { s[0].back() ^= 0x81; }},
    {"firstByteCleared", rgb16, [](std::vector<Bytes>& s, const Layout&) { s[0][0] = 0; }},
    {"randomBytes", rgb16, [](std::vector<Bytes>& s, const Layout&) { s[1] = randomBytes(s[1].size(), 11); }},
    {"randomBytesAfterAClear", gray8,
     [](std::vector<Bytes>& s, const Layout&) {
         CodeWriter writer;
         writer.put(clearCode, 9);
         writer.append(randomBytes(s[0].size(), 12));
         s[0] = writer.bytes();
     }},
    {"literalsOnly", gray8, [](std::vector<Bytes>& s, const Layout&) { s[0] = codesThenLiterals({clearCode}); }},
    {"codeBeyondTheNextFree", gray8,
     [](std::vector<Bytes>& s, const Layout&) { s[0] = codesThenLiterals({clearCode, 'A', 'B', 300}); }},
    {"codeJustBeyondTheNextFree", gray8,
     [](std::vector<Bytes>& s, const Layout&) { s[0] = codesThenLiterals({clearCode, 'A', 'B', 260}); }},
    {"tableCodeRightAfterAClear", gray8,
     [](std::vector<Bytes>& s, const Layout&) { s[0] = codesThenLiterals({clearCode, 258, 'A'}); }},
    {"endOfInformationAsAString", gray8,
     [](std::vector<Bytes>& s, const Layout&) { s[0] = codesThenLiterals({clearCode, 'A', endOfInformation}); }},
    {"stringsThatRepeatThemselves", gray8Square, [](std::vector<Bytes>& s, const Layout&) { s[0] = growingRunStrip(64 * 64); }},
    {"stringsThatRepeatThemselvesCutShort", gray8Square,
     [](std::vector<Bytes>& s, const Layout&) {
         s[0] = growingRunStrip(64 * 64);
         s[0].resize(s[0].size() - 40);
     }},
    {"tableFilledWithoutAClear", gray8Square, [](std::vector<Bytes>& s, const Layout&) { s[0] = overfullTableStrip(4096); }},
    {"aStormOfClearCodes", rgb16,
     [](std::vector<Bytes>& s, const Layout&) {
         CodeWriter writer;
         for (int i = 0; i < 5000; ++i)
             writer.put(clearCode, 9);
         writer.append(s[1]);  // begins with a Clear of its own
         s[1] = writer.bytes();
     }},
    {"onlyClearCodes", rgb16,
     [](std::vector<Bytes>& s, const Layout&) {
         CodeWriter writer;
         for (int i = 0; i < 5000; ++i)
             writer.put(clearCode, 9);
         s[2] = writer.bytes();
     }},
    {"moreDataThanTheStripNeeds", rgb16,
     [](std::vector<Bytes>& s, const Layout&) {
         const Bytes tail = randomBytes(500, 13);
         s[0].insert(s[0].end(), tail.begin(), tail.end());
     }},
    {"anotherStripsDataAfterItsOwn", gray8,
     [](std::vector<Bytes>& s, const Layout&) { s[0].insert(s[0].end(), s[1].begin(), s[1].end()); }},
    {"stripsSwapped", gray8, [](std::vector<Bytes>& s, const Layout&) { std::swap(s[0], s[1]); }},
    {"lastStripTheSizeOfAFullOne", rgb16,
     [](std::vector<Bytes>& s, const Layout& layout) {
         // Eight rows' worth of codes for the last strip, which holds only the image's last seven.
         Layout fullLast = layout;
         fullLast.height = layout.strips() * layout.rowsPerStrip;
         s.back() = encodedStrips(fullLast, pixelsOf(fullLast)).back();
     }},
    {"stripOfAnotherLayout", grayAlpha16,
     [](std::vector<Bytes>& s, const Layout&) {
         // RGB 8-bit codes where 16-bit gray and alpha samples are expected.
         s[0] = encodedStrips(rgba8Plain, pixelsOf(rgba8Plain))[0];
     }},
};

class DamagedLzwStrip : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedLzwStrip, GivesLibtiffsPixelsOrTheDecodersError)
{
    const DamageCase& row = GetParam();
    TemporaryDirectory folder;
    const auto path = folder / "damaged.tif";
    std::vector<Bytes> strips = encodedStrips(row.layout, pixelsOf(row.layout));
    row.damage(strips, row.layout);
    writeRawStrips(path, row.layout, strips);

    EXPECT_EQ(disagreement(path, row.layout, TiffDecodeMode::sequential), "");
    EXPECT_EQ(disagreement(path, row.layout, TiffDecodeMode::parallel), "");
}

INSTANTIATE_TEST_SUITE_P(Strips, DamagedLzwStrip, testing::ValuesIn(damageCases),
                         [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// The undamaged files decode to the very pixels written, and a damaged one that libtiff cannot
// read ends with the decoder's own error.
TEST(DamagedLzwStrip, UndamagedStripsGiveTheirPixelsAndBrokenOnesTheDecodersError)
{
    TemporaryDirectory folder;
    const cv::Mat pixels = pixelsOf(rgb16);
    std::vector<Bytes> strips = encodedStrips(rgb16, pixels);
    writeRawStrips(folder / "whole.tif", rgb16, strips);
    const Decoded whole = decodedByUs(folder / "whole.tif", TiffDecodeMode::parallel);
    ASSERT_TRUE(whole.pixels) << whole.error;
    EXPECT_TRUE(samePixels(*whole.pixels, pixels));

    strips[1].resize(strips[1].size() / 2);
    writeRawStrips(folder / "cut.tif", rgb16, strips);
    try {
        decodeTiff(folder / "cut.tif");
        ADD_FAILURE() << "a strip cut in half decoded";
    } catch (const RasterDecodeError& error) {
        EXPECT_EQ(error.kind(), RasterDecodeError::Kind::corrupt);
        EXPECT_STREQ(error.what(), "damaged TIFF data");
    }
}

// Hand-made strips the decoder reads itself, compared with libtiff directly: strings that
// repeat themselves (a code naming the entry it defines), copies of every length, and the
// table at its last entries.
TEST(LzwStripDecoder, ReadsSelfRepeatingStringsAsLibtiffDoes)
{
    TemporaryDirectory folder;
    const auto path = folder / "runs.tif";
    writeRawStrips(path, gray8Square, {growingRunStrip(64 * 64)});
    const std::optional<cv::Mat> reference = libtiffPixels(path, gray8Square);
    ASSERT_TRUE(reference);
    EXPECT_EQ(cv::countNonZero(*reference != 'A'), 0);

    const Bytes strip = growingRunStrip(64 * 64);
    Bytes out(64 * 64, 0);
    ASSERT_TRUE(decodeLzwStrip(strip.data(), strip.size(), out.data(), out.size()));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), reference->data));
}

// Random damage to the strips of a small image, a few thousand times with a fixed seed: bits
// flipped, bytes replaced, cut, repeated or inserted. Whatever the damage, decodeTiff agrees
// with libtiff; under the address and undefined-behaviour sanitizers this is also the check
// that no damage makes the decoder read or write outside its buffers.
TEST(DamagedLzwStrip, RandomDamageNeverGivesOtherPixelsThanLibtiff)
{
    const Layout layouts[] = {rgb16, gray8, rgba8Plain, grayAlpha16};
    TemporaryDirectory folder;
    const auto path = folder / "mutated.tif";
    std::mt19937 random(20261215);
    int damagedDecodedHere = 0;
    constexpr int rounds = 2400;
    for (int round = 0; round < rounds; ++round) {
        const Layout& layout = layouts[std::size_t(round) % std::size(layouts)];
        std::vector<Bytes> strips = encodedStrips(layout, pixelsOf(layout));
        const std::size_t damaged = random() % strips.size();
        Bytes& strip = strips[damaged];
        const int damages = 1 + int(random() % 4);
        for (int d = 0; d < damages && !strip.empty(); ++d) {
            const std::size_t at = random() % strip.size();
            switch (random() % 6) {
            case 0: strip[at] = std::uint8_t(strip[at] ^ (1u << (random() % 8))); break;
            case 1: strip[at] = std::uint8_t(random()); break;
            case 2: strip.resize(std::max<std::size_t>(1, at)); break;
            case 3: strip.insert(strip.begin() + std::ptrdiff_t(at), std::uint8_t(random())); break;
            case 4: strip.erase(strip.begin() + std::ptrdiff_t(at)); break;
            default: {
                const std::size_t length = std::min<std::size_t>(strip.size() - at, 1 + random() % 16);
                const Bytes copy(strip.begin() + std::ptrdiff_t(at), strip.begin() + std::ptrdiff_t(at + length));
                strip.insert(strip.begin() + std::ptrdiff_t(random() % strip.size()), copy.begin(), copy.end());
            }
            }
        }
        if (strip.empty())
            strip.push_back(0);
        Bytes out(layout.rowBytes() * std::size_t(layout.rowsOf(int(damaged))));
        damagedDecodedHere += decodeLzwStrip(strip.data(), strip.size(), out.data(), out.size()) ? 1 : 0;
        writeRawStrips(path, layout, strips);
        const std::string difference = disagreement(path, layout, TiffDecodeMode::sequential);
        ASSERT_EQ(difference, "") << "round " << round;
    }
    // Many damaged strips still decode (to other pixels than were written): the decoder, not
    // only libtiff, was held to libtiff's pixels.
    EXPECT_GT(damagedDecodedHere, rounds / 40);
}

}  // namespace
}  // namespace brisane
