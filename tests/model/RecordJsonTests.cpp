// Strict reading and exact writing of the detection and white-balance records.

#include <gtest/gtest.h>

#include "Brisane/model/AutomaticWhiteBalanceResult.h"
#include "Brisane/model/QSFilmTypeDetection.h"
#include "Brisane/platform/Json.h"

using namespace brisane;

namespace {

// An exception from the parser or from fromJson passes straight through to the caller, which the
// EXPECT_THROW checks below depend on. The document is a named local, so it stays alive for the
// whole fromJson call.
template <class Record>
Record read(const std::string& text)
{
    JsonValue document = parseJson(text);
    return Record::fromJson(JsonReader(document));
}

// Sorted keys and compact layout give a predictable text, so the tests can compare with exact
// literals.
std::string write(const JsonValue& value)
{
    return writeJson(value, JsonKeyOrder::lexicographic, JsonLayout::compact);
}

// A stored detection with every required key and two of the optional numbers.
const std::string storedDetection =
    R"({"classification":"colorNegative","confidence":0.5,"detectorVersion":"qs-film-type-v2",)"
    R"("evidence":"imageArea","filmBorderSideCount":2,"filmBorderTileCount":14,)"
    R"("imageChromaDispersion":0.25,"reason":"colorVariation","clearEndChannelRatio":1.5})";

// Works on a copy and changes the first match, so the stored text stays intact for the next row.
// If the searched text is absent, the check reports it and replace then throws std::out_of_range
// because npos lies past the end; a mistyped row cannot go on to test unchanged JSON.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

}  // namespace

TEST(QSFilmTypeDetectionJson, ReadsAndWritesBack)
{
    auto d = read<QSFilmTypeDetection>(storedDetection);
    EXPECT_EQ(d.detectorVersion, "qs-film-type-v2");
    EXPECT_EQ(d.classification, QSFilmTypeClassification::colorNegative);
    EXPECT_EQ(d.reason, QSFilmTypeReason::colorVariation);
    EXPECT_EQ(d.imageChromaDispersion, 0.25);
    EXPECT_EQ(d.clearEndChannelRatio, 1.5);
    // The key is missing from the stored text, so the member stays unset, and the text written
    // below has no entry for it, not even a null.
    EXPECT_FALSE(d.imageChromaHighDispersion);
    EXPECT_EQ(d.filmBorderTileCount, 14);
    // The stored text ends with clearEndChannelRatio; the writer moves it to second place, since
    // the order comes from the key names and not from the input.
    EXPECT_EQ(write(d.toJson()),
              R"({"classification":"colorNegative","clearEndChannelRatio":1.5,"confidence":0.5,)"
              R"("detectorVersion":"qs-film-type-v2","evidence":"imageArea","filmBorderSideCount":2,)"
              R"("filmBorderTileCount":14,"imageChromaDispersion":0.25,"reason":"colorVariation"})");
}

TEST(QSFilmTypeDetectionJson, StrictReading)
{
    struct Row {
        const char* name;
        std::string json;
        bool reads;
    };
    // Apart from the first and last rows, each row changes one spot of the stored text, so a wrong
    // outcome points at one rule. Null is accepted for an optional number but refused for the
    // required detectorVersion, and enum names must match in spelling and case.
    const Row rows[] = {
        {"as stored", storedDetection, true},
        {"uncertain classification", replaced(storedDetection, "\"colorNegative\"", "\"uncertain\""), true},
        {"optional number null", replaced(storedDetection, "0.25", "null"), true},
        {"unknown key ignored", replaced(storedDetection, "{", R"({"extra":[true],)"), true},
        {"no filmBorderSideCount", replaced(storedDetection, R"("filmBorderSideCount":2,)", ""), false},
        {"null detectorVersion", replaced(storedDetection, "\"qs-film-type-v2\"", "null"), false},
        {"classification in other case", replaced(storedDetection, "\"colorNegative\"", "\"ColorNegative\""),
         false},
        {"classification display name", replaced(storedDetection, "\"colorNegative\"", "\"Color Negative\""),
         false},
        {"unknown reason", replaced(storedDetection, "\"colorVariation\"", "\"variation\""), false},
        {"unknown evidence", replaced(storedDetection, "\"imageArea\"", "\"image\""), false},
        {"confidence as text", replaced(storedDetection, "0.5", "\"0.5\""), false},
        {"tile count not whole", replaced(storedDetection, "14", "14.5"), false},
        {"optional number as flag", replaced(storedDetection, "0.25", "true"), false},
        {"not an object", "[]", false},
    };
    for (const Row& row : rows) {
        if (row.reads)
            EXPECT_NO_THROW(read<QSFilmTypeDetection>(row.json)) << row.name;
        else
            EXPECT_THROW(read<QSFilmTypeDetection>(row.json), JsonError) << row.name;
    }
}

TEST(QSFilmTypeDetectionJson, RoundTripOfEveryField)
{
    QSFilmTypeDetection d;
    d.detectorVersion = "v";
    d.classification = QSFilmTypeClassification::blackAndWhite;
    d.evidence = QSFilmTypeEvidence::manualFilmBase;
    d.reason = QSFilmTypeReason::monochromeFilmBaseAndImage;
    d.confidence = -0.0;
    d.imageFullFrameValidPixelFraction = 0.875;
    // 1e-7 has no exact binary form, so the writer must give enough digits for the reader to get
    // the same double back.
    d.filmBaseGreenBlueRatio = 1e-7;
    d.filmBorderMinimumInsideContrast = 3.25;
    // A negative count survives the trip: reading asks for a whole number here, not for a positive
    // one.
    d.filmBorderTileCount = -4;
    // A different key order from the other tests, with the default layout, shows that reading does
    // not depend on how the text is arranged.
    JsonValue document = parseJson(writeJson(d.toJson(), JsonKeyOrder::caseInsensitiveNumeric));
    EXPECT_EQ(QSFilmTypeDetection::fromJson(JsonReader(document)), d);
}

TEST(WhiteBalanceJson, SolutionAndResult)
{
    const std::string solution = R"({"afterNeutralError":1.0,"beforeNeutralError":9.5,"iterations":12,)"
                                 R"("status":"converged","temperature":-12.5,"tint":3.0})";
    auto s = read<WhiteBalanceSolution>(solution);
    // The members run temperature, tint, error before, error after, iterations, status, while the
    // sorted JSON puts the error after first. The inner parentheses keep the macro from splitting
    // the braces at their commas.
    EXPECT_EQ(s, (WhiteBalanceSolution{-12.5, 3.0, 9.5, 1.0, 12, WhiteBalanceSolveStatus::converged}));
    // The literal is already sorted and compact, so it must come back unchanged: whole doubles
    // keep their ".0" and the integer 12 gets none.
    EXPECT_EQ(write(s.toJson()), solution);

    EXPECT_THROW(read<WhiteBalanceSolution>(replaced(solution, R"("iterations":12,)", "")), JsonError);
    EXPECT_THROW(read<WhiteBalanceSolution>(replaced(solution, "\"converged\"", "\"Converged\"")), JsonError);
    // The first "3.0" in the text is the tint. It is a required number, so null is refused here,
    // unlike the optional numbers of a detection.
    EXPECT_THROW(read<WhiteBalanceSolution>(replaced(solution, "3.0", "null")), JsonError);

    // 0.9199999999999999 is a different double from 0.92, so the comparison after the round trip
    // fails if the writer rounds to fewer digits.
    AutomaticWhiteBalanceResult result{
        {0.08, 0.9199999999999999, 6, 113, 100, 90, 2, 0.02, 0.18, 3.5, {0.2, 0.19, 0.185}, 3.5}, s};
    std::string text = write(result.toJson());
    EXPECT_EQ(read<AutomaticWhiteBalanceResult>(text), result);
    // The colour is given as red, green, blue but is written as a nested object whose keys are
    // sorted as well.
    EXPECT_NE(text.find(R"("rgb":{"blue":0.185,"green":0.19,"red":0.2})"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("radiusPixels":6,)"), std::string::npos) << text;
    // Renaming the key leaves the nested colour without its red part, which shows that required
    // keys are enforced below the top level too.
    EXPECT_THROW(read<AutomaticWhiteBalanceResult>(replaced(text, R"("red":0.2)", R"("redd":0.2)")), JsonError);
    EXPECT_THROW(read<AutomaticWhiteBalanceResult>(replaced(text, R"("validPixelCount":90)",
                                                                 R"("validPixelCount":90.5)")),
                 JsonError);
}
