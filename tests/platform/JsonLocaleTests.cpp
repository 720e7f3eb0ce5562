#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "Brisane/platform/Json.h"

using namespace brisane;

namespace {

// Switches the C locale to one with a decimal comma for the lifetime of the object, as Qt
// does from the environment; restores the previous one afterwards.
class CommaLocale {
public:
    CommaLocale()
    {
        previous_ = std::setlocale(LC_ALL, nullptr);
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
            if (std::setlocale(LC_ALL, name) != nullptr) {
                active_ = true;
                break;
            }
        }
    }
    ~CommaLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    bool active() const { return active_; }

private:
    std::string previous_;
    bool active_ = false;
};

}  // namespace

TEST(JsonLocale, NumbersReadAndWriteTheSameUnderADecimalCommaLocale)
{
    CommaLocale locale;
    if (!locale.active())
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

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
