#include "Brisane/io/JpegDecoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <sys/stat.h>

#include <jpeglib.h>
#include <jerror.h>

#include "Brisane/io/ImageOrientation.h"
#include "Brisane/io/JpegRestartBands.h"
#include "Brisane/platform/LargeMat.h"

namespace brisane {

namespace {

struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool allRowsRead = false;   // after the last row, a missing end marker does no harm
    bool fileEndedEarly = false;  // the file ended before its end-of-image marker
};

void exitWithError(j_common_ptr info)
{
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

// libjpeg only warns when the data ends early: it makes up the missing rows as grey and
// carries on, so a file cut in half (or a header claiming a picture far larger than its data)
// would decode into a mostly grey image. The entropy decoder's "premature end of data
// segment" means a row needed data that is not there: that ends the decode at once, before
// the rest of the claimed picture is touched. Once every row is out, the same warnings (a
// file lacking only its end marker) are harmless. Other warnings are not fatal.
void failWhenDataRunsOut(j_common_ptr info, int level)
{
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    if (level >= 0)
        return;  // trace messages
    if (info->err->msg_code == JWRN_JPEG_EOF)
        manager->fileEndedEarly = true;
    if (info->err->msg_code == JWRN_HIT_MARKER && !manager->allRowsRead)
        exitWithError(info);
}

// A progressive file is read whole before its first row comes out. When it ended before its
// end marker, every coefficient of every component must still have been sent down to its
// last bit (libjpeg's coef_bits all 0); otherwise it was cut between two scans and only a
// coarse picture could be made.
bool progressiveScansComplete(const jpeg_decompress_struct& info)
{
    if (!info.progressive_mode || !info.coef_bits)
        return true;
    for (int component = 0; component < info.num_components; ++component)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (info.coef_bits[component][k] != 0)
                return false;
    return true;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

int largestScaleDenominator(unsigned width, unsigned height, int minimumLongestEdge)
{
    if (minimumLongestEdge <= 0)
        return 1;
    unsigned longest = std::max(width, height);
    for (int denominator : {8, 4, 2}) {
        unsigned scaled = (longest + static_cast<unsigned>(denominator) - 1) / static_cast<unsigned>(denominator);
        if (scaled >= static_cast<unsigned>(minimumLongestEdge))
            return denominator;
    }
    return 1;
}

// Adobe writes CMYK JPEGs inverted (0 = full ink); plain CMYK files are rare enough to
// follow the same convention, as most readers do. No profile conversion: the result is
// tagged sRGB.
void convertInvertedCmykToRgb(const std::uint8_t* cmyk, std::uint8_t* rgb, int width)
{
    for (int x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        int k = cmyk[3];
        for (int c = 0; c < 3; ++c)
            rgb[c] = static_cast<std::uint8_t>((cmyk[c] * k + 127) / 255);
    }
}

enum class Outcome { decoded, corrupt, tooLarge, tooShort };

// Huffman-coded data spends at least one bit on every 8×8 block of every component (the code of
// its DC difference), so a file shorter than that cannot hold the picture its header claims: it
// is refused before anything is sized by the claim. Arithmetic coding has no such floor.
bool canHoldItsBlocks(const jpeg_decompress_struct& info, std::uint64_t fileBytes)
{
    if (info.arith_code)
        return true;
    std::uint64_t blocks = 0;
    for (int c = 0; c < info.num_components; ++c)
        blocks += std::uint64_t{info.comp_info[c].width_in_blocks} * info.comp_info[c].height_in_blocks;
    return blocks / 8 <= fileBytes;
}

// The libjpeg part. Everything it fills lives in the caller's frame (reached through
// pointers), so a longjmp out of libjpeg leaves nothing half-built on this stack.
Outcome decodeStream(std::FILE* file, std::uint64_t fileBytes, int minimumLongestEdge, cv::Mat* pixels,
                     std::vector<std::uint8_t>* iccProfile, std::vector<std::uint8_t>* cmykRow,
                     JpegErrorManager* errors, jpeg_decompress_struct* info)
{
    info->err = jpeg_std_error(&errors->base);
    errors->base.error_exit = exitWithError;
    errors->base.emit_message = failWhenDataRunsOut;
    if (setjmp(errors->jump)) {
        jpeg_destroy_decompress(info);
        return Outcome::corrupt;
    }
    jpeg_create_decompress(info);
    jpeg_stdio_src(info, file);
    jpeg_save_markers(info, JPEG_APP0 + 2, 0xFFFF);  // ICC profile chunks
    jpeg_read_header(info, TRUE);

    JOCTET* profile = nullptr;
    unsigned int profileLength = 0;
    if (jpeg_read_icc_profile(info, &profile, &profileLength) && profile) {
        iccProfile->assign(profile, profile + profileLength);
        std::free(profile);
    }

    bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    bool gray = info->num_components == 1;
    info->out_color_space = cmyk ? JCS_CMYK : gray ? JCS_GRAYSCALE : JCS_RGB;
    info->scale_num = 1;
    info->scale_denom = static_cast<unsigned>(largestScaleDenominator(info->image_width, info->image_height, minimumLongestEdge));
    jpeg_calc_output_dimensions(info);

    int width = static_cast<int>(info->output_width);
    int height = static_cast<int>(info->output_height);
    int channels = gray ? 1 : 3;
    try {
        // The whole picture must be sane even when it is decoded scaled down: a header that
        // lies about its size is refused either way.
        requireSaneDecodeSize(info->image_width, info->image_height, info->num_components, 1);
        requireSaneDecodeSize(width, height, cmyk ? 4 : channels, 1);
        if (!canHoldItsBlocks(*info, fileBytes)) {
            jpeg_destroy_decompress(info);
            return Outcome::tooShort;
        }
        // Written once, row by row: on huge pages from 2 MB on (4 KB pages faulted one by one cost
        // more than the decoding of a large scan's rows).
        *pixels = allocateLargeMat(height, width, CV_8UC(channels), hugePageSize);
    } catch (...) {
        jpeg_destroy_decompress(info);
        return Outcome::tooLarge;
    }

    // The header has been read up to the scan's first byte of data: the stream's file position
    // less what libjpeg holds unread.
    off_t position = ::ftello(file);
    if (!cmyk && position >= static_cast<off_t>(info->src->bytes_in_buffer) &&
        decodeInRestartBands(*info, ::fileno(file), static_cast<std::uint64_t>(position) - info->src->bytes_in_buffer,
                             pixels)) {
        jpeg_destroy_decompress(info);
        return Outcome::decoded;
    }
    if (cmyk)
        cmykRow->resize(static_cast<std::size_t>(width) * 4);
    jpeg_start_decompress(info);
    if (errors->fileEndedEarly && !progressiveScansComplete(*info)) {
        std::snprintf(errors->message, sizeof errors->message, "progressive JPEG cut between two scans");
        jpeg_destroy_decompress(info);
        return Outcome::corrupt;
    }
    while (info->output_scanline < info->output_height) {
        int y = static_cast<int>(info->output_scanline);
        JSAMPROW row = cmyk ? cmykRow->data() : pixels->ptr<std::uint8_t>(y);
        jpeg_read_scanlines(info, &row, 1);
        if (cmyk)
            convertInvertedCmykToRgb(cmykRow->data(), pixels->ptr<std::uint8_t>(y), width);
    }
    errors->allRowsRead = true;
    jpeg_finish_decompress(info);
    jpeg_destroy_decompress(info);
    return Outcome::decoded;
}

}  // namespace

DecodedRaster decodeJpeg(const std::filesystem::path& url, int minimumLongestEdge)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(url.c_str(), "rb"));
    if (!file)
        throw RasterDecodeError(RasterDecodeError::Kind::unreadable, "cannot open file");

    DecodedRaster raster;
    std::vector<std::uint8_t> cmykRow;
    JpegErrorManager errors{};
    jpeg_decompress_struct info{};
    struct stat status;
    if (::fstat(::fileno(file.get()), &status) != 0)
        throw RasterDecodeError(RasterDecodeError::Kind::unreadable, "cannot read file");
    switch (decodeStream(file.get(), static_cast<std::uint64_t>(status.st_size), minimumLongestEdge, &raster.pixels,
                         &raster.iccProfile, &cmykRow, &errors, &info)) {
    case Outcome::decoded: break;
    case Outcome::tooLarge: throw RasterDecodeError(RasterDecodeError::Kind::corrupt, "JPEG too large");
    case Outcome::tooShort: throw RasterDecodeError(RasterDecodeError::Kind::corrupt, "JPEG data too short for its size");
    case Outcome::corrupt: throw RasterDecodeError(RasterDecodeError::Kind::corrupt, errors.message);
    }
    file.reset();
    raster.orientation = readExifOrientation(url);
    return raster;
}

}  // namespace brisane
