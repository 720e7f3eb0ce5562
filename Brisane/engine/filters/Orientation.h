#pragma once

#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

// The eight image orientations of EXIF and TIFF (1 up, 2 up mirrored, 3 down, 4 down mirrored,
// 5 left mirrored, 6 right, 7 right mirrored, 8 left). Applying one turns the picture so that a
// picture stored with that orientation is shown upright:
//   2 mirrors left–right, 3 turns by 180°, 4 mirrors top–bottom,
//   6 turns 90° clockwise (as seen on screen), 8 turns 90° counter-clockwise,
//   5 is the transpose (top-left corner stays), 7 the transverse (top-left goes bottom-right).
// Pixels are moved exactly (no resampling). The result's extent starts at (0, 0); 5 to 8 swap
// width and height. Other values, and 1, return the input.
RenderImage orientedImage(const RenderImage& input, int orientation);

}  // namespace brisane
