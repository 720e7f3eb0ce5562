#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "app/dng/DNGExifDictionary.h"
#include "app/dng/DNGPixelSource.h"

namespace quessel {

// Turns 16-bit linear sRGB pixels into a linear DNG: three interleaved planes (LinearRaw,
// lossless JPEG tiles), levels 0 and 65535, the default crop and scales, baselines, a neutral
// of 1, 1, 1 and the camera profile "Quessel Linear sRGB" (ColorMatrix1 from XYZ under D65,
// illuminant D65, ForwardMatrix1 to XYZ D50) that maps the samples back to sRGB, with the
// camera fields of an EXIF dictionary. DNG version 1.7.1.0, readable from 1.1.0.0 on.
// Stateless; calls for different output paths may run at the same time.
class DNGWriter {
public:
    // A failed write: the message, in the error domain "com.kestrale.Quessel.DNGWriter" with
    // code 1. Writer failures carry their own number in the message (`writerCode`).
    class Error : public std::runtime_error {
    public:
        enum class Kind { invalidBitmapParameters, writerFailure, unknown };
        static constexpr const char* errorDomain = "com.kestrale.Quessel.DNGWriter";
        static constexpr int errorCode = 1;
        static constexpr int overflowCode = 100000;      // a value too large for its field
        static constexpr int cannotOpenFileCode = 100008;  // the output path cannot be written

        static Error invalidBitmapParameters();
        static Error writerFailure(int writerCode);
        static Error unknown();

        Kind kind() const { return kind_; }
        int writerCode() const { return writerCode_; }  // 0 unless kind is writerFailure
        const char* domain() const { return errorDomain; }
        int code() const { return errorCode; }

    private:
        Error(Kind kind, int writerCode, const std::string& message);
        Kind kind_;
        int writerCode_;
    };

    // Writes the DNG of `height` rows of `width` pixels starting at `pixels`, `rowBytes` bytes
    // from one row to the next, each pixel `samplesPerPixel` (3 or 4) unsigned 16-bit samples
    // red, green, blue (, alpha: ignored). Arguments that do not describe such a buffer fail
    // with "Invalid bitmap parameters for the DNG writer." before any file is touched. A
    // failure once the output is opened removes the file at `outputURL`.
    static void writeLinearDNG(const std::uint16_t* pixels, std::int64_t width, std::int64_t height,
                               std::int64_t rowBytes, std::int64_t samplesPerPixel, const DNGExifDictionary& exif,
                               const std::filesystem::path& outputURL);

    // The same with pixels produced on demand, tile by tile, so that no copy of the whole image
    // is held. A width or height under 1 or a missing reader fails as invalid parameters.
    static void writeLinearDNG(const DNGPixelSource& pixels, const DNGExifDictionary& exif,
                               const std::filesystem::path& outputURL);
};

}  // namespace quessel
