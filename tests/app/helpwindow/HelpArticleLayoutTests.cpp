// The measures of Help articles as tables: text sizes and spacings for the text scale, the
// fixed table column, the code size of linked text, the reading position over reported top
// edges, the home grid's columns and the heights a text view publishes.
#include "app/help/HelpArticleLayout.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quessel {
namespace {

// Each size is a base value times the text scale, and the last row, at scale 1, shows the bases
// bare: paragraph 15, table text 14, first heading 26, code 13. The fixed column is 104 points
// times the scale, held between 120 and 170: 1.3 gives 135.2, 1.7 would give 176.8 and is cut to
// 170, and 1.0 would give 104 and is raised to 120.
TEST(HelpArticleLayout, TextSizesAndSpacingsFollowTheTextScale)
{
    const struct {
        double scale;
        double paragraph, paragraphSpacing, quote, listItem, table, tableSpacing;
        double heading1, heading2, heading3, heading6, code, column;
    } cases[] = {
        {1.3, 19.5, 7.8, 19.5, 19.5, 18.2, 3.9, 33.8, 26, 20.8, 20.8, 16.9, 135.2},
        {2.0, 30, 12, 30, 30, 28, 6, 52, 40, 32, 32, 26, 170},  // 104 × 2 = 208 is capped
        {1.7, 25.5, 10.2, 25.5, 25.5, 23.8, 5.1, 44.2, 34, 27.2, 27.2, 22.1, 170},  // 176.8 capped
        {1.0, 15, 6, 15, 15, 14, 3, 26, 20, 16, 16, 13, 120},  // below the 120 floor
    };
    // Products such as 14 × 1.3 have no exact binary value, so the sizes are compared within 1e-9
    // and not for equality.
    for (const auto& each : cases) {
        const double s = each.scale;
        EXPECT_NEAR(helpArticleTextStyle(HelpArticleTextUse::paragraph, s).size, each.paragraph, 1e-9) << s;
        EXPECT_NEAR(helpArticleTextStyle(HelpArticleTextUse::paragraph, s).lineSpacing, each.paragraphSpacing, 1e-9);
        EXPECT_NEAR(helpArticleTextStyle(HelpArticleTextUse::blockquote, s).size, each.quote, 1e-9);
        EXPECT_NEAR(helpArticleTextStyle(HelpArticleTextUse::listItem, s).size, each.listItem, 1e-9);
        EXPECT_NEAR(helpArticleTextStyle(HelpArticleTextUse::tableBody, s).size, each.table, 1e-9);
        EXPECT_NEAR(helpArticleTextStyle(HelpArticleTextUse::tableHeader, s).lineSpacing, each.tableSpacing, 1e-9);
        EXPECT_NEAR(helpHeadingFontSize(1, s), each.heading1, 1e-9);
        EXPECT_NEAR(helpHeadingFontSize(2, s), each.heading2, 1e-9);
        EXPECT_NEAR(helpHeadingFontSize(3, s), each.heading3, 1e-9);
        EXPECT_NEAR(helpHeadingFontSize(6, s), each.heading6, 1e-9);
        EXPECT_NEAR(helpCodeBlockFontSize(s), each.code, 1e-9);
        EXPECT_NEAR(helpTableFixedColumnWidth(s), each.column, 1e-9);
    }
}

TEST(HelpArticleLayout, RunningTextHasTheColoursAndWeightsOfItsUse)
{
    EXPECT_EQ(helpArticleTextStyle(HelpArticleTextUse::paragraph, 1.3).colour, helpBodyTextNSColor);
    EXPECT_EQ(helpArticleTextStyle(HelpArticleTextUse::blockquote, 1.3).colour, helpSecondaryTextNSColor);
    // The colour needs its parentheses: the preprocessor splits macro arguments at commas even
    // when they stand inside braces.
    EXPECT_EQ(helpArticleTextStyle(HelpArticleTextUse::tableHeader, 1.3).colour, (HelpColor{255, 255, 255}));
    EXPECT_EQ(helpArticleTextStyle(HelpArticleTextUse::tableHeader, 1.3).weight, QFont::DemiBold);
    EXPECT_EQ(helpArticleTextStyle(HelpArticleTextUse::tableBody, 1.3).weight, QFont::Normal);
}

// Column widths in whole points from each column's longest word (its cells pad it 12 points on
// each side, so a word of 100 points needs a column of 124).
TEST(HelpArticleLayout, TableColumnsAreAtLeastAsWideAsTheirLongestWordWhileTheTableFits)
{
    // Where there are columns, the widths add up to the table's width. In the row where one column
    // pushes another, an even share of 340 is about 113, less than the 174 the first word needs
    // (150 + 24). The 166 left would be 83 each, less than the second's 124, so the third gets 42.
    // When the words cannot all fit, their padded needs set the proportion: 100 and 50 in 100
    // points give 67 and 33.
    const struct {
        const char* name;
        int tableWidth;
        std::vector<double> longestWords;
        std::optional<double> fixedFirstColumn;
        std::vector<int> widths;
    } cases[] = {
        {"two columns whose words fit: the first w wide, the second the rest", 600, {50, 100}, 135.2, {135, 465}},
        {"a first word wider than w widens the first column, not one point less", 600, {120.2, 100}, 135.2,
         {145, 455}},
        {"a narrow table narrows the first column below w, down to its word", 220, {40, 120}, 135.2, {76, 144}},
        {"shared columns split alike, spare points from the left", 100, {0, 0, 0}, std::nullopt, {34, 33, 33}},
        {"a shared column keeps its word; the others share what is left", 300, {200, 10, 10}, std::nullopt,
         {224, 38, 38}},
        {"a widened column can push another to its word", 340, {150, 100, 10}, std::nullopt, {174, 124, 42}},
        {"a longer row's extra column shares with the second", 500, {20, 30, 200}, 135.2, {135, 141, 224}},
        {"words that cannot all fit break, each column in proportion to its word", 100, {76, 26}, 135.2, {67, 33}},
        {"exactly as wide as the words", 208, {40, 120}, 135.2, {64, 144}},
        {"one column takes the table", 300, {80}, std::nullopt, {300}},
        {"no width at all", 0, {10, 10}, std::nullopt, {0, 0}},
        {"no columns", 300, {}, std::nullopt, {}},
    };
    for (const auto& each : cases) {
        std::vector<HelpLongestWords> columns;
        // A file name width of 0 leaves these columns with ordinary words only, so the rule by
        // which a file name gives way does not enter here.
        for (double word : each.longestWords)
            columns.push_back({word, 0});
        EXPECT_EQ(helpTableColumnWidths(each.tableWidth, columns, each.fixedFirstColumn), each.widths) << each.name;
    }
}

// A column whose longest word is a file name gives way first when the words do not all fit: it
// then needs no more than its ordinary words, and the other columns keep their words whole. Each
// column is {its longest ordinary word, its longest file name}; padded, a word of 100 points
// needs 124.
TEST(HelpArticleLayout, AColumnWhoseFileNameCannotFitGivesWayFirst)
{
    // The file name first counts in full: 124 + 424 + 124 = 672 fits in 700, and the other two
    // columns halve the 276 left. In 600 points 124 + 424 + 134 = 682 is too much, so that column
    // needs only its 84 and an even 200 each serves all three. At 200 points even the ordinary
    // needs, 342 together, do not fit, and the first column gets 200 × 124 / 342, which rounds to
    // 73.
    const struct {
        const char* name;
        int tableWidth;
        std::vector<HelpLongestWords> longestWords;
        std::optional<double> fixedFirstColumn;
        std::vector<int> widths;
    } cases[] = {
        {"a file name that fits keeps its room like any word", 700, {{100, 0}, {60, 400}, {100, 0}}, std::nullopt,
         {138, 424, 138}},
        {"then its column shares the table alike with the others", 600, {{100, 0}, {60, 400}, {110, 0}},
         std::nullopt, {200, 200, 200}},
        {"down to its own ordinary words", 342, {{100, 0}, {60, 400}, {110, 0}}, std::nullopt, {124, 84, 134}},
        {"a column of long words keeps them; the file name's column shares the rest", 400,
         {{200, 0}, {50, 400}, {20, 0}}, std::nullopt, {224, 88, 88}},
        {"a two-column table's first column keeps its fixed width", 300, {{80, 0}, {50, 400}}, 150.0, {150, 150}},
        {"and narrows only as far as the file name's column reaches its words", 200, {{80, 0}, {50, 400}}, 150.0,
         {126, 74}},
        {"a file name in the first column gives way too", 300, {{50, 400}, {160, 0}}, 150.0, {116, 184}},
        {"with less padding, down to 6 points, the words still fit", 330, {{100, 0}, {60, 400}, {110, 0}},
         std::nullopt, {120, 80, 130}},
        {"ordinary words too wide: each column its part of them", 200, {{100, 0}, {60, 400}, {110, 0}},
         std::nullopt, {73, 49, 78}},
        {"a file name alone in its column", 400, {{0, 500}, {200, 0}}, std::nullopt, {176, 224}},
    };
    for (const auto& each : cases)
        EXPECT_EQ(helpTableColumnWidths(each.tableWidth, each.longestWords, each.fixedFirstColumn), each.widths)
            << each.name;
}

// The cells' side padding narrows, down to 6 points, only as far as the columns' ordinary words
// need to fit side by side; where even 6 is too much, words break and the padding stays 12.
TEST(HelpArticleLayout, TableCellsNarrowTheirPaddingBeforeAWordBreaks)
{
    // The 400-point file name does not count towards the padding. The ordinary words take 270
    // points and three columns have six padded sides, so 342 = 270 + 6 × 12 is the narrowest table
    // with full padding. At 341 the 71 spare points give 11 a side in whole points, 306 gives
    // exactly 6, and 305 falls short of 6 and goes back to 12.
    const std::vector<HelpLongestWords> words = {{100, 0}, {60, 400}, {110, 0}};
    const struct {
        int tableWidth;
        int padding;
    } cases[] = {{1000, 12}, {342, 12}, {341, 11}, {330, 10}, {306, 6}, {305, 12}, {0, 12}};
    for (const auto& each : cases)
        EXPECT_EQ(helpTableCellPadding(each.tableWidth, words), each.padding) << each.tableWidth;
    EXPECT_EQ(helpTableCellPadding(100, {}), 12) << "no columns";
}

TEST(HelpArticleLayout, CodeInLinkedTextIsTwoPointsSmallerButNeverBelowNine)
{
    // 11 lands exactly on the floor, 10 would give 8 and is raised to 9, and a base of 5 gets code
    // larger than itself.
    const struct {
        double base;
        double code;
    } cases[] = {{10, 9}, {15, 13}, {11, 9}, {5, 9}, {30, 28}};
    for (const auto& each : cases)
        EXPECT_DOUBLE_EQ(helpLinkedCodeSize(each.base), each.code) << each.base;
}

TEST(HelpArticleLayout, TheReadingPositionIsTheLastElementAtTheLineElseTheFirstBelow)
{
    using Edges = std::vector<std::pair<QString, double>>;
    // The line lies 24 points down: an edge at 24 counts as read and one at 24.5 does not. Among
    // the edges at or above it the greatest wins, whatever the order of the list, so -40 beats a
    // later -90. Only when no edge has reached the line, as with 28, 60 and 120, is the nearest
    // one below taken.
    const struct {
        const char* name;
        Edges edges;
        std::optional<QString> expected;
    } cases[] = {
        {"top of the article", {{"a@top", 28}, {"a#intro", 60}, {"a@2", 120}}, QStringLiteral("a@top")},
        {"a heading just read", {{"a@top", -300}, {"a#intro", 10}, {"a@2", 60}}, QStringLiteral("a#intro")},
        {"on the line", {{"a@top", -300}, {"a@1", 24}, {"a@2", 24.5}}, QStringLiteral("a@1")},
        {"all above", {{"a@top", -300}, {"a@1", -40}, {"a@2", -90}}, QStringLiteral("a@1")},
        {"in any order", {{"a@2", 60}, {"a@top", -300}, {"a#intro", 10}}, QStringLiteral("a#intro")},
        {"nothing reported", {}, std::nullopt},
    };
    for (const auto& each : cases)
        EXPECT_EQ(helpReadingPosition(each.edges), each.expected) << each.name;
}

TEST(HelpArticleLayout, TheHomeGridTakesAsManyColumnsOf210PointsAsFit)
{
    // Neighbouring columns stand 12 points apart, so two need 2 × 210 + 12 = 432 points and three
    // need 654; 431 and 653 each fall one point short. Four need 876 and five 1098, hence 4 at
    // 1000. Zero and negative widths still give one column.
    const struct {
        double width;
        int columns;
    } cases[] = {{676, 3}, {0, 1}, {-50, 1}, {209, 1}, {431, 1}, {432, 2}, {654, 3}, {653, 2}, {1000, 4}};
    for (const auto& each : cases)
        EXPECT_EQ(helpHomeGridColumns(each.width), each.columns) << each.width;
}

TEST(HelpArticleLayout, TextHeightsArePublishedRoundedUpAtLeastOneAndOnlyWhenTheyMoveMoreThanHalfAPoint)
{
    // The height is rounded up and held at 1 or more before it is compared with the current one.
    // That is why 0 against 1 publishes nothing although the raw values differ by a whole point,
    // and why 40.0 against 40.4 is left alone while 39.9 against 41 publishes 40.
    const struct {
        double used;
        double current;
        std::optional<int> published;
    } cases[] = {
        {0, 1, std::nullopt},   // rounds to the one point it is
        {0, 20, 1},             // never less than one point
        {10.2, 1, 11},
        {40, 40, std::nullopt},
        {40.6, 40, 41},
        {40.0, 40.4, std::nullopt},
        {39.9, 41, 40},
    };
    for (const auto& each : cases)
        EXPECT_EQ(helpTextHeightToPublish(each.used, each.current), each.published) << each.used;
}

TEST(HelpArticleLayout, ScrollTargetsNameTheTopHeadingsAndBlocks)
{
    // The two separators keep the kinds of target apart: a heading whose own anchor is "top" gives
    // "crop#top", which cannot be taken for the article's "crop@top".
    EXPECT_EQ(helpTopScrollTarget(QStringLiteral("crop")), QStringLiteral("crop@top"));
    EXPECT_EQ(helpHeadingScrollTarget(QStringLiteral("crop"), QStringLiteral("edges")), QStringLiteral("crop#edges"));
    EXPECT_EQ(helpBlockScrollTarget(QStringLiteral("crop"), 3), QStringLiteral("crop@3"));
}

}  // namespace
}  // namespace quessel
