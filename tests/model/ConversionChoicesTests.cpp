/*
 * Pins the raw strings, display names, order and numeric factors of the conversion settings enums,
 * read through the generic functions allCases, toString, displayName and fromString. Two small
 * templates turn the cases of an enum into a vector of strings, so that one comparison checks
 * content, order and count at once. In the other direction fromString gives an empty optional for
 * text that isn't an exact raw value. The last two tests leave text behind and check how a free
 * saturation factor is matched to a detent or clamped to the range from 0.6 to 1.4.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Brisane/model/ConversionStage.h"
#include "Brisane/model/FilmType.h"
#include "Brisane/model/QSConversionProfile.h"
#include "Brisane/model/QSInputSource.h"
#include "Brisane/model/QSPreSaturationDetent.h"

using namespace brisane;

namespace {

// The vector follows allCases, so a case that is added, dropped or moved changes it as surely as a
// renamed one. Callers must spell out the enum, as there is no argument to deduce it from.
template <typename Enum>
std::vector<std::string> rawValues()
{
    std::vector<std::string> values;
    for (Enum value : allCases<Enum>())
        values.emplace_back(toString(value));
    return values;
}

template <typename Enum>
std::vector<std::string> displayNames()
{
    std::vector<std::string> names;
    for (Enum value : allCases<Enum>())
        names.emplace_back(displayName(value));
    return names;
}

// Every raw value reads back as its own case.
template <typename Enum>
void expectRawValuesRoundTrip()
{
    // fromString gives an optional, so a raw value it fails to read compares unequal to its case
    // and is reported, and the loop goes on to the remaining cases.
    for (Enum value : allCases<Enum>())
        EXPECT_EQ(fromString<Enum>(toString(value)), value) << toString(value);
}

}  // namespace

TEST(ConversionChoices, CasesRawValuesAndDisplayNamesInOrder)
{
    EXPECT_EQ(rawValues<ConversionStage>(), (std::vector<std::string>{"logDensity", "identity"}));

    EXPECT_EQ(rawValues<FilmType>(), (std::vector<std::string>{"automatic", "blackAndWhite", "colorNegative"}));
    EXPECT_EQ(displayNames<FilmType>(), (std::vector<std::string>{"Auto", "Black & White", "Color Negative"}));

    EXPECT_EQ(rawValues<QSInputSource>(), (std::vector<std::string>{"automatic", "cameraRaw", "rgbScan"}));
    EXPECT_EQ(displayNames<QSInputSource>(), (std::vector<std::string>{"Automatic", "Camera RAW", "RGB Scan"}));

    EXPECT_EQ(rawValues<QSConversionProfile>(),
              (std::vector<std::string>{"neutral", "warmLab", "cleanLab", "technical"}));
    EXPECT_EQ(displayNames<QSConversionProfile>(),
              (std::vector<std::string>{"Neutral", "Warm Lab", "Clean Lab", "Technical"}));

    EXPECT_EQ(rawValues<QSPreSaturationDetent>(),
              (std::vector<std::string>{"low", "gentle", "standard", "strong", "maximum"}));
    EXPECT_EQ(displayNames<QSPreSaturationDetent>(),
              (std::vector<std::string>{"Low", "Gentle", "Standard", "Strong", "Maximum"}));
    std::vector<double> factors;
    for (QSPreSaturationDetent detent : allCases<QSPreSaturationDetent>())
        factors.push_back(factor(detent));
    // Doubles are compared exactly here: a factor computed as 0.2 * 3.0 lies just above the
    // literal 0.6 and would fail.
    EXPECT_EQ(factors, (std::vector<double>{0.6, 0.8, 1.0, 1.2, 1.4}));
}

TEST(ConversionChoices, RawValuesReadOnlyByExactMatch)
{
    expectRawValuesRoundTrip<ConversionStage>();
    expectRawValuesRoundTrip<FilmType>();
    expectRawValuesRoundTrip<QSInputSource>();
    expectRawValuesRoundTrip<QSConversionProfile>();
    expectRawValuesRoundTrip<QSPreSaturationDetent>();

    struct Row {
        const char* name;
        std::optional<FilmType> got;
        std::optional<FilmType> expected;
    } filmRows[] = {
        {"raw value", fromString<FilmType>("automatic"), FilmType::automatic},
        {"display name", fromString<FilmType>("Auto"), std::nullopt},
        {"one letter in another case", fromString<FilmType>("colornegative"), std::nullopt},
        {"leading capital", fromString<FilmType>("ColorNegative"), std::nullopt},
        {"trailing space", fromString<FilmType>("colorNegative "), std::nullopt},
        {"prefix", fromString<FilmType>("color"), std::nullopt},
        {"empty", fromString<FilmType>(""), std::nullopt},
    };
    // Each `got` was computed while the table was built; a mismatch names its row and doesn't stop
    // the later ones.
    for (const Row& row : filmRows)
        EXPECT_EQ(row.got, row.expected) << row.name;

    // Display names and miscapitalised raw values are refused for the other enums too. "Camera
    // RAW" is what the user sees, "cameraRaw" is what reads back.
    EXPECT_EQ(fromString<QSInputSource>("Camera RAW"), std::nullopt);
    EXPECT_EQ(fromString<QSInputSource>("cameraRaw"), QSInputSource::cameraRaw);
    EXPECT_EQ(fromString<QSConversionProfile>("Warm Lab"), std::nullopt);
    EXPECT_EQ(fromString<ConversionStage>("LogDensity"), std::nullopt);
    EXPECT_EQ(fromString<QSPreSaturationDetent>("Standard"), std::nullopt);
}

TEST(ConversionChoices, AutomaticHasDifferentDisplayNames)
{
    EXPECT_EQ(displayName(FilmType::automatic), "Auto");
    EXPECT_EQ(displayName(QSInputSource::automatic), "Automatic");
}

// The tolerance absorbs rounding, so 0.2 * 3.0 still finds `low`, without snapping nearby values:
// 5e-10 away matches, 1.1e-9 away doesn't. NaN and infinity match no detent.
TEST(QSPreSaturationDetent, MatchingIsStrictlyWithinOneBillionth)
{
    struct Row {
        const char* name;
        double factor;
        std::optional<QSPreSaturationDetent> expected;
    } rows[] = {
        {"exact low", 0.6, QSPreSaturationDetent::low},
        {"exact gentle", 0.8, QSPreSaturationDetent::gentle},
        {"exact standard", 1.0, QSPreSaturationDetent::standard},
        {"exact strong", 1.2, QSPreSaturationDetent::strong},
        {"exact maximum", 1.4, QSPreSaturationDetent::maximum},
        {"half a billionth off", 1.0000000005, QSPreSaturationDetent::standard},
        {"two billionths off", 1.000000002, std::nullopt},
        {"just over a billionth below", 0.8 - 1.1e-9, std::nullopt},
        {"between detents", 0.7, std::nullopt},
        {"computed 0.6", 0.2 * 3.0, QSPreSaturationDetent::low},
        {"below range", 0.2, std::nullopt},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {"infinity", std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(preSaturationDetent::matching(row.factor), row.expected) << row.name;
}

// Non-finite input falls back to the neutral 1.0 instead of an edge, so infinity gives 1.0 while
// the finite 1e300 gives 1.4. The edges must come back exactly.
TEST(QSPreSaturationDetent, ClampedFactorKeepsTheAllowedRange)
{
    struct Row {
        const char* name;
        double factor;
        double expected;
    } rows[] = {
        {"NaN", std::numeric_limits<double>::quiet_NaN(), 1.0},
        {"plus infinity", std::numeric_limits<double>::infinity(), 1.0},
        {"minus infinity", -std::numeric_limits<double>::infinity(), 1.0},
        {"below", 0.2, 0.6},
        {"negative", -3.0, 0.6},
        {"at the lower edge", 0.6, 0.6},
        {"inside", 0.95, 0.95},
        {"at the upper edge", 1.4, 1.4},
        {"above", 2.0, 1.4},
        {"huge", 1e300, 1.4},
    };
    for (const Row& row : rows)
        EXPECT_EQ(preSaturationDetent::clampedFactor(row.factor), row.expected) << row.name;
}
