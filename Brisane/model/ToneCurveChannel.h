/*
 * Defines the channels a point curve can belong to, with their text names and a compile-time list
 * of the cases.
 */
#pragma once

#include <string_view>

#include "Brisane/platform/RawValueEnum.h"

namespace brisane {

// Which point curve of a tone curve an operation addresses.
enum class ToneCurveChannel { master, red, green, blue, luminance };

constexpr std::string_view toString(ToneCurveChannel channel)
{
    switch (channel) {
    case ToneCurveChannel::master: return "master";
    case ToneCurveChannel::red: return "red";
    case ToneCurveChannel::green: return "green";
    case ToneCurveChannel::blue: return "blue";
    case ToneCurveChannel::luminance: return "luminance";
    }
    // Reached only by a value cast from outside the enum.
    return {};
}

template <>
struct RawValueCases<ToneCurveChannel> {
    // Kept in declaration order; the list does not follow the enum by itself, so a new case needs
    // an entry here and in toString.
    static constexpr std::array all{ToneCurveChannel::master, ToneCurveChannel::red, ToneCurveChannel::green,
                                    ToneCurveChannel::blue, ToneCurveChannel::luminance};
};

}  // namespace brisane
