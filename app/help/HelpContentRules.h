#pragma once

// The decisions of the Help window's content, free of widgets so that tests call them with
// tables: what the sidebar lists, what the detail area shows, the toolbar's title and its
// "On This Page" entries, the sizes of the text-size bar and the Help text scale's range.

#include "app/help/core/HelpSearch.h"
#include "app/help/core/HelpTopic.h"
#include "app/workspace/persistence/AppSettingsTypes.h"

#include <QString>

#include <variant>
#include <vector>

namespace quessel {

class HelpWindowModel;

// The Help text scale: the size factor of article text, stored under "quesselHelpTextScale".
inline constexpr const char* helpTextScaleKey = "quesselHelpTextScale";
inline constexpr double minimumHelpTextScale = 1.3;
inline constexpr double maximumHelpTextScale = 2.0;
inline constexpr double defaultHelpTextScale = 1.3;
// The stored scale brought into range: at most 1.3 gives 1.3, above 2.0 gives 2.0. A value that
// is no number gives the default rather than passing both bounds untouched.
double clampedHelpTextScale(double stored);
// The slider is whole-numbered: one step per hundredth of the scale.
int helpTextScaleSliderPosition(double scale);
double helpTextScaleAtSliderPosition(int position);
inline constexpr int helpTextScaleSliderMinimum = 130;
inline constexpr int helpTextScaleSliderMaximum = 200;

// The text-size bar for the application's text size: the two "A" glyphs and the slider width,
// in points.
struct HelpTextSizeBarMetrics {
    double smallGlyphSize = 0;
    double largeGlyphSize = 0;
    double sliderWidth = 0;
    bool operator==(const HelpTextSizeBarMetrics&) const = default;
};
HelpTextSizeBarMetrics helpTextSizeBarMetrics(TextSizeStep step);

// What the sidebar lists.
struct HelpSidebarSection {
    QString header;  // the category's title
    std::vector<HelpTopic> topics;
};
struct HelpSidebarBrowsing {  // no search text: one section per category that has topics
    std::vector<HelpSidebarSection> sections;
};
struct HelpSidebarResults {  // "Search Results", best first
    std::vector<HelpSearchResult> results;
};
struct HelpSidebarNoResults {  // the search found nothing
    QString message;          // the search text exactly as typed, between curly quotes
};
using HelpSidebarContent = std::variant<HelpSidebarBrowsing, HelpSidebarResults, HelpSidebarNoResults>;
HelpSidebarContent helpSidebarContent(const HelpWindowModel& model);
inline constexpr const char* helpSearchResultsHeader = "Search Results";

// What the detail area shows, first match wins: loading, no topics, the selected topic's
// article, or the request to select a topic.
struct HelpDetailMessage {
    QString text;
    bool operator==(const HelpDetailMessage&) const = default;
};
struct HelpDetailArticle {
    HelpTopic topic;
    bool operator==(const HelpDetailArticle&) const = default;
};
using HelpDetailContent = std::variant<HelpDetailMessage, HelpDetailArticle>;
HelpDetailContent helpDetailContent(const HelpWindowModel& model);

// The title of the toolbar row: the selected topic's title, else "Help".
QString helpToolbarTitle(const HelpWindowModel& model);

// One entry of "On This Page": a heading of level 2 or deeper of the selected topic.
struct HelpHeadingDestination {
    int level = 2;
    QString title;   // the heading's plain characters
    QString anchor;  // the scroll target: topic id, "#", the heading's anchor
    bool operator==(const HelpHeadingDestination&) const = default;
};
// The entries in document order; none (the menu is absent) without a selected topic or
// headings below level one.
std::vector<HelpHeadingDestination> helpHeadingDestinations(const HelpWindowModel& model);

}  // namespace quessel
