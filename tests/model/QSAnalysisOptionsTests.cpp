/*
 * Checks how analysis options clamp, compare, hash and pass through JSON, along with the film base
 * sample they can hold. Small builders change one field of a default options value, and the read
 * and write helpers go through the JSON parser and writer, so expected texts are compared
 * character for character. The tests rest on one split: clamping applies when a clamped value is
 * asked for, while equality, hashing and JSON use the numbers as stored.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

#include "Brisane/model/QSAnalysisOptions.h"
#include "Brisane/platform/Json.h"

using namespace brisane;

namespace {

constexpr double nanOption = std::numeric_limits<double>::quiet_NaN();
constexpr double infiniteOption = std::numeric_limits<double>::infinity();

template <class Record>
Record read(const std::string& text)
{
    // The parsed document is a named local, so it outlives the reader that fromJson works through.
    JsonValue document = parseJson(text);
    return Record::fromJson(JsonReader(document));
}

std::string write(const JsonValue& value)
{
    // Sorted keys and no spacing give a value one fixed text, which lets tests compare whole
    // strings.
    return writeJson(value, JsonKeyOrder::lexicographic, JsonLayout::compact);
}

QSAnalysisOptions withEdge(double edgeExclusion)
{
    QSAnalysisOptions options;
    options.edgeExclusion = edgeExclusion;
    return options;
}

QSAnalysisOptions withSaturation(double preSaturation)
{
    QSAnalysisOptions options;
    options.preSaturation = preSaturation;
    return options;
}

FilmBaseSample sample()
{
    // The color space is filled in so that a round trip covers the optional key and a test can
    // reset it to change just that field.
    return {CGRectCodable(0.1, 0.2, 0.05, 0.04), 0.8, 0.5, 0.3, std::string(FilmBaseSample::negativeColorSpaceMarker)};
}

// Keys stand in alphabetical order without spaces because the Json test expects the writer to
// return exactly this text. The fragments that its rows replace, such as 0.1 and 1.2, must occur
// only once here.
const std::string storedOptions = R"({"edgeExclusion":0.1,"filmType":"colorNegative","inputSource":"cameraRaw",)"
                                  R"("preSaturation":1.2,"profile":"warmLab"})";

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    // Only the first match is replaced, so replacing "{" puts a new key at the front of the outer
    // object. A missing fragment is reported, and then replace throws std::out_of_range because
    // npos lies past the end, so no row goes on with unchanged text.
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

}  // namespace

TEST(QSAnalysisOptions, ClampedEdgeExclusion)
{
    struct Row {
        double stored;
        double clamped;
    };
    // Values that are not finite fall back to the default 0.1, not to the nearest bound: plus
    // infinity gives 0.1, not 0.25. Finite values are held to 0 through 0.25, so -0.2 gives 0.0
    // and 0.3 gives 0.25.
    for (const Row& row : {Row{nanOption, 0.1}, Row{infiniteOption, 0.1}, Row{-infiniteOption, 0.1}, Row{-0.2, 0.0}, Row{0.0, 0.0},
                           Row{0.25, 0.25}, Row{0.3, 0.25}, Row{0.1, 0.1}}) {
        EXPECT_EQ(withEdge(row.stored).clampedEdgeExclusion(), row.clamped) << row.stored;
        // EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign needs a check of its own.
        EXPECT_FALSE(std::signbit(withEdge(row.stored).clampedEdgeExclusion())) << row.stored;
    }
    // A stored -0.0 does not compare below 0.0, so an ordinary clamp could hand it back with its
    // sign; the result has to be positive zero.
    EXPECT_FALSE(std::signbit(withEdge(-0.0).clampedEdgeExclusion()));
}

TEST(QSAnalysisOptions, ClampedPreSaturation)
{
    struct Row {
        double stored;
        double clamped;
    };
    // The same rule with other numbers: not finite gives the default 1.0, and finite values are
    // held to 0.6 through 1.4.
    for (const Row& row : {Row{nanOption, 1.0}, Row{infiniteOption, 1.0}, Row{0.5, 0.6}, Row{1.5, 1.4}, Row{1.2, 1.2}})
        EXPECT_EQ(withSaturation(row.stored).clampedPreSaturation(), row.clamped) << row.stored;
}

TEST(QSAnalysisOptions, CompatibilityDefaultAndKeysUseStoredNumbers)
{
    // Pre-saturation comes before edge exclusion in this list. Both are doubles, so swapping them
    // would still compile.
    const QSAnalysisOptions built{QSInputSource::automatic, FilmType::automatic, QSConversionProfile::neutral, 1.0, 0.1,
                                  std::nullopt};
    EXPECT_EQ(QSAnalysisOptions::compatibilityDefault(), built);
    EXPECT_EQ(QSAnalysisOptions(), built);
    EXPECT_NE(QSAnalysisOptions::compatibilityDefault(), withEdge(0.1000001));
    // Equal addresses show that each call returns a reference to the same object, not a fresh
    // copy.
    EXPECT_EQ(&QSAnalysisOptions::compatibilityDefault(), &QSAnalysisOptions::compatibilityDefault());

    // Clamp alike, still different keys.
    EXPECT_NE(withEdge(0.3), withEdge(0.4));
    // Both 0.3 and 0.4 would clamp to 0.25, yet they stay two keys; the repeated 0.3 is the one
    // that is not added.
    std::unordered_set<QSAnalysisOptions> keys{withEdge(0.3), withEdge(0.4), withEdge(0.3)};
    EXPECT_EQ(keys.size(), 2u);

    // Zero and negative zero are one key.
    EXPECT_EQ(withEdge(0.0), withEdge(-0.0));
    // Equal keys must hash alike or a hashed lookup can miss them. The two zeros differ in their
    // bits, so a hash over the raw bits would break this.
    EXPECT_EQ(std::hash<QSAnalysisOptions>{}(withEdge(0.0)), std::hash<QSAnalysisOptions>{}(withEdge(-0.0)));

    QSAnalysisOptions a;
    QSAnalysisOptions b;
    b.filmBaseSample = sample();
    EXPECT_NE(a, b);
    a.filmBaseSample = sample();
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<QSAnalysisOptions>{}(a), std::hash<QSAnalysisOptions>{}(b));
    // Clearing one optional field inside the sample is enough to make the options differ, so
    // comparison reaches into the sample.
    a.filmBaseSample->measuredColorSpace.reset();
    EXPECT_NE(a, b);
    a = b;
    a.profile = QSConversionProfile::technical;
    EXPECT_NE(a, b);
}

TEST(QSAnalysisOptions, Json)
{
    QSAnalysisOptions options = read<QSAnalysisOptions>(storedOptions);
    EXPECT_EQ(options, (QSAnalysisOptions{QSInputSource::cameraRaw, FilmType::colorNegative,
                                          QSConversionProfile::warmLab, 1.2, 0.1, std::nullopt}));
    EXPECT_EQ(write(options.toJson()), storedOptions);  // no filmBaseSample key

    QSAnalysisOptions withSample = options;
    withSample.filmBaseSample = sample();
    withSample.edgeExclusion = 0.4;  // stored unclamped
    std::string text = write(withSample.toJson());
    // The 0.4 has to come back as 0.4. Clamping on either side of the trip would turn it into 0.25
    // and the records would differ.
    EXPECT_EQ(read<QSAnalysisOptions>(text), withSample);

    struct Row {
        const char* name;
        std::string json;
        bool reads;
    };
    // Each row changes one spot of the stored text. The sample may be null and unknown keys are
    // ignored, but the required fields must be present, not null and of the right type, and
    // enumeration names must match exactly. A malformed sample fails the whole record instead of
    // being read as no sample.
    const Row rows[] = {
        {"null sample", replaced(storedOptions, "{", R"({"filmBaseSample":null,)"), true},
        {"unknown key", replaced(storedOptions, "{", R"({"later":1,)"), true},
        {"no edgeExclusion", replaced(storedOptions, R"("edgeExclusion":0.1,)", ""), false},
        {"null preSaturation", replaced(storedOptions, "1.2", "null"), false},
        {"film type in other case", replaced(storedOptions, "colorNegative", "colornegative"), false},
        {"profile display name", replaced(storedOptions, "warmLab", "Warm Lab"), false},
        {"input source as number", replaced(storedOptions, R"("cameraRaw")", "1"), false},
        {"edge as text", replaced(storedOptions, "0.1", "\"0.1\""), false},
        {"bad sample", replaced(storedOptions, "{", R"({"filmBaseSample":{"red":1},)"), false},
    };
    for (const Row& row : rows) {
        if (row.reads)
            EXPECT_NO_THROW(read<QSAnalysisOptions>(row.json)) << row.name;
        else
            EXPECT_THROW(read<QSAnalysisOptions>(row.json), JsonError) << row.name;
    }
}

TEST(FilmBaseSample, Json)
{
    EXPECT_STREQ(FilmBaseSample::negativeColorSpaceMarker, "display-p3");
    const std::string stored = R"({"blue":0.25,"green":0.5,"normalizedRect":{"height":0.1,"width":0.2,"x":0.3,"y":0.4},)"
                               R"("red":0.75})";
    FilmBaseSample s = read<FilmBaseSample>(stored);
    // The text lists height, width, x, y, while the constructor takes x, y, width, height, so the
    // four different numbers reveal a mix-up. The colors likewise go from blue, green, red to red,
    // green, blue.
    EXPECT_EQ(s, (FilmBaseSample{CGRectCodable(0.3, 0.4, 0.2, 0.1), 0.75, 0.5, 0.25, std::nullopt}));
    EXPECT_EQ(write(s.toJson()), stored);  // no measuredColorSpace key

    FilmBaseSample marked = sample();
    EXPECT_EQ(read<FilmBaseSample>(write(marked.toJson())), marked);

    EXPECT_NO_THROW(read<FilmBaseSample>(replaced(stored, "{", R"({"measuredColorSpace":null,)")));
    EXPECT_THROW(read<FilmBaseSample>(replaced(stored, R"("blue":0.25,)", "")), JsonError);
    EXPECT_THROW(read<FilmBaseSample>(replaced(stored, R"("red":0.75)", R"("red":null)")), JsonError);
    // A gap in the nested rectangle fails the sample as a whole.
    EXPECT_THROW(read<FilmBaseSample>(replaced(stored, R"("height":0.1,)", "")), JsonError);
    // Optional means absent or null, not any type: a number here is an error.
    EXPECT_THROW(read<FilmBaseSample>(replaced(stored, "{", R"({"measuredColorSpace":5,)")), JsonError);
}
