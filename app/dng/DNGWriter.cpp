#include "app/dng/DNGWriter.h"

#include <tbb/parallel_pipeline.h>
#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "Brisane/platform/SerialQueue.h"
#include "app/dng/DNGExifRecord.h"
#include "app/dng/DNGTileLayout.h"
#include "app/dng/LosslessJpegEncoder.h"
#include "app/dng/TiffRationals.h"

namespace quessel {

namespace fs = std::filesystem;
using Error = DNGWriter::Error;

// MARK: Errors

Error::Error(Kind kind, int writerCode, const std::string& message)
    : std::runtime_error(message), kind_(kind), writerCode_(writerCode)
{
}

Error Error::invalidBitmapParameters()
{
    return {Kind::invalidBitmapParameters, 0, "Invalid bitmap parameters for the DNG writer."};
}

Error Error::writerFailure(int writerCode)
{
    return {Kind::writerFailure, writerCode, "The DNG writer failed (SDK error " + std::to_string(writerCode) + ")."};
}

Error Error::unknown()
{
    return {Kind::unknown, 0, "The DNG writer failed with an unknown error."};
}

namespace {

// MARK: Fixed content

constexpr std::array<std::uint8_t, 4> dngVersion = {1, 7, 1, 0};
// Our lossless JPEG codes a difference of 32768 as the 16-bit category without extra bits,
// which readers decode that way from DNG 1.1 on; every other tag written is either readable
// by any DNG reader or safely ignored by older ones.
constexpr std::array<std::uint8_t, 4> dngBackwardVersion = {1, 1, 0, 0};
constexpr const char* uniqueCameraModel = "Quessel Linear DNG";
constexpr const char* profileName = "Quessel Linear sRGB";
constexpr std::uint16_t photometricLinearRaw = 34892;
constexpr std::uint16_t illuminantD65 = 21;
constexpr std::uint32_t whiteLevel = 65535;

// XYZ under D65 to linear sRGB.
constexpr std::array<double, 9> colorMatrix1 = {3.2404542, -1.5371385, -0.4985314, -0.969266,  1.8760108,
                                                0.041556,  0.0556434,  -0.2040259, 1.0572252};
// Linear sRGB to XYZ D50.
constexpr std::array<double, 9> forwardMatrix1 = {0.4360747, 0.3850649, 0.1430804, 0.2225045, 0.7168786,
                                                  0.0606169, 0.0139322, 0.0971045, 0.7141733};

// Tags of DNG 1.2 that libtiff 4.5 does not know.
constexpr ttag_t tagProfileName = 50936;
constexpr ttag_t tagForwardMatrix1 = 50964;

const TIFFFieldInfo newerDngFields[] = {
    {tagProfileName, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("ProfileName")},
    {tagForwardMatrix1, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_SRATIONAL, FIELD_CUSTOM, 1, 1,
     const_cast<char*>("ForwardMatrix1")},
};

// MARK: libtiff handles

int quietHandler(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;  // a failed write is reported by its own error, not on the console
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

TiffHandle createTiff(const fs::path& path)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, quietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quietHandler, nullptr);
    TiffHandle tiff(TIFFOpenExt(path.c_str(), "wl", options));
    TIFFOpenOptionsFree(options);
    return tiff;
}

// libtiff's setters answer 1 for success.
void check(int result)
{
    if (result != 1)
        throw Error::unknown();
}

// Its directory and field-table operations answer 0.
void checkZero(int result)
{
    if (result != 0)
        throw Error::unknown();
}

// MARK: Rationals

TiffRational roundedTo(double value, std::uint32_t denominator)
{
    return {std::llround(value * double(denominator)), denominator};
}

std::vector<TiffRational> matrixRationals(const std::array<double, 9>& matrix)
{
    std::vector<TiffRational> values;
    for (double value : matrix)
        values.push_back(roundedTo(value, 10000));
    return values;
}

TiffRational fromRecord(const DNGRational& value)
{
    return {value.numerator, value.denominator};
}

// Sets a rational tag through libtiff (in the float or double form it keeps for the tag) and
// records the exact values that replace libtiff's approximation once the file is written.
class RationalFields {
public:
    RationalFields(TIFF* tiff, ExactTiffRationals& exact) : tiff_(tiff), exact_(exact) {}

    void set(ttag_t tag, std::vector<TiffRational> values)
    {
        const TIFFField* field = TIFFFindField(tiff_, tag, TIFF_ANY);
        if (field == nullptr)
            throw Error::unknown();
        const bool asDouble = TIFFFieldSetGetSize(field) == 8;
        std::vector<double> doubles;
        std::vector<float> floats;
        for (const TiffRational& value : values) {
            doubles.push_back(double(value.numerator) / double(value.denominator));
            floats.push_back(float(doubles.back()));
        }
        const void* data = asDouble ? static_cast<const void*>(doubles.data()) : static_cast<const void*>(floats.data());
        if (TIFFFieldPassCount(field)) {
            if (TIFFFieldWriteCount(field) == TIFF_VARIABLE2)
                check(TIFFSetField(tiff_, tag, std::uint32_t(values.size()), data));
            else
                check(TIFFSetField(tiff_, tag, std::uint16_t(values.size()), data));
        } else if (values.size() == 1) {
            check(TIFFSetField(tiff_, tag, doubles[0]));  // a single value travels as a double
        } else {
            check(TIFFSetField(tiff_, tag, data));
        }
        pending_.push_back({tag, std::move(values)});
    }

    // Called once the directory is written and its offset known.
    void commit(std::uint64_t directoryOffset)
    {
        for (auto& [tag, values] : pending_)
            exact_.add(directoryOffset, std::uint16_t(tag), std::move(values));
        pending_.clear();
    }

private:
    TIFF* tiff_;
    ExactTiffRationals& exact_;
    std::vector<std::pair<ttag_t, std::vector<TiffRational>>> pending_;
};

// MARK: EXIF and GPS directories

void setString(TIFF* tiff, ttag_t tag, const std::optional<std::string>& value)
{
    if (value)
        check(TIFFSetField(tiff, tag, value->c_str()));
}

// Writes the EXIF directory and returns its offset.
std::uint64_t writeExifDirectory(TIFF* tiff, const DNGExifRecord& record, ExactTiffRationals& exact)
{
    checkZero(TIFFCreateEXIFDirectory(tiff));
    RationalFields rationals(tiff, exact);
    check(TIFFSetField(tiff, EXIFTAG_EXIFVERSION, "0231"));
    setString(tiff, EXIFTAG_DATETIMEORIGINAL, record.dateTimeOriginal);
    if (record.iso) {
        // The 16-bit rating says 65535 for higher speeds, which then stand in ISOSpeed.
        const std::uint16_t rating = *record.iso > 65535 ? 65535 : std::uint16_t(*record.iso);
        check(TIFFSetField(tiff, EXIFTAG_ISOSPEEDRATINGS, std::uint16_t(1), &rating));
        if (*record.iso > 65535) {
            check(TIFFSetField(tiff, EXIFTAG_SENSITIVITYTYPE, 3));  // ISO speed
            check(TIFFSetField(tiff, EXIFTAG_ISOSPEED, *record.iso));
        }
    }
    if (record.exposureTime)
        rationals.set(EXIFTAG_EXPOSURETIME, {fromRecord(*record.exposureTime)});
    if (record.fNumber)
        rationals.set(EXIFTAG_FNUMBER, {fromRecord(*record.fNumber)});
    if (record.focalLength)
        rationals.set(EXIFTAG_FOCALLENGTH, {fromRecord(*record.focalLength)});
    setString(tiff, EXIFTAG_LENSMODEL, record.lensModel);
    std::uint64_t offset = 0;
    check(TIFFWriteCustomDirectory(tiff, &offset));
    rationals.commit(offset);
    TIFFFreeDirectory(tiff);
    return offset;
}

std::vector<TiffRational> degreesMinutesSeconds(const DNGGpsCoordinate& coordinate)
{
    std::vector<TiffRational> values;
    for (const DNGRational& part : coordinate.degreesMinutesSeconds)
        values.push_back(fromRecord(part));
    return values;
}

// Writes the GPS directory and returns its offset.
std::uint64_t writeGpsDirectory(TIFF* tiff, const DNGGpsPosition& gps, ExactTiffRationals& exact)
{
    checkZero(TIFFCreateGPSDirectory(tiff));
    RationalFields rationals(tiff, exact);
    const std::uint8_t version[4] = {2, 2, 0, 0};
    check(TIFFSetField(tiff, GPSTAG_VERSIONID, version));
    check(TIFFSetField(tiff, GPSTAG_LATITUDEREF, gps.latitude.reference.c_str()));
    rationals.set(GPSTAG_LATITUDE, degreesMinutesSeconds(gps.latitude));
    check(TIFFSetField(tiff, GPSTAG_LONGITUDEREF, gps.longitude.reference.c_str()));
    rationals.set(GPSTAG_LONGITUDE, degreesMinutesSeconds(gps.longitude));
    if (gps.altitude && gps.altitudeReference) {
        check(TIFFSetField(tiff, GPSTAG_ALTITUDEREF, int(*gps.altitudeReference)));
        rationals.set(GPSTAG_ALTITUDE, {fromRecord(*gps.altitude)});
    }
    std::uint64_t offset = 0;
    check(TIFFWriteCustomDirectory(tiff, &offset));
    rationals.commit(offset);
    TIFFFreeDirectory(tiff);
    return offset;
}

// MARK: Main directory

void setImageStructure(TIFF* tiff, const DNGTileLayout& layout)
{
    check(TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0));
    check(TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(layout.imageWidth)));
    check(TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(layout.imageHeight)));
    check(TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16));
    check(TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3));
    check(TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG));
    check(TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometricLinearRaw));
    // Lossless JPEG, which libtiff's JPEG codec cannot write: the blocks are encoded here and
    // handed over raw.
    check(TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_JPEG));
    check(TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT));
    if (layout.tiled) {
        check(TIFFSetField(tiff, TIFFTAG_TILEWIDTH, std::uint32_t(layout.blockWidth)));
        check(TIFFSetField(tiff, TIFFTAG_TILELENGTH, std::uint32_t(layout.blockHeight)));
    } else {
        check(TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(layout.blockHeight)));
    }
}

void setDngFields(TIFF* tiff, const DNGTileLayout& layout, RationalFields& rationals)
{
    check(TIFFSetField(tiff, TIFFTAG_DNGVERSION, dngVersion.data()));
    check(TIFFSetField(tiff, TIFFTAG_DNGBACKWARDVERSION, dngBackwardVersion.data()));
    check(TIFFSetField(tiff, TIFFTAG_UNIQUECAMERAMODEL, uniqueCameraModel));

    const std::uint32_t whiteLevels[3] = {whiteLevel, whiteLevel, whiteLevel};
    check(TIFFSetField(tiff, TIFFTAG_WHITELEVEL, std::uint16_t(3), whiteLevels));
    const std::uint16_t repeat[2] = {1, 1};
    check(TIFFSetField(tiff, TIFFTAG_BLACKLEVELREPEATDIM, repeat));
    rationals.set(TIFFTAG_BLACKLEVEL, {{0, 1}, {0, 1}, {0, 1}});
    rationals.set(TIFFTAG_DEFAULTSCALE, {{1, 1}, {1, 1}});
    rationals.set(TIFFTAG_BESTQUALITYSCALE, {{1, 1}});
    rationals.set(TIFFTAG_DEFAULTCROPORIGIN, {{0, 1}, {0, 1}});
    rationals.set(TIFFTAG_DEFAULTCROPSIZE, {{layout.imageWidth, 1}, {layout.imageHeight, 1}});
    rationals.set(TIFFTAG_BASELINEEXPOSURE, {{0, 100}});
    rationals.set(TIFFTAG_BASELINENOISE, {{100, 100}});
    rationals.set(TIFFTAG_BASELINESHARPNESS, {{100, 100}});
    rationals.set(TIFFTAG_ASSHOTNEUTRAL, {{1, 1}, {1, 1}, {1, 1}});

    // The camera profile. The matrices are rounded to multiples of 1/10000, as DNG profiles are.
    check(TIFFSetField(tiff, tagProfileName, profileName));
    rationals.set(TIFFTAG_COLORMATRIX1, matrixRationals(colorMatrix1));
    check(TIFFSetField(tiff, TIFFTAG_CALIBRATIONILLUMINANT1, illuminantD65));
    rationals.set(tagForwardMatrix1, matrixRationals(forwardMatrix1));
}

void setCameraFields(TIFF* tiff, const DNGExifRecord& record)
{
    setString(tiff, TIFFTAG_MAKE, record.make);
    setString(tiff, TIFFTAG_MODEL, record.model);
    setString(tiff, TIFFTAG_ARTIST, record.artist);
    setString(tiff, TIFFTAG_COPYRIGHT, record.copyright);
}

// MARK: Pixels

// Fills the whole frame of a block: the block's pixels, then its last column and last row
// repeated over the padding of an edge tile.
void readBlock(const DNGPixelSource& pixels, const DNGPixelRegion& region, std::int64_t frameWidth,
               std::int64_t frameHeight, std::uint16_t* frame)
{
    const std::ptrdiff_t stride = std::ptrdiff_t(frameWidth) * 3;
    pixels.read(region, frame, stride);
    for (std::int64_t y = 0; y < region.height; ++y) {
        std::uint16_t* row = frame + y * stride;
        for (std::int64_t x = region.width; x < frameWidth; ++x)
            std::memcpy(row + 3 * x, row + 3 * (region.width - 1), 3 * sizeof(std::uint16_t));
    }
    for (std::int64_t y = region.height; y < frameHeight; ++y)
        std::memcpy(frame + y * stride, frame + (region.height - 1) * stride, std::size_t(stride) * sizeof(std::uint16_t));
}

// One block in flight: its samples and its encoded bytes. Blocks are recycled, so that the
// buffers are allocated once per export rather than once per tile (fresh large allocations
// fault their pages in one by one, and page faults serialise the threads).
struct Block {
    std::int64_t index = 0;
    std::vector<std::uint16_t> frame;
    std::vector<std::uint8_t> bytes;
    std::size_t length = 0;  // of the encoded frame at the start of `bytes`
};

void encodeBlock(const DNGPixelSource& pixels, const DNGTileLayout& layout, Block& block)
{
    const DNGPixelRegion region = layout.regionOf(block.index);
    const std::int64_t frameHeight = layout.frameHeightOf(block.index);
    block.frame.resize(std::size_t(layout.blockWidth * frameHeight * 3));
    readBlock(pixels, region, layout.blockWidth, frameHeight, block.frame.data());
    block.length = encodeLosslessJpeg({block.frame.data(), std::ptrdiff_t(layout.blockWidth) * 3,
                                       int(layout.blockWidth), int(frameHeight), 3},
                                      block.bytes);
}

class BlockPool {
public:
    Block* take()
    {
        std::lock_guard lock(mutex_);
        if (free_.empty()) {
            all_.push_back(std::make_unique<Block>());
            return all_.back().get();
        }
        Block* block = free_.back();
        free_.pop_back();
        return block;
    }
    void giveBack(Block* block)
    {
        std::lock_guard lock(mutex_);
        free_.push_back(block);
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<Block>> all_;
    std::vector<Block*> free_;
};

// The file is flushed to stable storage when it is installed. Its write-back is started every
// so many bytes while later blocks are still being encoded, so that less is left to wait for
// then (a hint: a failure changes nothing).
class EarlyWriteBack {
public:
    static constexpr std::size_t interval = 16 << 20;

    explicit EarlyWriteBack(TIFF* tiff) : descriptor_(TIFFFileno(tiff)) {}

    void wrote(std::size_t bytes)
    {
        pending_ += bytes;
        if (pending_ < interval)
            return;
        ::sync_file_range(descriptor_, 0, 0, SYNC_FILE_RANGE_WRITE);
        pending_ = 0;
    }

private:
    int descriptor_;
    std::size_t pending_ = 0;
};

// The blocks are read and encoded in parallel and written in order; at most two per
// processor are held at a time.
void writeBlocks(TIFF* tiff, const DNGPixelSource& pixels, const DNGTileLayout& layout)
{
    BlockPool pool;
    EarlyWriteBack writeBack(tiff);
    std::int64_t next = 0;
    const std::size_t tokens = std::size_t(brisane::activeProcessorCount()) * 2;
    tbb::parallel_pipeline(
        tokens,
        tbb::make_filter<void, Block*>(tbb::filter_mode::serial_in_order,
                                       [&](tbb::flow_control& control) -> Block* {
                                           if (next >= layout.blockCount()) {
                                               control.stop();
                                               return nullptr;
                                           }
                                           Block* block = pool.take();
                                           block->index = next++;
                                           return block;
                                       })
            & tbb::make_filter<Block*, Block*>(tbb::filter_mode::parallel,
                                               [&](Block* block) {
                                                   encodeBlock(pixels, layout, *block);
                                                   return block;
                                               })
            & tbb::make_filter<Block*, void>(tbb::filter_mode::serial_in_order, [&](Block* block) {
                  const auto index = std::uint32_t(block->index);
                  const auto size = tmsize_t(block->length);
                  const tmsize_t written = layout.tiled ? TIFFWriteRawTile(tiff, index, block->bytes.data(), size)
                                                        : TIFFWriteRawStrip(tiff, index, block->bytes.data(), size);
                  pool.giveBack(block);
                  if (written != size)
                      throw Error::unknown();
                  writeBack.wrote(std::size_t(size));
              }));
}

// MARK: The file

void writeFile(TIFF* tiff, const DNGPixelSource& pixels, const DNGExifRecord& record, ExactTiffRationals& exact)
{
    // The EXIF and GPS directories go first, so the main directory can point at them.
    const std::uint64_t exifOffset = writeExifDirectory(tiff, record, exact);
    const std::uint64_t gpsOffset = record.gps ? writeGpsDirectory(tiff, *record.gps, exact) : 0;
    checkZero(TIFFCreateDirectory(tiff));
    // Every new directory starts from libtiff's own field table, so the newer tags join here.
    checkZero(TIFFMergeFieldInfo(tiff, newerDngFields, std::size(newerDngFields)));

    const DNGTileLayout layout = DNGTileLayout::of(pixels.width, pixels.height);
    RationalFields rationals(tiff, exact);
    setImageStructure(tiff, layout);
    setCameraFields(tiff, record);
    setDngFields(tiff, layout, rationals);
    check(TIFFSetField(tiff, TIFFTAG_EXIFIFD, exifOffset));
    if (gpsOffset != 0)
        check(TIFFSetField(tiff, TIFFTAG_GPSIFD, gpsOffset));
    writeBlocks(tiff, pixels, layout);
    check(TIFFWriteDirectory(tiff));
    rationals.commit(ExactTiffRationals::firstDirectory);
}

bool validSize(std::int64_t width, std::int64_t height)
{
    return width >= 1 && height >= 1;
}

}  // namespace

// MARK: Entry points

void DNGWriter::writeLinearDNG(const DNGPixelSource& pixels, const DNGExifDictionary& exif, const fs::path& outputURL)
{
    if (!validSize(pixels.width, pixels.height) || !pixels.read)
        throw Error::invalidBitmapParameters();
    constexpr std::int64_t largestTiffSize = std::numeric_limits<std::uint32_t>::max();
    if (pixels.width > largestTiffSize || pixels.height > largestTiffSize)
        throw Error::writerFailure(Error::overflowCode);
    const DNGExifRecord record = DNGExifRecord::from(exif);

    TiffHandle tiff = createTiff(outputURL);
    if (!tiff)
        throw Error::writerFailure(Error::cannotOpenFileCode);
    // What was written of a failed file is no DNG.
    auto discard = [&] {
        tiff.reset();
        ::unlink(outputURL.c_str());
    };
    try {
        ExactTiffRationals exact;
        writeFile(tiff.get(), pixels, record, exact);
        tiff.reset();
        exact.putInPlace(outputURL);
    } catch (const Error&) {
        discard();
        throw;
    } catch (...) {
        discard();
        throw Error::unknown();
    }
}

void DNGWriter::writeLinearDNG(const std::uint16_t* pixels, std::int64_t width, std::int64_t height,
                               std::int64_t rowBytes, std::int64_t samplesPerPixel, const DNGExifDictionary& exif,
                               const fs::path& outputURL)
{
    if (pixels == nullptr || !validSize(width, height) || (samplesPerPixel != 3 && samplesPerPixel != 4))
        throw Error::invalidBitmapParameters();
    const std::int64_t pixelBytes = samplesPerPixel * std::int64_t(sizeof(std::uint16_t));
    if (width > std::numeric_limits<std::int64_t>::max() / pixelBytes || rowBytes < width * pixelBytes)
        throw Error::invalidBitmapParameters();

    const auto* bytes = reinterpret_cast<const std::uint8_t*>(pixels);
    DNGPixelSource source;
    source.width = width;
    source.height = height;
    source.read = [=](const DNGPixelRegion& region, std::uint16_t* rgb, std::ptrdiff_t rowStride) {
        for (std::int64_t row = 0; row < region.height; ++row) {
            const std::uint8_t* in = bytes + (region.y + row) * rowBytes + region.x * pixelBytes;
            std::uint16_t* out = rgb + row * rowStride;
            if (samplesPerPixel == 3) {
                std::memcpy(out, in, std::size_t(region.width) * 3 * sizeof(std::uint16_t));
            } else {
                for (std::int64_t x = 0; x < region.width; ++x)
                    std::memcpy(out + 3 * x, in + x * pixelBytes, 3 * sizeof(std::uint16_t));
            }
        }
    };
    writeLinearDNG(source, exif, outputURL);
}

}  // namespace quessel
