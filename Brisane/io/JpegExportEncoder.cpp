#include "Brisane/io/JpegExportEncoder.h"

#include <csetjmp>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include <jpeglib.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <opencv2/core.hpp>
#include <stdexcept>

#include "Brisane/io/ExportMetadata.h"
#include "Brisane/platform/AtomicFile.h"
#include "Brisane/platform/ImageMat.h"

namespace brisane {

namespace fs = std::filesystem;

namespace {

// At these qualities chroma is kept at full resolution (4:4:4); below, it is halved both
// ways (4:2:0), as common encoders do for lossy exports.
constexpr double fullChromaQuality = 0.9;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void exitWithJump(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void silence(j_common_ptr) {}

// The 8-bit samples JPEG can hold: 1 (gray) or 3 (RGB) channels; alpha left out.
cv::Mat eightBitSamples(const Image& image)
{
    const cv::Mat& pixels = imagePixels(image);
    cv::Mat samples;
    switch (pixels.depth()) {
    case CV_8U: samples = pixels; break;
    case CV_16U: pixels.convertTo(samples, CV_8U, 1.0 / 257.0); break;
    default: pixels.convertTo(samples, CV_8U, 255.0); break;
    }
    if (samples.channels() == 2)
        cv::extractChannel(samples, samples, 0);
    return samples;
}

struct Encoded {
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    ~Encoded() { std::free(bytes); }
};

// The libjpeg part: no C++ object with a destructor may live across the setjmp.
bool compress(const cv::Mat& samples, int quality, const std::vector<std::uint8_t>& iccProfile,
              const std::vector<std::uint8_t>& exifSegment, bool fullChroma, Encoded& encoded)
{
    jpeg_compress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = exitWithJump;
    errors.base.output_message = silence;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &encoded.bytes, &encoded.size);
    info.image_width = static_cast<JDIMENSION>(samples.cols);
    info.image_height = static_cast<JDIMENSION>(samples.rows);
    const int channels = samples.channels();
    info.input_components = channels;
    info.in_color_space = channels == 1 ? JCS_GRAYSCALE : channels == 3 ? JCS_RGB : JCS_EXT_RGBA;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.optimize_coding = TRUE;
    if (channels != 1) {
        int factor = fullChroma ? 1 : 2;
        info.comp_info[0].h_samp_factor = factor;
        info.comp_info[0].v_samp_factor = factor;
    }
    jpeg_start_compress(&info, TRUE);
    if (!exifSegment.empty())
        jpeg_write_marker(&info, JPEG_APP0 + 1, exifSegment.data(), static_cast<unsigned int>(exifSegment.size()));
    if (!iccProfile.empty())
        jpeg_write_icc_profile(&info, iccProfile.data(), static_cast<unsigned int>(iccProfile.size()));
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.ptr<JSAMPLE>(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

void writeJpeg(const Image& image, double quality, const std::vector<std::uint8_t>& iccProfile,
               const ExportMetadata& metadata, const fs::path& file)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0 || image.width() > JPEG_MAX_DIMENSION
        || image.height() > JPEG_MAX_DIMENSION)
        throw std::runtime_error("the image cannot be written as JPEG");
    cv::Mat samples = eightBitSamples(image);
    double clamped = std::isfinite(quality) ? std::clamp(quality, 0.0, 1.0) : 1.0;
    int libjpegQuality = std::max(1, static_cast<int>(std::lround(clamped * 100.0)));
    Encoded encoded;
    if (!compress(samples, libjpegQuality, iccProfile, metadata.jpegExifSegment(image.width(), image.height()),
                  clamped >= fullChromaQuality, encoded))
        throw std::runtime_error("could not encode the JPEG");
    int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0)
        throw std::runtime_error("could not create the file");
    try {
        atomicfile::writeAll(descriptor, std::as_bytes(std::span(encoded.bytes, encoded.size)), file);
    } catch (...) {
        ::close(descriptor);
        throw;
    }
    if (::close(descriptor) != 0)
        throw std::runtime_error("could not close the file");
}

bool verifyJpeg(const fs::path& file, int width, int height)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    if (error || size < 4)
        return false;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    std::ifstream in(file, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return false;
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return false;
    tjhandle decoder = tjInitDecompress();
    if (decoder == nullptr)
        return false;
    int decodedWidth = 0, decodedHeight = 0, subsampling = 0, colorspace = 0;
    bool good = tjDecompressHeader3(decoder, bytes.data(), bytes.size(), &decodedWidth, &decodedHeight, &subsampling,
                                    &colorspace) == 0
             && decodedWidth == width && decodedHeight == height;
    if (good) {
        const int format = colorspace == TJCS_GRAY ? TJPF_GRAY : TJPF_RGB;
        std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)
                                          * static_cast<std::size_t>(tjPixelSize[format]));
        good = tjDecompress2(decoder, bytes.data(), bytes.size(), pixels.data(), width, 0, height, format,
                             TJFLAG_STOPONWARNING)
            == 0;
    }
    tjDestroy(decoder);
    return good;
}

}  // namespace brisane
