#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace brisane {

// Which point curve of a tone curve an operation addresses.
enum class ToneCurveChannel { master, red, green, blue, luminance };

inline constexpr std::array<ToneCurveChannel, 5> allToneCurveChannels{
    ToneCurveChannel::master, ToneCurveChannel::red, ToneCurveChannel::green, ToneCurveChannel::blue,
    ToneCurveChannel::luminance};

// The stored text: "master", "red", "green", "blue", "luminance".
std::string toString(ToneCurveChannel channel);
// Only an exact stored text gives a channel.
std::optional<ToneCurveChannel> toneCurveChannelFromString(std::string_view text);

}  // namespace brisane
