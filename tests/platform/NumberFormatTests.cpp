/*
 * Checks the conversion between doubles and text: formatting with fixed decimals or as the
 * shortest exact text, and parsing text back. Tables pair an input with the text or value it must
 * give, and finite fixed-decimal results are held against the C library's printf too. One test
 * asks for a decimal-comma locale to show that these functions go on using a point.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale>
#include <optional>
#include <string>

#include "Brisane/platform/NumberFormat.h"
#include "support/CommaLocale.h"

using brisane::formatFixed;
using brisane::formatFixedOrUnavailable;
using brisane::formatShortest;
using brisane::parseDouble;


TEST(NumberFormat, FixedRoundsLikePrintf)
{
    struct Row {
        const char* name;
        double value;
        int decimals;
        const char* expected;
    } rows[] = {
        {"plain", 0.25, 4, "0.2500"},
        {"rounds up", 0.12346, 4, "0.1235"},
        {"rounds down", 0.12344, 4, "0.1234"},
        // 0.00005 is stored slightly above the half, 0.00015 slightly below.
        {"stored just above half", 0.00005, 4, "0.0001"},
        {"stored just below half", 0.00015, 4, "0.0001"},
        {"exact half to even", 0.5, 0, "0"},
        {"exact half to even, odd", 1.5, 0, "2"},
        {"carry into the integer", 9.99996, 4, "10.0000"},
        {"negative", -1.23456, 4, "-1.2346"},
        {"negative rounding to zero keeps its sign", -0.00001, 4, "-0.0000"},
        {"negative zero", -0.0, 4, "-0.0000"},
        {"large", 123456789.0, 4, "123456789.0000"},
        {"no decimals", 42.7, 0, "43"},
        {"nan", std::numeric_limits<double>::quiet_NaN(), 4, "nan"},
        {"infinity", std::numeric_limits<double>::infinity(), 4, "inf"},
        {"negative infinity", -std::numeric_limits<double>::infinity(), 4, "-inf"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(formatFixed(row.value, row.decimals), row.expected) << row.name;
        // C leaves the exact text of a NaN or an infinity to the implementation, so for those only
        // the table's own text counts.
        if (std::isfinite(row.value)) {
            // The longest finite row, 123456789.0 with four decimals, takes 14 characters and the
            // terminator.
            char printed[64];
            std::snprintf(printed, sizeof printed, "%.*f", row.decimals, row.value);
            EXPECT_EQ(formatFixed(row.value, row.decimals), printed) << row.name << " against printf";
        }
    }
}

TEST(NumberFormat, AbsentNumbersAreUnavailable)
{
    EXPECT_EQ(formatFixedOrUnavailable(std::nullopt), "unavailable");
    // Without a second argument a number gets four decimals.
    EXPECT_EQ(formatFixedOrUnavailable(0.5), "0.5000");
    EXPECT_EQ(formatFixedOrUnavailable(1.0 / 3.0, 2), "0.33");
}

TEST(NumberFormat, IgnoresTheProcessLocale)
{
    quessel::test::CommaLocale comma;
    // Whether such a locale is installed depends on the machine, so its absence is noted and the
    // checks below run either way.
    if (comma.cLocaleSet()) {
        // The locale really is in force for printf.
        char printed[32];
        std::snprintf(printed, sizeof printed, "%.1f", 1.5);
        EXPECT_STREQ(printed, "1,5");
    } else {
        std::fprintf(stderr, "note: no decimal-comma C locale available; checking the C++ global locale only\n");
    }
    EXPECT_EQ(formatFixed(1234.5, 4), "1234.5000");
    EXPECT_EQ(formatFixedOrUnavailable(0.125), "0.1250");
    EXPECT_EQ(formatShortest(0.1), "0.1");
    EXPECT_EQ(parseDouble("2.5"), 2.5);
    // Under a decimal-comma C locale strtod would read this as 2.5.
    EXPECT_EQ(parseDouble("2,5"), std::nullopt);
}

TEST(NumberFormat, ShortestTextReadsBackExactly)
{
    // 5e-324 is the smallest positive double, and 1/3 has no finite decimal form: both need just
    // enough digits to come back as the same bits.
    for (double value : {0.1, 1.0 / 3.0, 1e-300, -2.5, 123456789.125, 5e-324}) {
        std::optional<double> back = parseDouble(formatShortest(value));
        // Stops here when the text could not be parsed, since reading an empty optional on the
        // next line would be undefined.
        ASSERT_TRUE(back) << formatShortest(value);
        EXPECT_EQ(*back, value);
    }
    EXPECT_EQ(formatShortest(0.5), "0.5");
    EXPECT_EQ(formatShortest(3.0), "3");
}

TEST(NumberFormat, ParsesWholeDecimalTextOnly)
{
    struct Row {
        const char* text;
        std::optional<double> expected;
    } rows[] = {
        {"1.5", 1.5},
        {"-0.25", -0.25},
        {"+3", 3.0},
        {"1e3", 1000.0},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"1.5x", std::nullopt},
        {" 1.5", std::nullopt},
        {"1.5 ", std::nullopt},
        {"1,5", std::nullopt},
        {"+-3", std::nullopt},
        {"--3", std::nullopt},
    };
    // One leading plus is accepted, but no second sign after it, and a blank on either side makes
    // the whole text invalid.
    for (const Row& row : rows)
        EXPECT_EQ(parseDouble(row.text), row.expected) << '"' << row.text << '"';
}
