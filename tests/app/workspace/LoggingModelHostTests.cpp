// The host the program uses until the shell shows alerts of its own: it answers Cancel where
// there is one, else the default button, and cancels every panel.

#include <gtest/gtest.h>

#include "app/workspace/services/LoggingModelHost.h"

namespace quessel {
namespace {

std::size_t answerOf(Answer<std::size_t> answer)
{
    EXPECT_TRUE(answer.isAnswered());
    return answer.await_resume();
}

TEST(LoggingModelHost, AnswersCancelWhereThereIsOne)
{
    struct Case {
        const char* name;
        std::vector<ModelHost::AlertButton> buttons;
        std::size_t expected;
    };
    const Case cases[] = {
        {"Cancel second", {{"Clear Workspace", "tip"}, {"Cancel", "tip"}}, 1},
        {"Cancel first", {{"Cancel", "tip"}, {"Quit", "tip"}}, 0},
        {"no Cancel: the default button", {{"OK", "tip"}}, 0},
        {"no buttons", {}, 0},
    };
    LoggingModelHost host;
    for (const Case& c : cases) {
        ModelHost::Alert alert;
        alert.message = "Clear the queue and remove the saved workspace?";
        alert.buttons = c.buttons;
        EXPECT_EQ(answerOf(host.runAlert(alert)), c.expected) << c.name;
    }
}

TEST(LoggingModelHost, PanelsAnswerCancelledAndNothingIsOpened)
{
    LoggingModelHost host;
    Answer<std::vector<std::filesystem::path>> open = host.runOpenPanel({});
    ASSERT_TRUE(open.isAnswered());
    EXPECT_TRUE(open.await_resume().empty());
    Answer<std::optional<std::filesystem::path>> save = host.runSavePanel({});
    ASSERT_TRUE(save.isAnswered());
    EXPECT_FALSE(save.await_resume());
    host.writeClipboard({{"text/plain", "{}"}});
    EXPECT_FALSE(host.readClipboard("text/plain"));
    EXPECT_FALSE(host.openFiles({"/tmp/a.tif"}, std::nullopt));
}

}  // namespace
}  // namespace quessel
