#pragma once

#include <map>

#include "Brisane/platform/Image.h"
#include "Brisane/platform/Uuid.h"

namespace brisane {

// The grey bitmaps of the semantic mask components of a recipe's layers, by component id,
// each covering the whole frame in source orientation. Empty when a render has none.
using ComponentMaskBitmaps = std::map<Uuid, Image>;

}  // namespace brisane
