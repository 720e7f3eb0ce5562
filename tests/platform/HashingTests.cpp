/*
 * Checks that values which count as equal hash equally, and that the shape and order of the input
 * affect the hash. The inequalities hold for these fixed inputs; no hash can promise them for
 * every pair.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Brisane/platform/Hashing.h"

using brisane::hashDouble;
using brisane::hashValues;

namespace {

// The underlying values are 0 and 1, but the hash must come from the text below.
enum class Shade { light, dark };
constexpr std::string_view toString(Shade shade) { return shade == Shade::light ? "light" : "dark"; }

}  // namespace

TEST(Hashing, DoublesHashByValue)
{
    // The two zeros compare equal yet differ in their sign bit, so hashing the raw bits would
    // separate them.
    EXPECT_EQ(hashDouble(0.0), hashDouble(-0.0));
    EXPECT_EQ(hashValues(1.0, -0.0), hashValues(1.0, 0.0));
    // NaNs with different payload and sign must share one hash, although NaN never equals itself.
    EXPECT_EQ(hashDouble(std::nan("1")), hashDouble(-std::numeric_limits<double>::quiet_NaN()));
    EXPECT_NE(hashDouble(0.1), hashDouble(0.2));
    EXPECT_EQ(hashValues(std::vector<double>{-0.0, 2.0}), hashValues(std::vector<double>{0.0, 2.0}));
    EXPECT_EQ(hashValues(std::optional<double>(-0.0)), hashValues(std::optional<double>(0.0)));
}

TEST(Hashing, OptionalsAndListsMarkTheirShape)
{
    EXPECT_NE(hashValues(std::optional<double>()), hashValues(std::optional<double>(0.0)));
    // Two lists whose concatenation is equal but whose split differs.
    EXPECT_NE(hashValues(std::vector<int>{1, 2}, std::vector<int>{3}),
              hashValues(std::vector<int>{1}, std::vector<int>{2, 3}));
    // Order counts, so the parts can't be combined by a plain sum or exclusive or.
    EXPECT_NE(hashValues(1.0, 2.0), hashValues(2.0, 1.0));
}

TEST(Hashing, StringEnumerationsHashTheirText)
{
    EXPECT_EQ(hashValues(Shade::dark), hashValues(std::string_view("dark")));
    EXPECT_NE(hashValues(Shade::dark), hashValues(Shade::light));
    // An owning string and a view of the same characters must be interchangeable as keys.
    EXPECT_EQ(hashValues(std::string("dark")), hashValues(std::string_view("dark")));
}
