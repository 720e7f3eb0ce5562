#pragma once

#include <string_view>

#include "Brisane/platform/RawValueEnum.h"

namespace brisane {

// The conversion model the rendering engine applies to a recipe.
enum class ConversionStage {
    logDensity,  // the default of every recipe
    identity,
};

constexpr std::string_view toString(ConversionStage stage)
{
    switch (stage) {
    case ConversionStage::logDensity: return "logDensity";
    case ConversionStage::identity: return "identity";
    }
    return {};
}

template <>
struct RawValueCases<ConversionStage> {
    static constexpr std::array all{ConversionStage::logDensity, ConversionStage::identity};
};

}  // namespace brisane
