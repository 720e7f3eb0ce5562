// A Help window model over real topic files: it loads them on the Help content queue, opens on
// its home topic and follows "help:" links of the articles to their headings.
#include "HelpTestSupport.h"

#include "app/help/core/HelpBlockParser.h"
#include "app/help/core/HelpContentLoader.h"
#include "app/help/core/HelpWindowModel.h"

#include "support/Gate.h"
#include "support/ManualScheduler.h"

#include "app/platform/TaskRuntime.h"

#include "Brisane/platform/SerialQueue.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <variant>

namespace quessel {
namespace {

using test::ManualScheduler;
using test::writeFile;

// The link targets of an article, in reading order.
QStringList linksOf(const HelpTopic& topic)
{
    QStringList links;
    // Adds one entry per run, so a link whose text is split into several runs would be listed once
    // for each of them.
    auto collect = [&links](const HelpAttributedText& text) {
        for (const HelpTextRun& run : text.runs) {
            if (!run.link.isEmpty())
                links.append(run.link);
        }
    };
    // Only paragraphs and unordered lists are searched, which covers the links in the fixture
    // topics. A link added to a table, a quote or an ordered list would not be listed.
    for (const HelpBlock& block : parseHelpBlocks(topic.body, 1.0)) {
        if (const auto* paragraph = std::get_if<HelpParagraph>(&block))
            collect(paragraph->text);
        else if (const auto* list = std::get_if<HelpUnorderedList>(&block))
            std::for_each(list->items.begin(), list->items.end(), collect);
    }
    return links;
}

QStringList headingTargetsOf(const HelpTopic& topic)
{
    QStringList targets;
    for (const HelpBlock& block : parseHelpBlocks(topic.body, 1.0)) {
        // Joins id and anchor in the form that scroll requests use: the heading "Undo & Redo" of
        // shortcuts becomes "shortcuts#undo-redo".
        if (const auto* heading = std::get_if<HelpHeading>(&block))
            targets.append(topic.id + u'#' + heading->anchor);
    }
    return targets;
}

void writeFixtureTopics(const QString& root)
{
    // The three topics lie in three different places and have the orders 0, 10 and, by default,
    // 1000. The second link hides its target behind a capital scheme and "%63", which decodes to
    // "c", so it names "shortcuts".
    writeFile(root, "Help/Topics/help-home.md",
              "<!-- title: Quessel Help -->\n<!-- order: 0 -->\n# Welcome\n\n"
              "- Start with [the tone curve](help:tone-curve#moving-points).\n"
              "- Keys are in [Shortcuts](HELP:short%63uts#undo-redo).\n"
              "- Or read [the web](https://example.org).\n");
    writeFile(root, "Topics/tone-curve.md",
              "<!-- topic-id: tone-curve -->\n<!-- title: Tone Curve -->\n<!-- order: 10 -->\n"
              "# Tone Curve\n\n## Moving Points\n\nDrag a point. See [Undo](help:shortcuts#undo-redo).\n");
    writeFile(root, "shortcuts.md",
              "<!-- title: Keyboard Shortcuts -->\n<!-- category: resources -->\n# Shortcuts\n\n## Undo & Redo\n\n"
              "| Key | Action |\n|---|---|\n| Ctrl+Z | Undo |\n");
}

const HelpTopic& topicWithId(const HelpWindowModel& model, const QString& id)
{
    // The id must be that of a loaded topic, since the iterator found is dereferenced at once.
    return *std::find_if(model.topics().begin(), model.topics().end(), [&id](const HelpTopic& topic) { return topic.id == id; });
}

TEST(HelpWindowEndToEnd, LoadsOpensHomeAndFollowsLinksToHeadings)
{
    QTemporaryDir root;
    writeFixtureTopics(root.path());
    ManualScheduler scheduler;
    TaskRuntime runtime(scheduler, {.interactive = 1, .background = 1});
    HelpWindowModel model(runtime, HelpContentSource{root.path(), test::imageHeaderSize}, std::nullopt);
    // The topics can't have arrived yet, because nothing has driven the scheduler.
    EXPECT_TRUE(model.isLoading());

    ASSERT_TRUE(scheduler.runUntil([&] { return !model.isLoading(); }));
    ASSERT_EQ(model.topics().size(), 3u);
    EXPECT_EQ(model.selectedTopicId(), "help-home");
    // The opening on the home topic is itself the first history entry, without an anchor.
    EXPECT_EQ(model.history(), (std::vector<HelpLocation>{{"help-home", std::nullopt}}));

    const QStringList homeLinks = linksOf(topicWithId(model, "help-home"));
    // The web link counts too. The assertion guards the indexes used from here on.
    ASSERT_EQ(homeLinks.size(), 3);
    EXPECT_TRUE(model.openHelpLink(homeLinks[0]));
    EXPECT_EQ(model.selectedTopicId(), "tone-curve");
    ASSERT_TRUE(model.scrollRequest());
    // The link's target must name a heading that the parser really produces, so a change in how
    // anchors are formed fails here.
    EXPECT_TRUE(headingTargetsOf(topicWithId(model, "tone-curve")).contains(*model.scrollRequest()->anchor));

    const QStringList curveLinks = linksOf(topicWithId(model, "tone-curve"));
    ASSERT_EQ(curveLinks.size(), 1);
    EXPECT_TRUE(model.openHelpLink(curveLinks[0]));
    EXPECT_EQ(model.selectedTopicId(), "shortcuts");
    EXPECT_EQ(model.scrollRequest()->anchor, "shortcuts#undo-redo");
    EXPECT_TRUE(headingTargetsOf(topicWithId(model, "shortcuts")).contains(*model.scrollRequest()->anchor));

    model.goHome();
    model.recordReadingPosition("help-home", "help-home@top");  // as the article page reports it
    EXPECT_TRUE(model.openHelpLink(homeLinks[1]));  // the scheme in capitals, a percent-encoded letter
    EXPECT_EQ(model.scrollRequest()->anchor, "shortcuts#undo-redo");
    // A web link is refused and leaves the history alone, so the step back below starts from
    // shortcuts.
    EXPECT_FALSE(model.openHelpLink(homeLinks[2]));

    // The history is now help-home, tone-curve, shortcuts, help-home, shortcuts. Going back lands
    // on the fourth entry and restores the position recorded there.
    model.goBack();
    EXPECT_EQ(model.selectedTopicId(), "help-home");
    EXPECT_EQ(model.scrollRequest()->anchor, "help-home@top");
    EXPECT_TRUE(model.canGoForward());

    model.setSearchText("keyboard undo");
    // The tone curve topic mentions "Undo" but not "keyboard", so only the shortcuts topic matches
    // both words.
    ASSERT_EQ(model.searchResults().size(), 1u);
    EXPECT_EQ(model.searchResults()[0].topic.id, "shortcuts");
    EXPECT_EQ(model.searchResults()[0].score, 1040);
    test::drainHelpContentQueue();
}

TEST(HelpWindowEndToEnd, ARequestWhileLoadingOpensThatTopic)
{
    QTemporaryDir root;
    writeFixtureTopics(root.path());
    ManualScheduler scheduler;
    TaskRuntime runtime(scheduler, {.interactive = 1, .background = 1});
    HelpWindowModel model(runtime, HelpContentSource{root.path(), {}}, QString("tone-curve"));
    // Replaces the topic given to the constructor, since the load has not finished.
    model.openTopic("shortcuts");
    ASSERT_TRUE(scheduler.runUntil([&] { return !model.isLoading(); }));
    EXPECT_EQ(model.selectedTopicId(), "shortcuts");
    test::drainHelpContentQueue();
}

TEST(HelpWindowEndToEnd, AWindowClosedWhileLoadingReceivesNothing)
{
    QTemporaryDir root;
    writeFixtureTopics(root.path());
    // An image that exists makes the load call the measuring function below, where the gate can
    // hold it.
    writeFile(root.path(), "image-topic.md", "![Scan](scan.png)");
    writeFile(root.path(), "scan.png", "x");
    auto gate = std::make_shared<test::Gate>();
    ManualScheduler scheduler;
    TaskRuntime runtime(scheduler, {.interactive = 1, .background = 1});
    // The function owns a share of the gate, so the gate lives as long as a copy of the function
    // does, even after the model is gone.
    auto model = std::make_unique<HelpWindowModel>(runtime, HelpContentSource{root.path(), [gate](const QString&) {
                                                                                  gate->wait();
                                                                                  return QSize(1, 1);
                                                                              }},
                                                   std::nullopt);
    bool topicsArrived = false;
    // Connected before the scheduler runs, so an arrival can't be missed.
    QObject::connect(model.get(), &HelpWindowModel::topicsChanged, [&] { topicsArrived = true; });
    scheduler.runUntilIdle();
    // Makes sure that the load is in the middle of measuring when the model is destroyed. Without
    // this wait the model could go before the load had begun.
    gate->awaitWaiters(1);
    model.reset();
    // The order matters from here: the load is let go, the queue runs dry, and then the scheduler
    // delivers whatever was handed to it. Checking any sooner could pass merely because the result
    // was still on its way.
    gate->open();
    test::drainHelpContentQueue();
    scheduler.runUntilIdle();
    EXPECT_FALSE(topicsArrived);
}

}  // namespace
}  // namespace quessel
