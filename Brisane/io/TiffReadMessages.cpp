#include "Brisane/io/TiffReadMessages.h"

#include <string_view>

namespace brisane {

namespace {

// A warning libtiff gives during a pixel read that leaves every pixel decoded: by the module
// that gives it (empty: any module, for a message libtiff gives under the file's name), and how
// its format text begins (empty: any text of that module).
struct HarmlessWarning {
    std::string_view module;
    std::string_view formatStart;
};

// The warnings of a pixel read that are known to say nothing of missing or damaged pixels. An
// allow-list rather than a list of damage: most of what libtiff's codecs warn about during a
// read is damage they go on past (a strip's JPEG holding fewer rows than the strip, libjpeg's
// "Premature end of JPEG file" and "Corrupt JPEG data", the fax decoders' line length
// mismatches and early ends of strips, PackBits runs cut short …), and a later libtiff may add
// such warnings. A warning missing here refuses an odd but whole file with a clear message; a
// damage warning missing from a list of damage would give a positive of undecoded rows.
constexpr HarmlessWarning harmlessWarnings[] = {
    // The last strip's JPEG holds all the rows of a full strip; the codec reads the strip's own.
    {"JPEGPreDecode", "JPEG strip size exceeds expected dimensions"},
    // A progressive JPEG in a strip or tile: unusual in a TIFF, decoded whole all the same.
    {"JPEGPreDecode", "The JPEG strip/tile is encoded with progressive mode"},
    // The LZW of libtiff before version 5, decoded by its compatible decoder.
    {"LZWPreDecode", "Old-style LZW codes"},
    // Said of every file in the old-style JPEG compression.
    {"OJPEGSetupDecode", "Deprecated and troublesome old-style JPEG compression mode"},
    // An old-style JPEG file whose subsampling tag disagrees with its JPEG data, which is used.
    {"OJPEGSubsamplingCorrect", ""},
    // A palette written with 8-bit entries instead of 16-bit ones: scaled to match.
    {"", "Assuming 8-bit colormap"},
};

bool isHarmless(const char* module, const char* format)
{
    const std::string_view from = module ? module : "", text = format ? format : "";
    for (const HarmlessWarning& harmless : harmlessWarnings) {
        if (!harmless.module.empty() && harmless.module != from)
            continue;
        if (text.starts_with(harmless.formatStart))
            return true;
    }
    return false;
}

}  // namespace

void TiffReadMessages::installIn(TIFFOpenOptions* options)
{
    TIFFOpenOptionsSetErrorHandlerExtR(options, onError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, this);
}

// Both return 1 (handled): nothing reaches libtiff's global handlers, which print on stderr.
int TiffReadMessages::onError(TIFF*, void* collector, const char*, const char*, va_list)
{
    auto* messages = static_cast<TiffReadMessages*>(collector);
    if (messages->watching_)
        messages->damaged_ = true;
    return 1;
}

int TiffReadMessages::onWarning(TIFF*, void* collector, const char* module, const char* format, va_list)
{
    auto* messages = static_cast<TiffReadMessages*>(collector);
    if (messages->watching_ && !isHarmless(module, format))
        messages->damaged_ = true;
    return 1;
}

}  // namespace brisane
