#pragma once

#include <array>
#include <cstdint>

#include "Brisane/platform/RawValueEnum.h"

namespace quessel {

// The ratios the crop tool can keep, in menu order; the model starts with `free`. Their
// ratios, titles and swapped forms come with the crop actions.
enum class CropAspect : std::uint8_t {
    free,
    original,
    square,
    fourByFive,
    fiveBySeven,
    twoByThree,
    sixteenByNine,
    fiveByFour,
    sevenByFive,
    threeByTwo,
    nineBySixteen,
};

inline constexpr std::array allCropAspects{
    CropAspect::free,        CropAspect::original,    CropAspect::square,     CropAspect::fourByFive,
    CropAspect::fiveBySeven, CropAspect::twoByThree,  CropAspect::sixteenByNine, CropAspect::fiveByFour,
    CropAspect::sevenByFive, CropAspect::threeByTwo,  CropAspect::nineBySixteen,
};

}  // namespace quessel
