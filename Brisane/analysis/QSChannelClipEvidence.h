#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "Brisane/platform/Hashing.h"
#include "Brisane/platform/RawValueEnum.h"

namespace brisane {

class JsonReader;
class JsonValue;

// How many analysed pixels each colour channel has crushed to black, and what the analysis
// made of it.
struct QSChannelClipEvidence {
    enum class Outcome {
        notClipped,              // no channel is clipped
        reconstructed,           // one channel is clipped and a reconstruction plan was made
        severalChannelsClipped,  // more than one channel is clipped; nothing is rebuilt
        noRatioEvidence,         // no usable evidence for a donor ratio; nothing is rebuilt
        notColorNegative,        // the frame is not treated as a colour negative; nothing is rebuilt
    };

    double redClipFraction = 0.0;
    double greenClipFraction = 0.0;
    double blueClipFraction = 0.0;
    Outcome outcome = Outcome::notClipped;

    // Strict: the three fractions and the outcome are required. Throws JsonError.
    static QSChannelClipEvidence fromJson(const JsonReader& reader);
    JsonValue toJson() const;

    friend bool operator==(const QSChannelClipEvidence&, const QSChannelClipEvidence&) = default;
};

constexpr std::string_view toString(QSChannelClipEvidence::Outcome outcome)
{
    using Outcome = QSChannelClipEvidence::Outcome;
    switch (outcome) {
    case Outcome::notClipped: return "notClipped";
    case Outcome::reconstructed: return "reconstructed";
    case Outcome::severalChannelsClipped: return "severalChannelsClipped";
    case Outcome::noRatioEvidence: return "noRatioEvidence";
    case Outcome::notColorNegative: return "notColorNegative";
    }
    return {};
}

template <>
struct RawValueCases<QSChannelClipEvidence::Outcome> {
    using Outcome = QSChannelClipEvidence::Outcome;
    static constexpr std::array all{Outcome::notClipped, Outcome::reconstructed, Outcome::severalChannelsClipped,
                                    Outcome::noRatioEvidence, Outcome::notColorNegative};
};

}  // namespace brisane

template <>
struct std::hash<brisane::QSChannelClipEvidence> {
    std::size_t operator()(const brisane::QSChannelClipEvidence& e) const noexcept
    {
        return brisane::hashValues(e.redClipFraction, e.greenClipFraction, e.blueClipFraction, e.outcome);
    }
};
