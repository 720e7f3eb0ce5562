#pragma once

#include "Brisane/platform/Image.h"

namespace brisane {

// The size of a thumbnail whose longest edge is at most `maxPixelSize`: the image's own size
// when it already fits (never enlarged), otherwise the longest edge becomes `maxPixelSize`
// and the other keeps the aspect ratio, rounded to the nearest pixel and at least 1.
struct ThumbnailSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const ThumbnailSize&, const ThumbnailSize&) = default;
};
ThumbnailSize thumbnailSize(int width, int height, int maxPixelSize);

// Shrinks a decoded image to `thumbnailSize` with area averaging (every source pixel weighs
// by the area it covers, so fine grain and scanner noise average out instead of aliasing).
// Keeps depth, channels, alpha mode and colour space; colour is averaged weighted by alpha
// when the alpha is straight, so transparent pixels do not bleed their colour. An image that
// already fits is returned as it is.
Image downsampledThumbnail(const Image& image, int maxPixelSize);

}  // namespace brisane
