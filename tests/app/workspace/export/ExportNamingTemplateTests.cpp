/*
 * Checks how a batch of item labels turns into export file names: the pattern is expanded, the
 * candidate is compared with taken names by a normalised key, and a numbered suffix is tried until
 * one is free. Expected names are mostly literal tables. One test instead compares the resolver
 * with a slow reference search written here, and others pin the parts it relies on: the name key,
 * the date text and template equality. Tests whose result depends on the local day first fix the
 * process's time zone, which is state shared by the whole process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/workspace/export/ExportNamingTemplate.h"

namespace quessel {
namespace {

using namespace std::chrono;
using Names = std::vector<std::string>;

// Sets the process's time zone for one test and puts the earlier one back.
class FixedTimeZone {
public:
    explicit FixedTimeZone(const char* zone)
    {
        // The old value is copied into a string before setenv, because the pointer from getenv
        // refers to the environment's own storage and may not survive the change.
        if (const char* earlier = std::getenv("TZ"))
            earlier_ = earlier;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~FixedTimeZone()
    {
        // A variable that was unset has to be removed again, since an empty TZ is not the same as
        // none. The tzset afterwards makes the C library take up the restored zone.
        if (earlier_)
            ::setenv("TZ", earlier_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Empty when TZ was not set at construction, which is what tells the destructor to unset it.
    std::optional<std::string> earlier_;
};

// 13 December 2026, 12:00 UTC.
const system_clock::time_point midDecember13 = sys_days{2026y / December / 13} + 12h;

// Builds the names a four-digit counter should give, from 1 to count: 12 with "tif" becomes
// "0012.tif".
Names numbered(int count, std::string_view extension)
{
    Names names;
    for (int n = 1; n <= count; ++n) {
        std::string digits = std::to_string(n);
        // The digit count is capped at 4 before the subtraction because the sizes are unsigned:
        // five digits would otherwise wrap round to a huge number of zeros instead of none.
        names.push_back(std::string(4 - std::min<std::size_t>(4, digits.size()), '0') + digits + "."
                        + std::string(extension));
    }
    return names;
}

TEST(ExportNamingTemplateTest, ResolvesEveryItemToAFreeDistinctName)
{
    // Pins the day that {date} expands to; in a zone twelve or more hours ahead of UTC, noon UTC
    // on the 13th would already be the 14th.
    FixedTimeZone utc("UTC");
    struct Case {
        const char* name;
        std::string pattern;
        std::int64_t counterWidth;
        Names items;
        // Names as they stand in the folder, in any case or accent form, not yet turned into keys.
        std::unordered_set<std::string> existing;
        std::string extension;
        Names expected;
    };
    // Two rows worth tracing. For "a", "a", "a 2" the second item takes "a 2.jpg", so the third
    // finds its own plain name gone and gets a suffix on its full base, "a 2 2.jpg". In the
    // sidecar row "roll_positive.jpg" does not block a tif, but "Roll_Positive.Quessel.JSON" does,
    // by key; "film_positive 2.quessel.json" blocks only the numbered name, so "film_positive.tif"
    // stays free.
    const std::vector<Case> cases = {
        {"no items", "{name}_positive", 4, {}, {"a_positive.jpg"}, "jpg", {}},
        {"plain names", "{name}_positive", 4, {"A", "B"}, {}, "jpg", {"A_positive.jpg", "B_positive.jpg"}},
        {"counter of width 4", "{counter}", 4, Names(12, "x"), {}, "tif", numbered(12, "tif")},
        {"width 0 counts as 1", "{counter}", 0, {"x", "y"}, {}, "jpg", {"1.jpg", "2.jpg"}},
        {"negative width counts as 1", "{counter}", -3, {"x", "y"}, {}, "jpg", {"1.jpg", "2.jpg"}},
        {"no token", "roll", 4, {"a", "b", "c"}, {}, "jpg", {"roll.jpg", "roll 2.jpg", "roll 3.jpg"}},
        {"clashes by key with the folder", "{name}_positive", 4, {"A"}, {"A_positive.JPG", "a_positive 2.jpg"},
         "jpg", {"A_positive 3.jpg"}},
        {"suffix counts from 2 per item", "{name}", 4, {"a", "a", "a 2"}, {}, "jpg", {"a.jpg", "a 2.jpg", "a 2 2.jpg"}},
        {"tokens inside an item name stay", "{name}-{counter}", 2, {"x{counter}{date}"}, {}, "jpg",
         {"x{counter}{date}-01.jpg"}},
        {"date twice", "{date}_{date}", 4, {"a"}, {}, "dng", {"2026-12-13_2026-12-13.dng"}},
        {"tokens are case-sensitive", "{Counter}{ name }{NAME}", 4, {"a"}, {}, "jpg", {"{Counter}{ name }{NAME}.jpg"}},
        {"hidden names count", "{name}", 4, {".cache"}, {".cache.jpg"}, "jpg", {".cache 2.jpg"}},
        {"composed and decomposed accents clash", "{name}", 4, {"caf\u00e9"}, {"cafe\u0301.jpg"}, "jpg",
         {"caf\u00e9 2.jpg"}},
        {"inserted text is not searched again", "{name}{name}", 4, {"{name}"}, {}, "jpg", {"{name}{name}.jpg"}},
        {"another format's sidecar takes the name, by key", "{name}_positive", 4, {"roll", "film"},
         {"roll_positive.jpg", "Roll_Positive.Quessel.JSON", "film_positive 2.quessel.json"}, "tif",
         {"roll_positive 2.tif", "film_positive.tif"}},
        {"a sidecar alone takes the name", "{name}", 4, {"a"}, {"a.quessel.json", "a 2.quessel.json"}, "dng",
         {"a 3.dng"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ExportNamingTemplate naming{c.pattern, ExportDateFormat::isoHyphens, c.counterWidth};
        EXPECT_EQ(naming.resolvedFileNames(c.items, c.extension, c.existing, midDecember13), c.expected);
    }
}

TEST(ExportNamingTemplateTest, CounterOutgrowsItsWidthAndIdenticalLabelsStayDistinct)
{
    const ExportNamingTemplate counter{"{counter}", ExportDateFormat::isoHyphens, 4};
    // Ten thousand items push the counter one past what four digits hold; the width is a minimum,
    // so the last name grows to five digits and nothing is cut off.
    const Names many = counter.resolvedFileNames(Names(10000, "x"), "tif", {}, midDecember13);
    ASSERT_EQ(many.size(), 10000u);
    EXPECT_EQ(many[9998], "9999.tif");
    EXPECT_EQ(many.back(), "10000.tif");

    // Items resuming the numbered search of an earlier item with the same base still skip
    // numbers taken by the folder.
    const ExportNamingTemplate plain;
    // The four "s" items get the plain name, then 2, then 4 because the folder holds 3, then 6
    // because "S_POSITIVE 5.JPG" has the same key as number 5. The "t" between them must not
    // disturb that search.
    const Names names = plain.resolvedFileNames({"s", "s", "t", "s", "s"}, "jpg",
                                                {"s_positive 3.jpg", "S_POSITIVE 5.JPG"}, midDecember13);
    EXPECT_EQ(names, (Names{"s_positive.jpg", "s_positive 2.jpg", "t_positive.jpg", "s_positive 4.jpg",
                            "s_positive 6.jpg"}));
}

TEST(ExportNamingTemplateTest, NameKeyIsCanonicalCompositionThenFullLowerCase)
{
    struct Case {
        const char* name;
        std::string text;
        std::string key;
    };
    const std::vector<Case> cases = {
        {"ASCII", "Scan.JPG", "scan.jpg"},
        {"decomposed accent composes", "Cafe\u0301.TIF", "caf\u00e9.tif"},
        {"precomposed capital", "\u00c9t\u00e9.jpg", "\u00e9t\u00e9.jpg"},
        {"dotted capital I lowers fully", "\u0130stanbul", "i\u0307stanbul"},
        {"locale-free: capital I is plain i", "ISTANBUL", "istanbul"},
        {"Greek", "\u03a6\u03a9\u03a4\u039f", "\u03c6\u03c9\u03c4\u03bf"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exportNameKey(c.text), c.key);
    }
}

TEST(ExportNamingTemplateTest, DateIsTheLocalCalendarDayInEachFormat)
{
    FixedTimeZone zone("America/Los_Angeles");  // UTC−8 in December
    // 23:59 local on 13 December is 07:59 UTC on the 14th.
    const system_clock::time_point lateEvening = sys_days{2026y / December / 14} + 7h + 59min;
    struct Case {
        ExportDateFormat format;
        system_clock::time_point moment;
        const char* text;
    };
    // One minute after lateEvening is 08:00 UTC, midnight in Los Angeles, so the day turns to the
    // 14th. The January rows check that single-digit months and days are padded with a zero.
    const std::vector<Case> cases = {
        {ExportDateFormat::isoHyphens, lateEvening, "2026-12-13"},
        {ExportDateFormat::compact, lateEvening, "20261213"},
        {ExportDateFormat::underscores, lateEvening, "2026_12_13"},
        {ExportDateFormat::isoHyphens, lateEvening + 1min, "2026-12-14"},
        {ExportDateFormat::isoHyphens, sys_days{1999y / January / 2} + 12h, "1999-01-02"},
        {ExportDateFormat::underscores, sys_days{2027y / January / 5} + 12h, "2027_01_05"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exportDateString(c.format, c.moment), c.text);
}

TEST(ExportNamingTemplateTest, OneBatchWritesTheDateItWasStartedOn)
{
    FixedTimeZone zone("Europe/Berlin");
    // Berlin is one hour ahead of UTC in December. The start time is passed in and used for both
    // items, so a batch running past midnight keeps one date.
    const system_clock::time_point started = sys_days{2026y / December / 13} + 22h + 59min;  // 23:59 local
    const ExportNamingTemplate naming{"{date}_{counter}", ExportDateFormat::isoHyphens, 2};
    EXPECT_EQ(naming.resolvedFileNames({"a", "b"}, "jpg", {}, started),
              (Names{"2026-12-13_01.jpg", "2026-12-13_02.jpg"}));
}

// The names by the plain rule, one item at a time: the numbered search starts again at 2 for
// every item and runs over every key taken so far.
Names plainRuleNames(const ExportNamingTemplate& naming, const Names& items, const std::unordered_set<std::string>& keys,
                     system_clock::time_point date)
{
    // Holds keys, not names, so the set passed in must already be normalised: the loop looks up
    // normalised candidates and would never match an entry such as "A.jpg".
    std::unordered_set<std::string> taken = keys;
    const std::string dateText = exportDateString(naming.dateFormat, date);
    Names names;
    for (std::size_t index = 0; index < items.size(); ++index) {
        // The counter starts at 1 while the index starts at 0.
        const std::string base = naming.expandedBase(index + 1, dateText, items[index]);
        std::string candidate = base + ".jpg";
        for (int number = 2; taken.contains(exportNameKey(candidate)); ++number)
            candidate = base + " " + std::to_string(number) + ".jpg";
        // Recording the key makes a later item that differs only in case clash with this one.
        taken.insert(exportNameKey(candidate));
        names.push_back(candidate);
    }
    return names;
}

TEST(ExportNamingTemplateTest, ResolvingAgainstKeysMatchesThePlainRule)
{
    const system_clock::time_point date = sys_days{2026y / December / 13} + 12h;
    struct Case {
        const char* what;
        std::string pattern;
        Names items;
        std::unordered_set<std::string> keys;
    };
    // In the first row the two leading "a" items get 2 and 4, "a 2" becomes "a 2 2.jpg", "A"
    // shares their key and gets "A 5.jpg", and the last "a" gets 6. No row contains a sidecar key,
    // because the reference search looks at the image name alone.
    const std::vector<Case> cases = {
        {"repeated labels", "{name}", {"a", "a", "a 2", "A", "a"}, {"a.jpg", "a 3.jpg"}},
        {"a suffix that another base takes later", "{name}", {"x", "x", "x 2", "x 2"}, {}},
        {"a fixed pattern", "roll", {"p", "q", "r", "s"}, {"roll 2.jpg", "roll 4.jpg"}},
        {"counter and name", "{counter}_{name}", {"a", "b", "a"}, {"0001_a.jpg", "0003_a 2.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ExportNamingTemplate naming{c.pattern};
        EXPECT_EQ(naming.resolvedFileNamesAgainstKeys(c.items, "jpg", c.keys, date),
                  plainRuleNames(naming, c.items, c.keys, date));
    }
}

TEST(ExportNamingTemplateTest, TemplatesCompareByCanonicalPatternFormatAndWidth)
{
    const ExportNamingTemplate composed{"caf\u00e9_{name}"};
    ExportNamingTemplate decomposed{"cafe\u0301_{name}"};
    EXPECT_EQ(composed, decomposed);
    // Equality ignores how an accent is encoded but not letter case, unlike the key used for file
    // names.
    EXPECT_NE(composed, ExportNamingTemplate{"CAF\u00c9_{name}"});
    decomposed.counterWidth = 3;
    EXPECT_NE(composed, decomposed);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_NE(composed, (ExportNamingTemplate{composed.pattern, ExportDateFormat::compact}));
}

}  // namespace
}  // namespace quessel
