#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "Brisane/platform/RawValueEnum.h"

namespace quessel {

// The ratios the crop tool can keep, in menu order; the model starts with `free`. The first
// seven are the menu's upper group, the last four (the rotated forms) sit below its divider.
// Raw values are the case names.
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

constexpr std::string_view toString(CropAspect aspect)
{
    switch (aspect) {
    case CropAspect::free: return "free";
    case CropAspect::original: return "original";
    case CropAspect::square: return "square";
    case CropAspect::fourByFive: return "fourByFive";
    case CropAspect::fiveBySeven: return "fiveBySeven";
    case CropAspect::twoByThree: return "twoByThree";
    case CropAspect::sixteenByNine: return "sixteenByNine";
    case CropAspect::fiveByFour: return "fiveByFour";
    case CropAspect::sevenByFive: return "sevenByFive";
    case CropAspect::threeByTwo: return "threeByTwo";
    case CropAspect::nineBySixteen: return "nineBySixteen";
    }
    return {};
}

// The menu title: one space on each side of the colon.
constexpr std::string_view cropAspectTitle(CropAspect aspect)
{
    switch (aspect) {
    case CropAspect::free: return "Free";
    case CropAspect::original: return "Original";
    case CropAspect::square: return "1 : 1";
    case CropAspect::fourByFive: return "4 : 5";
    case CropAspect::fiveBySeven: return "5 : 7";
    case CropAspect::twoByThree: return "2 : 3";
    case CropAspect::sixteenByNine: return "16 : 9";
    case CropAspect::fiveByFour: return "5 : 4";
    case CropAspect::sevenByFive: return "7 : 5";
    case CropAspect::threeByTwo: return "3 : 2";
    case CropAspect::nineBySixteen: return "9 : 16";
    }
    return {};
}

// Width ÷ height of the fixed ratios, as exact quotients. None for `free` (no ratio) and for
// `original`, whose ratio is the image's own and is resolved by whoever knows the image.
constexpr std::optional<double> fixedCropRatio(CropAspect aspect)
{
    switch (aspect) {
    case CropAspect::free:
    case CropAspect::original: return std::nullopt;
    case CropAspect::square: return 1.0;
    case CropAspect::fourByFive: return 4.0 / 5.0;
    case CropAspect::fiveBySeven: return 5.0 / 7.0;
    case CropAspect::twoByThree: return 2.0 / 3.0;
    case CropAspect::sixteenByNine: return 16.0 / 9.0;
    case CropAspect::fiveByFour: return 5.0 / 4.0;
    case CropAspect::sevenByFive: return 7.0 / 5.0;
    case CropAspect::threeByTwo: return 3.0 / 2.0;
    case CropAspect::nineBySixteen: return 9.0 / 16.0;
    }
    return std::nullopt;
}

// The same ratio with width and height exchanged: none for `free` and `square`, `original`
// for `original` (the image's ratio turned on end).
constexpr std::optional<CropAspect> swappedOrientation(CropAspect aspect)
{
    switch (aspect) {
    case CropAspect::free:
    case CropAspect::square: return std::nullopt;
    case CropAspect::original: return CropAspect::original;
    case CropAspect::fourByFive: return CropAspect::fiveByFour;
    case CropAspect::fiveBySeven: return CropAspect::sevenByFive;
    case CropAspect::twoByThree: return CropAspect::threeByTwo;
    case CropAspect::sixteenByNine: return CropAspect::nineBySixteen;
    case CropAspect::fiveByFour: return CropAspect::fourByFive;
    case CropAspect::sevenByFive: return CropAspect::fiveBySeven;
    case CropAspect::threeByTwo: return CropAspect::twoByThree;
    case CropAspect::nineBySixteen: return CropAspect::sixteenByNine;
    }
    return std::nullopt;
}

}  // namespace quessel

template <>
struct brisane::RawValueCases<quessel::CropAspect> {
    static constexpr std::array all = quessel::allCropAspects;
};
