#pragma once

#include <libraw/libraw.h>

namespace brisane {

// LibRaw with a quicker placement of sliced lossless-JPEG photosites (Canon's CR2 layout).
// LibRaw decodes each JPEG row itself and then finds every photosite's place in the mosaic
// with two integer divisions; we place whole runs of a slice row at once. Same photosites,
// same errors: LibRaw's own row decoder still reads the data, and any layout other than an
// ordinary, well-formed slicing is left to LibRaw.
class SlicedJpegRawProcessor : public LibRaw {
public:
    SlicedJpegRawProcessor() : LibRaw(LIBRAW_OPTIONS_NONE) {}

    // After open_file, before unpack: takes over the photosite placement when it can.
    // True when it did.
    bool placeSlicesInRuns();

private:
    void loadSlicedLosslessJpeg();

    void (LibRaw::*libRawLoading_)() = nullptr;
};

}  // namespace brisane
