// Unpacks RAW files with LibRaw's own loading and with the library's (SlicedJpegRawProcessor's
// quicker loading of sliced lossless JPEG and packed DNG rows, and its checks of the lossless-JPEG
// scans and DNG tiles LibRaw loads itself), says whether the photosites, black levels, maximum and
// errors agree, and how long each unpacking took (best of five). A damaged file the library
// refuses and LibRaw unpacks shows as different.
// Usage: raw_loading_check FILE...
// A measuring tool, not a feature of the application.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <libraw/libraw.h>

#include "Brisane/io/SlicedJpegRawProcessor.h"

namespace {

void noteDataError(void* reported, const char*, const int)
{
    *static_cast<bool*>(reported) = true;
}

struct Unpacking {
    int result = LIBRAW_SUCCESS;
    bool dataError = false;
    bool takenOver = false;
    std::vector<unsigned short> photosites;
    unsigned black = 0, maximum = 0;
    std::vector<unsigned> blackPattern;
    double milliseconds = 0;
};

Unpacking unpack(const char* path, bool ours)
{
    auto processor = std::make_unique<brisane::SlicedJpegRawProcessor>();
    Unpacking unpacking;
    processor->set_dataerror_handler(noteDataError, &unpacking.dataError);
    unpacking.result = processor->open_file(path);
    if (unpacking.result != LIBRAW_SUCCESS)
        return unpacking;
    // A frame its slicing misses (LibRaw divides by a slice of no width) is refused first, as the
    // application refuses it.
    if (processor->hasDamagedLosslessJpegFrame()) {
        unpacking.result = LIBRAW_DATA_ERROR;
        return unpacking;
    }
    if (ours) {
        unpacking.takenOver = processor->placeSlicesInRuns() || processor->unpackPackedRowsInParallel();
        processor->refuseUnreadableScanHeader();
    }
    const auto start = std::chrono::steady_clock::now();
    if (ours && processor->hasDamagedLosslessDngTile())
        unpacking.result = LIBRAW_DATA_ERROR;
    else
        unpacking.result = processor->unpack();
    unpacking.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const auto& sizes = processor->imgdata.sizes;
    if (unpacking.result == LIBRAW_SUCCESS && processor->imgdata.rawdata.raw_image != nullptr) {
        const unsigned short* raw = processor->imgdata.rawdata.raw_image;
        unpacking.photosites.assign(raw, raw + static_cast<std::size_t>(sizes.raw_width) * sizes.raw_height);
    }
    unpacking.black = processor->imgdata.color.black;
    unpacking.maximum = processor->imgdata.color.maximum;
    const auto& pattern = processor->imgdata.color.cblack;
    unpacking.blackPattern.assign(std::begin(pattern), std::end(pattern));
    return unpacking;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: raw_loading_check FILE...\n");
        return 2;
    }
    int disagreements = 0;
    for (int index = 1; index < argc; ++index) {
        Unpacking libRaw = unpack(argv[index], false), ours = unpack(argv[index], true);
        for (int round = 1; round < 5; ++round) {
            libRaw.milliseconds = std::min(libRaw.milliseconds, unpack(argv[index], false).milliseconds);
            ours.milliseconds = std::min(ours.milliseconds, unpack(argv[index], true).milliseconds);
        }
        const bool agree = libRaw.result == ours.result && libRaw.dataError == ours.dataError
            && libRaw.photosites == ours.photosites && libRaw.black == ours.black && libRaw.maximum == ours.maximum
            && libRaw.blackPattern == ours.blackPattern;
        disagreements += agree ? 0 : 1;
        std::printf("%s: %s (%zu photosites, result %d, data error %s), %s; unpack %.1f ms by LibRaw, %.1f ms ours\n",
                    argv[index], agree ? "identical" : "DIFFERENT", ours.photosites.size(), ours.result,
                    ours.dataError ? "yes" : "no", ours.takenOver ? "taken over" : "left to LibRaw",
                    libRaw.milliseconds, ours.milliseconds);
    }
    return disagreements == 0 ? 0 : 1;
}
