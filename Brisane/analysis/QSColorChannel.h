#pragma once

#include <string_view>

#include "Brisane/platform/RawValueEnum.h"

namespace brisane {

// One colour channel of a negative.
enum class QSColorChannel { red, green, blue };

constexpr std::string_view toString(QSColorChannel channel)
{
    switch (channel) {
    case QSColorChannel::red: return "red";
    case QSColorChannel::green: return "green";
    case QSColorChannel::blue: return "blue";
    }
    return {};
}

// The channel's position in an RGB(A) pixel.
constexpr int channelIndex(QSColorChannel channel)
{
    return static_cast<int>(channel);
}

template <>
struct RawValueCases<QSColorChannel> {
    static constexpr std::array all{QSColorChannel::red, QSColorChannel::green, QSColorChannel::blue};
};

}  // namespace brisane
