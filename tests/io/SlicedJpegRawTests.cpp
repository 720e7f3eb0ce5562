#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libraw/libraw.h>

#include "Brisane/io/LosslessJpegHuffmanTables.h"
#include "Brisane/io/LosslessJpegParallelDecoding.h"
#include "Brisane/io/LosslessJpegRowDecoder.h"
#include "Brisane/io/LosslessJpegSlicing.h"
#include "Brisane/io/RawDeveloper.h"
#include "Brisane/io/SlicedJpegRawProcessor.h"
#include "io/RawDevelopmentComparison.h"
#include "io/SlicedRawTestFiles.h"
#include "support/TestPaths.h"

// LibRaw's lossless-JPEG stages, exported by the library but declared only in its own build.
int slicedTestJpegStart(LibRaw* processor, jhead* header, int infoOnly) __asm__("_ZN6LibRaw11ljpeg_startEP5jheadi");
std::uint16_t* slicedTestJpegRow(LibRaw* processor, int row, jhead* header) __asm__("_ZN6LibRaw9ljpeg_rowEiP5jhead");
void slicedTestJpegEnd(LibRaw* processor, jhead* header) __asm__("_ZN6LibRaw9ljpeg_endEP5jhead");

namespace brisane {
namespace {

using quessel::test::LosslessJpegOptions;
using quessel::test::noisySamples;
using quessel::test::TemporaryDirectory;
using quessel::test::writeSlicedRaw;
using Damage = LosslessJpegOptions::Damage;

void noteSlicedDataError(void* reported, const char*, const int)
{
    *static_cast<bool*>(reported) = true;
}

// What unpacking a file left behind.
struct SlicedUnpacking {
    int result = LIBRAW_SUCCESS;
    bool dataError = false;  // LibRaw's data error handler was called
    bool takenOver = false;  // the processor took the loading over
    std::vector<std::uint16_t> photosites;
    unsigned black = 0, maximum = 0;
    std::vector<unsigned> blackPattern;
};

// The file unpacked by LibRaw's own loading, or (`ours`) by the processor's.
SlicedUnpacking unpackSliced(const std::filesystem::path& path, bool ours)
{
    auto processor = std::make_unique<SlicedJpegRawProcessor>();
    SlicedUnpacking unpacked;
    processor->set_dataerror_handler(noteSlicedDataError, &unpacked.dataError);
    unpacked.result = processor->open_file(path.c_str());
    if (unpacked.result != LIBRAW_SUCCESS)
        return unpacked;
    if (ours)
        unpacked.takenOver = processor->placeSlicesInRuns();
    unpacked.result = processor->unpack();
    const auto& sizes = processor->imgdata.sizes;
    if (unpacked.result == LIBRAW_SUCCESS && processor->imgdata.rawdata.raw_image != nullptr) {
        const std::uint16_t* raw = processor->imgdata.rawdata.raw_image;
        unpacked.photosites.assign(raw, raw + static_cast<std::size_t>(sizes.raw_width) * sizes.raw_height);
    }
    unpacked.black = processor->imgdata.color.black;
    unpacked.maximum = processor->imgdata.color.maximum;
    const auto& pattern = processor->imgdata.color.cblack;
    unpacked.blackPattern.assign(std::begin(pattern), std::end(pattern));
    return unpacked;
}

// The same outcome as LibRaw's own loading: result, data error, photosites and black levels.
void expectLibRawsUnpacking(const std::filesystem::path& path, bool takenOver = true)
{
    const SlicedUnpacking reference = unpackSliced(path, false);
    const SlicedUnpacking ours = unpackSliced(path, true);
    EXPECT_EQ(ours.takenOver, takenOver);

    EXPECT_EQ(ours.result, reference.result);
    EXPECT_EQ(ours.dataError, reference.dataError);
    ASSERT_EQ(ours.photosites.size(), reference.photosites.size());
    EXPECT_TRUE(ours.photosites == reference.photosites);
    EXPECT_EQ(ours.black, reference.black);
    EXPECT_EQ(ours.maximum, reference.maximum);
    EXPECT_TRUE(ours.blackPattern == reference.blackPattern);
}

struct SliceCase {
    const char* name;
    int rawWidth, rawHeight, sliceCount, sliceWidth;
};

class SlicedJpegRaw : public testing::TestWithParam<SliceCase> {};

TEST_P(SlicedJpegRaw, UnpacksToLibRawsPhotositesAndBlackLevels)
{
    const SliceCase& row = GetParam();
    TemporaryDirectory folder;
    const auto path = folder / "sliced.cr2";
    writeSlicedRaw(path, noisySamples(row.rawWidth, row.rawHeight), row.rawWidth, row.rawHeight, row.sliceCount,
                   row.sliceWidth);

    expectLibRawsUnpacking(path);
    const SlicedUnpacking ours = unpackSliced(path, true);
    EXPECT_EQ(ours.result, LIBRAW_SUCCESS);
    EXPECT_FALSE(ours.dataError);
    auto processor = std::make_unique<SlicedJpegRawProcessor>();
    ASSERT_EQ(processor->open_file(path.c_str()), LIBRAW_SUCCESS);
    EXPECT_FALSE(processor->hasDamagedLosslessJpegFrame());  // its slices tile the image and the frame
}

INSTANTIATE_TEST_SUITE_P(
    Canon, SlicedJpegRaw,
    testing::Values(
        // JPEG rows of 80 samples cross the 24-wide slice rows at every phase.
        SliceCase{"twoSlicesAndAWiderLast", 80, 40, 2, 24},
        SliceCase{"oneSliceAndANarrowerLast", 96, 50, 1, 60},
        SliceCase{"lastSliceRowsShorterThanAJpegRow", 64, 30, 1, 40}),
    [](const testing::TestParamInfo<SliceCase>& info) { return std::string(info.param.name); });

// Scans of every kind the row decoder meets, each in an 80 × 40 mosaic cut into two 24-wide slices
// and the rest; `decoded`: the row decoder reads every row itself (otherwise it declines the scan
// or a row, and LibRaw loads the scan, unless the scan is damaged).
struct DecodingCase {
    const char* name;
    LosslessJpegOptions options;
    bool decoded = true;
    bool sampleBeyondPrecision = false;  // one sample one above the largest the precision holds
    bool slicedLoading = true;  // LibRaw loads the file as sliced lossless JPEG, not as Canon's sRAW
    bool parallel = true;       // the scan is one LosslessJpegParallelDecoding takes
    // LibRaw's loading reports success with photosites that are not the scan's; the processor
    // refuses the file as corrupt (SlicedJpegRawWithDamagedHuffmanCoding below).
    bool damaged = false;
};

LosslessJpegOptions scanOptions(int components, int bits, std::vector<quessel::test::CodeLengths> tables,
                                int restartRows = 0, Damage damage = Damage::none, int predictor = 1)
{
    LosslessJpegOptions options;
    options.components = components;
    options.bits = bits;
    options.tables = std::move(tables);
    options.restartRows = restartRows;
    options.damage = damage;
    options.predictor = predictor;
    return options;
}

std::filesystem::path writeDecodingCase(const TemporaryDirectory& folder, const DecodingCase& row)
{
    std::vector<std::uint16_t> samples = noisySamples(80, 40, row.options.bits);
    if (row.options.bits == 16)
        // Steps of half the range: difference class 16, which carries no bits of its own.
        for (std::size_t i = 7; i < samples.size(); i += 29)
            samples[i] = static_cast<std::uint16_t>(samples[i - 2] ^ 0x8000);
    if (row.sampleBeyondPrecision)
        samples[5 * 80 + 14] = static_cast<std::uint16_t>(1 << row.options.bits);
    const auto path = folder / "scan.cr2";
    writeSlicedRaw(path, samples, 80, 40, 2, 24, row.options);
    return path;
}

void PrintTo(const DecodingCase& row, std::ostream* out)
{
    *out << row.name;
}

class SlicedJpegRawDecoding : public testing::TestWithParam<DecodingCase> {};

TEST_P(SlicedJpegRawDecoding, UnpacksAsLibRawDoes)
{
    if (GetParam().damaged)
        return;
    TemporaryDirectory folder;
    expectLibRawsUnpacking(writeDecodingCase(folder, GetParam()), GetParam().slicedLoading);
}

// LibRaw's reading of a scan's rows, beside the row decoder's.
class ScanRows : public LibRaw {
public:
    explicit ScanRows(const std::filesystem::path& path)
    {
        set_dataerror_handler(noteSlicedDataError, &dataError_);
        opened_ = open_file(path.c_str()) == LIBRAW_SUCCESS;
        if (!opened_)
            return;
        libraw_internal_data.internal_data.input->seek(libraw_internal_data.unpacker_data.data_offset, SEEK_SET);
        started_ = slicedTestJpegStart(this, &header_, 0) != 0;
        dataStart_ = libraw_internal_data.internal_data.input->tell();
    }
    ~ScanRows() override
    {
        if (started_)
            slicedTestJpegEnd(this, &header_);
    }
    bool started() const { return opened_ && started_; }
    const jhead& header() const { return header_; }
    std::int64_t dataStart() const { return dataStart_; }
    // LibRaw's row, or nothing where its reading reports a data error.
    std::vector<std::uint16_t> row(int index)
    {
        const std::size_t count = static_cast<std::size_t>(header_.wide) * static_cast<std::size_t>(header_.clrs);
        try {
            const std::uint16_t* samples = slicedTestJpegRow(this, index, &header_);
            if (dataError_)
                return {};
            return {samples, samples + count};
        } catch (...) {
            return {};
        }
    }

private:
    bool dataError_ = false;
    bool opened_ = false;
    bool started_ = false;
    jhead header_{};
    std::int64_t dataStart_ = 0;
};

// The file's entropy-coded data from the scan's start, as the processor reads it.
JpegEntropyBits::Read scanReader(std::ifstream& file)
{
    return [&file](std::uint8_t* into, std::size_t most) {
        file.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(most));
        return static_cast<std::size_t>(file.gcount());
    };
}

// The rows the row decoder gives until it declines one (all of them when it declines none).
std::vector<std::vector<std::uint16_t>> rowDecodersRows(const std::filesystem::path& path, const ScanRows& libRaw,
                                                        const LosslessJpegScan& scan, bool& declined)
{
    std::ifstream file(path, std::ios::binary);
    file.seekg(libRaw.dataStart());
    LosslessJpegRowDecoder decoder(scan, scanReader(file));
    std::vector<std::vector<std::uint16_t>> rows;
    std::vector<std::uint16_t> samples(static_cast<std::size_t>(scan.width) * static_cast<std::size_t>(scan.components));
    declined = false;
    for (int index = 0; index < libRaw.header().high && !declined; ++index) {
        declined = !decoder.decodeRow(samples.data());
        if (!declined)
            rows.push_back(samples);
    }
    return rows;
}

TEST_P(SlicedJpegRawDecoding, RowDecoderReadsLibRawsRowsOrDeclines)
{
    const DecodingCase& row = GetParam();
    TemporaryDirectory folder;
    const auto path = writeDecodingCase(folder, row);
    ScanRows libRaw(path);
    ASSERT_TRUE(libRaw.started());
    const LosslessJpegScan scan = losslessJpegScan(libRaw.header(), 0);
    bool declined = !LosslessJpegRowDecoder::decodes(scan);
    if (!declined) {
        const std::vector<std::vector<std::uint16_t>> rows = rowDecodersRows(path, libRaw, scan, declined);
        for (std::size_t index = 0; index < rows.size(); ++index)
            // A row the decoder gives is LibRaw's, which LibRaw reads without a data error.
            ASSERT_TRUE(libRaw.row(static_cast<int>(index)) == rows[index]) << "row " << index;
    }
    EXPECT_EQ(declined, !row.decoded);
}

// Cut into chunks of any size (down to a byte, less than some codes), the parallel decoding gives
// the row decoder's rows, or declines where it declines a row.
TEST_P(SlicedJpegRawDecoding, ParallelDecodingGivesTheRowDecodersRows)
{
    const DecodingCase& row = GetParam();
    TemporaryDirectory folder;
    const auto path = writeDecodingCase(folder, row);
    ScanRows libRaw(path);
    ASSERT_TRUE(libRaw.started());
    const LosslessJpegScan scan = losslessJpegScan(libRaw.header(), 0);
    const int height = libRaw.header().high;
    ASSERT_EQ(LosslessJpegParallelDecoding::decodes(scan, height), row.parallel);
    if (!row.parallel)
        return;
    bool declined = false;
    const std::vector<std::vector<std::uint16_t>> expected = rowDecodersRows(path, libRaw, scan, declined);
    std::ifstream file(path, std::ios::binary);
    file.seekg(libRaw.dataStart());
    const UnstuffedScanData data =
        unstuffedScanData(scanReader(file), 0, LosslessJpegParallelDecoding::mostDataBytes(scan, height));
    for (std::size_t chunkBytes : {std::size_t(1), std::size_t(3), std::size_t(16), std::size_t(100), std::size_t(1) << 20}) {
        std::vector<std::vector<std::uint16_t>> rows(static_cast<std::size_t>(height));
        const auto outcome = LosslessJpegParallelDecoding::decode(
            scan, height, data, chunkBytes, [&rows, &scan](int index, const std::uint16_t* samples) {
                rows[static_cast<std::size_t>(index)].assign(
                    samples, samples + static_cast<std::size_t>(scan.width) * static_cast<std::size_t>(scan.components));
            });
        ASSERT_NE(outcome, LosslessJpegParallelDecoding::Outcome::notTaken) << "chunks of " << chunkBytes;
        const bool decoded = outcome == LosslessJpegParallelDecoding::Outcome::decoded;
        ASSERT_EQ(decoded, !declined) << "chunks of " << chunkBytes;
        if (decoded) {
            EXPECT_TRUE(rows == expected) << "chunks of " << chunkBytes;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scans, SlicedJpegRawDecoding,
    testing::Values(
        DecodingCase{"fiveBitCodes", scanOptions(2, 12, {quessel::test::fiveBitCodes})},
        DecodingCase{"cameraCodes", scanOptions(2, 12, {quessel::test::cameraCodes})},
        DecodingCase{"codesLongerThanTheLookup", scanOptions(2, 14, {quessel::test::longCodes})},
        DecodingCase{"twoTablesAlike", scanOptions(2, 12, {quessel::test::cameraCodes, quessel::test::cameraCodes})},
        DecodingCase{"aTableForEachComponent",
                     scanOptions(2, 12, {quessel::test::cameraCodes, quessel::test::longCodes}), true, false, true,
                     false},
        DecodingCase{"fourComponents", scanOptions(4, 15, {quessel::test::cameraCodes, quessel::test::fiveBitCodes}),
                     true, false, false, false},
        DecodingCase{"sixteenBitsWithHalfRangeSteps", scanOptions(2, 16, {quessel::test::fiveBitCodes})},
        DecodingCase{"restartEveryRow", scanOptions(2, 12, {quessel::test::cameraCodes}, 1), true, false, true, false},
        DecodingCase{"restartEveryThreeRows", scanOptions(2, 12, {quessel::test::longCodes}, 3), true, false, true,
                     false},
        DecodingCase{"predictionFromAboveLeftToLibRaw",
                     scanOptions(2, 12, {quessel::test::cameraCodes}, 0, Damage::none, 2), false, false, true, false},
        DecodingCase{"sampleBeyondThePrecision", scanOptions(2, 12, {quessel::test::cameraCodes}), false, true},
        DecodingCase{"truncatedScan", scanOptions(2, 12, {quessel::test::cameraCodes}, 0, Damage::truncatedScan),
                     false},
        DecodingCase{"lastByteMissing", scanOptions(2, 12, {quessel::test::cameraCodes}, 0, Damage::lastByteMissing),
                     false},
        DecodingCase{"markerInsideTheScan",
                     scanOptions(2, 12, {quessel::test::cameraCodes}, 0, Damage::markerInsideTheScan), false},
        DecodingCase{"restartMarkersMissing",
                     scanOptions(2, 12, {quessel::test::cameraCodes}, 4, Damage::restartMarkersMissing), false, false,
                     true, false},
        DecodingCase{"codeNoTableHas", scanOptions(2, 12, {quessel::test::fiveBitCodes}, 0, Damage::codeNoTableHas),
                     false, false, true, true, true}),
    [](const testing::TestParamInfo<DecodingCase>& info) { return std::string(info.param.name); });

// Scans of a megabyte or more are decoded in parallel: a camera-sized one, and one followed by
// megabytes of zeros instead of an end marker, which decode into a flood of five-bit codes that
// the parallel decoding leaves to the row decoder.
TEST(SlicedJpegRawParallelDecoding, UnpacksLargeScansAsLibRawDoes)
{
    for (std::size_t trailingZeroBytes : {std::size_t(0), std::size_t(4) << 20}) {
        TemporaryDirectory folder;
        const auto path = folder / "large.cr2";
        LosslessJpegOptions options;
        options.tables = {quessel::test::cameraCodes};
        options.trailingZeroBytes = trailingZeroBytes;
        writeSlicedRaw(path, noisySamples(1200, 800), 1200, 800, 2, 400, options);
        ASSERT_GE(std::filesystem::file_size(path), std::uintmax_t(SlicedJpegRawProcessor::parallelDecodingFromBytes));
        expectLibRawsUnpacking(path);
        const SlicedUnpacking ours = unpackSliced(path, true);
        EXPECT_EQ(ours.result, LIBRAW_SUCCESS) << trailingZeroBytes;
        EXPECT_FALSE(ours.dataError) << trailingZeroBytes;
    }
}

// 400 000 zero bytes read with five-bit codes: 640 000 differences for a scan of 3200 samples.
TEST(SlicedJpegRawParallelDecoding, LeavesAFloodOfCodesToTheRowDecoder)
{
    TemporaryDirectory folder;
    const auto path = folder / "scan.cr2";
    writeSlicedRaw(path, noisySamples(80, 40), 80, 40, 2, 24);
    ScanRows libRaw(path);
    ASSERT_TRUE(libRaw.started());
    const LosslessJpegScan scan = losslessJpegScan(libRaw.header(), 0);
    UnstuffedScanData zeros;
    zeros.dataBytes = 400000;
    zeros.bytes.assign(zeros.dataBytes + 16, 0);
    for (std::size_t chunkBytes : {std::size_t(100), std::size_t(1) << 20}) {
        const auto outcome =
            LosslessJpegParallelDecoding::decode(scan, 40, zeros, chunkBytes, [](int, const std::uint16_t*) {});
        EXPECT_EQ(outcome, LosslessJpegParallelDecoding::Outcome::notTaken) << "chunks of " << chunkBytes;
    }
}

// LibRaw 0.20 divides by the last slice's width without looking: a file stating a width of zero
// fails to develop, whichever development is asked for, instead of ending the process.
TEST(SlicedJpegRawWithASliceOfNoWidth, FailsToDevelop)
{
    TemporaryDirectory folder;
    const auto path = folder / "sliced.cr2";
    // One slice 40 wide, then one of no width where 24 columns are left.
    writeSlicedRaw(path, noisySamples(64, 30), 64, 30, 1, 40, {}, 0);
    test::expectEveryDevelopmentFails(path);
}

TEST(LosslessJpegSlicing, FillsTheImageWhenItsSlicesTileTheImageAndTheFrame)
{
    struct Row {
        const char* name;
        LosslessJpegFrame frame;
        LosslessJpegSlicing slicing;
        std::uint32_t rawWidth, rawHeight;
        bool fills;
    };
    const std::vector<Row> rows = {
        {"the EOS 30D's two slices", {1798, 2360, 2}, {1, 1798, 1798}, 3596, 2360, true},
        {"two slices and a wider last", {40, 40, 2}, {2, 24, 32}, 80, 40, true},
        {"one slice counted more", {40, 40, 2}, {3, 24, 32}, 80, 40, false},
        {"slices 60000 wide", {40, 40, 2}, {2, 60000, 60000}, 80, 40, false},
        {"a last slice two columns short of the image", {40, 40, 2}, {2, 24, 30}, 80, 40, false},
        {"a last slice two columns beyond the image", {40, 40, 2}, {2, 24, 34}, 80, 40, false},
        {"a last slice of no width", {32, 30, 2}, {1, 64, 0}, 64, 30, false},
        {"slices of no width", {32, 30, 2}, {1, 0, 64}, 64, 30, false},
        {"a frame a row short of its slices", {40, 39, 2}, {2, 24, 32}, 80, 40, false},
        {"a frame a row beyond its slices", {40, 41, 2}, {2, 24, 32}, 80, 40, false},
        // The image LibRaw reads from a frame of 15 rows of 64 samples: half as wide, twice as tall.
        {"a frame cut to 15 rows under slices of 40 and 24", {32, 15, 2}, {1, 40, 24}, 32, 30, false},
        {"no slicing, a frame as large as the image", {40, 40, 2}, {}, 80, 40, true},
        {"no slicing, a frame a row larger", {40, 41, 2}, {}, 80, 40, true},
        {"no slicing, a frame a row short", {40, 39, 2}, {}, 80, 40, false},
        {"no slicing, one component", {80, 40, 1}, {}, 80, 40, true},
        {"an empty frame", {40, 0, 2}, {}, 80, 40, false},
        {"an image of no photosites", {40, 40, 2}, {2, 24, 32}, 0, 40, false},
        {"slices as wide as 16 bits go", {65535, 1, 1}, {65535, 65535, 65535}, 65535, 1, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(frameFillsSlices(row.frame, row.slicing, row.rawWidth, row.rawHeight), row.fills) << row.name;
}

// Sets the frame height of the first lossless frame in the file to `rows`.
void changeFrameHeight(const std::filesystem::path& path, unsigned rows)
{
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    const std::size_t frame = bytes.find("\xFF\xC3");
    ASSERT_NE(frame, std::string::npos);
    file.clear();
    file.seekp(static_cast<std::streamoff>(frame + 5));  // past marker, length and precision
    file.put(static_cast<char>(rows >> 8));
    file.put(static_cast<char>(rows & 0xFF));
}

// LibRaw places a lossless frame's samples by the slice tag alone and reports success whatever
// they miss: a slicing that does not tile the image and the frame leaves photosites never decoded
// (or places them elsewhere). Such a file is refused before unpacking, whichever development is
// asked for; its intact reference develops.
TEST(SlicedJpegRawWithDamagedSlicing, FailsToDevelopBesideItsIntactReference)
{
    struct Row {
        const char* name;
        int sliceCount, sliceWidth, lastSliceWidth;  // -1: the rest of the width
        bool restarts = false;  // the 64 × 30 mosaic of 14-bit samples with restart markers
        int frameHeight = 0;    // the frame's height changed to this
        bool develops = false;
        bool libRawNotices = false;  // LibRaw's loading reports the samples placed past the last row
    };
    const std::vector<Row> rows = {
        {"intact: two slices and a wider last", 2, 24, -1, false, 0, true},
        {"one slice counted more", 3, 24, 32},
        {"slices 60000 wide", 2, 60000, 60000},
        {"a last slice two columns narrower", 2, 24, 30, false, 0, false, true},
        {"a last slice two columns wider", 2, 24, 34},
        {"intact: no slicing", 0, 0, 80, false, 0, true},
        {"intact: restart markers, one slice and a narrower last", 1, 40, -1, true, 0, true},
        {"the same with its frame cut to 15 rows", 1, 40, -1, true, 15},
    };
    TemporaryDirectory folder;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto path = folder / "sliced.cr2";
        if (row.restarts) {
            LosslessJpegOptions options;
            options.bits = 14;
            options.restartRows = 3;
            options.tables = {quessel::test::cameraCodes};
            writeSlicedRaw(path, noisySamples(64, 30, 14), 64, 30, row.sliceCount, row.sliceWidth, options,
                           row.lastSliceWidth);
        } else {
            writeSlicedRaw(path, noisySamples(80, 40), 80, 40, row.sliceCount, row.sliceWidth, {}, row.lastSliceWidth);
        }
        if (row.frameHeight > 0)
            changeFrameHeight(path, static_cast<unsigned>(row.frameHeight));
        auto processor = std::make_unique<SlicedJpegRawProcessor>();
        ASSERT_EQ(processor->open_file(path.c_str()), LIBRAW_SUCCESS);
        EXPECT_EQ(processor->hasDamagedLosslessJpegFrame(), !row.develops);
        if (row.develops) {
            expectLibRawsUnpacking(path, row.sliceCount > 0);
            for (RawDemosaicking demosaicking : {RawDemosaicking::parallelBands, RawDemosaicking::libRaw})
                EXPECT_EQ(developRawFile(path, RawDevelopmentScale::full, demosaicking).outcome,
                          RawDevelopment::Outcome::developed);
        } else {
            EXPECT_EQ(unpackSliced(path, false).result == LIBRAW_SUCCESS, !row.libRawNotices);
            test::expectEveryDevelopmentFails(path);
        }
    }
}

struct UnstuffingCase {
    const char* name;
    std::vector<std::uint8_t> stream;
    std::size_t mostBytes;
    std::vector<std::uint8_t> data;
};

void PrintTo(const UnstuffingCase& row, std::ostream* out)
{
    *out << row.name;
}

class UnstuffedScanDataOf : public testing::TestWithParam<UnstuffingCase> {};

TEST_P(UnstuffedScanDataOf, DropsStuffedZerosAndEndsAtAMarkerOrItsBound)
{
    const UnstuffingCase& row = GetParam();
    std::size_t at = 0;
    const UnstuffedScanData data = unstuffedScanData(
        [&row, &at](std::uint8_t* into, std::size_t most) {
            const std::size_t count = std::min(most, row.stream.size() - at);
            std::copy_n(row.stream.begin() + static_cast<std::ptrdiff_t>(at), count, into);
            at += count;
            return count;
        },
        row.stream.size(), row.mostBytes);
    ASSERT_EQ(data.dataBytes, row.data.size());
    ASSERT_EQ(data.bytes.size(), row.data.size() + 16);
    EXPECT_TRUE(std::equal(row.data.begin(), row.data.end(), data.bytes.begin()));
    EXPECT_TRUE(std::all_of(data.bytes.begin() + static_cast<std::ptrdiff_t>(data.dataBytes), data.bytes.end(),
                            [](std::uint8_t byte) { return byte == 0; }));
}

// A megabyte less one of `byte`, then `tail`: the data is read a megabyte at a time.
std::vector<std::uint8_t> pastAMegabyte(std::uint8_t byte, std::vector<std::uint8_t> tail)
{
    std::vector<std::uint8_t> bytes((std::size_t(1) << 20) - 1, byte);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, UnstuffedScanDataOf,
    testing::Values(
        UnstuffingCase{"stuffedByteAcrossTheFirstMegabyte", pastAMegabyte(0x11, {0xFF, 0x00, 0x22}), 1 << 22,
                       pastAMegabyte(0x11, {0xFF, 0x22})},
        UnstuffingCase{"markerAcrossTheFirstMegabyte", pastAMegabyte(0x11, {0xFF, 0xD9, 0x22}), 1 << 22,
                       pastAMegabyte(0x11, {})},
        UnstuffingCase{"stuffedBytesToTheEnd", {0x12, 0xFF, 0x00, 0x34, 0xFF, 0x00}, 100, {0x12, 0xFF, 0x34, 0xFF}},
        UnstuffingCase{"endsAtAMarker", {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD9, 0x56}, 100, {0x12, 0xFF, 0x34}},
        UnstuffingCase{"lastByteFF", {0x12, 0x34, 0xFF}, 100, {0x12, 0x34}},
        UnstuffingCase{"cutAtItsBound", {0x12, 0xFF, 0x00, 0x34, 0x56, 0x78, 0x9A}, 3, {0x12, 0xFF, 0x34}}),
    [](const testing::TestParamInfo<UnstuffingCase>& info) { return std::string(info.param.name); });

// LibRaw's own loading of `path` reports success; the processor's fails, whoever loads the
// photosites (`slicesPlacedInRuns`: the processor does).
void expectOnlyLibRawsLoadingToSucceed(const std::filesystem::path& path, bool slicesPlacedInRuns)
{
    EXPECT_EQ(unpackSliced(path, false).result, LIBRAW_SUCCESS);
    auto processor = std::make_unique<SlicedJpegRawProcessor>();
    ASSERT_EQ(processor->open_file(path.c_str()), LIBRAW_SUCCESS);
    EXPECT_EQ(processor->placeSlicesInRuns(), slicesPlacedInRuns);
    EXPECT_EQ(processor->refuseUnreadableScanHeader(), !slicesPlacedInRuns);
    EXPECT_NE(processor->unpack(), LIBRAW_SUCCESS);
    for (RawDemosaicking demosaicking : {RawDemosaicking::parallelBands, RawDemosaicking::libRaw})
        EXPECT_EQ(developRawFile(path, RawDevelopmentScale::full, demosaicking).outcome,
                  RawDevelopment::Outcome::failed);
}

// LibRaw's loading reports success without reading a photosite when the scan's header cannot be
// read: the frame would be whatever the memory held. The processor reports the file as corrupt,
// whoever loads the photosites.
TEST(SlicedJpegRawWithoutHuffmanTables, FailsToUnpack)
{
    TemporaryDirectory folder;
    for (int lastSliceWidth : {-1, 30}) {  // slices that tile the rows; a last one too narrow
        SCOPED_TRACE(lastSliceWidth);
        const auto path = folder / "unreadable.cr2";
        LosslessJpegOptions options;
        options.damage = Damage::noHuffmanTables;
        writeSlicedRaw(path, noisySamples(80, 40), 80, 40, 2, 24, options, lastSliceWidth);
        expectOnlyLibRawsLoadingToSucceed(path, lastSliceWidth < 0);
    }
}

// LibRaw's loading reports success too when the Huffman tables are no prefix codes or the scan
// holds a code its table does not: the frame would be other values than were coded, or one value
// from that code on. The processor reports such a file as corrupt, whoever loads the photosites.
TEST(SlicedJpegRawWithDamagedHuffmanCoding, FailsToUnpack)
{
    auto tableOf = [](int length) {
        quessel::test::CodeLengths lengths{};
        lengths.fill(length);
        return lengths;
    };
    // Three more 16-bit codes counted than the segment holds symbols for.
    auto countSymbolsBeyondTheSegment = [](const std::filesystem::path& path) {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(file), {}};
        const std::size_t table = bytes.find("\xFF\xC4");
        ASSERT_NE(table, std::string::npos);
        file.clear();
        // Past marker, length, identifier and the counts of 1 to 15 bits: the count of 16 bits.
        file.seekp(static_cast<std::streamoff>(table + 4 + 1 + 15));
        file.put(3);
    };
    struct Row {
        const char* name;
        Damage damage;
        quessel::test::CodeLengths table = quessel::test::fiveBitCodes;
        std::function<void(const std::filesystem::path&)> patch = nullptr;
        bool large = false;  // a scan of a megabyte or more, which is decoded in parallel
    };
    const std::vector<Row> rows = {
        {"a code no table has", Damage::codeNoTableHas},
        {"a code no table has in a large scan", Damage::codeNoTableHas, quessel::test::fiveBitCodes, nullptr, true},
        {"seventeen codes of four bits", Damage::none, tableOf(4)},
        {"a table of no codes", Damage::none, tableOf(0)},
        {"more symbols counted than the segment holds", Damage::none, quessel::test::fiveBitCodes,
         countSymbolsBeyondTheSegment},
    };
    TemporaryDirectory folder;
    for (const Row& row : rows) {
        const int width = row.large ? 1200 : 80, height = row.large ? 800 : 40, sliceWidth = width * 3 / 10;
        // Slices that tile the rows; a last one too wide, which LibRaw places itself.
        for (int lastSliceWidth : {-1, width - 2 * sliceWidth + 2}) {
            SCOPED_TRACE(std::string(row.name) + (lastSliceWidth < 0 ? "" : ", slices LibRaw places"));
            const auto path = folder / "damaged.cr2";
            LosslessJpegOptions options;
            options.damage = row.damage;
            options.tables = {row.table};
            writeSlicedRaw(path, noisySamples(width, height), width, height, 2, sliceWidth, options, lastSliceWidth);
            if (row.patch)
                row.patch(path);
            if (row.large) {
                ASSERT_GE(std::filesystem::file_size(path),
                          std::uintmax_t(SlicedJpegRawProcessor::parallelDecodingFromBytes));
            }
            expectOnlyLibRawsLoadingToSucceed(path, lastSliceWidth < 0);
        }
    }
}

// A table definition of a define-Huffman-tables segment: identifier, the counts of codes of 1 to
// 16 bits (those not given zero), then `symbols` symbols.
std::vector<std::uint8_t> huffmanTableDefinition(std::uint8_t identifier, std::vector<std::uint8_t> counts, int symbols)
{
    counts.resize(16, 0);
    std::vector<std::uint8_t> bytes{identifier};
    bytes.insert(bytes.end(), counts.begin(), counts.end());
    for (int symbol = 0; symbol < symbols; ++symbol)
        bytes.push_back(static_cast<std::uint8_t>(symbol % 17));
    return bytes;
}

// `first`, then `second`.
std::vector<std::uint8_t> bytesFollowedBy(std::vector<std::uint8_t> first, const std::vector<std::uint8_t>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

TEST(LosslessJpegHuffmanTables, ArePrefixCodesWhenTheirCountsFitAndTheSegmentHoldsTheirSymbols)
{
    using Bytes = std::vector<std::uint8_t>;
    const Bytes everyLengthOnce{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    struct Row {
        const char* name;
        Bytes segment;
        bool prefixCodes;
    };
    const std::vector<Row> rows = {
        {"two codes of one bit", huffmanTableDefinition(0, {2}, 2), true},
        {"three codes of one bit", huffmanTableDefinition(0, {3}, 3), false},
        {"one code of each length, two of 16 bits",
         huffmanTableDefinition(0, bytesFollowedBy(everyLengthOnce, {2}), 17), true},
        {"one code of each length, three of 16 bits",
         huffmanTableDefinition(0, bytesFollowedBy(everyLengthOnce, {3}), 18), false},
        {"a camera's table", huffmanTableDefinition(0, {0, 2, 2, 2, 3, 1, 1, 1, 1, 1, 1, 1, 1}, 17), true},
        // Still a prefix code (the codes its scan holds that it lacks are found in decoding); the
        // five symbols left over begin with a byte that names no table LibRaw keeps.
        {"the camera's table with three counts lowered",
         bytesFollowedBy(huffmanTableDefinition(0, {0, 1, 0, 0, 3, 1, 1, 1, 1, 1, 1, 1, 1}, 12),
                          {0x0B, 0x0D, 0x0E, 0x0F, 0x10}),
         true},
        {"no codes", huffmanTableDefinition(0, {}, 0), false},
        {"fewer symbols than codes", huffmanTableDefinition(0, {0, 4}, 3), false},
        {"counts cut short", {0, 0, 2, 2}, false},
        {"two tables, the second over-full",
         bytesFollowedBy(huffmanTableDefinition(0, {2}, 2), huffmanTableDefinition(1, {1, 3}, 4)), false},
        {"a table of class 1 and destination 3", huffmanTableDefinition(0x13, {0, 4}, 4), true},
        {"a byte naming no table LibRaw keeps, then what would be an over-full table",
         bytesFollowedBy(huffmanTableDefinition(0, {2}, 2), huffmanTableDefinition(4, {3}, 3)), true},
        {"nothing", {}, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(definesPrefixCodes(row.segment), row.prefixCodes) << row.name;
}

// These files record no as-shot white balance: their development is LibRaw's own, whichever
// development is asked for.
TEST(SlicedJpegRawWithoutWhiteBalance, DevelopsAsLibRawDoes)
{
    TemporaryDirectory folder;
    const auto path = folder / "sliced.cr2";
    writeSlicedRaw(path, noisySamples(80, 40), 80, 40, 2, 24);

    test::expectTheSameDevelopment(path);
}

}  // namespace
}  // namespace brisane
