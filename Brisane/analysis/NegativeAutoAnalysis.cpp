/*
 * Turns the result of a negative's analysis into JSON and back. Control runs from the outer type
 * inwards: its reader and writer hand each nested member to that member's own fromJson or toJson.
 * Each pair must use the same keys, since stored results are found again only by these strings.
 */
#include "Brisane/analysis/NegativeAutoAnalysis.h"

#include "Brisane/platform/Json.h"

namespace brisane {

QSChannelClipEvidence QSChannelClipEvidence::fromJson(const JsonReader& reader)
{
    reader.requireObject();
    QSChannelClipEvidence evidence;
    evidence.redClipFraction = reader.number("redClipFraction");
    evidence.greenClipFraction = reader.number("greenClipFraction");
    evidence.blueClipFraction = reader.number("blueClipFraction");
    // The outcome is stored as text, so fromString must accept what toString writes below;
    // renaming an outcome would leave stored results unreadable.
    evidence.outcome = reader.enumeration("outcome", fromString<Outcome>);
    return evidence;
}

JsonValue QSChannelClipEvidence::toJson() const
{
    JsonValue object = JsonValue::object();
    object.set("redClipFraction", redClipFraction);
    object.set("greenClipFraction", greenClipFraction);
    object.set("blueClipFraction", blueClipFraction);
    object.set("outcome", toString(outcome));
    return object;
}

NegativeAutoAnalysis::ChannelPoints NegativeAutoAnalysis::ChannelPoints::fromJson(const JsonReader& reader)
{
    reader.requireObject();
    ChannelPoints points;
    points.tWhite = reader.number("tWhite");
    points.tBase = reader.number("tBase");
    points.gammaOverride = reader.optionalNumber("gammaOverride");
    return points;
}

JsonValue NegativeAutoAnalysis::ChannelPoints::toJson() const
{
    JsonValue object = JsonValue::object();
    object.set("tWhite", tWhite);
    object.set("tBase", tBase);
    // Left out when empty, not written as a default number, so reading back gives an empty
    // optional again and the two results compare equal.
    object.setIfPresent("gammaOverride", gammaOverride);
    return object;
}

NegativeAutoAnalysis NegativeAutoAnalysis::fromJson(const JsonReader& reader)
{
    reader.requireObject();
    NegativeAutoAnalysis analysis;
    analysis.filmTypeDetection = QSFilmTypeDetection::fromJson(reader.member("filmTypeDetection"));
    analysis.luminance = ChannelPoints::fromJson(reader.member("luminance"));
    analysis.red = ChannelPoints::fromJson(reader.member("red"));
    analysis.green = ChannelPoints::fromJson(reader.member("green"));
    analysis.blue = ChannelPoints::fromJson(reader.member("blue"));
    // Absence leaves the optional empty, but a member that is present is parsed in full: an error
    // inside it fails the whole read and is not taken for absence.
    if (auto evidence = reader.optionalMember("clipEvidence"))
        analysis.clipEvidence = QSChannelClipEvidence::fromJson(*evidence);
    if (auto plan = reader.optionalMember("clippedChannelReconstruction"))
        analysis.clippedChannelReconstruction = ClippedChannelReconstruction::fromJson(*plan);
    return analysis;
}

JsonValue NegativeAutoAnalysis::toJson() const
{
    JsonValue object = JsonValue::object();
    object.set("filmTypeDetection", filmTypeDetection.toJson());
    object.set("luminance", luminance.toJson());
    object.set("red", red.toJson());
    object.set("green", green.toJson());
    object.set("blue", blue.toJson());
    // The member function is applied to the held value, so an empty optional adds no key.
    object.setIfPresent("clipEvidence", clipEvidence, &QSChannelClipEvidence::toJson);
    object.setIfPresent("clippedChannelReconstruction", clippedChannelReconstruction,
                        &ClippedChannelReconstruction::toJson);
    return object;
}

}  // namespace brisane
