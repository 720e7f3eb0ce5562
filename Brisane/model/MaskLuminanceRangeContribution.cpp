/*
 * Converts one luminance contribution to and from JSON and hashes it. The identifier and both
 * bounds are required, so a missing one throws and never falls back on the struct's default.
 */
#include "Brisane/model/MaskLuminanceRangeContribution.h"

#include "Brisane/model/UuidJson.h"
#include "Brisane/platform/Hashing.h"
#include "Brisane/platform/Json.h"

namespace brisane {

MaskLuminanceRangeContribution MaskLuminanceRangeContribution::fromJson(const JsonReader& reader)
{
    reader.requireObject();
    MaskLuminanceRangeContribution contribution;
    contribution.id = uuidFromJson(reader.member("id"));
    if (auto geometry = reader.optionalMember("sourceGeometry"))
        contribution.sourceGeometry = maskRangeSourceGeometryFromJson(*geometry);
    // The bounds are taken as stored, neither clamped nor put in order, so baseLower may exceed
    // baseUpper after reading.
    contribution.baseLower = reader.number("baseLower");
    contribution.baseUpper = reader.number("baseUpper");
    return contribution;
}

JsonValue MaskLuminanceRangeContribution::toJson() const
{
    JsonValue object = JsonValue::object();
    object.set("id", uuidToJson(id));
    // The call needs its namespace: inside this method a plain toJson would find the member
    // function, which takes no argument and hides the free one.
    if (sourceGeometry)
        object.set("sourceGeometry", brisane::toJson(*sourceGeometry));
    object.set("baseLower", baseLower);
    object.set("baseUpper", baseUpper);
    return object;
}

}  // namespace brisane

std::size_t std::hash<brisane::MaskLuminanceRangeContribution>::operator()(
    const brisane::MaskLuminanceRangeContribution& contribution) const noexcept
{
    return brisane::hashValues(contribution.id, contribution.sourceGeometry, contribution.baseLower,
                               contribution.baseUpper);
}
