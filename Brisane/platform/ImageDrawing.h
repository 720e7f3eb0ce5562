#pragma once

// Drawing an image into a bitmap: how every model feature reads its pixels.
//
//   Image bitmap = drawImage(source, {512, 512, PixelDepth::uint8, ColorSpace::sRGB()},
//                            DrawingInterpolation::high);
//
// The result is always premultiplied RGBA of 8 or 16 bits, exactly the asked size, in the asked
// RGB colour space, with pixels of its own (never the source's). The source may be any `Image`:
// grey or colour, with or without alpha (straight alpha is premultiplied), 8-, 16-bit or float
// samples, in a named colour space or with an ICC profile (one Little CMS cannot use is taken as
// sRGB). The source is stretched to fill the whole bitmap; row 0 is the top row of both.
//
// Order of work: samples are resampled as premultiplied values in the source's own encoding,
// then colour-matched (relative colorimetric, through Little CMS) from the source's space into
// the bitmap's, then rounded. A source already in the bitmap's space is not matched at all, so
// drawing it at its own size without interpolation gives its samples back exactly (rescaled
// between 8 and 16 bits by 257). Float samples are clipped to 0…1.
//
// Interpolation, per axis (an axis of equal length is copied as it is):
//   none    the nearest pixel: destination pixel i shows source pixel floor((i + 0.5) · S / D)
//   medium  shrinking: the area average (each source pixel weighted by how much of it the
//           destination pixel covers); enlarging: bilinear between the two nearest pixel
//           centres at p = (i + 0.5) · S / D − 0.5
//   high    Lanczos-3, L(x) = sinc(x) · sinc(x / 3) for |x| < 3, widened by S / D when
//           shrinking, normalised to sum 1, the same kernel as the engine's Lanczos scaling
// Edge policy: clamp to the extent (pixels beyond an edge repeat the edge pixel).

#include "Brisane/platform/ColorSpace.h"
#include "Brisane/platform/Image.h"

namespace cv {
class Mat;
}

namespace brisane {

enum class DrawingInterpolation { none, medium, high };

// The bitmap to draw into. `depth` is uint8 or uint16; `colorSpace` an RGB space (named or ICC).
struct BitmapFormat {
    int width = 0;
    int height = 0;
    PixelDepth depth = PixelDepth::uint16;
    ColorSpace colorSpace;
};

// Throws std::invalid_argument for a null source, an empty size, a float depth or a colour
// space that is not RGB.
Image drawImage(const Image& source, const BitmapFormat& format, DrawingInterpolation interpolation);

// The same pixels as a matrix the caller owns (CV_8UC4 or CV_16UC4, R, G, B, A): for work that
// writes into its bitmap and then makes its result image from it without a copy. Callers include
// <opencv2/core.hpp>.
cv::Mat drawImagePixels(const Image& source, const BitmapFormat& format, DrawingInterpolation interpolation);

// The RGB space a bitmap of `image` is drawn in when a feature keeps the image's own colours:
// the image's colour space when it is an RGB space, otherwise sRGB.
ColorSpace rgbDrawingSpace(const Image& image);

}  // namespace brisane
