/*
 * Reads and writes a named group of mask layers as JSON and hashes it. Reading starts from a
 * default-constructed group and overwrites just what the JSON supplies, so the default values live
 * in the struct alone. Identifier lists are read in order and keep duplicates.
 */
#include "Brisane/model/MaskCompound.h"

#include "Brisane/model/UuidJson.h"
#include "Brisane/platform/Hashing.h"
#include "Brisane/platform/Json.h"

namespace brisane {

namespace {

std::vector<Uuid> identifiers(const std::vector<JsonReader>& elements)
{
    std::vector<Uuid> ids;
    ids.reserve(elements.size());
    for (const JsonReader& element : elements)
        ids.push_back(uuidFromJson(element));
    return ids;
}

JsonValue identifiersToJson(const std::vector<Uuid>& ids)
{
    return JsonValue::arrayOf(ids, uuidToJson);
}

}  // namespace

MaskCompound MaskCompound::fromJson(const JsonReader& reader)
{
    reader.requireObject();
    MaskCompound compound;
    if (auto id = reader.optionalMember("id"))
        compound.id = uuidFromJson(*id);
    // Any integer is accepted, so a group with a version other than 1 still loads, and
    // usesSupportedFormat() then returns false for it.
    compound.formatVersion = reader.integerOr("formatVersion", compound.formatVersion);
    compound.name = reader.stringOr("name", compound.name);
    if (auto members = reader.optionalList("memberLayerIDs"))
        compound.memberLayerIDs = identifiers(*members);
    if (auto enabled = reader.optionalList("enabledMemberLayerIDsBeforeHide"))
        compound.enabledMemberLayerIDsBeforeHide = identifiers(*enabled);
    // Members other than these five are not carried.
    return compound;
}

JsonValue MaskCompound::toJson() const
{
    JsonValue object = JsonValue::object();
    object.set("id", uuidToJson(id));
    object.set("formatVersion", formatVersion);
    object.set("name", name);
    object.set("memberLayerIDs", identifiersToJson(memberLayerIDs));
    // The key is left out when there is no list, so reading the group back gives an absent list
    // again and not an empty one.
    if (enabledMemberLayerIDsBeforeHide)
        object.set("enabledMemberLayerIDsBeforeHide", identifiersToJson(*enabledMemberLayerIDsBeforeHide));
    return object;
}

}  // namespace brisane

std::size_t std::hash<brisane::MaskCompound>::operator()(const brisane::MaskCompound& compound) const noexcept
{
    // Takes in the same five fields that the defaulted equality compares.
    return brisane::hashValues(compound.id, compound.formatVersion, compound.name, compound.memberLayerIDs,
                               compound.enabledMemberLayerIDsBeforeHide);
}
