/*
 * Checks how tone curve settings are turned into JSON and back, with much weight on old or
 * incomplete data. A missing model number inside the object means the four-region curve, whereas a
 * missing object means today's five-region default, so the two cases must not be merged. Missing
 * or null values take defaults, but values of the wrong type throw JsonError. Boundaries and
 * points are brought into valid form on reading and again on writing, which is why settings
 * compare equal after a round trip only if they were in that form before.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Brisane/model/ToneCurveSettings.h"
#include "Brisane/platform/Json.h"

using namespace brisane;
using Points = std::vector<ToneCurvePoint>;

namespace {

ToneCurveSettings read(const std::string& text)
{
    JsonValue document = parseJson(text);
    return ToneCurveSettings::fromJson(JsonReader(document));
}

// The settings come in by const reference, so the corrections made while writing show in the text
// and not in the caller's object.
std::string write(const ToneCurveSettings& settings)
{
    return writeJson(settings.toJson(), JsonKeyOrder::lexicographic, JsonLayout::compact);
}

}  // namespace

TEST(ToneCurveSettingsJson, DefaultCurveWritesEveryKey)
{
    // Unlike the optional numbers of a film detection, empty lists and zero amounts are written
    // out. The model is stored as the number 2, which stands for five regions.
    EXPECT_EQ(write(ToneCurveSettings()),
              R"({"bluePoints":[],"greenPoints":[],"highlightBoundary":0.8,"lightBoundary":0.6,)"
              R"("luminancePoints":[],"masterPoints":[],"midpointBoundary":0.4,"parametricDarks":0.0,)"
              R"("parametricHighlights":0.0,"parametricLights":0.0,"parametricMidtones":0.0,"parametricModel":2,)"
              R"("parametricShadows":0.0,"redPoints":[],"shadowBoundary":0.2})");
}

TEST(ToneCurveSettingsJson, ReadingDefaults)
{
    struct Row {
        const char* name;
        const char* json;
        ToneCurveParametricModel model;
        std::array<double, 4> boundaries;
    };
    using M = ToneCurveParametricModel;
    // The model is settled first, because the defaults for absent or null boundaries depend on it:
    // 0.25, 0.5, 0.6, 0.75 for four regions and 0.2, 0.4, 0.6, 0.8 for five. In the row with
    // stored boundaries, 0.9 is lowered to 0.85 and the others end up 0.05 apart above it, so that
    // the last still fits at 1.
    const Row rows[] = {
        {"empty object is the old four-region curve", "{}", M::fourRegion, {0.25, 0.5, 0.6, 0.75}},
        {"null model counts as absent", R"({"parametricModel":null})", M::fourRegion, {0.25, 0.5, 0.6, 0.75}},
        {"five-region model alone is the default", R"({"parametricModel":2})", M::fiveRegion, {0.2, 0.4, 0.6, 0.8}},
        {"model 1 as 1.0", R"({"parametricModel":1.0})", M::fourRegion, {0.25, 0.5, 0.6, 0.75}},
        {"null boundaries take the model's defaults",
         R"({"parametricModel":2,"shadowBoundary":null,"highlightBoundary":null})", M::fiveRegion,
         {0.2, 0.4, 0.6, 0.8}},
        {"stored boundaries are canonicalised",
         R"({"parametricModel":2,"shadowBoundary":0.9,"midpointBoundary":0.1,"lightBoundary":0.2,"highlightBoundary":0.3})",
         M::fiveRegion, {0.85, 0.9, 0.95, 1.0}},
        {"unknown keys are ignored", R"({"parametricModel":2,"somethingNew":[1,2]})", M::fiveRegion,
         {0.2, 0.4, 0.6, 0.8}},
    };
    for (const Row& row : rows) {
        ToneCurveSettings s = read(row.json);
        EXPECT_EQ(s.parametricModel, row.model) << row.name;
        EXPECT_NEAR(s.shadowBoundary, row.boundaries[0], 1e-12) << row.name;
        EXPECT_NEAR(s.midpointBoundary, row.boundaries[1], 1e-12) << row.name;
        EXPECT_NEAR(s.lightBoundary, row.boundaries[2], 1e-12) << row.name;
        EXPECT_NEAR(s.highlightBoundary, row.boundaries[3], 1e-12) << row.name;
        EXPECT_EQ(s.parametricDarks, 0.0) << row.name;
        EXPECT_TRUE(s.masterPoints.empty()) << row.name;
    }
    // Compares the whole object, so it also covers the amounts and point lists that the loop does
    // not look at.
    EXPECT_EQ(read(R"({"parametricModel":2})"), ToneCurveSettings());
}

TEST(ToneCurveSettingsJson, ReadingFailures)
{
    struct Row {
        const char* name;
        const char* json;
    };
    // The model may be written as 1.0 but not as 1.5, and numbers other than 1 and 2 are refused
    // instead of falling back to a default. A null inside a point list is an error, although a
    // null in place of the whole list is not.
    const Row rows[] = {
        {"model 3", R"({"parametricModel":3})"},
        {"model 0", R"({"parametricModel":0})"},
        {"model 1.5", R"({"parametricModel":1.5})"},
        {"model as text", R"({"parametricModel":"2"})"},
        {"amount as text", R"({"parametricShadows":"10"})"},
        {"amount as flag", R"({"parametricDarks":true})"},
        {"boundary as list", R"({"shadowBoundary":[0.2]})"},
        {"point without y", R"({"masterPoints":[{"x":0.5}]})"},
        {"point without x", R"({"redPoints":[{"y":0.5}]})"},
        {"point with null y", R"({"redPoints":[{"x":0.5,"y":null}]})"},
        {"null point", R"({"bluePoints":[null]})"},
        {"points as object", R"({"greenPoints":{"x":0.5,"y":0.5}})"},
        {"not an object", "[]"},
    };
    for (const Row& row : rows)
        EXPECT_THROW(read(row.json), JsonError) << row.name;
}

TEST(ToneCurveSettingsJson, PointsAreSanitisedOnReadingAndWriting)
{
    // The x of 0.0005 is close enough to 0 to become the start point and 1.2 is clamped to 1. Both
    // keep their y, so no extra end points are added.
    ToneCurveSettings s = read(R"({"parametricModel":2,"luminancePoints":[{"x":0.0005,"y":0.3},{"x":1.2,"y":0.9}],)"
                               R"("masterPoints":null})");
    EXPECT_EQ(s.luminancePoints, (Points{{0, 0.3}, {1, 0.9}}));
    EXPECT_TRUE(s.masterPoints.empty());

    ToneCurveSettings unsanitised;
    // Assigned directly, without setPoints, so the list still lacks its end points when it reaches
    // toJson; the writer has to add them.
    unsanitised.redPoints = {{0.5, 0.75}};
    unsanitised.shadowBoundary = 0.95;
    std::string text = write(unsanitised);
    EXPECT_NE(text.find(R"("redPoints":[{"x":0.0,"y":0.0},{"x":0.5,"y":0.75},{"x":1.0,"y":1.0}])"), std::string::npos)
        << text;
    EXPECT_NE(text.find(R"("shadowBoundary":0.85)"), std::string::npos) << text;
}

TEST(ToneCurveSettingsJson, RoundTrip)
{
    ToneCurveSettings s;
    s.parametricModel = ToneCurveParametricModel::fourRegion;
    s.shadowBoundary = 0.3;
    s.parametricLights = -42.5;
    s.setPoints({{0.25, 0.2}, {0.75, 0.9}}, ToneCurveChannel::master);
    s.setPoints({{0.5, 0.45}}, ToneCurveChannel::blue);
    // Reading puts boundaries and points into canonical form, so the original must be in that form
    // too, or the comparison below could fail without any loss of data.
    s.canonicalize();
    JsonValue document = parseJson(writeJson(s.toJson(), JsonKeyOrder::lexicographic));
    EXPECT_EQ(ToneCurveSettings::fromJson(JsonReader(document)), s);
}

TEST(ToneCurveSettingsJson, AbsentMemberIsTheFiveRegionDefaultButAnEmptyObjectIsFourRegion)
{
    JsonValue absent = parseJson(R"({"other":1})");
    JsonValue null = parseJson(R"({"toneCurve":null})");
    JsonValue empty = parseJson(R"({"toneCurve":{}})");
    // An absent member and a null one are treated alike: both give the default curve, without
    // going through the rules for an empty object.
    EXPECT_EQ(ToneCurveSettings::fromOptionalJson(JsonReader(absent).optionalMember("toneCurve")),
              ToneCurveSettings());
    EXPECT_EQ(ToneCurveSettings::fromOptionalJson(JsonReader(null).optionalMember("toneCurve")), ToneCurveSettings());
    EXPECT_EQ(ToneCurveSettings::fromOptionalJson(JsonReader(empty).optionalMember("toneCurve")).parametricModel,
              ToneCurveParametricModel::fourRegion);
    // A member that is present but not an object is an error and does not fall back to the
    // default.
    JsonValue wrong = parseJson(R"({"toneCurve":7})");
    EXPECT_THROW(ToneCurveSettings::fromOptionalJson(JsonReader(wrong).optionalMember("toneCurve")), JsonError);
}

TEST(ToneCurveSettingsJson, NonFiniteAmountIsRefusedByTheWriter)
{
    ToneCurveSettings s;
    // JSON has no way to write NaN. The evaluator counts a NaN amount as 0, but the writer throws
    // instead of storing a replacement value.
    s.parametricMidtones = std::nan("");
    EXPECT_THROW(write(s), JsonError);
}
