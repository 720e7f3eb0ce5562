#pragma once

// Included by the TIFF decoder's sources only (it brings in libtiff's header).

#include <cstdarg>

#include <tiffio.h>

namespace brisane {

// What libtiff reports about one file handle, installed as that handle's own error and warning
// handlers. Several of libtiff's codecs report damaged pixel data only there and still return
// success: the JPEG codec warns that a strip's JPEG holds fewer rows than the strip and leaves
// the rest of the buffer as it was, the fax decoders report bad code words and accept a strip
// that ends early. So from the first pixel read on, any error and any warning that is not known
// to be harmless marks the handle's pixels damaged. What libtiff says while the file is opened
// and its tags are read stays quiet, as before: its return values tell what matters there.
//
// A handle is used by one thread at a time, and so is the collector it was opened with: each
// decoding worker opens its own handle with a collector of its own.
class TiffReadMessages {
public:
    // Makes this collector the handlers of the handle `options` opens; it must outlive that handle.
    void installIn(TIFFOpenOptions* options);

    // From now on, what libtiff reports concerns the pixels.
    void watchPixelReads() { watching_ = true; }

    bool pixelsDamaged() const { return damaged_; }

private:
    static int onError(TIFF*, void* collector, const char* module, const char* format, va_list);
    static int onWarning(TIFF*, void* collector, const char* module, const char* format, va_list);

    bool watching_ = false;
    bool damaged_ = false;
};

}  // namespace brisane
