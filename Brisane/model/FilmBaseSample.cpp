/*
 * Converts a film base sample to and from a JSON object, using the same key names both ways so
 * that a written sample can be read back.
 */
#include "Brisane/model/FilmBaseSample.h"

#include "Brisane/platform/Json.h"

namespace brisane {

FilmBaseSample FilmBaseSample::fromJson(const JsonReader& reader)
{
    reader.requireObject();
    FilmBaseSample sample;
    sample.normalizedRect = CGRectCodable::fromJson(reader.member("normalizedRect"));
    sample.red = reader.number("red");
    sample.green = reader.number("green");
    sample.blue = reader.number("blue");
    // An absent marker stays absent: negativeColorSpaceMarker is not filled in as a default, so
    // samples stored without it remain distinguishable.
    sample.measuredColorSpace = reader.optionalString("measuredColorSpace");
    return sample;
}

JsonValue FilmBaseSample::toJson() const
{
    JsonValue object = JsonValue::object();
    object.set("normalizedRect", normalizedRect.toJson());
    object.set("red", red);
    object.set("green", green);
    object.set("blue", blue);
    object.setIfPresent("measuredColorSpace", measuredColorSpace);
    return object;
}

}  // namespace brisane
