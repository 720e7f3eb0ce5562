#pragma once

#include "app/help/core/HelpCategory.h"
#include "app/help/core/HelpContentSource.h"
#include "app/help/core/HelpLocation.h"
#include "app/help/core/HelpScrollRequest.h"
#include "app/help/core/HelpSearch.h"
#include "app/help/core/HelpTopic.h"

#include "app/platform/TaskOwner.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace quessel {

class TaskRuntime;

// The state of the one Help window: its topics, the search text, the selected topic, the back
// and forward history, the reading position in each topic and the requests that scroll the
// article page. Main thread only. Every stored property has its change signal: assigning an
// equal value notifies nobody, while the in-place changes of the operations (the history, the
// reading positions, a fresh scroll request, a find request) always notify.
class HelpWindowModel : public QObject {
    Q_OBJECT

public:
    // Starts reading the topics of the source in the background; the window opens on
    // `pendingTopicId` once they are read (Help home when it is none or names no topic).
    HelpWindowModel(TaskRuntime& runtime, HelpContentSource source, std::optional<QString> pendingTopicId,
                    QObject* parent = nullptr);
    ~HelpWindowModel() override;

    // Stored properties.
    const std::vector<HelpTopic>& topics() const { return topics_; }
    bool isLoading() const { return isLoading_; }
    const QString& searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    std::int64_t findRequestGeneration() const { return findRequestGeneration_; }
    void requestFind();  // the window's find request: raises the generation by one
    const std::optional<HelpScrollRequest>& scrollRequest() const { return scrollRequest_; }
    const std::optional<QString>& selectedTopicId() const { return selectedTopicId_; }
    const std::map<QString, QString>& readingPositions() const { return readingPositions_; }
    const std::vector<HelpLocation>& history() const { return history_; }
    int historyIndex() const { return historyIndex_; }
    const std::optional<QString>& pendingTopicId() const { return pendingTopicId_; }

    // The loader's completion: takes the topics and selects the pending topic or home.
    void topicsDidLoad(std::vector<HelpTopic> topics);

    // "help-home", else "getting-started", else the first topic; none without topics.
    std::optional<QString> homeTopicId() const;

    void openTopic(const QString& topicId);
    void navigate(const QString& topicId, const std::optional<QString>& anchor, bool restoreReadingPosition);
    void goHome();
    void goBack();
    void goForward();
    bool canGoBack() const;
    bool canGoForward() const;
    void recordReadingPosition(const QString& topicId, const QString& target);

    // Follows a "help:" link inside the window and answers true; answers false for any other
    // link, which the caller hands to the system.
    bool openHelpLink(const QString& link);

    std::vector<HelpTopic> topicsInCategory(HelpCategory category) const;
    // The topic that stands for a category on Help home.
    std::optional<HelpTopic> featuredTopic(HelpCategory category) const;

    std::vector<HelpSearchResult> searchResults() const;

Q_SIGNALS:
    void topicsChanged();
    void isLoadingChanged();
    void searchTextChanged();
    void findRequestGenerationChanged();
    void scrollRequestChanged();
    void selectedTopicIdChanged();
    void readingPositionsChanged();
    void historyChanged();
    void historyIndexChanged();
    void pendingTopicIdChanged();

private:
    const HelpTopic* topicWithId(const QString& topicId) const;
    std::optional<QString> readingPosition(const QString& topicId) const;
    void updateCurrentHistoryEntry();
    void showHistoryEntry(int index);
    void requestScroll(const QString& topicId, const std::optional<QString>& anchor);

    template <typename Value>
    void assign(Value& stored, Value value, void (HelpWindowModel::*changed)())
    {
        if (stored == value)
            return;
        stored = std::move(value);
        Q_EMIT(this->*changed)();
    }

    std::vector<HelpTopic> topics_;
    bool isLoading_ = true;
    QString searchText_;
    std::int64_t findRequestGeneration_ = 0;
    std::optional<HelpScrollRequest> scrollRequest_;
    std::optional<QString> selectedTopicId_;
    std::map<QString, QString> readingPositions_;
    std::vector<HelpLocation> history_;
    int historyIndex_ = -1;
    std::optional<QString> pendingTopicId_;

    TaskOwner tasks_;  // last: the load ends before anything else of the model goes
};

}  // namespace quessel
