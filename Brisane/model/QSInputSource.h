/*
 * Defines the choice of input for a conversion, with one text per case as its raw value and
 * another as its label, plus the list of cases.
 */
#pragma once

#include <string_view>

#include "Brisane/platform/RawValueEnum.h"

namespace brisane {

// Whether a frame's conversion reads its camera RAW data or a rendered RGB file.
enum class QSInputSource {
    automatic,
    cameraRaw,
    rgbScan,
};

// Gives identifier-style texts, apart from the labels, so that a label can be reworded without
// changing the raw value.
constexpr std::string_view toString(QSInputSource source)
{
    switch (source) {
    case QSInputSource::automatic: return "automatic";
    case QSInputSource::cameraRaw: return "cameraRaw";
    case QSInputSource::rgbScan: return "rgbScan";
    }
    return {};
}

// Label for the user interface; a value outside the enumerators gives an empty one.
constexpr std::string_view displayName(QSInputSource source)
{
    switch (source) {
    case QSInputSource::automatic: return "Automatic";
    case QSInputSource::cameraRaw: return "Camera RAW";
    case QSInputSource::rgbScan: return "RGB Scan";
    }
    return {};
}

template <>
struct RawValueCases<QSInputSource> {
    static constexpr std::array all{QSInputSource::automatic, QSInputSource::cameraRaw, QSInputSource::rgbScan};
};

}  // namespace brisane
