/*
 * Reads, writes, upgrades and hashes one mask component. Reading starts from a default-made
 * component and overlays the keys present; the stored range semantics version then decides which
 * contribution lists are parsed and which are held as raw JSON. Writing puts typed lists, raw
 * lists and unknown members back, so that data not interpreted here can survive a round trip. The
 * upgrade to V2 rebuilds the contributions from the older range fields. A new stored member has to
 * be added to knownKeys, fromJson, toJson and the hash together.
 */
#include "Brisane/model/MaskComponent.h"

#include <cmath>

#include "Brisane/model/MaskRangeSemantics.h"
#include "Brisane/model/MaskRangeSemanticsV2.h"
#include "Brisane/model/MaskRangeSemanticsV3.h"
#include "Brisane/model/PersonRegionSemantics.h"
#include "Brisane/model/RangeContributionReadability.h"
#include "Brisane/model/UuidJson.h"
#include "Brisane/platform/Hashing.h"
#include "Brisane/platform/Json.h"

namespace brisane {

namespace {

// Names the members that fromJson handles itself, so that decodeUnknownMembers can tell them from
// foreign ones. A key read above but missing here would be kept twice, as its typed member and as
// an unknown one. The set is built once, on first use.
const JsonKeySet& knownKeys()
{
    static const JsonKeySet keys = {
        "id",
        "kind",
        "mode",
        "inverted",
        "startX",
        "startY",
        "endX",
        "endY",
        "centerX",
        "centerY",
        "radiusX",
        "radiusY",
        "feather",
        "radialAngleDegrees",
        "edgeFeather",
        "brushStrokes",
        "rangeLower",
        "rangeUpper",
        "rangeLowFeather",
        "rangeHighFeather",
        "colorSamples",
        "colorTolerance",
        "colorFeather",
        "rangeSemanticsVersion",
        "colorRangeContributions",
        "luminanceRangeContributions",
        "colorRangeExpansion",
        "luminanceRangeLowExpansion",
        "luminanceRangeHighExpansion",
        "semanticAnchors",
        "selectsAllDetectedPeople",
        "objectGuidance",
        "semanticMaskVersion",
        "personRegions",
        "personModelVersion",
        "semanticClassTokens",
    };
    return keys;
}

// An optional list member: absent or null gives an empty list; every element must read.
template <class Read>
auto listOr(const JsonReader& reader, std::string_view key, Read read)
{
    // The element type is whatever the passed function returns, so one template serves records,
    // enumerations and strings alike.
    std::vector<decltype(read(std::declval<const JsonReader&>()))> result;
    if (auto elements = reader.optionalList(key))
        for (const JsonReader& element : *elements)
            result.push_back(read(element));
    return result;
}

// An optional list member whose absence (or null) is kept as none.
template <class Read>
auto optionalListOf(const JsonReader& reader, std::string_view key, Read read)
    -> std::optional<std::vector<decltype(read(std::declval<const JsonReader&>()))>>
{
    // The check comes first because listOr gives an empty vector for an absent key as well. A
    // stored [] thus becomes an engaged empty list, which toJson writes as [] again.
    if (!reader.has(key))
        return std::nullopt;
    return listOr(reader, key, read);
}

// Raw JSON of a contribution member kept for writing back: none when the member is absent or
// null, or when its value cannot be carried.
std::optional<RecipeUnknownValue> rawMember(const JsonReader& reader, RangeContributionKey key)
{
    // Takes the untyped value, since these lists are kept precisely because they are not to be
    // parsed as typed records.
    const JsonValue* value = reader.value().find(toString(key));
    if (!value || value->isNull())
        return std::nullopt;
    return RecipeUnknownValue::tryFromJson(*value);
}

// Serves record types with a toJson() of their own; person regions and class tokens have none, so
// toJson builds their values in place.
template <class T>
JsonValue arrayOfRecords(const std::vector<T>& records)
{
    return JsonValue::arrayOf(records, [](const T& record) { return record.toJson(); });
}

}  // namespace

MaskComponent MaskComponent::fromJson(const JsonReader& reader)
{
    reader.requireObject();
    MaskComponent c;
    if (auto id = reader.optionalMember("id"))
        c.id = uuidFromJson(*id);
    c.kind = reader.enumerationOr("kind", c.kind, maskKindFromString);
    c.mode = reader.enumerationOr("mode", c.mode, maskCombineModeFromString);
    c.inverted = reader.flagOr("inverted", c.inverted);
    c.startX = reader.numberOr("startX", c.startX);
    c.startY = reader.numberOr("startY", c.startY);
    c.endX = reader.numberOr("endX", c.endX);
    c.endY = reader.numberOr("endY", c.endY);
    c.centerX = reader.numberOr("centerX", c.centerX);
    c.centerY = reader.numberOr("centerY", c.centerY);
    c.radiusX = reader.numberOr("radiusX", c.radiusX);
    c.radiusY = reader.numberOr("radiusY", c.radiusY);
    c.feather = reader.numberOr("feather", c.feather);
    c.radialAngleDegrees = reader.numberOr("radialAngleDegrees", c.radialAngleDegrees);
    c.edgeFeather = reader.numberOr("edgeFeather", c.edgeFeather);
    c.brushStrokes = listOr(reader, "brushStrokes", MaskBrushStroke::fromJson);
    c.rangeLower = reader.numberOr("rangeLower", c.rangeLower);
    c.rangeUpper = reader.numberOr("rangeUpper", c.rangeUpper);
    c.rangeLowFeather = reader.numberOr("rangeLowFeather", c.rangeLowFeather);
    c.rangeHighFeather = reader.numberOr("rangeHighFeather", c.rangeHighFeather);
    c.colorSamples = listOr(reader, "colorSamples", MaskColorSample::fromJson);
    c.colorTolerance = reader.numberOr("colorTolerance", c.colorTolerance);
    c.colorFeather = reader.numberOr("colorFeather", c.colorFeather);

    // The stored range semantics decides which contribution lists this version reads; the
    // version itself is never upgraded on reading.
    c.rangeSemanticsVersion = reader.optionalString("rangeSemanticsVersion");
    // V2 reads both lists, V3 the luminance list only. With another version, or none, both typed
    // lists stay none whatever the JSON holds; an empty optional compares unequal to either
    // version.
    if (c.rangeSemanticsVersion == MaskRangeSemanticsV2::version) {
        c.colorRangeContributions =
            optionalListOf(reader, "colorRangeContributions", MaskColorRangeContribution::fromJson);
        c.luminanceRangeContributions =
            optionalListOf(reader, "luminanceRangeContributions", MaskLuminanceRangeContribution::fromJson);
    } else if (c.rangeSemanticsVersion == MaskRangeSemanticsV3::version) {
        c.luminanceRangeContributions =
            optionalListOf(reader, "luminanceRangeContributions", MaskLuminanceRangeContribution::fromJson);
    }
    // Needs the version read above. toJson asks the same question again before writing the raw
    // value back, so a later change of version can keep it from being written.
    if (isRangeContributionUnreadable(RangeContributionKey::colorRangeContributions, c.rangeSemanticsVersion))
        c.unreadableColorRangeContributions = rawMember(reader, RangeContributionKey::colorRangeContributions);
    if (isRangeContributionUnreadable(RangeContributionKey::luminanceRangeContributions, c.rangeSemanticsVersion))
        c.unreadableLuminanceRangeContributions =
            rawMember(reader, RangeContributionKey::luminanceRangeContributions);

    // An absent expansion stays none instead of becoming 0, so that toJson leaves the key out
    // again.
    c.colorRangeExpansion = reader.optionalNumber("colorRangeExpansion");
    c.luminanceRangeLowExpansion = reader.optionalNumber("luminanceRangeLowExpansion");
    c.luminanceRangeHighExpansion = reader.optionalNumber("luminanceRangeHighExpansion");
    c.semanticAnchors = listOr(reader, "semanticAnchors", SemanticInstanceAnchor::fromJson);
    c.selectsAllDetectedPeople = reader.flagOr("selectsAllDetectedPeople", c.selectsAllDetectedPeople);
    if (auto guidance = reader.optionalMember("objectGuidance"))
        c.objectGuidance = ObjectMaskGuidance::fromJson(*guidance);
    c.semanticMaskVersion = reader.optionalString("semanticMaskVersion");
    const auto storedRegions = listOr(reader, "personRegions", [](const JsonReader& region) {
        return region.asEnumeration(personRegionFromString);
    });
    // Goes through the same function as canonicalizePersonRegions(), so a component just read and
    // one edited and then canonicalised follow the same form.
    c.personRegions = PersonRegionSemantics::canonicalRegions(storedRegions);
    c.personModelVersion = reader.optionalString("personModelVersion");
    // Without person regions there is no person model version: one stored beside an empty list is
    // dropped and not written again.
    if (c.personRegions.empty())
        c.personModelVersion.reset();
    c.semanticClassTokens =
        listOr(reader, "semanticClassTokens", [](const JsonReader& token) { return token.asString(); });
    c.unknownMembers = decodeUnknownMembers(reader.value(), knownKeys());
    return c;
}

JsonValue MaskComponent::toJson() const
{
    JsonValue object = JsonValue::object();
    object.set("id", uuidToJson(id));
    object.set("kind", toString(kind));
    object.set("mode", toString(mode));
    object.set("inverted", inverted);
    object.set("startX", startX);
    object.set("startY", startY);
    object.set("endX", endX);
    object.set("endY", endY);
    object.set("centerX", centerX);
    object.set("centerY", centerY);
    object.set("radiusX", radiusX);
    object.set("radiusY", radiusY);
    object.set("feather", feather);
    object.set("radialAngleDegrees", radialAngleDegrees);
    object.set("edgeFeather", edgeFeather);
    object.set("brushStrokes", arrayOfRecords(brushStrokes));
    object.set("rangeLower", rangeLower);
    object.set("rangeUpper", rangeUpper);
    object.set("rangeLowFeather", rangeLowFeather);
    object.set("rangeHighFeather", rangeHighFeather);
    object.set("colorSamples", arrayOfRecords(colorSamples));
    object.set("colorTolerance", colorTolerance);
    object.set("colorFeather", colorFeather);
    object.setIfPresent("rangeSemanticsVersion", rangeSemanticsVersion);
    // Tests the optional and not the size of the list: an engaged empty list is written as [],
    // while none writes no key. Plain lists such as brushStrokes are written even when empty.
    if (colorRangeContributions)
        object.set("colorRangeContributions", arrayOfRecords(*colorRangeContributions));
    if (luminanceRangeContributions)
        object.set("luminanceRangeContributions", arrayOfRecords(*luminanceRangeContributions));
    object.setIfPresent("colorRangeExpansion", colorRangeExpansion);
    object.setIfPresent("luminanceRangeLowExpansion", luminanceRangeLowExpansion);
    object.setIfPresent("luminanceRangeHighExpansion", luminanceRangeHighExpansion);
    object.set("semanticAnchors", arrayOfRecords(semanticAnchors));
    object.set("selectsAllDetectedPeople", selectsAllDetectedPeople);
    if (objectGuidance)
        object.set("objectGuidance", objectGuidance->toJson());
    object.setIfPresent("semanticMaskVersion", semanticMaskVersion);
    object.set("personRegions",
               JsonValue::arrayOf(personRegions, [](PersonRegion region) { return JsonValue(toString(region)); }));
    object.setIfPresent("personModelVersion", personModelVersion);
    object.set("semanticClassTokens",
               JsonValue::arrayOf(semanticClassTokens, [](const std::string& token) { return JsonValue(token); }));

    // Contributions kept raw go back under their own keys, as long as the stored version still
    // makes them unreadable and no typed list has replaced them.
    if (!colorRangeContributions && unreadableColorRangeContributions &&
        isRangeContributionUnreadable(RangeContributionKey::colorRangeContributions, rangeSemanticsVersion))
        object.set("colorRangeContributions", unreadableColorRangeContributions->toJson());
    if (!luminanceRangeContributions && unreadableLuminanceRangeContributions &&
        isRangeContributionUnreadable(RangeContributionKey::luminanceRangeContributions, rangeSemanticsVersion))
        object.set("luminanceRangeContributions", unreadableLuminanceRangeContributions->toJson());

    // Comes last, into the object that already holds the known members; knownKeys() served to keep
    // those names apart when reading.
    encodeUnknownMembers(unknownMembers, object);
    return object;
}

// Upgrades a range component in place to V2 semantics and returns whether it did. A component
// qualifies with no version or with that of MaskRangeSemantics; one with another version, V3
// included, is left alone, and so is one that is not a luminance or colour range. The older range
// fields are copied from and not cleared.
bool MaskComponent::migrateRangeSemanticsToV2()
{
    if (rangeSemanticsVersion && *rangeSemanticsVersion != MaskRangeSemantics::version)
        return false;
    switch (kind) {
    case MaskKind::luminanceRange: {
        // One contribution takes over the old bounds: rangeLower 0.2 and rangeUpper 0.6 become
        // baseLower 0.2 and baseUpper 0.6. Its other members keep their defaults.
        MaskLuminanceRangeContribution contribution;
        contribution.baseLower = rangeLower;
        contribution.baseUpper = rangeUpper;
        luminanceRangeContributions = std::vector{contribution};
        colorRangeContributions.reset();
        colorRangeExpansion.reset();
        // The expansions of the component's own kind start at 0, those of the other kind are reset
        // to none.
        luminanceRangeLowExpansion = 0.0;
        luminanceRangeHighExpansion = 0.0;
        break;
    }
    case MaskKind::colorRange: {
        // A colour range without samples ends up with an engaged empty list, not none, so
        // colorRangeContributions is still written, as [].
        std::vector<MaskColorRangeContribution> contributions;
        if (!colorSamples.empty()) {
            MaskColorRangeContribution contribution;
            contribution.representatives = colorSamples;
            // A NaN or infinite tolerance becomes a radius of 0; a finite one is taken unchanged,
            // so 12.5 stays 12.5.
            contribution.baseRadius = std::isfinite(colorTolerance) ? colorTolerance : 0.0;
            contributions.push_back(contribution);
        }
        colorRangeContributions = std::move(contributions);
        luminanceRangeContributions.reset();
        colorRangeExpansion = 0.0;
        luminanceRangeLowExpansion.reset();
        luminanceRangeHighExpansion.reset();
        break;
    }
    default:
        return false;
    }
    // Set only after the contributions are in place; the default branch returns earlier and so
    // leaves the version of other kinds untouched.
    rangeSemanticsVersion = std::string(MaskRangeSemanticsV2::version);
    return true;
}

// To be called after personRegions has been changed directly: it restores what fromJson
// establishes, canonical regions and no model version without regions.
void MaskComponent::canonicalizePersonRegions()
{
    personRegions = PersonRegionSemantics::canonicalRegions(personRegions);
    if (personRegions.empty())
        personModelVersion.reset();
}

}  // namespace brisane

std::size_t std::hash<brisane::MaskComponent>::operator()(const brisane::MaskComponent& c) const noexcept
{
    // The first group of members makes the seed and the others are folded in one by one. Equal
    // components must give equal hashes, so a member may take part here only if operator==
    // compares it as well.
    std::size_t seed = brisane::hashValues(c.id, c.kind, c.mode, c.inverted, c.startX, c.startY, c.endX, c.endY,
                                           c.centerX, c.centerY, c.radiusX, c.radiusY, c.feather,
                                           c.radialAngleDegrees, c.edgeFeather, c.brushStrokes);
    brisane::hashCombine(seed, c.rangeLower);
    brisane::hashCombine(seed, c.rangeUpper);
    brisane::hashCombine(seed, c.rangeLowFeather);
    brisane::hashCombine(seed, c.rangeHighFeather);
    brisane::hashCombine(seed, c.colorSamples);
    brisane::hashCombine(seed, c.colorTolerance);
    brisane::hashCombine(seed, c.colorFeather);
    brisane::hashCombine(seed, c.rangeSemanticsVersion);
    brisane::hashCombine(seed, c.colorRangeContributions);
    brisane::hashCombine(seed, c.luminanceRangeContributions);
    brisane::hashCombine(seed, c.colorRangeExpansion);
    brisane::hashCombine(seed, c.luminanceRangeLowExpansion);
    brisane::hashCombine(seed, c.luminanceRangeHighExpansion);
    brisane::hashCombine(seed, c.semanticAnchors);
    brisane::hashCombine(seed, c.selectsAllDetectedPeople);
    brisane::hashCombine(seed, c.objectGuidance);
    brisane::hashCombine(seed, c.semanticMaskVersion);
    brisane::hashCombine(seed, c.personRegions);
    brisane::hashCombine(seed, c.personModelVersion);
    brisane::hashCombine(seed, c.semanticClassTokens);
    // This is already a hash, so it is mixed into the seed instead of being combined as a value.
    brisane::hashMix(seed, brisane::hashUnknownMembers(c.unknownMembers));
    // The raw lists count too, as components that differ only in them can write different JSON.
    brisane::hashCombine(seed, c.unreadableColorRangeContributions);
    brisane::hashCombine(seed, c.unreadableLuminanceRangeContributions);
    return seed;
}
