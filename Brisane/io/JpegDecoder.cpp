#include "Brisane/io/JpegDecoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <jpeglib.h>

#include "Brisane/io/ImageOrientation.h"

namespace brisane {

namespace {

struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void exitWithError(j_common_ptr info)
{
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

void ignoreMessage(j_common_ptr, int) {}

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

enum class Outcome { decoded, corrupt, tooLarge };

// The libjpeg part. Everything it fills lives in the caller's frame (reached through
// pointers), so a longjmp out of libjpeg leaves nothing half-built on this stack.
Outcome decodeStream(std::FILE* file, int minimumLongestEdge, cv::Mat* pixels,
                     std::vector<std::uint8_t>* iccProfile, std::vector<std::uint8_t>* cmykRow,
                     JpegErrorManager* errors, jpeg_decompress_struct* info)
{
    info->err = jpeg_std_error(&errors->base);
    errors->base.error_exit = exitWithError;
    errors->base.emit_message = ignoreMessage;  // warnings (e.g. a truncated scan) are not fatal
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
        *pixels = cv::Mat(height, width, CV_8UC(channels));
    } catch (...) {
        jpeg_destroy_decompress(info);
        return Outcome::tooLarge;
    }

    if (cmyk)
        cmykRow->resize(static_cast<std::size_t>(width) * 4);
    jpeg_start_decompress(info);
    while (info->output_scanline < info->output_height) {
        int y = static_cast<int>(info->output_scanline);
        JSAMPROW row = cmyk ? cmykRow->data() : pixels->ptr<std::uint8_t>(y);
        jpeg_read_scanlines(info, &row, 1);
        if (cmyk)
            convertInvertedCmykToRgb(cmykRow->data(), pixels->ptr<std::uint8_t>(y), width);
    }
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
    switch (decodeStream(file.get(), minimumLongestEdge, &raster.pixels, &raster.iccProfile, &cmykRow, &errors, &info)) {
    case Outcome::decoded: break;
    case Outcome::tooLarge: throw RasterDecodeError(RasterDecodeError::Kind::corrupt, "JPEG too large");
    case Outcome::corrupt: throw RasterDecodeError(RasterDecodeError::Kind::corrupt, errors.message);
    }
    file.reset();
    raster.orientation = readExifOrientation(url);
    return raster;
}

}  // namespace brisane
