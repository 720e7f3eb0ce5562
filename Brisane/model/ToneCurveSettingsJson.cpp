// JSON coding of tone curves and their points.

#include "Brisane/model/ToneCurveSettings.h"
#include "Brisane/platform/Json.h"

namespace brisane {

namespace {

// A missing key, a null and [] all come back as an empty list, the untouched channel. Points keep
// their stored order here; sorting and thinning wait for canonicalize in the caller.
std::vector<ToneCurvePoint> readPoints(const JsonReader& reader, std::string_view key)
{
    if (auto list = reader.optionalList(key)) {
        std::vector<ToneCurvePoint> points;
        points.reserve(list->size());
        for (const JsonReader& element : *list)
            points.push_back(ToneCurvePoint::fromJson(element));
        return points;
    }
    return {};
}

JsonValue pointsToJson(const std::vector<ToneCurvePoint>& points)
{
    return JsonValue::arrayOf(points, [](const ToneCurvePoint& p) { return p.toJson(); });
}

}  // namespace

// Takes the coordinates as stored, even outside 0…1; ToneCurveSettings::fromJson brings them into
// range once the lists are complete.
ToneCurvePoint ToneCurvePoint::fromJson(const JsonReader& reader)
{
    reader.requireObject();
    return {reader.number("x"), reader.number("y")};
}

JsonValue ToneCurvePoint::toJson() const
{
    JsonValue object = JsonValue::object();
    object.set("x", x);
    object.set("y", y);
    return object;
}

ToneCurveSettings ToneCurveSettings::fromJson(const JsonReader& reader)
{
    reader.requireObject();
    ToneCurveSettings s;
    // Replaces the five-region default before the key is looked at, so that a record without
    // "parametricModel" stays four-region.
    s.parametricModel = ToneCurveParametricModel::fourRegion;
    if (auto model = reader.optionalMember("parametricModel")) {
        // A stored 3, say, gives no model and ends in fail, which has to throw because parsed is
        // dereferenced right after.
        auto parsed = toneCurveParametricModelFromRawValue(model->asInteger());
        if (!parsed)
            model->fail("is not 1 or 2");
        s.parametricModel = *parsed;
    }
    s.parametricShadows = reader.numberOr("parametricShadows", 0.0);
    s.parametricDarks = reader.numberOr("parametricDarks", 0.0);
    s.parametricMidtones = reader.numberOr("parametricMidtones", 0.0);
    s.parametricLights = reader.numberOr("parametricLights", 0.0);
    s.parametricHighlights = reader.numberOr("parametricHighlights", 0.0);

    // Needs the final model, so it follows the block above. Defaults then fill in key by key: a
    // five-region record holding only "shadowBoundary" 0.3 gets 0.4, 0.6 and 0.8 for the others.
    const bool four = s.parametricModel == ToneCurveParametricModel::fourRegion;
    s.shadowBoundary = reader.numberOr("shadowBoundary", four ? 0.25 : 0.2);
    s.midpointBoundary = reader.numberOr("midpointBoundary", four ? 0.5 : 0.4);
    // Both models share 0.6, which also lies between the four-region defaults 0.5 and 0.75.
    s.lightBoundary = reader.numberOr("lightBoundary", 0.6);
    s.highlightBoundary = reader.numberOr("highlightBoundary", four ? 0.75 : 0.8);

    s.masterPoints = readPoints(reader, "masterPoints");
    s.redPoints = readPoints(reader, "redPoints");
    s.greenPoints = readPoints(reader, "greenPoints");
    s.bluePoints = readPoints(reader, "bluePoints");
    s.luminancePoints = readPoints(reader, "luminancePoints");
    // Runs last because it works across fields: the boundaries are settled against each other and
    // each list as a whole, so stored points (1, 1), (0, 0) come out sorted.
    s.canonicalize();
    return s;
}

// No member and an empty object differ: the first gives five regions with boundaries 0.2, 0.4,
// 0.6, 0.8, while {} goes through fromJson and gives four regions with 0.25, 0.5, 0.6, 0.75.
ToneCurveSettings ToneCurveSettings::fromOptionalJson(const std::optional<JsonReader>& member)
{
    return member ? fromJson(*member) : ToneCurveSettings();
}

JsonValue ToneCurveSettings::toJson() const
{
    // Works on a canonical copy, so saving leaves the curve in memory as it was.
    const ToneCurveSettings s = canonicalized();
    JsonValue object = JsonValue::object();
    // Must be written even for the default model, since a five-region curve without this key would
    // read back as four-region.
    object.set("parametricModel", rawValue(s.parametricModel));
    object.set("parametricShadows", s.parametricShadows);
    object.set("parametricDarks", s.parametricDarks);
    object.set("parametricMidtones", s.parametricMidtones);
    object.set("parametricLights", s.parametricLights);
    object.set("parametricHighlights", s.parametricHighlights);
    object.set("shadowBoundary", s.shadowBoundary);
    object.set("midpointBoundary", s.midpointBoundary);
    object.set("lightBoundary", s.lightBoundary);
    object.set("highlightBoundary", s.highlightBoundary);
    // Uses the stored lists rather than points(), which would turn an untouched channel into (0,
    // 0), (1, 1) instead of [].
    object.set("masterPoints", pointsToJson(s.masterPoints));
    object.set("redPoints", pointsToJson(s.redPoints));
    object.set("greenPoints", pointsToJson(s.greenPoints));
    object.set("bluePoints", pointsToJson(s.bluePoints));
    object.set("luminancePoints", pointsToJson(s.luminancePoints));
    return object;
}

}  // namespace brisane
