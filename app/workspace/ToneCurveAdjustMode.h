#pragma once

#include <cstdint>

#include "Brisane/model/ToneCurveChannel.h"

namespace quessel {

// The curve a tone-curve editor shows and changes, in the order of its choices.
enum class ToneCurveAdjustMode : std::uint8_t { luminance, master, red, green, blue };

// The point list of the curve that the mode edits.
constexpr brisane::ToneCurveChannel toneCurveChannel(ToneCurveAdjustMode mode)
{
    switch (mode) {
    case ToneCurveAdjustMode::luminance: return brisane::ToneCurveChannel::luminance;
    case ToneCurveAdjustMode::master: return brisane::ToneCurveChannel::master;
    case ToneCurveAdjustMode::red: return brisane::ToneCurveChannel::red;
    case ToneCurveAdjustMode::green: return brisane::ToneCurveChannel::green;
    case ToneCurveAdjustMode::blue: return brisane::ToneCurveChannel::blue;
    }
    return brisane::ToneCurveChannel::master;
}

}  // namespace quessel
