// The Help window's content decisions as tables: the Help text scale's range and slider, the
// text-size bar and help button sizes for each text size, what the sidebar lists for a search
// text, what the detail area shows, the toolbar title and the "On This Page" entries.
#include "helpwindow/HelpWindowTestBench.h"

#include "app/help/HelpContentRules.h"
#include "app/help/core/HelpWindowModel.h"
#include "app/viewkit/ContextualHelpButton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quessel {
namespace {

using test::HelpWindowTestBench;

TEST(HelpTextScale, StoredValuesAreBroughtIntoRange)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const struct {
        double stored;
        double expected;
    } cases[] = {
        {1.0, 1.3}, {1.3, 1.3}, {1.7, 1.7}, {2.0, 2.0}, {2.5, 2.0}, {-4, 1.3}, {infinity, 2.0}, {-infinity, 1.3},
        {std::numeric_limits<double>::quiet_NaN(), 1.3},
    };
    for (const auto& each : cases)
        EXPECT_DOUBLE_EQ(clampedHelpTextScale(each.stored), each.expected) << each.stored;
}

TEST(HelpTextScale, TheSliderHasAStepPerHundredthAndEndsAtTheRange)
{
    // A scale outside the range is clamped on the way to a position, so 1.0 lands on the same
    // position as 1.3.
    EXPECT_EQ(helpTextScaleSliderPosition(1.3), helpTextScaleSliderMinimum);
    EXPECT_EQ(helpTextScaleSliderPosition(2.0), helpTextScaleSliderMaximum);
    EXPECT_EQ(helpTextScaleSliderPosition(1.0), helpTextScaleSliderMinimum);
    // The round trip loses nothing for scales of whole hundredths: 1.45 becomes position 145 and
    // comes back as 1.45. The conversion has to round, since such decimals are not exact in binary
    // and truncating could land one step low.
    for (double scale : {1.3, 1.45, 1.7, 1.99, 2.0})
        EXPECT_NEAR(helpTextScaleAtSliderPosition(helpTextScaleSliderPosition(scale)), scale, 1e-9);
}

TEST(HelpTextSizes, BarGlyphsSliderAndHelpButtonFollowTheTextSize)
{
    // Each row keeps the same proportions to its help icon size: the small glyph is 1.3 times it,
    // the large glyph 2.2 times and the slider 16 times. For medium, 13 gives 16.9, 28.6 and 208.
    // A change to one text size's base number therefore changes all four values of its row.
    const struct {
        TextSizeStep step;
        HelpTextSizeBarMetrics bar;
        double helpIcon;
    } cases[] = {
        {TextSizeStep::small, {14.95, 25.3, 184}, 11.5},
        {TextSizeStep::medium, {16.9, 28.6, 208}, 13},
        {TextSizeStep::large, {19.5, 33, 240}, 15},
        {TextSizeStep::extraLarge, {22.75, 38.5, 280}, 17.5},
    };
    for (const auto& each : cases) {
        const HelpTextSizeBarMetrics bar = helpTextSizeBarMetrics(each.step);
        EXPECT_NEAR(bar.smallGlyphSize, each.bar.smallGlyphSize, 1e-9);
        EXPECT_NEAR(bar.largeGlyphSize, each.bar.largeGlyphSize, 1e-9);
        EXPECT_NEAR(bar.sliderWidth, each.bar.sliderWidth, 1e-9);
        EXPECT_DOUBLE_EQ(contextualHelpIconSize(each.step), each.helpIcon);
    }
}

// A model over the fixture topics, loaded.
class HelpContentRulesTest : public ::testing::Test {
protected:
    HelpContentRulesTest() { bench_.finishLoading(model); }

    // Declared before the model because members are built in order and the model's initializer
    // uses the bench's runtime and source. Destruction runs in reverse, so the bench also outlives
    // the model.
    HelpWindowTestBench bench_;
    HelpWindowModel model{bench_.runtime, bench_.source(), std::nullopt};
};

// "Header: id id | Header: id" for browsing, "results: id id" or the no-results message.
std::string describe(const HelpSidebarContent& content)
{
    // The content is a variant of three kinds, tried in turn. The last std::get throws if a
    // further kind is ever added and held, which fails the test instead of describing it wrongly.
    if (const auto* browsing = std::get_if<HelpSidebarBrowsing>(&content)) {
        std::string text;
        for (const HelpSidebarSection& section : browsing->sections) {
            text += (text.empty() ? "" : " | ") + section.header.toStdString() + ":";
            for (const HelpTopic& topic : section.topics)
                text += " " + topic.id.toStdString();
        }
        return text;
    }
    if (const auto* results = std::get_if<HelpSidebarResults>(&content)) {
        std::string text = "results:";
        for (const HelpSearchResult& result : results->results)
            text += " " + result.topic.id.toStdString();
        return text;
    }
    return std::get<HelpSidebarNoResults>(content).message.toStdString();
}

TEST_F(HelpContentRulesTest, TheSidebarListsCategoriesResultsOrWhatNothingMatched)
{
    const std::string browsing =
        "Getting Started: help-home getting-started | Tools and Controls: tone-curve crop-tool | "
        "Shortcuts and Glossary: shortcuts";
    // The no-results message quotes the search text as typed, so the spaces around zzzz stay in
    // it. Text that yields no search terms, such as a stop word or punctuation, counts as matching
    // nothing; only blank text goes back to browsing.
    const struct {
        const char* search;
        std::string expected;
    } cases[] = {
        {"", browsing},
        {"   \t", browsing},  // white space only keeps the categories
        {"crop", "results: crop-tool"},
        {"the", "No Help topics match \u201Cthe\u201D."},  // only a stop word: no terms
        {"  zzzz  ", "No Help topics match \u201C  zzzz  \u201D."},
        {"?!", "No Help topics match \u201C?!\u201D."},
    };
    for (const auto& each : cases) {
        // One model serves all rows, each search text replacing the one before, so the rows also
        // cover going from results to no results.
        model.setSearchText(QString::fromUtf8(each.search));
        EXPECT_EQ(describe(helpSidebarContent(model)), each.expected) << each.search;
    }
}

TEST_F(HelpContentRulesTest, TheDetailShowsTheSelectedArticleAndTheTitleFollowsIt)
{
    model.openTopic(QStringLiteral("crop-tool"));
    const HelpDetailContent content = helpDetailContent(model);
    // Stops the test here if another kind is held, as the std::get below would throw.
    ASSERT_TRUE(std::holds_alternative<HelpDetailArticle>(content));
    EXPECT_EQ(std::get<HelpDetailArticle>(content).topic.id, QStringLiteral("crop-tool"));
    EXPECT_EQ(helpToolbarTitle(model), QStringLiteral("Crop Tool"));
}

TEST(HelpContentRules, LoadingAndNoTopicsShowTheirMessagesUnderTheTitleHelp)
{
    // With this bench, loading ends without topics, so the test sees both messages: one before
    // finishLoading() and one after it. The requested tone-curve never reaches the title, which
    // stays Help throughout.
    HelpWindowTestBench bench(false);
    HelpWindowModel model(bench.runtime, bench.source(), QStringLiteral("tone-curve"));
    EXPECT_EQ(helpDetailContent(model), HelpDetailContent(HelpDetailMessage{QStringLiteral("Loading Help\u2026")}));
    EXPECT_EQ(helpToolbarTitle(model), QStringLiteral("Help"));
    EXPECT_TRUE(std::get<HelpSidebarBrowsing>(helpSidebarContent(model)).sections.empty());
    bench.finishLoading(model);
    EXPECT_EQ(helpDetailContent(model),
              HelpDetailContent(HelpDetailMessage{QStringLiteral(
                  "No Help topics were found.\n\nCheck that the Help/Topics Markdown files are included in the "
                  "application bundle.")}));
    EXPECT_EQ(helpToolbarTitle(model), QStringLiteral("Help"));
    EXPECT_TRUE(helpHeadingDestinations(model).empty());
}

TEST_F(HelpContentRulesTest, OnThisPageListsHeadingsBelowLevelOneFlatAndPlain)
{
    // Order counts, as whole vectors are compared. A level 3 heading stands in the same list as
    // the level 2 ones, with its level kept as a number. Anchors join the topic id and a
    // lower-case, hyphenated form of the heading that drops the ampersand: "Reset & Undo" gives
    // tone-curve#reset-undo.
    const struct {
        const char* topic;
        std::vector<HelpHeadingDestination> expected;
    } cases[] = {
        {"tone-curve",
         {{2, "Moving Points", "tone-curve#moving-points"},
          {3, "Removing Points", "tone-curve#removing-points"},
          {2, "Reset & Undo", "tone-curve#reset-undo"}}},
        {"crop-tool", {}},   // a level-one heading only
        {"shortcuts", {}},   // no heading at all
    };
    for (const auto& each : cases) {
        model.openTopic(QString::fromUtf8(each.topic));
        EXPECT_EQ(helpHeadingDestinations(model), each.expected) << each.topic;
    }
}

}  // namespace
}  // namespace quessel
