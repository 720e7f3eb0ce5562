// The Help window model with its topics handed over directly: the home topic, the pending topic,
// navigation and history, reading positions, Help links, categories and notifications.
#include "app/help/core/HelpWindowModel.h"

#include "support/ManualScheduler.h"

#include "app/platform/TaskRuntime.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quessel {
namespace {

using test::ManualScheduler;

HelpTopic topic(const char* id, HelpCategory category = HelpCategory::reference)
{
    HelpTopic topic;
    topic.id = QString::fromUtf8(id);
    // The id serves as the title too, so a test that needs a different title sets it afterwards.
    topic.title = topic.id;
    topic.category = category;
    return topic;
}

// The given order is kept, which matters because the first topic is the home topic when no better
// one exists.
std::vector<HelpTopic> topics(std::initializer_list<const char*> ids)
{
    std::vector<HelpTopic> list;
    for (const char* id : ids)
        list.push_back(topic(id));
    return list;
}

// A model whose own load never runs (the scheduler is not driven): each test hands the topics
// over through topicsDidLoad, as the loader would.
class HelpWindowModelTest : public ::testing::Test {
protected:
    std::unique_ptr<HelpWindowModel> makeModel(std::optional<QString> pendingTopicId = std::nullopt)
    {
        return std::make_unique<HelpWindowModel>(runtime_, HelpContentSource{root_.path(), {}}, pendingTopicId);
    }

private:
    // runtime_ is built on scheduler_, so scheduler_ must be declared first. Members are destroyed
    // in reverse, which lets the runtime go before its scheduler.
    ManualScheduler scheduler_;
    TaskRuntime runtime_{scheduler_, {.interactive = 1, .background = 1}};
    QTemporaryDir root_;
};

// "id" for a location without anchor, "id>anchor" with one.
std::string describe(const HelpLocation& location)
{
    // An empty anchor still prints the sign: "b>" differs from "b", which has no anchor.
    return location.topicId.toStdString() + (location.anchor ? ">" + location.anchor->toStdString() : "");
}

std::vector<std::string> describe(const std::vector<HelpLocation>& history)
{
    std::vector<std::string> entries;
    for (const HelpLocation& location : history)
        entries.push_back(describe(location));
    return entries;
}

struct NavigationCase {
    // Used as the test's name, so letters and digits only, and unique in the table.
    const char* name;
    std::vector<HelpTopic> topics;
    std::optional<QString> pendingAtCreation;
    // Runs before the topics are handed over, so requests made here can only become the pending
    // topic.
    std::function<void(HelpWindowModel&)> whileLoading;
    std::function<void(HelpWindowModel&)> afterLoading;
    const char* selected;  // "" for none
    std::vector<std::string> history;
    // -1 when the history is empty.
    int historyIndex;
    bool canGoBack;
    bool canGoForward;
    const char* scroll;  // the last scroll request as "id" or "id>anchor"; "" for none
};

// Takes the parameter through WithParamInterface because the fixture already derives from
// testing::Test. TestWithParam would bring in a second Test base.
class HelpWindowNavigation : public HelpWindowModelTest, public ::testing::WithParamInterface<NavigationCase> {};

TEST_P(HelpWindowNavigation, EndsInState)
{
    const NavigationCase& row = GetParam();
    std::unique_ptr<HelpWindowModel> model = makeModel(row.pendingAtCreation);
    // Rows give {} for a step they don't need. That makes an empty std::function, which throws
    // when called.
    if (row.whileLoading)
        row.whileLoading(*model);
    model->topicsDidLoad(row.topics);
    if (row.afterLoading)
        row.afterLoading(*model);

    EXPECT_FALSE(model->isLoading());
    // No selection is compared as the empty string, matching the "" of the row.
    EXPECT_EQ(model->selectedTopicId().value_or("").toStdString(), row.selected);
    EXPECT_EQ(describe(model->history()), row.history);
    EXPECT_EQ(model->historyIndex(), row.historyIndex);
    EXPECT_EQ(model->canGoBack(), row.canGoBack);
    EXPECT_EQ(model->canGoForward(), row.canGoForward);
    const std::optional<HelpScrollRequest>& scroll = model->scrollRequest();
    EXPECT_EQ(scroll ? describe(HelpLocation{scroll->topicId, scroll->anchor}) : "", row.scroll);
    // Holds for each row: the pending topic is used up by the load, even when its id is unknown.
    EXPECT_EQ(model->pendingTopicId(), std::nullopt);
}

// "help-home" comes third and "getting-started" after it, so a home topic picked by position
// instead of by id would show. The list must stay above navigationCases, whose rows copy it during
// static initialisation, which runs from top to bottom within a file.
const std::vector<HelpTopic> helpTopics = topics({"a", "b", "help-home", "c", "getting-started", "d"});

void open(HelpWindowModel& model, std::initializer_list<const char*> ids)
{
    // Later ids win while loading, and once the topics are there each id is a navigation of its
    // own.
    for (const char* id : ids)
        model.openTopic(QString::fromUtf8(id));
}

// The scroll column is empty for rows that only load, because opening the first topic makes no
// scroll request. While loading, openTopic replaces the pending topic even with an unknown id:
// "zzz" after "a" ends on the home topic, not on a. navigate, in contrast, is ignored until the
// topics are there. goHome always asks for "help-home@top", so it doesn't restore an earlier
// reading position. A link ending in a bare "#" gives the anchor "b#", while one without "#" gives
// none.
const NavigationCase navigationCases[] = {
    // The home topic and the pending topic
    {"HelpHomeIsHome", helpTopics, std::nullopt, {}, {}, "help-home", {"help-home"}, 0, false, false, ""},
    {"GettingStartedIsHomeWithoutHelpHome", topics({"a", "getting-started"}), std::nullopt, {}, {}, "getting-started",
     {"getting-started"}, 0, false, false, ""},
    {"FirstTopicIsHomeOtherwise", topics({"b", "a"}), std::nullopt, {}, {}, "b", {"b"}, 0, false, false, ""},
    {"NoTopics", {}, QString("a"), {}, {}, "", {}, -1, false, false, ""},
    {"PendingTopicOpens", helpTopics, QString("c"), {}, {}, "c", {"c"}, 0, false, false, ""},
    {"LastRequestWhileLoadingWins", helpTopics, QString("c"), [](HelpWindowModel& m) { open(m, {"b", "d"}); }, {}, "d",
     {"d"}, 0, false, false, ""},
    {"UnknownPendingFallsBackToHome", helpTopics, QString("a"), [](HelpWindowModel& m) { open(m, {"zzz"}); }, {},
     "help-home", {"help-home"}, 0, false, false, ""},
    {"GoHomeWhileLoadingEndsOnHome", helpTopics, QString("c"), [](HelpWindowModel& m) { m.goHome(); }, {}, "help-home",
     {"help-home"}, 0, false, false, ""},
    {"NavigateWhileLoadingDoesNothing", helpTopics, std::nullopt,
     [](HelpWindowModel& m) { m.navigate("c", std::nullopt, false); }, {}, "help-home", {"help-home"}, 0, false, false,
     ""},

    // Navigation and history
    {"OpenTopics", helpTopics, std::nullopt, {}, [](HelpWindowModel& m) { open(m, {"a", "b"}); }, "b",
     {"help-home", "a", "b"}, 2, true, false, "b"},
    {"BackBackThenNavigateDropsForward", helpTopics, QString("a"), {},
     [](HelpWindowModel& m) {
         // The history is a, b, c, and two steps back lead to index 0. Navigating from there drops
         // b and c before d is added, which leaves a, d with index 1.
         open(m, {"b", "c"});
         m.goBack();
         m.goBack();
         m.navigate("d", std::nullopt, false);
     },
     "d", {"a", "d"}, 1, true, false, "d"},
    {"BackThenChoosingTheShownTopicDropsForwardAddsNothing", helpTopics, QString("a"), {},
     [](HelpWindowModel& m) {
         // Choosing the topic already shown after a step back still drops b, adds no second a, and
         // asks for a scroll.
         open(m, {"b"});
         m.goBack();
         open(m, {"a"});
     },
     "a", {"a"}, 0, false, false, "a"},
    {"BackAndForward", helpTopics, QString("a"), {},
     [](HelpWindowModel& m) {
         // The index goes 2, 1, 0 and then 1. Moving within the history removes nothing, so c
         // stays reachable.
         open(m, {"b", "c"});
         m.goBack();
         m.goBack();
         m.goForward();
     },
     "b", {"a", "b", "c"}, 1, true, true, "b"},
    {"BackAtTheStartDoesNothing", helpTopics, QString("a"), {}, [](HelpWindowModel& m) { m.goBack(); }, "a", {"a"}, 0,
     false, false, ""},
    {"ForwardAtTheEndDoesNothing", helpTopics, QString("a"), {},
     [](HelpWindowModel& m) {
         // The scroll request seen at the end is still the one made by opening b.
         open(m, {"b"});
         m.goForward();
     },
     "b", {"a", "b"}, 1, true, false, "b"},
    {"UnknownTopicChangesNothing", helpTopics, QString("a"), {},
     [](HelpWindowModel& m) {
         // After the step back, b lies ahead. Unknown topics must leave it there, so the check
         // happens before the forward entries are dropped.
         open(m, {"b"});
         m.goBack();
         m.navigate("zzz", QString("zzz#x"), false);
         m.openTopic("zzz");
     },
     "a", {"a", "b"}, 0, false, true, "a"},
    {"SameLocationTwiceIsOneEntry", helpTopics, QString("a"), {},
     [](HelpWindowModel& m) {
         // The entry being left is first brought up to date with the recorded place. That is "b#x"
         // here, so the entry equals the new target and none is added.
         m.navigate("b", QString("b#x"), false);
         m.recordReadingPosition("b", "b#x");  // the page reports where it scrolled to
         m.navigate("b", QString("b#x"), false);
     },
     "b", {"a", "b>b#x"}, 1, true, false, "b>b#x"},
    {"EntryLeftWithoutRecordedPlaceLosesItsAnchor", helpTopics, QString("a"), {},
     [](HelpWindowModel& m) {
         // With no place recorded, the entry being left is rewritten to plain "b". It then differs
         // from the target "b#x", so a third entry is added.
         m.navigate("b", QString("b#x"), false);
         m.navigate("b", QString("b#x"), false);
     },
     "b", {"a", "b", "b>b#x"}, 2, true, false, "b>b#x"},
    {"SameTopicOtherAnchorIsNewEntry", helpTopics, QString("a"), {},
     [](HelpWindowModel& m) { m.navigate("a", QString("a#x"), false); }, "a", {"a", "a>a#x"}, 1, true, false,
     "a>a#x"},
    {"HomeShowsHomeTopicFromTheTop", helpTopics, QString("a"), {}, [](HelpWindowModel& m) { m.goHome(); }, "help-home",
     {"a", "help-home>help-home@top"}, 1, true, false, "help-home>help-home@top"},

    // Reading positions
    {"BackRestoresTheRecordedPlace", helpTopics, QString("a"), {},
     [](HelpWindowModel& m) {
         // The place is written into a's entry when b is opened, and the step back scrolls to it.
         m.recordReadingPosition("a", "a#develop");
         open(m, {"b"});
         m.goBack();
     },
     "a", {"a>a#develop", "b"}, 0, false, true, "a>a#develop"},
    {"EntryLeftByForwardIsUpdated", helpTopics, QString("a"), {},
     [](HelpWindowModel& m) {
         // The recorded place goes into the entry on a move forward as well: index 0 becomes
         // "a>a@4" before index 1 is shown.
         open(m, {"b"});
         m.goBack();
         m.recordReadingPosition("a", "a@4");
         m.goForward();
     },
     "b", {"a>a@4", "b"}, 1, true, false, "b"},
    {"ChoosingAReadTopicRestoresItsPlace", helpTopics, QString("a"), {},
     [](HelpWindowModel& m) {
         // openTopic returns to the recorded place of a topic, so the new third entry gets the
         // anchor "a#develop" as well.
         m.recordReadingPosition("a", "a#develop");
         open(m, {"b", "a"});
     },
     "a", {"a>a#develop", "b", "a>a#develop"}, 2, true, false, "a>a#develop"},
    {"NavigateWithoutRestoringShowsTheTop", helpTopics, QString("a"), {},
     [](HelpWindowModel& m) {
         // With false as its last argument, navigate doesn't look up the recorded place: the new
         // entry is plain "a", while the first one keeps "a#develop".
         m.recordReadingPosition("a", "a#develop");
         open(m, {"b"});
         m.navigate("a", std::nullopt, false);
     },
     "a", {"a>a#develop", "b", "a"}, 2, true, false, "a"},
    {"GivenAnchorBeatsTheRecordedPlace", helpTopics, QString("a"), {},
     [](HelpWindowModel& m) {
         m.recordReadingPosition("b", "b@1");  // ignored: b is not shown
         open(m, {"b"});
         m.recordReadingPosition("b", "b@2");
         // The entry being left takes the recorded "b@2", but the target keeps the given "b#x"
         // although restoring is asked for.
         m.navigate("b", QString("b#x"), true);
     },
     "b", {"a", "b>b@2", "b>b#x"}, 2, true, false, "b>b#x"},
    {"PositionOfAnotherTopicIsIgnored", helpTopics, QString("a"), {},
     [](HelpWindowModel& m) {
         // Only the shown topic can record a place, and a is shown here, so b later opens without
         // an anchor.
         m.recordReadingPosition("b", "b#x");
         open(m, {"b"});
     },
     "b", {"a", "b"}, 1, true, false, "b"},

    // Help links
    {"HelpLinkToHeading", helpTopics, QString("a"), {},
     [](HelpWindowModel& m) { EXPECT_TRUE(m.openHelpLink("help:c#keys")); }, "c", {"a", "c>c#keys"}, 1, true, false,
     "c>c#keys"},
    {"HelpLinkWithoutFragmentRestores", helpTopics, QString("a"), {},
     [](HelpWindowModel& m) {
         // Leaving c writes "c@3" into the second entry. The last link has a capital scheme and
         // "%63" for "c", and without a fragment it restores the same place in a fourth entry.
         open(m, {"c"});
         m.recordReadingPosition("c", "c@3");
         open(m, {"a"});
         EXPECT_TRUE(m.openHelpLink("HELP:%63"));
     },
     "c", {"a", "c>c@3", "a", "c>c@3"}, 3, true, false, "c>c@3"},
    {"HelpLinkWithEmptyFragment", helpTopics, QString("a"), {}, [](HelpWindowModel& m) { m.openHelpLink("help:b#"); },
     "b", {"a", "b>b#"}, 1, true, false, "b>b#"},
    {"HelpLinkWithoutTopicChangesNothing", helpTopics, QString("a"), {},
     [](HelpWindowModel& m) {
         // A link of the help scheme counts as handled even when it names no topic, but it makes
         // neither a history entry nor a scroll request.
         EXPECT_TRUE(m.openHelpLink("help:#keys"));
         EXPECT_TRUE(m.openHelpLink("help:"));
     },
     "a", {"a"}, 0, false, false, ""},
    {"HelpLinkToUnknownTopicIsConsumed", helpTopics, QString("a"), {},
     [](HelpWindowModel& m) { EXPECT_TRUE(m.openHelpLink("help:zzz")); }, "a", {"a"}, 0, false, false, ""},
    {"WebLinkIsNotHandled", helpTopics, QString("a"), {},
     [](HelpWindowModel& m) { EXPECT_FALSE(m.openHelpLink("https://example.org/#b")); }, "a", {"a"}, 0, false, false,
     ""},
};

INSTANTIATE_TEST_SUITE_P(Sequences, HelpWindowNavigation, ::testing::ValuesIn(navigationCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HelpWindowModelTest, EveryScrollRequestHasAFreshToken)
{
    std::unique_ptr<HelpWindowModel> model = makeModel();
    model->topicsDidLoad(helpTopics);
    model->openTopic("a");
    // Copied, because the next request takes its place in the model.
    const HelpScrollRequest first = *model->scrollRequest();
    model->openTopic("a");
    const HelpScrollRequest second = *model->scrollRequest();
    EXPECT_EQ(first.topicId, second.topicId);
    EXPECT_EQ(first.anchor, second.anchor);
    EXPECT_NE(first.token, second.token);
    // The token is part of the comparison, so asking for the same place again still counts as a
    // change. The page can then scroll back even though topic and anchor are the same.
    EXPECT_NE(first, second);
}

TEST_F(HelpWindowModelTest, HomeWithoutTopicsDoesNothing)
{
    std::unique_ptr<HelpWindowModel> model = makeModel();
    // An empty list ends the loading too, so the calls below run on a loaded model that has
    // nothing to show.
    model->topicsDidLoad({});
    model->goHome();
    model->openTopic("a");
    EXPECT_EQ(model->homeTopicId(), std::nullopt);
    EXPECT_EQ(model->selectedTopicId(), std::nullopt);
    EXPECT_EQ(model->scrollRequest(), std::nullopt);
    EXPECT_TRUE(model->history().empty());
}

// --- Notifications ------------------------------------------------------------------------

// Counts the change signals of a model by property name.
class ChangeCounts {
public:
    // Counts only what is signalled after this point, so changes made while the model is
    // constructed don't appear.
    explicit ChangeCounts(HelpWindowModel& model)
    {
        count(model, &HelpWindowModel::topicsChanged, "topics");
        count(model, &HelpWindowModel::isLoadingChanged, "isLoading");
        count(model, &HelpWindowModel::searchTextChanged, "searchText");
        count(model, &HelpWindowModel::findRequestGenerationChanged, "findRequestGeneration");
        count(model, &HelpWindowModel::scrollRequestChanged, "scrollRequest");
        count(model, &HelpWindowModel::selectedTopicIdChanged, "selectedTopicId");
        count(model, &HelpWindowModel::readingPositionsChanged, "readingPositions");
        count(model, &HelpWindowModel::historyChanged, "history");
        count(model, &HelpWindowModel::historyIndexChanged, "historyIndex");
        count(model, &HelpWindowModel::pendingTopicIdChanged, "pendingTopicId");
    }

    // The properties that notified since the last call, with their counts.
    std::map<std::string, int> take() { return std::exchange(counts_, {}); }

private:
    void count(HelpWindowModel& model, void (HelpWindowModel::*signal)(), const char* name)
    {
        // The connection keeps the address of this object, so a ChangeCounts must not be copied or
        // moved and must exist for as long as the model may signal.
        QObject::connect(&model, signal, [this, name] { ++counts_[name]; });
    }

    // A property gets a key only when it first notifies, so comparing the whole map also proves
    // that nothing else notified.
    std::map<std::string, int> counts_;
};

TEST_F(HelpWindowModelTest, EqualAssignmentsNotifyNobodyInPlaceChangesAlwaysNotify)
{
    std::unique_ptr<HelpWindowModel> model = makeModel(QString("a"));
    ChangeCounts changes(*model);

    model->openTopic("a");  // the same pending topic while loading
    EXPECT_EQ(changes.take(), (std::map<std::string, int>{}));
    model->openTopic("b");
    EXPECT_EQ(changes.take(), (std::map<std::string, int>{{"pendingTopicId", 1}}));

    // Opens the pending "b". There is no scrollRequest among the expected changes, since the first
    // topic opens without one.
    model->topicsDidLoad(helpTopics);
    EXPECT_EQ(changes.take(), (std::map<std::string, int>{{"topics", 1}, {"isLoading", 1}, {"selectedTopicId", 1},
                                                         {"pendingTopicId", 1}, {"history", 1}, {"historyIndex", 1}}));

    model->setSearchText("dust");
    model->setSearchText("dust");
    EXPECT_EQ(changes.take(), (std::map<std::string, int>{{"searchText", 1}}));

    // Each request raises the number, so even two requests in a row are seen as two changes.
    model->requestFind();
    model->requestFind();
    EXPECT_EQ(model->findRequestGeneration(), 2);
    EXPECT_EQ(changes.take(), (std::map<std::string, int>{{"findRequestGeneration", 2}}));

    // Choosing the shown topic again: the entry is brought up to date in place and a new scroll
    // request is made, while the selection and the index stay equal.
    model->openTopic("b");
    EXPECT_EQ(changes.take(), (std::map<std::string, int>{{"history", 1}, {"scrollRequest", 1}}));

    // Recording the same place again notifies again, unlike setSearchText with an equal text,
    // because the positions are changed in place rather than assigned.
    model->recordReadingPosition("b", "b@1");
    model->recordReadingPosition("b", "b@1");
    model->recordReadingPosition("c", "c@1");  // not shown: ignored
    EXPECT_EQ(changes.take(), (std::map<std::string, int>{{"readingPositions", 2}}));

    // The history notifies twice: once as the entry of b takes on the place "b@1", and once as c
    // is added.
    model->openTopic("c");
    EXPECT_EQ(changes.take(), (std::map<std::string, int>{
                                  {"history", 2}, {"historyIndex", 1}, {"selectedTopicId", 1}, {"scrollRequest", 1}}));

    // Topics compare by id alone, so this list equals the old one and "topics" stays silent.
    // Changed titles or bodies under the same ids would not notify either.
    model->topicsDidLoad(topics({"a", "b", "help-home", "c", "getting-started", "d"}));  // the same ids
    EXPECT_EQ(changes.take().count("topics"), 0u);
}

// --- Categories ---------------------------------------------------------------------------

std::vector<std::string> idsOf(const std::vector<HelpTopic>& list)
{
    std::vector<std::string> ids;
    for (const HelpTopic& item : list)
        ids.push_back(item.id.toStdString());
    return ids;
}

TEST_F(HelpWindowModelTest, TopicsPerCategoryInTopicOrder)
{
    using enum HelpCategory;
    std::unique_ptr<HelpWindowModel> model = makeModel();
    // The two lessons are separated by a reference topic, which shows that filtering keeps their
    // order.
    model->topicsDidLoad({topic("x", lessons), topic("y", reference), topic("z", lessons)});
    EXPECT_EQ(idsOf(model->topicsInCategory(lessons)), (std::vector<std::string>{"x", "z"}));
    EXPECT_EQ(idsOf(model->topicsInCategory(reference)), (std::vector<std::string>{"y"}));
    EXPECT_TRUE(model->topicsInCategory(resources).empty());
}

TEST_F(HelpWindowModelTest, FeaturedTopicPerCategoryWithItsFallbacks)
{
    using enum HelpCategory;
    struct Case {
        const char* name;
        std::vector<HelpTopic> topics;
        HelpCategory category;
        const char* featured;  // "" for none
    };
    // A category has a preferred id, which counts only if the topic is in that category:
    // "every-control" filed under lessons leaves "r1", the first reference topic, as the choice.
    // Without the preferred topic, the first one that isn't the home topic is taken. A lone "only"
    // is the home topic by position and is skipped, so nothing is featured, yet "getting-started"
    // is featured even as home because it is preferred.
    const Case cases[] = {
        {"PreferredTopic", {topic("r1"), topic("every-control")}, reference, "every-control"},
        {"PreferredTopicOfAnotherCategory", {topic("every-control", lessons), topic("r1"), topic("r2")}, reference, "r1"},
        {"HomeTopicSkipped", {topic("help-home", gettingStarted), topic("intro", gettingStarted)}, gettingStarted, "intro"},
        {"FirstTopicIsHomeWhenNothingElse", {topic("only", gettingStarted)}, gettingStarted, ""},
        {"EachPreferredId",
         {topic("portrait-subject-and-healing", lessons), topic("portrait-troubleshooting", troubleshooting),
          topic("shortcuts", resources), topic("getting-started", gettingStarted)},
         troubleshooting, "portrait-troubleshooting"},
        {"LessonsPreferred", {topic("l0", lessons), topic("portrait-subject-and-healing", lessons)}, lessons,
         "portrait-subject-and-healing"},
        {"ShortcutsPreferred", {topic("glossary", resources), topic("shortcuts", resources)}, resources, "shortcuts"},
        {"GettingStartedPreferredEvenAsHome", {topic("getting-started", gettingStarted)}, gettingStarted, "getting-started"},
        {"EmptyCategory", {topic("r1")}, lessons, ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // A new model for each row keeps the selection and history of one row out of the next.
        std::unique_ptr<HelpWindowModel> model = makeModel();
        model->topicsDidLoad(row.topics);
        const std::optional<HelpTopic> featured = model->featuredTopic(row.category);
        EXPECT_EQ(featured ? featured->id.toStdString() : "", row.featured);
    }
}

TEST_F(HelpWindowModelTest, SearchResultsFollowTheSearchText)
{
    std::unique_ptr<HelpWindowModel> model = makeModel();
    std::vector<HelpTopic> list = topics({"dust-removal", "curves"});
    // The helper gives the id as title, so the search words are put into the title here, in
    // another order than in the id.
    list[0].title = "Remove dust";
    model->topicsDidLoad(list);
    // An empty search text gives no results rather than the whole list.
    EXPECT_TRUE(model->searchResults().empty());
    // The question contains words that the title lacks, and the topic is found nonetheless.
    // "curves" shares no word with it and stays out.
    model->setSearchText("how do I remove dust");
    ASSERT_EQ(model->searchResults().size(), 1u);
    EXPECT_EQ(model->searchResults()[0].topic.id, "dust-removal");
    EXPECT_EQ(model->searchResults()[0].score, 2000);
}

}  // namespace
}  // namespace quessel
