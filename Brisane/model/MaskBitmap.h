#pragma once

namespace brisane {

class Image;

// Operations on grey mask bitmaps.
namespace MaskBitmap {

// True only when every pixel byte of the image is 0. Padding at the end of a row is ignored.
// A null image, an image of no height or of fewer than 8 bits per pixel is not empty.
bool isEmpty(const Image& image);

}  // namespace MaskBitmap
}  // namespace brisane
