/*
 * Turns the state of the window model into plain values that the Help widgets display, and
 * converts the text scale between its stored form and the slider. The content functions read the
 * model afresh at each call and keep nothing. The toolbar title, article and heading list go
 * through one lookup of the selected topic, so they agree on which topic is shown.
 */
#include "app/help/HelpContentRules.h"

#include "app/help/core/HelpBlockParser.h"
#include "app/help/core/HelpWindowModel.h"
#include "app/viewkit/ControlMetrics.h"

#include <algorithm>
#include <cmath>

namespace quessel {

namespace {

// Null when nothing is selected or when the selected id matches no topic. The result points into
// the model's topics, so it must be used before they change.
const HelpTopic* selectedTopic(const HelpWindowModel& model)
{
    if (!model.selectedTopicId())
        return nullptr;
    const auto& topics = model.topics();
    auto found = std::find_if(topics.begin(), topics.end(),
                              [&model](const HelpTopic& topic) { return topic.id == *model.selectedTopicId(); });
    return found == topics.end() ? nullptr : &*found;
}

}  // namespace

double clampedHelpTextScale(double stored)
{
    if (std::isnan(stored))
        return defaultHelpTextScale;
    double scale = stored;
    if (scale <= minimumHelpTextScale)
        scale = minimumHelpTextScale;
    if (scale > maximumHelpTextScale)
        scale = maximumHelpTextScale;
    return scale;
}

int helpTextScaleSliderPosition(double scale)
{
    // Clamping comes first, so 1.0 gives 130, and rounding gives the nearest step: 1.374 becomes
    // 137.
    return static_cast<int>(std::lround(clampedHelpTextScale(scale) * 100));
}

double helpTextScaleAtSliderPosition(int position)
{
    return clampedHelpTextScale(position / 100.0);
}

HelpTextSizeBarMetrics helpTextSizeBarMetrics(TextSizeStep step)
{
    // At a scale of 1.5 the glyphs are 19.5 and 33 points and the slider is 240 wide.
    const double scale = textSizeScale(step);
    return {13 * scale, 22 * scale, 160 * scale};
}

HelpSidebarContent helpSidebarContent(const HelpWindowModel& model)
{
    // Search text made only of spaces counts as no search.
    if (model.searchText().trimmed().isEmpty()) {
        HelpSidebarBrowsing browsing;
        for (HelpCategory category : allHelpCategories) {
            std::vector<HelpTopic> topics = model.topicsInCategory(category);
            if (!topics.empty())
                browsing.sections.push_back({helpCategoryTitle(category), std::move(topics)});
        }
        return browsing;
    }
    std::vector<HelpSearchResult> results = model.searchResults();
    if (results.empty())
        return HelpSidebarNoResults{QStringLiteral("No Help topics match \u201C") + model.searchText() +
                                    QStringLiteral("\u201D.")};
    return HelpSidebarResults{std::move(results)};
}

HelpDetailContent helpDetailContent(const HelpWindowModel& model)
{
    // Loading is tested before the empty list, or a load that has no topics yet would be reported
    // as missing files.
    if (model.isLoading())
        return HelpDetailMessage{QStringLiteral("Loading Help\u2026")};
    if (model.topics().empty())
        return HelpDetailMessage{
            QStringLiteral("No Help topics were found.\n\nCheck that the Help/Topics Markdown files are included in "
                           "the application bundle.")};
    if (const HelpTopic* topic = selectedTopic(model))
        return HelpDetailArticle{*topic};
    return HelpDetailMessage{QStringLiteral("Select a Help topic")};
}

QString helpToolbarTitle(const HelpWindowModel& model)
{
    const HelpTopic* topic = selectedTopic(model);
    return topic ? topic->title : QStringLiteral("Help");
}

std::vector<HelpHeadingDestination> helpHeadingDestinations(const HelpWindowModel& model)
{
    std::vector<HelpHeadingDestination> destinations;
    const HelpTopic* topic = selectedTopic(model);
    if (!topic)
        return destinations;
    // Only level, text and anchor are used here. A heading "first-run" in topic "setup" gives
    // "setup#first-run".
    for (const HelpBlock& block : parseHelpBlocks(topic->body, 1.0)) {
        const auto* heading = std::get_if<HelpHeading>(&block);
        if (heading && heading->level >= 2)
            destinations.push_back(
                {heading->level, helpPlainString(heading->text), topic->id + u'#' + heading->anchor});
    }
    return destinations;
}

}  // namespace quessel
