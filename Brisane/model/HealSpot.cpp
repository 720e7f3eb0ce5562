/*
 * Reads and writes a heal spot as a flat JSON object. The fallbacks passed while reading repeat
 * the member initialisers of the struct, so the two must change together if a spot read from an
 * empty object is to equal a default-made one.
 */
#include "Brisane/model/HealSpot.h"

#include "Brisane/platform/Json.h"

namespace brisane {

HealSpot HealSpot::fromJson(const JsonReader& reader)
{
    reader.requireObject();
    HealSpot spot;
    spot.x = reader.numberOr("x", 0.5);
    spot.y = reader.numberOr("y", 0.5);
    spot.radius = reader.numberOr("radius", 0.005);
    spot.sourceDX = reader.numberOr("sourceDX", 0.0);
    spot.sourceDY = reader.numberOr("sourceDY", 0.0);
    spot.gainR = reader.numberOr("gainR", 1.0);
    spot.gainG = reader.numberOr("gainG", 1.0);
    spot.gainB = reader.numberOr("gainB", 1.0);
    // Without a stored stroke number the spot gets 0 and so belongs to no brush stroke.
    spot.stroke = reader.integerOr("stroke", 0);
    spot.engine = reader.optionalString("engine");
    return spot;
}

JsonValue HealSpot::toJson() const
{
    JsonValue object = JsonValue::object();
    object.set("x", x);
    object.set("y", y);
    object.set("radius", radius);
    object.set("sourceDX", sourceDX);
    object.set("sourceDY", sourceDY);
    object.set("gainR", gainR);
    object.set("gainG", gainG);
    object.set("gainB", gainB);
    object.set("stroke", stroke);
    object.setIfPresent("engine", engine);
    return object;
}

}  // namespace brisane
