// JSON coding of the white-balance records. Every key is required: a missing key, null or a
// value of the wrong kind fails the record.

#include "Brisane/model/AutomaticWhiteBalanceResult.h"
#include "Brisane/model/WhiteBalancePatchMeasurement.h"
#include "Brisane/model/WhiteBalanceRGB.h"
#include "Brisane/model/WhiteBalanceSolution.h"
#include "Brisane/platform/Json.h"

namespace brisane {

// The braces fill the fields by position, so the reads must keep the declaration order red, green,
// blue. They also run in that order, so a record lacking several channels fails on the first one.
WhiteBalanceRGB WhiteBalanceRGB::fromJson(const JsonReader& reader)
{
    reader.requireObject();
    return {reader.number("red"), reader.number("green"), reader.number("blue")};
}

JsonValue WhiteBalanceRGB::toJson() const
{
    JsonValue object = JsonValue::object();
    object.set("red", red);
    object.set("green", green);
    object.set("blue", blue);
    return object;
}

// Fills a local record key by key; a failing key throws before the return, so no half-read
// measurement reaches the caller.
WhiteBalancePatchMeasurement WhiteBalancePatchMeasurement::fromJson(const JsonReader& reader)
{
    reader.requireObject();
    WhiteBalancePatchMeasurement m;
    m.sourceX = reader.number("sourceX");
    m.sourceY = reader.number("sourceY");
    m.radiusPixels = reader.integer("radiusPixels");
    m.expectedPixelCount = reader.integer("expectedPixelCount");
    m.inBoundsPixelCount = reader.integer("inBoundsPixelCount");
    m.validPixelCount = reader.integer("validPixelCount");
    m.clippedPixelCount = reader.integer("clippedPixelCount");
    // Read as stored, not worked out again from clippedPixelCount and inBoundsPixelCount, so
    // whoever builds a measurement has to keep the three in step: 5 clipped of 100 in bounds is
    // 0.05.
    m.clippedFraction = reader.number("clippedFraction");
    m.linearLuminance = reader.number("linearLuminance");
    m.sampleChroma = reader.number("sampleChroma");
    // The colour is a nested object with its own required keys, so a missing "blue" in it fails
    // the whole measurement.
    m.rgb = WhiteBalanceRGB::fromJson(reader.member("rgb"));
    m.neutralError = reader.number("neutralError");
    return m;
}

// Has to write all twelve keys that fromJson requires; leaving one out, or renaming it on one side
// only, makes saved measurements unreadable.
JsonValue WhiteBalancePatchMeasurement::toJson() const
{
    JsonValue object = JsonValue::object();
    object.set("sourceX", sourceX);
    object.set("sourceY", sourceY);
    object.set("radiusPixels", radiusPixels);
    object.set("expectedPixelCount", expectedPixelCount);
    object.set("inBoundsPixelCount", inBoundsPixelCount);
    object.set("validPixelCount", validPixelCount);
    object.set("clippedPixelCount", clippedPixelCount);
    object.set("clippedFraction", clippedFraction);
    object.set("linearLuminance", linearLuminance);
    object.set("sampleChroma", sampleChroma);
    object.set("rgb", rgb.toJson());
    object.set("neutralError", neutralError);
    return object;
}

WhiteBalanceSolution WhiteBalanceSolution::fromJson(const JsonReader& reader)
{
    reader.requireObject();
    // Starts with status nonFinite, but that default never gets out, because "status" is required
    // below.
    WhiteBalanceSolution s;
    s.temperature = reader.number("temperature");
    s.tint = reader.number("tint");
    s.beforeNeutralError = reader.number("beforeNeutralError");
    s.afterNeutralError = reader.number("afterNeutralError");
    s.iterations = reader.integer("iterations");
    // The status is stored as text, not as its number, so reordering the enumerators leaves saved
    // solutions valid, while changing a status's text does not.
    s.status = reader.enumeration("status", fromString<WhiteBalanceSolveStatus>);
    return s;
}

JsonValue WhiteBalanceSolution::toJson() const
{
    JsonValue object = JsonValue::object();
    object.set("temperature", temperature);
    object.set("tint", tint);
    object.set("beforeNeutralError", beforeNeutralError);
    object.set("afterNeutralError", afterNeutralError);
    object.set("iterations", iterations);
    // Must yield a name the reader above accepts; toString gives an empty string for a value
    // outside the enumerators.
    object.set("status", toString(status));
    return object;
}

// Reads the measurement first, then the solution, matching the field order the braces rely on.
// Both are required, so a result is never returned with one half defaulted.
AutomaticWhiteBalanceResult AutomaticWhiteBalanceResult::fromJson(const JsonReader& reader)
{
    reader.requireObject();
    return {WhiteBalancePatchMeasurement::fromJson(reader.member("measurement")),
            WhiteBalanceSolution::fromJson(reader.member("solution"))};
}

// Nests the two records under their own keys, each in the form its own toJson gives.
JsonValue AutomaticWhiteBalanceResult::toJson() const
{
    JsonValue object = JsonValue::object();
    object.set("measurement", measurement.toJson());
    object.set("solution", solution.toJson());
    return object;
}

}  // namespace brisane
