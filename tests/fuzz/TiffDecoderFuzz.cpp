// libFuzzer target for the TIFF decoder, one strip after another and spread over workers: any
// bytes end in an image or a RasterDecodeError, the same either way. Built and run by
// scripts/fuzz.

#include <cstdio>
#include <cstdlib>

#include <opencv2/core.hpp>

#include "Brisane/io/TiffDecoder.h"
#include "FuzzInputFile.h"

namespace {

// The decoded pixels, or an empty matrix when the decoder refused the file.
cv::Mat decoded(const std::filesystem::path& path, brisane::TiffDecodeMode mode)
{
    try {
        return brisane::decodeTiff(path, mode).pixels;
    } catch (const brisane::RasterDecodeError&) {
        return {};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    quessel::fuzz::FuzzInputFile file(data, size);
    cv::Mat sequential = decoded(file.path(), brisane::TiffDecodeMode::sequential);
    cv::Mat parallel = decoded(file.path(), brisane::TiffDecodeMode::parallel);
    bool same = sequential.empty() == parallel.empty()
        && (sequential.empty()
            || (sequential.size() == parallel.size() && sequential.type() == parallel.type()
                && cv::norm(sequential, parallel, cv::NORM_INF) == 0));
    if (!same) {
        std::fprintf(stderr, "sequential and parallel decodes differ\n");
        std::abort();
    }
    return 0;
}
