#pragma once

#include <libraw/libraw.h>

namespace brisane {

// LibRaw with quicker loading of two common photosite layouts, each taken over only where it is
// an ordinary, complete one (anything else is left to LibRaw): same photosites, same errors.
// - Sliced lossless JPEG (Canon's CR2): LibRaw decodes each JPEG row itself and then finds
//   every photosite's place in the mosaic with two integer divisions; we place whole runs of a
//   slice row at once. LibRaw's own row decoder still reads the data.
// - Uncompressed DNG photosites packed at 8 to 15 bits: LibRaw reads them bit by bit, one byte
//   at a time through its stream; we read the strip at once and unpack its rows on the
//   processors.
class SlicedJpegRawProcessor : public LibRaw {
public:
    SlicedJpegRawProcessor() : LibRaw(LIBRAW_OPTIONS_NONE) {}

    // After open_file, before unpack: takes over the photosite placement when it can.
    // True when it did.
    bool placeSlicesInRuns();
    bool unpackPackedRowsInParallel();

private:
    void loadSlicedLosslessJpeg();
    void loadPackedRows();

    void (LibRaw::*libRawLoading_)() = nullptr;
};

}  // namespace brisane
