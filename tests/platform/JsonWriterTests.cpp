/*
 * Checks the text that writeJson produces from JsonValue trees, down to the single byte, and the
 * errors it throws for values that JSON cannot carry. Documents are built with set and its
 * variants, then written in one of two key orders and in a pretty or compact layout. Some tests
 * parse the result again, so writer and parser have to agree on numbers and on document equality.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "support/TestPaths.h"

#include "Brisane/platform/Json.h"

using namespace brisane;

// The two orders disagree on one pair. Ignoring case, "monochrome" comes before "monoGreen"
// because c sorts before g; byte by byte, the capital G comes before the small c. Slashes are
// escaped in both layouts, and an empty object stays on one line even in the pretty one.
TEST(JsonWriter, PrettyLayoutAndCaseInsensitiveKeyOrder)
{
    JsonValue object = JsonValue::object();
    object.set("monoGreen", 0.5);
    object.set("monochrome", false);
    object.set("path", "/tmp/a b");
    object.set("list", JsonValue::arrayOf(std::vector<int>{1, 2}, [](int v) { return JsonValue(v); }));
    object.set("empty", JsonValue::object());
    EXPECT_EQ(writeJson(object, JsonKeyOrder::caseInsensitiveNumeric),
              "{\n"
              "  \"empty\" : {},\n"
              "  \"list\" : [\n"
              "    1,\n"
              "    2\n"
              "  ],\n"
              "  \"monochrome\" : false,\n"
              "  \"monoGreen\" : 0.5,\n"
              "  \"path\" : \"\\/tmp\\/a b\"\n"
              "}");
    EXPECT_EQ(writeJson(object, JsonKeyOrder::lexicographic, JsonLayout::compact),
              R"({"empty":{},"list":[1,2],"monoGreen":0.5,"monochrome":false,"path":"\/tmp\/a b"})");
}

TEST(JsonWriter, RefusesNonFiniteNumbers)
{
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        JsonValue object = JsonValue::object();
        JsonValue inner = JsonValue::object();
        // The bad number sits one level down, so the message has to give the whole path and not
        // just the last key.
        inner.set("exposure", bad);
        object.set("recipe", inner);
        try {
            writeJson(object, JsonKeyOrder::caseInsensitiveNumeric);
            FAIL() << "wrote a non-finite number";
        } catch (const JsonError& error) {
            EXPECT_STREQ(error.what(), "The number for \"recipe.exposure\" is not finite and cannot be written.");
        }
    }
}

namespace {

// Binary mode keeps line endings as they are in the file, which a byte comparison needs. A file
// that cannot be opened gives an empty string; the golden test checks for that before comparing.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Builds the document that both golden files describe, so any change here needs matching changes
// in the two files. The keys include pairs that the orders place differently: a2 comes before a10
// when digits compare as numbers and after it when they compare as characters, and Zeta comes
// first only when capitals sort ahead of small letters.
JsonValue goldenDocument()
{
    JsonValue spot1 = JsonValue::object();
    spot1.set("x", 0.25);
    spot1.set("radius", 0.02);
    JsonValue spot2 = JsonValue::object();
    spot2.set("x", 1.0);
    spot2.set("radius", 0.5);

    JsonValue recipe = JsonValue::object();
    recipe.set("monoGreen", 0.0);
    recipe.set("monochrome", false);
    recipe.set("Zeta", true);
    recipe.set("a10", 10);
    recipe.set("a2", 2);
    recipe.set("exposure", -0.5);
    recipe.set("negativeZero", -0.0);
    recipe.set("whitePoint", 1.0);
    recipe.set("huge", 1e20);
    recipe.set("tiny", 1.5e-7);
    // One more than the largest signed 64-bit integer, so it can only be held as unsigned.
    recipe.set("max", std::uint64_t{9223372036854775808ULL});
    recipe.set("min", std::numeric_limits<std::int64_t>::min());
    recipe.set("spots", JsonValue(JsonValue::Array{spot1, spot2}));
    recipe.set("maskLayers", JsonValue::array());
    recipe.set("unknownObject", JsonValue::object());
    // Mixes characters that need escaping with UTF-8 sequences of two, three and four bytes. The
    // spaces after the hex escapes matter to the compiler too, since such an escape takes in every
    // hex digit that follows it.
    recipe.set("text", "quote \" backslash \\ tab \t newline \n control \x01 \xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80 slash /");
    recipe.set("nothing", nullptr);

    JsonValue sidecar = JsonValue::object();
    sidecar.set("sidecarVersion", 2);
    sidecar.set("sourcePath", "/Volumes/Film/Roll 12/scan.tif");
    sidecar.set("exportFileName", "scan_positive.jpg");
    sidecar.set("exportedAt", "2026-03-14T09:26:53Z");
    sidecar.set("recipe", recipe);
    sidecar.set("conversionProfile", "warmLab");
    return sidecar;
}

}  // namespace

TEST(JsonWriterGolden, WritesTheExactBytesInEitherKeyOrder)
{
    struct Row {
        const char* file;
        JsonKeyOrder order;
    };
    const Row rows[] = {
        {"json/golden-case-insensitive-numeric.json", JsonKeyOrder::caseInsensitiveNumeric},
        {"json/golden-lexicographic.json", JsonKeyOrder::lexicographic},
    };
    for (const Row& row : rows) {
        std::string expected = readFile(quessel::test::fixturePath(row.file));
        // Stops at a missing or empty fixture, which would otherwise show up as a confusing
        // difference in the text.
        ASSERT_FALSE(expected.empty()) << row.file;
        EXPECT_EQ(writeJson(goldenDocument(), row.order), expected) << row.file;
        // What was written reads back as the same document.
        EXPECT_EQ(parseJson(expected), goldenDocument()) << row.file;
    }
}

// A double is written with the fewest digits that read back as the same value: 0.1 needs one, 2 to
// the 64th needs seventeen. A whole double keeps ".0", because a bare 90 would be parsed as an
// integer.
TEST(JsonWriter, NumbersUseTheirShortestExactText)
{
    struct Row {
        const char* name;
        JsonValue value;
        const char* expected;
    };
    const Row rows[] = {
        {"integer", JsonValue(3), "3"},
        {"negative integer", JsonValue(-42), "-42"},
        {"largest unsigned", JsonValue(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
        {"whole double keeps its fraction", JsonValue(90.0), "90.0"},
        {"negative zero", JsonValue(-0.0), "-0.0"},
        {"one tenth", JsonValue(0.1), "0.1"},
        {"two to the 64th as a double", JsonValue(18446744073709551616.0), "1.8446744073709552e+19"},
        {"large power of ten", JsonValue(1e22), "1e+22"},
        {"small", JsonValue(2.5e-3), "0.0025"},
        {"smallest subnormal", JsonValue(std::numeric_limits<double>::denorm_min()), "5e-324"},
        {"largest double", JsonValue(std::numeric_limits<double>::max()), "1.7976931348623157e+308"},
    };
    for (const Row& row : rows) {
        std::string text = writeJson(row.value, JsonKeyOrder::lexicographic);
        EXPECT_EQ(text, row.expected) << row.name;
        // Every number written reads back as the same value and is carried exactly.
        JsonValue back = parseJson(text);
        EXPECT_EQ(back, row.value) << row.name;
        EXPECT_TRUE(back.isCarriedExactly()) << row.name;
    }
}

TEST(JsonWriter, RefusesTextThatIsNotUtf8AndTooDeepNesting)
{
    JsonValue object = JsonValue::object();
    object.set("sourcePath", "/films/\xFF.tif");
    try {
        writeJson(object, JsonKeyOrder::lexicographic);
        FAIL() << "wrote invalid UTF-8";
    } catch (const JsonError& error) {
        EXPECT_STREQ(error.what(), "The text for \"sourcePath\" is not valid UTF-8 and cannot be written.");
    }
    // In order: an overlong form, an encoded surrogate, a code point above U+10FFFF, a sequence
    // cut short and a lone continuation byte. UTF-8 rules out all five, though some have the right
    // pattern of lead and continuation bytes.
    const char* invalid[] = {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x9C", "\x80"};
    for (const char* text : invalid)
        EXPECT_THROW(writeJson(JsonValue(text), JsonKeyOrder::lexicographic), JsonError) << text;

    // Starts as one empty array and is wrapped maxJsonNestingDepth times, which makes it exactly
    // one level too deep.
    JsonValue deep = JsonValue::array();
    for (std::size_t i = 0; i < maxJsonNestingDepth; ++i)
        deep = JsonValue(JsonValue::Array{deep});
    EXPECT_THROW(writeJson(deep, JsonKeyOrder::lexicographic), JsonError);
}

// An empty optional adds no member at all, not even null. A type with no direct conversion to
// JsonValue passes a member function that does it, and the expected text shows that function's
// result nested under the key.
TEST(JsonValue, OptionalMembersAreLeftOutWhenAbsent)
{
    struct Rect {
        double width = 0;
        JsonValue toJson() const
        {
            JsonValue object = JsonValue::object();
            object.set("width", width);
            return object;
        }
    };
    JsonValue object = JsonValue::object();
    object.setIfPresent("version", std::optional<std::string>());
    object.setIfPresent("crop", std::optional<Rect>(), &Rect::toJson);
    object.setIfPresent("rotation", std::optional<int>(90));
    object.setIfPresent("cropRect", std::optional<Rect>(Rect{0.5}), &Rect::toJson);
    EXPECT_EQ(writeJson(object, JsonKeyOrder::lexicographic, JsonLayout::compact), R"({"cropRect":{"width":0.5},"rotation":90})");
}
