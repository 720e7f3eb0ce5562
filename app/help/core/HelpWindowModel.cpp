/*
 * Holds which topic the Help window shows and how the reader got there. The constructor starts a
 * background load; until topicsDidLoad runs, openTopic and goHome only change the pending topic.
 * After that, openTopic, links and Home go through navigate, which edits the history, while Back
 * and Forward move historyIndex_ along it. Both ways save the reading position into the entry
 * being left, then set the selection and make a fresh scroll request.
 */
#include "app/help/core/HelpWindowModel.h"

#include "app/help/core/HelpContentLoader.h"
#include "app/help/core/HelpLink.h"

#include <algorithm>

namespace quessel {

namespace {

struct FeaturedTopic {
    HelpCategory category;
    const char* topicId;
};

constexpr FeaturedTopic preferredFeaturedTopics[] = {
    {HelpCategory::gettingStarted, "getting-started"},
    {HelpCategory::lessons, "portrait-subject-and-healing"},
    {HelpCategory::reference, "every-control"},
    {HelpCategory::troubleshooting, "portrait-troubleshooting"},
    {HelpCategory::resources, "shortcuts"},
};

QString preferredFeaturedTopicId(HelpCategory category)
{
    for (const FeaturedTopic& featured : preferredFeaturedTopics) {
        if (featured.category == category)
            return QString::fromLatin1(featured.topicId);
    }
    return {};
}

}  // namespace

HelpWindowModel::HelpWindowModel(TaskRuntime& runtime, HelpContentSource source, std::optional<QString> pendingTopicId,
                                 QObject* parent)
    : QObject(parent)
    , pendingTopicId_(std::move(pendingTopicId))
    , tasks_(runtime)
{
    // The task ends with the model, so a list read after the window closed reaches nobody.
    (void)tasks_.start(loadHelpTopicsInBackground(
        std::move(source), [this](std::vector<HelpTopic> topics) { topicsDidLoad(std::move(topics)); }));
}

HelpWindowModel::~HelpWindowModel() = default;

void HelpWindowModel::setSearchText(const QString& text)
{
    assign(searchText_, text, &HelpWindowModel::searchTextChanged);
}

void HelpWindowModel::requestFind()
{
    // A counter rather than a flag, so that asking twice in a row is two distinct changes.
    ++findRequestGeneration_;
    Q_EMIT findRequestGenerationChanged();
}

void HelpWindowModel::topicsDidLoad(std::vector<HelpTopic> topics)
{
    // The topics are stored before isLoading_ turns false, so a slot of isLoadingChanged already
    // finds them, and the lookups below search the new list.
    assign(topics_, std::move(topics), &HelpWindowModel::topicsChanged);
    assign(isLoading_, false, &HelpWindowModel::isLoadingChanged);
    std::optional<QString> selected = homeTopicId();
    // A pending id that no topic has gives way to home, and is cleared below all the same.
    if (pendingTopicId_ && topicWithId(*pendingTopicId_))
        selected = pendingTopicId_;
    assign(selectedTopicId_, selected, &HelpWindowModel::selectedTopicIdChanged);
    assign(pendingTopicId_, std::optional<QString>(), &HelpWindowModel::pendingTopicIdChanged);
    // Without topics the history stays empty and its index at -1, so neither Back nor Forward is
    // possible.
    if (selected) {
        assign(history_, std::vector<HelpLocation>{HelpLocation{*selected, std::nullopt}}, &HelpWindowModel::historyChanged);
        assign(historyIndex_, 0, &HelpWindowModel::historyIndexChanged);
    }
}

std::optional<QString> HelpWindowModel::homeTopicId() const
{
    for (const char* home : {"help-home", "getting-started"}) {
        if (const HelpTopic* topic = topicWithId(QString::fromLatin1(home)))
            return topic->id;
    }
    if (topics_.empty())
        return std::nullopt;
    return topics_.front().id;
}

void HelpWindowModel::openTopic(const QString& topicId)
{
    if (isLoading_) {
        assign(pendingTopicId_, std::optional<QString>(topicId), &HelpWindowModel::pendingTopicIdChanged);
        return;
    }
    navigate(topicId, std::nullopt, true);
}

void HelpWindowModel::navigate(const QString& topicId, const std::optional<QString>& anchor, bool restoreReadingPosition)
{
    if (!topicWithId(topicId))
        return;
    updateCurrentHistoryEntry();
    // With entries A, B, C and index 0, opening D saves A's position, erases B and C, appends D
    // and sets the index to 1.
    if (historyIndex_ + 1 < int(history_.size())) {
        // Any move to a known topic drops the forward history, even one that adds no entry.
        history_.erase(history_.begin() + historyIndex_ + 1, history_.end());
        Q_EMIT historyChanged();
    }
    const std::optional<QString> target = anchor ? anchor : restoreReadingPosition ? readingPosition(topicId) : std::nullopt;
    const HelpLocation location{topicId, target};
    // The last entry is now the current one. When the shown topic is reopened without an anchor,
    // its refreshed entry and the target hold the same reading position, so no duplicate is added;
    // a different anchor adds an entry.
    if (history_.empty() || history_.back() != location) {
        history_.push_back(location);
        Q_EMIT historyChanged();
        assign(historyIndex_, int(history_.size()) - 1, &HelpWindowModel::historyIndexChanged);
    }
    assign(selectedTopicId_, std::optional<QString>(topicId), &HelpWindowModel::selectedTopicIdChanged);
    requestScroll(topicId, target);  // also for the topic already shown: choosing it again scrolls again
}

void HelpWindowModel::goHome()
{
    if (isLoading_) {
        // With no pending topic left, topicsDidLoad selects home.
        assign(pendingTopicId_, std::optional<QString>(), &HelpWindowModel::pendingTopicIdChanged);
        return;
    }
    if (const std::optional<QString> home = homeTopicId())
        navigate(*home, *home + QStringLiteral("@top"), false);  // Home always shows its topic from the top
}

void HelpWindowModel::goBack()
{
    if (!canGoBack())
        return;
    // This must come before the index moves: it writes to the entry at historyIndex_ and would
    // otherwise overwrite the one being opened.
    updateCurrentHistoryEntry();
    showHistoryEntry(historyIndex_ - 1);
}

void HelpWindowModel::goForward()
{
    if (!canGoForward())
        return;
    updateCurrentHistoryEntry();
    showHistoryEntry(historyIndex_ + 1);
}

bool HelpWindowModel::canGoBack() const
{
    return historyIndex_ >= 1;
}

bool HelpWindowModel::canGoForward() const
{
    return historyIndex_ >= 0 && historyIndex_ < int(history_.size()) - 1;
}

void HelpWindowModel::recordReadingPosition(const QString& topicId, const QString& target)
{
    // A position reported for a topic that is no longer selected is ignored. The map keeps one
    // position per topic, however many history entries the topic has.
    if (selectedTopicId_ != topicId)
        return;
    readingPositions_[topicId] = target;
    Q_EMIT readingPositionsChanged();
}

bool HelpWindowModel::openHelpLink(const QString& link)
{
    const std::optional<HelpLinkTarget> target = parseHelpLink(link);
    if (!target)
        return false;
    // True means that the link was a Help link, not that a topic was opened; an id that navigate
    // does not know also ends in true.
    if (target->topicId.isEmpty())
        return true;
    std::optional<QString> anchor;
    if (target->fragment)
        anchor = target->topicId + u'#' + *target->fragment;
    navigate(target->topicId, anchor, true);
    return true;
}

std::vector<HelpTopic> HelpWindowModel::topicsInCategory(HelpCategory category) const
{
    std::vector<HelpTopic> topics;
    std::copy_if(topics_.begin(), topics_.end(), std::back_inserter(topics),
                 [category](const HelpTopic& topic) { return topic.category == category; });
    return topics;
}

std::optional<HelpTopic> HelpWindowModel::featuredTopic(HelpCategory category) const
{
    const QString preferred = preferredFeaturedTopicId(category);
    // The preferred topic must also be in the category asked for. It may be the home topic itself;
    // only the fallback loop below leaves home out.
    for (const HelpTopic& topic : topics_) {
        if (topic.id == preferred && topic.category == category)
            return topic;
    }
    const std::optional<QString> home = homeTopicId();
    for (const HelpTopic& topic : topics_) {
        if (topic.category == category && topic.id != home)
            return topic;
    }
    return std::nullopt;
}

std::vector<HelpSearchResult> HelpWindowModel::searchResults() const
{
    return helpSearchResults(topics_, searchText_);
}

const HelpTopic* HelpWindowModel::topicWithId(const QString& topicId) const
{
    // The pointer leads into topics_ and is good only until that list is replaced. Of topics
    // sharing an id, the first in the list is found.
    const auto found = std::find_if(topics_.begin(), topics_.end(), [&topicId](const HelpTopic& topic) { return topic.id == topicId; });
    return found == topics_.end() ? nullptr : &*found;
}

std::optional<QString> HelpWindowModel::readingPosition(const QString& topicId) const
{
    const auto found = readingPositions_.find(topicId);
    if (found == readingPositions_.end())
        return std::nullopt;
    return found->second;
}

// The entry being left remembers where the reader was.
void HelpWindowModel::updateCurrentHistoryEntry()
{
    if (historyIndex_ < 0 || historyIndex_ >= int(history_.size()) || !selectedTopicId_)
        return;
    // The entry's anchor gives way to the recorded reading position, or to none when nothing was
    // recorded for the topic.
    history_[historyIndex_] = HelpLocation{*selectedTopicId_, readingPosition(*selectedTopicId_)};
    Q_EMIT historyChanged();
}

void HelpWindowModel::showHistoryEntry(int index)
{
    assign(historyIndex_, index, &HelpWindowModel::historyIndexChanged);
    // A copy, so a slot of the next signal that changes history_ cannot leave requestScroll with a
    // dangling reference.
    const HelpLocation location = history_[index];
    assign(selectedTopicId_, std::optional<QString>(location.topicId), &HelpWindowModel::selectedTopicIdChanged);
    requestScroll(location.topicId, location.anchor);
}

void HelpWindowModel::requestScroll(const QString& topicId, const std::optional<QString>& anchor)
{
    // The random id tells apart two requests for the same topic and anchor.
    scrollRequest_ = HelpScrollRequest{topicId, anchor, brisane::Uuid::random()};
    Q_EMIT scrollRequestChanged();
}

}  // namespace quessel
