/*
 * Stores a rectangle as a JSON object of four numbers, reads it back, and hashes the same four
 * numbers that equality compares.
 */
#include "Brisane/model/CGRectCodable.h"

#include <functional>

#include "Brisane/platform/Hashing.h"
#include "Brisane/platform/JsonReader.h"
#include "Brisane/platform/JsonValue.h"

namespace brisane {

CGRectCodable CGRectCodable::fromJson(const JsonReader& reader)
{
    reader.requireObject();
    // Braces evaluate left to right, so when several members are bad the failure concerns the
    // first in this order.
    return {reader.number("x"), reader.number("y"), reader.number("width"), reader.number("height")};
}

JsonValue CGRectCodable::toJson() const
{
    JsonValue object = JsonValue::object();
    object.set("x", x);
    object.set("y", y);
    object.set("width", width);
    object.set("height", height);
    return object;
}

}  // namespace brisane

std::size_t std::hash<brisane::CGRectCodable>::operator()(const brisane::CGRectCodable& rect) const noexcept
{
    return brisane::hashValues(rect.x, rect.y, rect.width, rect.height);
}
