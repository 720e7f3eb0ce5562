#pragma once

#include "Brisane/model/NegativeConversionRecipe.h"

namespace quessel {

// The key of the full-resolution image range masks select on: the frame's recipe unturned,
// unmirrored, uncropped, unstraightened and without mask layers. The render pass stores its
// guide under it; the range overlay and range sampling look the guide up by it.
brisane::NegativeConversionRecipe rangeGuideKey(brisane::NegativeConversionRecipe recipe);

// Denoising, sharpening and engine repairs show only in the full-resolution render: without its
// guide, a range would select on an image the user does not see.
bool rangesNeedTheGuide(const brisane::NegativeConversionRecipe& recipe);

}  // namespace quessel
