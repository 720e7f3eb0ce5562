/*
 * Reads, writes and hashes a brush point. The coordinates are taken as stored, without clamping to
 * the range 0 to 1, and the hash covers the same two values that equality compares.
 */
#include "Brisane/model/MaskBrushPoint.h"

#include "Brisane/platform/Hashing.h"
#include "Brisane/platform/Json.h"

namespace brisane {

MaskBrushPoint MaskBrushPoint::fromJson(const JsonReader& reader)
{
    reader.requireObject();
    return {reader.number("x"), reader.number("y")};
}

JsonValue MaskBrushPoint::toJson() const
{
    JsonValue object = JsonValue::object();
    object.set("x", x);
    object.set("y", y);
    return object;
}

}  // namespace brisane

std::size_t std::hash<brisane::MaskBrushPoint>::operator()(const brisane::MaskBrushPoint& point) const noexcept
{
    return brisane::hashValues(point.x, point.y);
}
