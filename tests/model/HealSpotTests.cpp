/*
 * Checks that a heal spot survives the trip between JSON text and memory, and that its pixel
 * conversion, equality and hash follow its stored fractions. The helpers go through the JSON
 * parser and writer; keys come out sorted and without spaces, so output can be compared as exact
 * strings.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "Brisane/model/HealSpot.h"
#include "Brisane/platform/Json.h"

using namespace brisane;

namespace {

HealSpot read(const std::string& text)
{
    JsonValue document = parseJson(text);
    return HealSpot::fromJson(JsonReader(document));
}

std::string write(const HealSpot& spot)
{
    return writeJson(spot.toJson(), JsonKeyOrder::lexicographic, JsonLayout::compact);
}

}  // namespace

TEST(HealSpot, EmptyObjectReadsTheDefaultsAndWritesNineKeys)
{
    HealSpot spot = read("{}");
    EXPECT_EQ(spot.x, 0.5);
    EXPECT_EQ(spot.y, 0.5);
    EXPECT_EQ(spot.radius, 0.005);
    EXPECT_EQ(spot.sourceDX, 0.0);
    EXPECT_EQ(spot.sourceDY, 0.0);
    EXPECT_EQ(spot.gainR, 1.0);
    EXPECT_EQ(spot.gainG, 1.0);
    EXPECT_EQ(spot.gainB, 1.0);
    EXPECT_EQ(spot.stroke, 0);
    EXPECT_FALSE(spot.engine);
    // The unset engine is left out rather than written as null, which leaves nine keys. Doubles
    // keep a decimal point, as in 1.0, while stroke is a bare 0.
    EXPECT_EQ(write(spot), R"({"gainB":1.0,"gainG":1.0,"gainR":1.0,"radius":0.005,"sourceDX":0.0,"sourceDY":0.0,)"
                           R"("stroke":0,"x":0.5,"y":0.5})");
}

TEST(HealSpot, Reading)
{
    struct Row {
        const char* name;
        const char* json;
        bool reads;
    };
    const Row rows[] = {
        {"null engine is absent", R"({"engine":null})", true},
        {"null numbers take defaults", R"({"x":null,"radius":null,"stroke":null})", true},
        {"unknown keys ignored", R"({"later":{"a":1}})", true},
        {"radius as text", R"({"radius":"0.01"})", false},
        {"stroke not whole", R"({"stroke":1.5})", false},
        {"stroke as flag", R"({"stroke":false})", false},
        {"engine as number", R"({"engine":3})", false},
        {"gain as list", R"({"gainG":[1]})", false},
        {"not an object", "[]", false},
    };
    for (const Row& row : rows) {
        if (row.reads)
            EXPECT_NO_THROW(read(row.json)) << row.name;
        else
            EXPECT_THROW(read(row.json), JsonError) << row.name;
    }
    EXPECT_EQ(read(R"({"engine":null,"x":null})"), HealSpot());
}

TEST(HealSpot, RoundTripWithEngine)
{
    HealSpot spot{0.25, 0.75, 0.01, -0.02, 0.03, 1.1, 0.9, 1.05, 3, "heal-donor-level-v1"};
    std::string text = write(spot);
    EXPECT_NE(text.find(R"("engine":"heal-donor-level-v1")"), std::string::npos);
    EXPECT_EQ(read(text), spot);
}

TEST(HealSpot, PixelsScaleRadiusAndBothOffsetsWithTheWidth)
{
    // The donor offset scales with the width on both axes, so 0.05 * 2000 gives 100 for the
    // vertical one. The centre's y uses the height: 0.5 * 1000 = 500.
    HealSpot spot{0.25, 0.5, 0.01, 0.1, 0.05, 1, 1, 1, 0, std::nullopt};
    HealSpot::Pixels p = spot.inImage(2000, 1000);
    EXPECT_DOUBLE_EQ(p.centerX, 500);
    EXPECT_DOUBLE_EQ(p.centerY, 500);
    EXPECT_DOUBLE_EQ(p.radius, 20);
    EXPECT_DOUBLE_EQ(p.donorDX, 200);
    EXPECT_DOUBLE_EQ(p.donorDY, 100);  // a width fraction, not 50
}

TEST(HealSpot, EqualityAndHashing)
{
    HealSpot a;
    HealSpot b;
    // Negative zero equals zero but has different bits, so a hash over the raw bytes would
    // separate two equal spots.
    b.sourceDX = -0.0;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<HealSpot>{}(a), std::hash<HealSpot>{}(b));
    // An empty engine name still counts as set, so it differs from an absent engine.
    b.engine = "";
    EXPECT_NE(a, b);
    std::unordered_set<HealSpot> set{a, b, a};
    EXPECT_EQ(set.size(), 2u);
}
