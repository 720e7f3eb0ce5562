#pragma once

#include <optional>

#include "Brisane/platform/Image.h"

namespace brisane {

// Shrinking and turning decoded images. Each returns a new image (or the very same one when
// there is nothing to do) and nothing when the image is null or the result cannot be made.
// The blocking forms run on the next light decode lane and wait for it; `downsample` and
// `rotate` run on the calling thread.

// Shrinks to a longest edge of maxPixelSize: scale = maxPixelSize / longest edge, each side
// scale × side truncated, but at least 8. The result has 8 bits per component with
// premultiplied alpha last (RGBA, or gray + alpha for gray images) in the image's colour
// space. An image already no larger is returned unchanged.
std::optional<Image> downsample(const Image& image, int maxPixelSize);
std::optional<Image> downsampled(const Image& image, int maxPixelSize);

// Turns by whole degrees, counter-clockwise as seen on screen, after mirroring left to right
// when asked. 90 and 270 swap the sides; other angles keep the input size and cut off the
// corners. The pixel format and colour space are kept. 0 without mirroring returns the image
// unchanged.
std::optional<Image> rotate(const Image& image, int degrees, bool mirrored);
std::optional<Image> rotated(const Image& image, int degrees, bool mirrored);

// The same with an added straightening angle (clamped to ±45°; 0 gives the plain turn). The
// result is the whole bounding box of the turned picture, round(|cos s|·w' + |sin s|·h') by
// round(|sin s|·w' + |cos s|·h') for the quarter-turned size w' × h', each side at least 1;
// the corners outside the picture are zero (transparent, or black without alpha). A
// straightening angle that is not finite gives nothing.
std::optional<Image> rotate(const Image& image, int degrees, double straightenDegrees, bool mirrored);
std::optional<Image> rotated(const Image& image, int degrees, double straightenDegrees, bool mirrored);

}  // namespace brisane
