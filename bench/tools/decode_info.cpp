// Decodes image files as the loader does and prints what came out: size, channels, depth,
// colour space, per-channel means and the time taken. Usage:
//   decode_info [--thumbnail N] FILE...
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include <opencv2/core.hpp>

#include "Brisane/io/ImageDecoding.h"
#include "Brisane/platform/ImageMat.h"

// Returns 2 when no file is named, 1 when at least one file failed to decode, and 0 otherwise.
int main(int argc, char** argv)
{
    int thumbnail = 0;
    int first = 1;
    // More than two arguments are needed so that argv[2] exists. With the option and its number
    // alone, `first` equals argc and the usage text is printed.
    if (argc > 2 && std::strcmp(argv[1], "--thumbnail") == 0) {
        thumbnail = std::stoi(argv[2]);
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: decode_info [--thumbnail N] FILE...\n");
        return 2;
    }
    int failures = 0;
    for (int index = first; index < argc; ++index) {
        auto start = std::chrono::steady_clock::now();
        // The try block sits inside the loop, so one unreadable file is reported and counted while
        // the rest are still decoded.
        try {
            // A size of zero or less selects the full decode.
            brisane::Image image = thumbnail > 0 ? brisane::decodeThumbnail(argv[index], thumbnail)
                                                 : brisane::decodeFullResolution(argv[index]);
            // Taken before the means are computed, so the time covers decoding alone.
            double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            // The result has four slots whatever the channel count; slots without a channel stay
            // 0, so a grey image prints three zeros.
            cv::Scalar mean = cv::mean(brisane::imagePixels(image));
            std::printf("%s: %dx%d, %d channels, %d bits, %s, mean %.1f %.1f %.1f %.1f, %.0f ms\n", argv[index],
                        image.width(), image.height(), image.channels(), image.bitsPerComponent(),
                        image.colorSpace().description().c_str(), mean[0], mean[1], mean[2], mean[3], ms);
        } catch (const std::exception& error) {
            std::printf("%s: %s\n", argv[index], error.what());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
