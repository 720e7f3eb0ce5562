#pragma once

#include <array>
#include <optional>
#include <string>

#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/model/QSConversionProfile.h"

namespace brisane {

// The colour look of the warm and clean lab profiles: a fixed 33³ cube in linear Display P3
// whose strength follows the profile version stored in the recipe (absent means the newest,
// "qs-profile-v4"). The input itself for `neutral` and `technical`.
RenderImage applyProfileLook(const RenderImage& image, QSConversionProfile profile,
                             const std::optional<std::string>& profileVersion);

// The look of one sRGB-encoded colour in 0…1; unchanged for `neutral` and `technical`.
std::array<double, 3> profileLookColor(QSConversionProfile profile, const std::optional<std::string>& profileVersion,
                                       double r, double g, double b);

}  // namespace brisane
