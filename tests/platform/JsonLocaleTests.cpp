/*
 * Checks that JSON numbers are read and written with a decimal point while the C locale uses a
 * comma.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "Brisane/platform/Json.h"
#include "support/CommaLocale.h"

using namespace brisane;


TEST(JsonLocale, NumbersReadAndWriteTheSameUnderADecimalCommaLocale)
{
    // Must be created before the parse and stay in scope until the write is done, so that both run
    // under the comma locale.
    quessel::test::CommaLocale locale;
    if (!locale.cLocaleSet())
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    // Member c is too small for a double and reads as 0.0, which the compact text below shows
    // again.
    JsonValue value = parseJson(R"({"a": 0.5, "b": -2.5e-3, "c": 1e-400, "d": 0.1000000000000000000001, "e": 3})");
    JsonReader reader(value);
    EXPECT_EQ(reader.number("a"), 0.5);
    EXPECT_EQ(reader.number("b"), -0.0025);
    EXPECT_EQ(reader.number("c"), 0.0);
    EXPECT_EQ(reader.number("d"), 0.1);
    EXPECT_TRUE(value.find("a")->isCarriedExactly());
    EXPECT_FALSE(value.find("d")->isCarriedExactly());
    EXPECT_EQ(writeJson(value, JsonKeyOrder::lexicographic, JsonLayout::compact),
              R"({"a":0.5,"b":-0.0025,"c":0.0,"d":0.1,"e":3})");
}
