#pragma once

#include <string_view>

#include "Brisane/platform/RawValueEnum.h"

namespace brisane {

// The starting colour and contrast of the positive before any editing.
enum class QSConversionProfile {
    neutral,    // balanced, natural rendering for most negatives
    warmLab,    // warmer colour, softer contrast, gentler saturation
    cleanLab,   // cooler neutrals, clearer separation, crisper contrast
    technical,  // the older rendering, kept for photographs made with it
};

constexpr std::string_view toString(QSConversionProfile profile)
{
    switch (profile) {
    case QSConversionProfile::neutral: return "neutral";
    case QSConversionProfile::warmLab: return "warmLab";
    case QSConversionProfile::cleanLab: return "cleanLab";
    case QSConversionProfile::technical: return "technical";
    }
    return {};
}

constexpr std::string_view displayName(QSConversionProfile profile)
{
    switch (profile) {
    case QSConversionProfile::neutral: return "Neutral";
    case QSConversionProfile::warmLab: return "Warm Lab";
    case QSConversionProfile::cleanLab: return "Clean Lab";
    case QSConversionProfile::technical: return "Technical";
    }
    return {};
}

template <>
struct RawValueCases<QSConversionProfile> {
    static constexpr std::array all{QSConversionProfile::neutral, QSConversionProfile::warmLab,
                                    QSConversionProfile::cleanLab, QSConversionProfile::technical};
};

}  // namespace brisane
