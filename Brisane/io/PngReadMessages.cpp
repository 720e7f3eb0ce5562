#include "Brisane/io/PngReadMessages.h"

#include <string_view>

namespace brisane {

namespace {

// The warnings of libpng 1.6 (the texts as it gives them, chunk name first) while rows are read
// that leave every pixel decoded from intact data. An allow-list rather than a list of damage: a
// later libpng may report more damage (1.6 already has a text for a palette index beyond the
// palette, though it does not give it for an expanded palette), and a warning missing here
// refuses an odd but whole file with a clear message, whereas a damage warning missing from a
// list of damage would give a positive of undecoded pixels.
constexpr std::string_view harmlessWarnings[] = {
    // The compressed stream ends after the last row, and bytes follow it in the image data.
    "IDAT: Extra compressed data",
    // The compressed stream holds more than the rows the header claims: those rows are whole.
    "IDAT: Too much image data",
};

// libpng names the chunk a warning concerns before its text ("tEXt: CRC error"). A chunk whose
// name starts with a small letter is ancillary: it holds no pixel, and what is said of it (a
// damaged text chunk after the image data) stays quiet whenever it comes.
bool concernsAnAncillaryChunk(std::string_view text)
{
    return text.size() > 6 && text[0] >= 'a' && text[0] <= 'z' && text.substr(4, 2) == ": ";
}

bool isHarmless(std::string_view text)
{
    for (std::string_view harmless : harmlessWarnings)
        if (text == harmless)
            return true;
    return concernsAnAncillaryChunk(text);
}

}  // namespace

void PngReadMessages::onWarning(png_structp png, png_const_charp message)
{
    auto* messages = static_cast<PngReadMessages*>(png_get_error_ptr(png));
    if (messages && messages->watching_ && !isHarmless(message ? message : ""))
        messages->damaged_ = true;
}

}  // namespace brisane
