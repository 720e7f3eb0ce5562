/*
 * Tells whether a mask image holds nothing but zero bytes, scanning row by row and stopping at the
 * first byte that is set.
 */
#include "Brisane/model/MaskBitmap.h"

#include <algorithm>

#include "Brisane/platform/Image.h"

namespace brisane::MaskBitmap {

bool isEmpty(const Image& image)
{
    if (image.isNull())
        return false;
    const int bitsPerPixel = image.bitsPerComponent() * image.channels();
    if (bitsPerPixel < 8)
        return false;
    if (image.height() <= 0)
        return false;
    // Counts pixel bytes only: 8 bits, 1 channel and width 100 give 100. A width of 0 or less
    // gives 0, so such rows count as all zero.
    const std::size_t rowLength = std::size_t(bitsPerPixel / 8) * std::size_t(std::max(image.width(), 0));
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* row = image.row(y);
        if (std::any_of(row, row + rowLength, [](std::uint8_t byte) { return byte != 0; }))
            return false;
    }
    return true;
}

}  // namespace brisane::MaskBitmap
