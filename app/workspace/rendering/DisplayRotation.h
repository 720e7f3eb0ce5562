#pragma once

// The display version of a decoded negative: turned, straightened, mirrored and cropped as a
// recipe's geometry says. The split-view negative of the render pass and the queue's display
// thumbnail are both made with it. A pure function; call it on a worker thread.

#include <optional>

#include "Brisane/platform/Image.h"
#include "Brisane/platform/Rect.h"

namespace quessel {

// `degrees` is a quarter turn in 0…359, `straighten` already clamped to ±45 and `crop` a
// validated rectangle normalised to the unturned source. Nothing when turning gives no image;
// the turned image uncropped when the crop's pixel rectangle is under 1 pixel or cannot be cut.
std::optional<brisane::Image> rotatedForDisplay(const brisane::Image& image, int degrees, bool mirrored,
                                                double straighten, const std::optional<brisane::Rect>& crop);

}  // namespace quessel
