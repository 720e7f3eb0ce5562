#pragma once

// Included by the PNG decoder's sources only (it brings in libpng's header).

#include <png.h>

namespace brisane {

// What libpng reports about one read, installed as that read's warning handler (its errors end
// the read). libpng reports damage in the image data it goes on past only as warnings: data
// after the compressed stream whose end it did not check, a damaged stream once the last row is
// read, … So from the first row read on, any warning that is not known to be harmless marks the
// pixels damaged. What libpng says while the header and the chunks before the image data are
// read (an iCCP profile known to be incorrect, a gAMA out of range, a text chunk it cannot read)
// stays quiet, as before: it concerns no pixel.
//
// One read, on one thread, uses one collector.
class PngReadMessages {
public:
    // The warning handler to create the read with, and the pointer it is given.
    static void onWarning(png_structp png, png_const_charp message);
    void* handlerPointer() { return this; }

    // From now on, what libpng reports concerns the pixels.
    void watchPixelReads() { watching_ = true; }

    bool pixelsDamaged() const { return damaged_; }

private:
    bool watching_ = false;
    bool damaged_ = false;
};

}  // namespace brisane
