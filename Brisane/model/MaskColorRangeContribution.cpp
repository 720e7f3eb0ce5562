/*
 * Reads, writes and hashes one colour sampling step of a colour range. MaskComponent reads lists
 * of these under its V2 range semantics and calls toJson on each one when writing.
 */
#include "Brisane/model/MaskColorRangeContribution.h"

#include "Brisane/model/UuidJson.h"
#include "Brisane/platform/Hashing.h"
#include "Brisane/platform/Json.h"

namespace brisane {

MaskColorRangeContribution MaskColorRangeContribution::fromJson(const JsonReader& reader)
{
    reader.requireObject();
    MaskColorRangeContribution contribution;
    contribution.id = uuidFromJson(reader.member("id"));
    // A missing geometry stays none instead of becoming a default one, and toJson then omits the
    // key, so the absence survives a round trip.
    if (auto geometry = reader.optionalMember("sourceGeometry"))
        contribution.sourceGeometry = maskRangeSourceGeometryFromJson(*geometry);
    // The list is not cut to the 8 samples that take part, so further ones are written back too.
    contribution.representatives = reader.listOf("representatives", MaskColorSample::fromJson);
    contribution.baseRadius = reader.number("baseRadius");
    return contribution;
}

JsonValue MaskColorRangeContribution::toJson() const
{
    JsonValue object = JsonValue::object();
    object.set("id", uuidToJson(id));
    // The brisane:: qualifier is needed because the member toJson() hides the free function of
    // that name inside this class.
    if (sourceGeometry)
        object.set("sourceGeometry", brisane::toJson(*sourceGeometry));
    object.set("representatives",
               JsonValue::arrayOf(representatives, [](const MaskColorSample& sample) { return sample.toJson(); }));
    object.set("baseRadius", baseRadius);
    return object;
}

}  // namespace brisane

std::size_t std::hash<brisane::MaskColorRangeContribution>::operator()(
    const brisane::MaskColorRangeContribution& contribution) const noexcept
{
    return brisane::hashValues(contribution.id, contribution.sourceGeometry, contribution.representatives,
                               contribution.baseRadius);
}
