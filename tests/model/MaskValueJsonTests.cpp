/*
 * JSON texts are read into mask records and written back, to fix which inputs are accepted and
 * exactly what is written. Brush strokes are read leniently, with defaults for missing or null
 * keys, while range contributions, instance anchors and click guidance must have their required
 * keys. Failures are expected as JsonError. Round trips compare whole texts, so the samples here
 * are written without spaces and with their keys in alphabetical order, as the writer produces
 * them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Brisane/model/MaskBrushStroke.h"
#include "Brisane/model/MaskColorRangeContribution.h"
#include "Brisane/model/MaskLuminanceRangeContribution.h"
#include "Brisane/model/ObjectMaskGuidance.h"
#include "Brisane/model/SemanticInstanceAnchor.h"
#include "MaskJsonTestSupport.h"

using namespace brisane;
using namespace quessel::test;

namespace {
}

TEST(MaskBrushStrokeJson, EmptyObjectGivesTheDefaultsAndWritesAllSixKeys)
{
    const auto stroke = readRecord<MaskBrushStroke>("{}");
    EXPECT_FALSE(stroke.id.isNil());
    EXPECT_TRUE(stroke.points.empty());
    EXPECT_EQ(stroke.radius, 0.02);
    EXPECT_EQ(stroke.feather, 0.5);
    EXPECT_EQ(stroke.intensity, 1.0);
    EXPECT_FALSE(stroke.erase);
    // Every key is written even though the input had none, so a stored stroke does not depend on
    // the defaults of whoever reads it later. The keys are compared as a set, so their order plays
    // no part here.
    EXPECT_EQ(keysOf(stroke.toJson()),
              (std::set<std::string>{"id", "points", "radius", "feather", "intensity", "erase"}));
    // A missing id is filled with a new one at each read, not with a fixed default, so reading the
    // same text twice gives two distinct strokes.
    EXPECT_NE(readRecord<MaskBrushStroke>("{}").id, stroke.id) << "each read stroke gets its own identifier";
}

TEST(MaskBrushStrokeJson, NullsReadAsDefaultsAndWrongTypesFail)
{
    // For each key of the stroke itself null means the same as leaving it out. The null points
    // list is covered too, since an exception while reading would fail the test.
    const auto nulls = readRecord<MaskBrushStroke>(
        R"({"id":null,"points":null,"radius":null,"feather":null,"intensity":null,"erase":null})");
    EXPECT_EQ(nulls.radius, 0.02);
    EXPECT_EQ(nulls.feather, 0.5);
    EXPECT_EQ(nulls.intensity, 1.0);
    EXPECT_FALSE(nulls.erase);
    EXPECT_FALSE(nulls.id.isNil());

    struct Row {
        std::string name, json;
    };
    // The leniency covers only absent or null keys of the stroke. Inside a point both coordinates
    // are required, so a null y fails, and values are not converted between types: erase given as
    // 1 is not taken as true.
    const std::vector<Row> failing = {
        {"point without y", R"({"points":[{"x":0.5}]})"},
        {"point with a null y", R"({"points":[{"x":0.5,"y":null}]})"},
        {"radius as text", R"({"radius":"0.1"})"},
        {"erase as a number", R"({"erase":1})"},
        {"points not an array", R"({"points":{}})"},
        {"malformed identifier", R"({"id":"not-an-id"})"},
        {"not an object", R"([])"},
    };
    for (const Row& row : failing)
        EXPECT_THROW(readRecord<MaskBrushStroke>(row.json), JsonError) << row.name;
}

TEST(MaskBrushStrokeJson, RoundTrip)
{
    // The first raw string ends just after the opening quote of the id value and the second begins
    // with its closing quote, so someID lands between them.
    const std::string text = R"({"erase":true,"feather":0.25,"id":")" + someID +
                             R"(","intensity":0.75,"points":[{"x":0.1,"y":0.2},{"x":0.3,"y":0.4}],"radius":0.05})";
    const auto stroke = readRecord<MaskBrushStroke>(text);
    EXPECT_EQ(stroke.id.toString(), someID);
    // A wrong size stops the test here, before points[1] is read out of range.
    ASSERT_EQ(stroke.points.size(), 2u);
    EXPECT_EQ(stroke.points[1], (MaskBrushPoint{0.3, 0.4}));
    EXPECT_EQ(compactText(stroke.toJson()), text);
}

TEST(MaskRangeJson, SamplesAndContributionsRoundTrip)
{
    struct Row {
        std::string name, json;
        // A plain function pointer is enough because the lambdas below capture nothing. Each one
        // fixes the record type to read, which lets records of different types share one table.
        bool (*roundTrips)(const std::string&);
    };
    auto sample = [](const std::string& json) {
        return compactText(readRecord<MaskColorSample>(json).toJson()) == json;
    };
    auto color = [](const std::string& json) {
        return compactText(readRecord<MaskColorRangeContribution>(json).toJson()) == json;
    };
    auto luminance = [](const std::string& json) {
        return compactText(readRecord<MaskLuminanceRangeContribution>(json).toJson()) == json;
    };
    // The numbers keep their written form: a whole value such as 12.0 has to come back with its
    // decimal part, because the comparison is between texts and not between numbers.
    const std::string sampleText = R"({"a":-3.5,"b":12.0,"id":")" + someID + R"(","lightness":54.25})";
    // The row without geometry also shows that an absent sourceGeometry is left out when writing,
    // not written as null.
    const std::vector<Row> rows = {
        {"colour sample", sampleText, sample},
        {"colour contribution without geometry",
         R"({"baseRadius":12.5,"id":")" + someID + R"(","representatives":[)" + sampleText + "]}", color},
        {"colour contribution sampled at a point",
         R"({"baseRadius":4.0,"id":")" + someID +
             R"(","representatives":[],"sourceGeometry":{"kind":"point","x":0.25,"y":0.75}})",
         color},
        {"luminance contribution sampled in a rectangle",
         R"({"baseLower":0.2,"baseUpper":0.4,"id":")" + someID +
             R"(","sourceGeometry":{"height":0.4,"kind":"rectangle","width":0.3,"x":0.1,"y":0.2}})",
         luminance},
    };
    for (const Row& row : rows)
        EXPECT_TRUE(row.roundTrips(row.json)) << row.name;

    // Picks the rectangle row by its position, so a row inserted before it in the table means this
    // index has to change. A round trip alone would not notice two members swapped both in reading
    // and in writing, so the fields are checked directly.
    const auto rectangle = readRecord<MaskLuminanceRangeContribution>(rows[3].json);
    ASSERT_TRUE(rectangle.sourceGeometry);
    // The struct's order is x, y, width, height, while the text lists height first. Four different
    // values make any mix-up visible.
    EXPECT_EQ(std::get<MaskRangeSourceRectangle>(*rectangle.sourceGeometry),
              (MaskRangeSourceRectangle{0.1, 0.2, 0.3, 0.4}));
}

TEST(MaskRangeJson, MissingOrMistypedKeysFail)
{
    // This is a member without braces, so rows can put it after an opening brace and add further
    // members behind it.
    const std::string id = R"("id":")" + someID + R"(")";
    struct Row {
        std::string name, json;
        bool luminance;
    };
    // Each row leaves out or spoils a single thing and is otherwise complete, so the exception can
    // be put down to that one defect. Unlike a brush stroke, a contribution without an id is
    // rejected rather than given a new one.
    const std::vector<Row> rows = {
        {"colour contribution without baseRadius", "{" + id + R"(,"representatives":[]})", false},
        {"colour contribution without id", R"({"representatives":[],"baseRadius":1})", false},
        {"colour contribution without representatives", "{" + id + R"(,"baseRadius":1})", false},
        {"representative without b",
         "{" + id + R"(,"baseRadius":1,"representatives":[{)" + id + R"(,"lightness":1,"a":2}]})", false},
        {"luminance without baseUpper", "{" + id + R"(,"baseLower":0.1})", true},
        {"bound as text", "{" + id + R"(,"baseLower":"0.1","baseUpper":0.2})", true},
        {"unknown geometry kind",
         "{" + id + R"(,"baseLower":0.1,"baseUpper":0.2,"sourceGeometry":{"kind":"circle","x":0,"y":0}})", true},
        {"rectangle without height",
         "{" + id +
             R"(,"baseLower":0.1,"baseUpper":0.2,"sourceGeometry":{"kind":"rectangle","x":0,"y":0,"width":1}})",
         true},
        {"geometry without kind", "{" + id + R"(,"baseLower":0.1,"baseUpper":0.2,"sourceGeometry":{"x":0,"y":0}})",
         true},
    };
    for (const Row& row : rows) {
        if (row.luminance)
            EXPECT_THROW(readRecord<MaskLuminanceRangeContribution>(row.json), JsonError) << row.name;
        else
            EXPECT_THROW(readRecord<MaskColorRangeContribution>(row.json), JsonError) << row.name;
    }
    // A point needs only x and y; a null geometry reads as none.
    const auto point = readRecord<MaskLuminanceRangeContribution>(
        "{" + id + R"(,"baseLower":0.1,"baseUpper":0.2,"sourceGeometry":{"kind":"point","x":0.5,"y":0.5}})");
    // Equality holds only if a geometry is present, is a point and has these coordinates, so a
    // rectangle at the same place would fail.
    EXPECT_EQ(point.sourceGeometry, MaskRangeSourceGeometry(MaskRangeSourcePoint{0.5, 0.5}));
    const auto nullGeometry = readRecord<MaskLuminanceRangeContribution>(
        "{" + id + R"(,"baseLower":0.1,"baseUpper":0.2,"sourceGeometry":null})");
    EXPECT_FALSE(nullGeometry.sourceGeometry);
}

TEST(SemanticSelectionJson, AnchorsAndGuidance)
{
    // The two adjacent literals are joined into one text by the compiler.
    const std::string anchorText =
        R"({"areaFraction":0.125,"bounds":{"height":0.5,"width":0.25,"x":0.1,"y":0.2},"centroid":{"x":0.3,"y":0.4},)"
        R"("faceBounds":[{"height":0.1,"width":0.05,"x":0.15,"y":0.25}]})";
    const auto anchor = readRecord<SemanticInstanceAnchor>(anchorText);
    EXPECT_EQ(anchor.areaFraction, 0.125);
    EXPECT_EQ(anchor.centroid, (MaskBrushPoint{0.3, 0.4}));
    ASSERT_EQ(anchor.faceBounds.size(), 1u);
    EXPECT_EQ(compactText(anchor.toJson()), anchorText);

    const std::string guidanceText = R"({"kind":"click","points":[{"x":0.5,"y":0.25}]})";
    EXPECT_EQ(compactText(readRecord<ObjectMaskGuidance>(guidanceText).toJson()), guidanceText);

    struct Row {
        std::string name, json;
        bool anchor;
    };
    // Neither an empty list nor a zero stands in for a missing member here: faceBounds and
    // areaFraction have to be present, and so do both centroid coordinates. The lasso row has a
    // valid points list, so only its kind can be the reason for the failure.
    const std::vector<Row> failing = {
        {"anchor without faceBounds",
         R"({"areaFraction":0.1,"bounds":{"height":1,"width":1,"x":0,"y":0},"centroid":{"x":0,"y":0}})", true},
        {"anchor without areaFraction",
         R"({"bounds":{"height":1,"width":1,"x":0,"y":0},"centroid":{"x":0,"y":0},"faceBounds":[]})", true},
        {"anchor whose centroid lacks y",
         R"({"areaFraction":0.1,"bounds":{"height":1,"width":1,"x":0,"y":0},"centroid":{"x":0},"faceBounds":[]})",
         true},
        {"guidance of another kind", R"({"kind":"lasso","points":[]})", false},
        {"guidance without points", R"({"kind":"click"})", false},
    };
    for (const Row& row : failing) {
        if (row.anchor)
            EXPECT_THROW(readRecord<SemanticInstanceAnchor>(row.json), JsonError) << row.name;
        else
            EXPECT_THROW(readRecord<ObjectMaskGuidance>(row.json), JsonError) << row.name;
    }
}
