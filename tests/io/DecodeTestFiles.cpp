/*
 * Makes the image files that the decoder tests read, using libjpeg, libpng, libtiff and Little
 * CMS, so that a test chooses the exact pixels, layout and tags. Pixels can come from patternImage
 * and an ICC profile from one of the profile functions; a writer then puts them in a file together
 * with its options. patchTiffValue changes a single number in a finished TIFF, for tags with
 * values the library would not write itself, and it needs a little-endian file. The functions
 * share no state except the files on disk.
 */
#include "io/DecodeTestFiles.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>
#include <tiffio.h>

#include "Brisane/io/DecodedRaster.h"

namespace quessel::test {

// Turns the outcome of a decode into one string to compare. Only RasterDecodeError is caught; any
// other exception passes through to the test.
std::string decoderRefusal(const std::function<void()>& decode)
{
    try {
        decode();
    } catch (const brisane::RasterDecodeError& error) {
        return error.what();
    }
    return "(decoded)";
}

// A file that cannot be opened reads as an empty string.
std::string fileContents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFileContents(const std::filesystem::path& path, const std::string& bytes)
{
    // The temporary stream is closed at the end of the statement, so the file can be read as soon
    // as the function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Fills an image with values that depend on column, row and channel, so that swapped axes,
// channels or rows show up. At x = 1, y = 2, c = 1 an 8-bit image holds 7 + 26 + 61 = 94 and a
// 16-bit one 771 + 1822 + 10007 = 12600. Any other depth is written as float, so it must be
// CV_32F; the same point gives 12600 / 65535, about 0.192.
cv::Mat patternImage(int width, int height, int type)
{
    cv::Mat image(height, width, type);
    int channels = image.channels();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                int index = x * channels + c;
                switch (image.depth()) {
                case CV_8U: image.ptr<std::uint8_t>(y)[index] = static_cast<std::uint8_t>((x * 7 + y * 13 + c * 61) % 256); break;
                case CV_16U:
                    image.ptr<std::uint16_t>(y)[index] = static_cast<std::uint16_t>((x * 771 + y * 911 + c * 10007) % 65536);
                    break;
                default: image.ptr<float>(y)[index] = float((x * 771 + y * 911 + c * 10007) % 65536) / 65535.0f; break;
                }
            }
    return image;
}

namespace {

// Takes over the profile and closes it, so the caller must not use the handle afterwards.
std::vector<std::uint8_t> saveProfile(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    // Without a buffer, the call only reports the size needed; the second call fills the bytes.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// The caller frees the curve. The parameters are the exponent, the scale and offset of the power
// part, the slope of the straight part and the point where they meet: 0.5 gives ((0.5 + 0.055) /
// 1.055)^2.4, about 0.214, while inputs under 0.04045 are divided by 12.92.
cmsToneCurve* srgbCurve()
{
    const cmsFloat64Number parameters[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, parameters);
}

}  // namespace

std::vector<std::uint8_t> srgbProfile()
{
    return saveProfile(cmsCreate_sRGBProfile());
}

std::vector<std::uint8_t> displayP3Profile()
{
    cmsCIExyY white{0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    cmsToneCurve* curve = srgbCurve();
    // One curve serves all three channels, so it is freed once, after the profile has stored its
    // own copies.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "Test Display P3");
    // The profile keeps its own copy of the text, so the description can be freed before saving.
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    return saveProfile(profile);
}

std::vector<std::uint8_t> grayGamma22Profile()
{
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    return saveProfile(profile);
}

namespace {

// Owns an open file and closes it on every way out of a writer, including an exception. The handle
// is never null, because the constructor throws first.
struct File {
    std::FILE* handle;
    explicit File(const std::filesystem::path& path)
        : handle(std::fopen(path.c_str(), "wb"))
    {
        if (!handle)
            throw std::runtime_error("cannot create " + path.string());
    }
    ~File() { std::fclose(handle); }
};

// An EXIF block (APP1 payload) holding only IFD0's Orientation tag, little-endian.
std::vector<std::uint8_t> exifOrientationBlock(int orientation)
{
    // The block takes 6 + 8 + 2 + 12 + 4 = 32 bytes. Offsets count from the "II" after the
    // identifier, so they stay right when writePng cuts off the first six bytes.
    return {'E', 'x', 'i', 'f', 0, 0,                  // identifier
            'I', 'I', 42, 0, 8, 0, 0, 0,               // TIFF header, IFD0 at offset 8
            1, 0,                                      // one entry
            0x12, 0x01, 3, 0, 1, 0, 0, 0,              // Orientation, SHORT, count 1
            static_cast<std::uint8_t>(orientation), 0, 0, 0,
            0, 0, 0, 0};                               // no next IFD
}

}  // namespace

void writeJpeg(const std::filesystem::path& path, const cv::Mat& pixels, const JpegOptions& options)
{
    // Three channels are taken in red, green, blue order, not in OpenCV's usual blue, green, red.
    CV_Assert(pixels.depth() == CV_8U && (pixels.channels() == 1 || pixels.channels() == 3));
    File file(path);
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file.handle);
    info.image_width = static_cast<JDIMENSION>(pixels.cols);
    info.image_height = static_cast<JDIMENSION>(pixels.rows);
    info.input_components = pixels.channels();
    info.in_color_space = pixels.channels() == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the input colour space set above and overwrite the other settings, so
    // every option has to come after this call.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, options.quality, TRUE);
    if (options.progressive)
        jpeg_simple_progression(&info);
    // Component 0 is luma, and zero keeps the library's choice, 2 each way for colour. Chroma
    // stays at 1, so 2 across and 1 down halves the chroma horizontally only.
    if (options.lumaHorizontalSampling > 0)
        info.comp_info[0].h_samp_factor = options.lumaHorizontalSampling;
    if (options.lumaVerticalSampling > 0)
        info.comp_info[0].v_samp_factor = options.lumaVerticalSampling;
    // If both are set, the interval in rows wins: libjpeg then works out the interval in MCUs from
    // it.
    info.restart_in_rows = options.restartRows;
    info.restart_interval = static_cast<unsigned>(options.restartMcus);
    jpeg_start_compress(&info, TRUE);
    // Extra markers can only be written between the start of compression and the first row of
    // pixels.
    if (options.orientation > 0) {
        auto block = exifOrientationBlock(options.orientation);
        jpeg_write_marker(&info, JPEG_APP0 + 1, block.data(), static_cast<unsigned>(block.size()));
    }
    if (!options.iccProfile.empty())
        jpeg_write_icc_profile(&info, options.iccProfile.data(), static_cast<unsigned>(options.iccProfile.size()));
    while (info.next_scanline < info.image_height) {
        // The cast is needed because the library's row type is not const; the pixels are only
        // read. Fetching each row through ptr also allows images whose rows are not contiguous.
        JSAMPROW row = const_cast<JSAMPROW>(pixels.ptr<std::uint8_t>(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
}

void writePng(const std::filesystem::path& path, const cv::Mat& pixels, const std::vector<std::uint8_t>& iccProfile,
              int orientation)
{
    File file(path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file.handle);
    // Indexed by the number of channels; entry 0 only fills the place, since an image has at least
    // one channel.
    static const int colorTypes[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGBA};
    int bitDepth = pixels.depth() == CV_16U ? 16 : 8;
    png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.cols), static_cast<png_uint_32>(pixels.rows), bitDepth,
                 colorTypes[pixels.channels()], PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!iccProfile.empty())
        png_set_iCCP(png, info, "embedded", 0, iccProfile.data(), static_cast<png_uint_32>(iccProfile.size()));
    std::vector<std::uint8_t> exif;
    if (orientation > 0) {
        exif = exifOrientationBlock(orientation);
        exif.erase(exif.begin(), exif.begin() + 6);  // the chunk holds the TIFF structure without "Exif\0\0"
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size()), exif.data());
    }
    png_write_info(png, info);
    // PNG stores 16-bit samples with the high byte first, while a little-endian machine holds
    // 0x1234 as 34 12. The swap applies to the pixel rows and is therefore set after the header is
    // written.
    if (bitDepth == 16)
        png_set_swap(png);
    for (int y = 0; y < pixels.rows; ++y)
        png_write_row(png, pixels.ptr<png_byte>(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

void writeTiff(const std::filesystem::path& path, const cv::Mat& pixels, const TiffOptions& options)
{
    // In libtiff's modes "b" and "l" choose the byte order of the file; "b" does not mean binary.
    // The library swaps the samples itself, so the buffers below stay in the machine's order.
    TIFF* tiff = TIFFOpen(path.c_str(), options.bigEndian ? "wb" : "wl");
    if (!tiff)
        throw std::runtime_error("cannot create " + path.string());
    int channels = pixels.channels();
    // One or two channels count as grey and three or more as RGB; what goes beyond that is
    // declared as an extra sample further down.
    int colour = channels >= 3 ? 3 : 1;
    auto bytesPerSample = static_cast<int>(pixels.elemSize1());
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(pixels.cols));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(pixels.rows));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(channels));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(bytesPerSample * 8));
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, pixels.depth() == CV_32F ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 colour == 3 ? PHOTOMETRIC_RGB : options.minIsWhite ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, options.separatePlanes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, static_cast<std::uint16_t>(options.compression));
    // The predictor tag belongs to these two codecs and is only known once the compression is set.
    // Horizontal differencing works on integer samples, so float images go without it.
    if (options.compression == COMPRESSION_LZW || options.compression == COMPRESSION_ADOBE_DEFLATE)
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, pixels.depth() == CV_32F ? PREDICTOR_NONE : PREDICTOR_HORIZONTAL);
    // Replaces the compression and photometric values set above. The JPEG tags exist only after
    // that compression is chosen, so they come last.
    if (options.jpegYCbCr) {
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 95);
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);  // hand libtiff RGB rows
    }
    if (options.orientation > 0)
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, static_cast<std::uint16_t>(options.orientation));
    if (channels > colour) {
        // Zero is a valid kind of extra sample (unspecified), so a negative option is what selects
        // the default, unassociated alpha.
        std::uint16_t extra = static_cast<std::uint16_t>(options.extraSample >= 0 ? options.extraSample : EXTRASAMPLE_UNASSALPHA);
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (!options.iccProfile.empty())
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(options.iccProfile.size()), options.iccProfile.data());

    // With separate planes each channel is stored as an image of single samples; otherwise there
    // is one plane of whole pixels.
    int planes = options.separatePlanes ? channels : 1;
    int samplesPerStoredPixel = options.separatePlanes ? 1 : channels;
    // Finds a sample in the interleaved source: for x = 2, three channels, plane 1 and two bytes
    // per sample, it lies (2 * 3 + 1) * 2 = 14 bytes into the row.
    auto sampleOf = [&](int x, int y, int plane, int s) {
        return pixels.ptr<std::uint8_t>(y) + (static_cast<std::size_t>(x) * channels + plane + s) * bytesPerSample;
    };
    if (options.tileSize > 0) {
        int tile = options.tileSize;
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, static_cast<std::uint32_t>(tile));
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, static_cast<std::uint32_t>(tile));
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(tile) * tile * samplesPerStoredPixel * bytesPerSample);
        for (int plane = 0; plane < planes; ++plane)
            for (int y0 = 0; y0 < pixels.rows; y0 += tile)
                for (int x0 = 0; x0 < pixels.cols; x0 += tile) {
                    // Tiles are stored at full size even where the image ends: 40 columns in tiles
                    // of 16 leave 8 used columns in the third. Clearing the buffer pads the rest
                    // with zeros and not with the previous tile's pixels.
                    std::fill(buffer.begin(), buffer.end(), 0);
                    for (int y = y0; y < std::min(pixels.rows, y0 + tile); ++y)
                        for (int x = x0; x < std::min(pixels.cols, x0 + tile); ++x)
                            std::copy_n(sampleOf(x, y, options.separatePlanes ? plane : 0, 0), samplesPerStoredPixel * bytesPerSample,
                                        buffer.data() + (static_cast<std::size_t>(y - y0) * tile + (x - x0)) * samplesPerStoredPixel * bytesPerSample);
                    TIFFWriteTile(tiff, buffer.data(), static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0), 0,
                                  static_cast<std::uint16_t>(plane));
                }
    } else {
        // The strip height has to be fixed before the first row is written; zero leaves it to the
        // library.
        if (options.rowsPerStrip > 0)
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(options.rowsPerStrip));
        // Rows go through a copy, both to pick out one plane and because libtiff may swap the
        // bytes of the buffer it is given.
        std::vector<std::uint8_t> row(static_cast<std::size_t>(pixels.cols) * samplesPerStoredPixel * bytesPerSample);
        // A plane's rows are all written before the next plane begins, as compressed strips can
        // only be filled in order.
        for (int plane = 0; plane < planes; ++plane)
            for (int y = 0; y < pixels.rows; ++y) {
                for (int x = 0; x < pixels.cols; ++x)
                    std::copy_n(sampleOf(x, y, options.separatePlanes ? plane : 0, 0), samplesPerStoredPixel * bytesPerSample,
                                row.data() + static_cast<std::size_t>(x) * samplesPerStoredPixel * bytesPerSample);
                TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), static_cast<std::uint16_t>(plane));
            }
    }
    TIFFClose(tiff);
}

// Overwrites one number of a tag in place, where index counts the tag's values from 0. The file
// keeps its length, so all offsets in it stay valid. Throws if the file is not little-endian or
// the first directory has no such value.
void patchTiffValue(const std::filesystem::path& path, std::uint16_t tag, std::uint32_t value, std::size_t index)
{
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Reads go through at, so an offset beyond the end of the file throws instead of reading
    // outside the string.
    auto u16 = [&](std::size_t at) { return std::uint16_t(std::uint8_t(bytes.at(at)) | std::uint8_t(bytes.at(at + 1)) << 8); };
    auto u32 = [&](std::size_t at) { return std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16; };
    if (bytes.substr(0, 2) != "II")
        throw std::runtime_error("not a little-endian TIFF: " + path.string());
    const std::size_t directory = u32(4);
    for (std::size_t entry = 0; entry < u16(directory); ++entry) {
        // A directory starts with a two-byte count followed by entries of 12 bytes, so entry 3
        // begins 2 + 36 = 38 bytes in.
        const std::size_t at = directory + 2 + 12 * entry;
        if (u16(at) != tag)
            continue;
        const std::uint16_t type = u16(at + 2);
        const std::size_t size = type == TIFF_SHORT ? 2 : 4, count = u32(at + 4);
        // A value of another type, or an index past the last value, leaves the loop and ends in
        // the exception below.
        if ((type != TIFF_SHORT && type != TIFF_LONG) || index >= count)
            break;
        // Values that fit into four bytes stand in the entry itself: two SHORTs do, while three
        // take 6 bytes and the entry holds their offset instead.
        const std::size_t first = count * size <= 4 ? at + 8 : u32(at + 8);
        for (std::size_t i = 0; i < size; ++i)
            bytes.at(first + index * size + i) = static_cast<char>((value >> (8 * i)) & 0xff);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return;
    }
    throw std::runtime_error("no value " + std::to_string(index) + " of tag " + std::to_string(tag) + " in " + path.string());
}

// Writes a one-strip DNG with a 2 by 2 colour filter pattern. Without photosites in the options,
// the three colours give a flat scene; with them, the colours are ignored and width * height
// values are needed, row by row.
void writeBayerDng(const std::filesystem::path& path, int width, int height, std::uint16_t red, std::uint16_t green,
                   std::uint16_t blue, const DngOptions& options, int darkColumns)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        throw std::runtime_error("cannot create " + path.string());
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, options.bitsPerSample);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, 32803);  // colour filter array
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, static_cast<std::uint16_t>(options.orientation));
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(height));
    TIFFSetField(tiff, TIFFTAG_MAKE, "Quessel");
    TIFFSetField(tiff, TIFFTAG_MODEL, "Test Bayer");
    static const std::uint16_t patternDimensions[2] = {2, 2};
    TIFFSetField(tiff, TIFFTAG_CFAREPEATPATTERNDIM, patternDimensions);
    TIFFSetField(tiff, TIFFTAG_CFAPATTERN, 4, options.cfaPattern.data());
    static const std::uint8_t version[4] = {1, 4, 0, 0};
    TIFFSetField(tiff, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tiff, TIFFTAG_UNIQUECAMERAMODEL, "Quessel Test Bayer");
    TIFFSetField(tiff, TIFFTAG_COLORMATRIX1, 9, options.colorMatrix.data());
    // Four zeros stand for no active area, and the tag is then left out.
    if (options.activeArea != std::array<std::uint32_t, 4>{})
        TIFFSetField(tiff, TIFFTAG_ACTIVEAREA, options.activeArea.data());
    TIFFSetField(tiff, TIFFTAG_CALIBRATIONILLUMINANT1, 21);  // D65
    TIFFSetField(tiff, TIFFTAG_ASSHOTNEUTRAL, 3, options.asShotNeutral.data());
    // The library takes the black level as an array of floats and the white level as an array of
    // 32-bit integers, hence the two converted copies.
    float black = options.blackLevel;
    TIFFSetField(tiff, TIFFTAG_BLACKLEVEL, 1, &black);
    std::uint32_t white = options.whiteLevel;
    TIFFSetField(tiff, TIFFTAG_WHITELEVEL, 1, &white);

    const std::array<std::uint16_t, 3> values{red, green, blue};
    std::vector<std::uint16_t> row(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto index = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
            // The pattern holds 0, 1 or 2 for red, green or blue. With {0, 1, 1, 2}, the photosite
            // at x = 1, y = 1 uses entry 3 and so gets blue.
            std::uint16_t value = options.photosites.empty()
                ? values[options.cfaPattern[static_cast<std::size_t>((y % 2) * 2 + x % 2)]]
                : options.photosites[index];
            // The leftmost darkColumns hold the black level, even when photosites are given.
            row[static_cast<std::size_t>(x)] = x < darkColumns ? options.blackLevel : value;
        }
        if (options.bitsPerSample == 16) {
            TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0);
            continue;
        }
        // Made anew for each row, because the loop only sets bits and needs zeros to start from.
        // The size is rounded up to whole bytes: 61 photosites of 12 bits are 732 bits, or 92
        // bytes.
        std::vector<std::uint8_t> packed(static_cast<std::size_t>(TIFFScanlineSize(tiff)));
        std::size_t bit = 0;
        // Packs the samples without gaps, highest bit first: the 12-bit values 0xABC and 0xDEF
        // become the bytes AB CD EF.
        for (std::uint16_t value : row)
            for (int b = options.bitsPerSample - 1; b >= 0; --b, ++bit)
                if ((value >> b) & 1)
                    packed[bit / 8] = static_cast<std::uint8_t>(packed[bit / 8] | (0x80 >> (bit % 8)));
        TIFFWriteScanline(tiff, packed.data(), static_cast<std::uint32_t>(y), 0);
    }
    TIFFClose(tiff);
}

}  // namespace quessel::test
