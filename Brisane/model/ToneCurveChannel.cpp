/*
 * Converts channels to text and back. The reverse lookup compares against toString, so its switch
 * sets the spelling for both directions.
 */
#include "Brisane/model/ToneCurveChannel.h"

namespace brisane {

std::string toString(ToneCurveChannel channel)
{
    switch (channel) {
    case ToneCurveChannel::master: return "master";
    case ToneCurveChannel::red: return "red";
    case ToneCurveChannel::green: return "green";
    case ToneCurveChannel::blue: return "blue";
    case ToneCurveChannel::luminance: return "luminance";
    }
    return {};
}

std::optional<ToneCurveChannel> toneCurveChannelFromString(std::string_view text)
{
    // The match is exact and case-sensitive: "red" is found, "Red" gives nullopt.
    for (ToneCurveChannel channel : allToneCurveChannels)
        if (toString(channel) == text)
            return channel;
    return std::nullopt;
}

}  // namespace brisane
