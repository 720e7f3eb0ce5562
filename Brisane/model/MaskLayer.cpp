/*
 * Copies a mask layer under new identifiers, resets and tests its adjustments, and converts it to
 * and from JSON. Two tables tie JSON keys to members and neutral values, and loops over them drive
 * the tests, the reading and the writing. The hash lists the same members by hand. Stored members
 * outside the known keys travel from fromJson() to toJson() in unknownMembers.
 */
#include "Brisane/model/MaskLayer.h"

#include <array>

#include "Brisane/model/UuidJson.h"
#include "Brisane/platform/Hashing.h"
#include "Brisane/platform/Json.h"

namespace brisane {

namespace {

// One numeric adjustment as a table row. The pointer to member lets a single loop read or write
// the field on a given layer. `identity` must equal the member's default in MaskLayer, because
// fromJson() falls back on that default while the tests compare with this value.
struct NumberField {
    const char* key;
    double MaskLayer::*member;
    double identity;  // the value at which the adjustment has no effect, also its default
};

// The amounts from `exposure` to `dehaze`, in declaration order.
constexpr std::array<NumberField, 19> amountFields = {{
    {"exposure", &MaskLayer::exposure, 0},
    {"blackPoint", &MaskLayer::blackPoint, 0},
    {"whitePoint", &MaskLayer::whitePoint, 1},
    {"midpoint", &MaskLayer::midpoint, 1},
    {"contrast", &MaskLayer::contrast, 0},
    {"shadows", &MaskLayer::shadows, 0},
    {"darks", &MaskLayer::darks, 0},
    {"lights", &MaskLayer::lights, 0},
    {"highlights", &MaskLayer::highlights, 0},
    {"temperature", &MaskLayer::temperature, 0},
    {"tint", &MaskLayer::tint, 0},
    {"redBalance", &MaskLayer::redBalance, 0},
    {"greenBalance", &MaskLayer::greenBalance, 0},
    {"blueBalance", &MaskLayer::blueBalance, 0},
    {"saturation", &MaskLayer::saturation, 0},
    {"vibrance", &MaskLayer::vibrance, 0},
    {"texture", &MaskLayer::texture, 0},
    {"clarity", &MaskLayer::clarity, 0},
    {"dehaze", &MaskLayer::dehaze, 0},
}};

// The colour grading, after the tone curve.
constexpr std::array<NumberField, 10> gradeFields = {{
    {"gradeShadowsHue", &MaskLayer::gradeShadowsHue, 0},
    {"gradeShadowsAmount", &MaskLayer::gradeShadowsAmount, 0},
    {"gradeMidtonesHue", &MaskLayer::gradeMidtonesHue, 0},
    {"gradeMidtonesAmount", &MaskLayer::gradeMidtonesAmount, 0},
    {"gradeHighlightsHue", &MaskLayer::gradeHighlightsHue, 0},
    {"gradeHighlightsAmount", &MaskLayer::gradeHighlightsAmount, 0},
    {"gradeGlobalHue", &MaskLayer::gradeGlobalHue, 0},
    {"gradeGlobalAmount", &MaskLayer::gradeGlobalAmount, 0},
    {"gradeBlending", &MaskLayer::gradeBlending, 50},
    {"gradeBalance", &MaskLayer::gradeBalance, 0},
}};

// Built once, on first use, from the fixed keys and both tables. A member that fromJson() reads by
// a literal key has to be listed here too, or it would also be taken for an unknown one.
const JsonKeySet& knownKeys()
{
    static const JsonKeySet keys = [] {
        JsonKeySet set = {"id",      "name",      "components",         "inverted",
                          "enabled", "toneCurve", "qsFlattenedMaskKey", "qsFlattenedComponentCount"};
        for (const NumberField& field : amountFields)
            set.insert(field.key);
        for (const NumberField& field : gradeFields)
            set.insert(field.key);
        return set;
    }();
    return keys;
}

void renewIdentifiers(MaskComponent& component)
{
    component.id = Uuid::random();
    for (MaskBrushStroke& stroke : component.brushStrokes)
        stroke.id = Uuid::random();
    for (MaskColorSample& sample : component.colorSamples)
        sample.id = Uuid::random();
    // An absent list stays absent. In a present one, the representatives inside each contribution
    // carry identifiers of their own and need new ones as well.
    if (component.colorRangeContributions)
        for (MaskColorRangeContribution& contribution : *component.colorRangeContributions) {
            contribution.id = Uuid::random();
            for (MaskColorSample& representative : contribution.representatives)
                representative.id = Uuid::random();
        }
    if (component.luminanceRangeContributions)
        for (MaskLuminanceRangeContribution& contribution : *component.luminanceRangeContributions)
            contribution.id = Uuid::random();
}

}  // namespace

MaskLayer MaskLayer::duplicated(bool togglingWholeLayerInversion) const
{
    // Starting from a full copy means that a member added later carries over by itself; a new kind
    // of nested identifier, however, has to be added to renewIdentifiers().
    MaskLayer copy = *this;
    copy.id = Uuid::random();
    for (MaskComponent& component : copy.components)
        renewIdentifiers(component);
    if (togglingWholeLayerInversion)
        copy.inverted = !inverted;
    return copy;
}

// Works by exclusion: a fresh layer receives what must survive and then replaces this one. A new
// adjustment is therefore reset without a change here, while a new member that is not an
// adjustment has to be carried over or its value is lost.
void MaskLayer::resetAdjustments()
{
    MaskLayer fresh(std::move(name));
    // The constructor gave the fresh layer a random identifier. Putting the old one back keeps
    // references by identifier valid, such as the member lists of a MaskCompound.
    fresh.id = id;
    fresh.components = std::move(components);
    fresh.inverted = inverted;
    fresh.enabled = enabled;
    fresh.qsFlattenedMaskKey = std::move(qsFlattenedMaskKey);
    fresh.qsFlattenedComponentCount = qsFlattenedComponentCount;
    fresh.unknownMembers = std::move(unknownMembers);
    *this = std::move(fresh);
}

bool MaskLayer::hasAdjustments() const
{
    // The comparison is exact, so an exposure of 0.001 already counts. The neutral value comes
    // from the row, as whitePoint and midpoint rest at 1 and the other amounts at 0.
    for (const NumberField& field : amountFields)
        if (this->*field.member != field.identity)
            return true;
    if (!toneCurve.isIdentity())
        return true;
    return gradeShadowsAmount != 0 || gradeMidtonesAmount != 0 || gradeHighlightsAmount != 0 ||
           gradeGlobalAmount != 0;
}

// Broader than hasAdjustments(): with gradeShadowsHue at 200 and all else at its default, that
// method returns false and this one true, since a reset would still clear the hue.
bool MaskLayer::hasNonIdentityAdjustmentValues() const
{
    for (const NumberField& field : amountFields)
        if (this->*field.member != field.identity)
            return true;
    for (const NumberField& field : gradeFields)
        if (this->*field.member != field.identity)
            return true;
    // Compared with a default curve instead of asking isIdentity(), so that a curve counts
    // whenever a reset would change it, even if it has no effect.
    return !(toneCurve == ToneCurveSettings());
}

MaskLayer MaskLayer::fromJson(const JsonReader& reader)
{
    reader.requireObject();
    // The members begin at their defaults and serve as the fallbacks below. A stored layer without
    // an "id" keeps the random identifier made here, so it gets a different one on each load.
    MaskLayer layer;
    if (auto id = reader.optionalMember("id"))
        layer.id = uuidFromJson(*id);
    layer.name = reader.stringOr("name", layer.name);
    // A component that fails to parse throws out of this loop, so the whole layer is rejected and
    // not loaded with a component missing.
    if (auto components = reader.optionalList("components"))
        for (const JsonReader& component : *components)
            layer.components.push_back(MaskComponent::fromJson(component));
    layer.inverted = reader.flagOr("inverted", layer.inverted);
    layer.enabled = reader.flagOr("enabled", layer.enabled);

    // A flattened key is only kept together with a count of at least 1.
    const std::optional<std::string> key = reader.optionalString("qsFlattenedMaskKey");
    const std::int64_t count = reader.integerOr("qsFlattenedComponentCount", 0);
    // A key with a count of 0, or a count of 3 without a key, both end as no key and a count of 0.
    if (key && count > 0) {
        layer.qsFlattenedMaskKey = key;
        layer.qsFlattenedComponentCount = count;
    }

    for (const NumberField& field : amountFields)
        layer.*field.member = reader.numberOr(field.key, layer.*field.member);
    layer.toneCurve = ToneCurveSettings::fromOptionalJson(reader.optionalMember("toneCurve"));
    for (const NumberField& field : gradeFields)
        layer.*field.member = reader.numberOr(field.key, layer.*field.member);
    layer.unknownMembers = decodeUnknownMembers(reader.value(), knownKeys());
    return layer;
}

JsonValue MaskLayer::toJson() const
{
    JsonValue object = JsonValue::object();
    object.set("id", uuidToJson(id));
    object.set("name", name);
    object.set("components",
               JsonValue::arrayOf(components, [](const MaskComponent& component) { return component.toJson(); }));
    object.set("inverted", inverted);
    object.set("enabled", enabled);
    object.setIfPresent("qsFlattenedMaskKey", qsFlattenedMaskKey);
    // Written even without a key, as 0 in a layer that keeps the pair consistent; fromJson() reads
    // that back as no pair.
    object.set("qsFlattenedComponentCount", qsFlattenedComponentCount);
    for (const NumberField& field : amountFields)
        object.set(field.key, this->*field.member);
    object.set("toneCurve", toneCurve.toJson());
    for (const NumberField& field : gradeFields)
        object.set(field.key, this->*field.member);
    // Added to the same object as the known members, which is why knownKeys() has to cover the
    // keys set above: a key held in both places would be set twice.
    encodeUnknownMembers(unknownMembers, object);
    return object;
}

}  // namespace brisane

// Equal layers must hash equally, so only members that the equality compares may go in. The two
// lists of numbers follow the order of amountFields and gradeFields but are not generated from
// them; an adjustment added to a table has to be added here by hand to affect the hash.
std::size_t std::hash<brisane::MaskLayer>::operator()(const brisane::MaskLayer& layer) const noexcept
{
    std::size_t seed = brisane::hashValues(layer.id, layer.name, layer.components, layer.inverted, layer.enabled,
                                           layer.qsFlattenedMaskKey, layer.qsFlattenedComponentCount);
    for (double value : {layer.exposure, layer.blackPoint, layer.whitePoint, layer.midpoint, layer.contrast,
                         layer.shadows, layer.darks, layer.lights, layer.highlights, layer.temperature, layer.tint,
                         layer.redBalance, layer.greenBalance, layer.blueBalance, layer.saturation, layer.vibrance,
                         layer.texture, layer.clarity, layer.dehaze})
        brisane::hashCombine(seed, value);
    brisane::hashCombine(seed, layer.toneCurve);
    for (double value : {layer.gradeShadowsHue, layer.gradeShadowsAmount, layer.gradeMidtonesHue,
                         layer.gradeMidtonesAmount, layer.gradeHighlightsHue, layer.gradeHighlightsAmount,
                         layer.gradeGlobalHue, layer.gradeGlobalAmount, layer.gradeBlending, layer.gradeBalance})
        brisane::hashCombine(seed, value);
    brisane::hashMix(seed, brisane::hashUnknownMembers(layer.unknownMembers));
    return seed;
}
