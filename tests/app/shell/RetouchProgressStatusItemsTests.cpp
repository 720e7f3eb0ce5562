// The main window's status strip shows the preview's full-resolution denoise, local denoise and
// sharpen runs while the model's progress values are set, and drops each card when its value is
// cleared.

#include <gtest/gtest.h>

#include "ShellTestBench.h"
#include "app/shell/StatusStrip.h"
#include "app/viewkit/StatusStripItems.h"
#include "app/shell/WorkspaceView.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {
namespace {

// Reduces each item to its id and message in strip order, so one comparison covers which cards
// exist, their text and their sequence. Progress is left out and needs its own check.
std::vector<std::pair<std::string, std::string>> cardsOf(const StatusStrip& strip)
{
    std::vector<std::pair<std::string, std::string>> cards;
    for (const StatusStripItem& item : strip.items())
        cards.emplace_back(item.id, item.message);
    return cards;
}

TEST(RetouchProgressStatusItems, TheWindowShowsEachRunWhileItsValueIsSetAndDropsItWhenCleared)
{
    test::ShellTestBench bench;
    WorkspaceView window(bench.model(), bench.settings);
    window.resize(1480, 1000);
    // In Qt a child widget reports isVisible() only once its window is shown, so the visibility
    // check further down depends on this.
    window.show();
    StatusStrip& strip = window.statusStrip();
    WorkspaceModel& model = bench.model();
    EXPECT_TRUE(strip.items().empty());

    // Zero is a set value, distinct from std::nullopt, so a run at 0.0 must already have a card.
    model.setDenoiseFullProgress(0.0);
    model.setDenoiseLocalizedProgress(0.25);
    model.setSharpenFullProgress(0.5);
    using Cards = std::vector<std::pair<std::string, std::string>>;
    // Nothing here pumps events after the setters, so the cards must be in place once they return.
    EXPECT_EQ(cardsOf(strip), (Cards{{"denoise", "Denoising the full image. This takes a moment\u2026"},
                                     {"denoise-local", "Refreshing denoise after the healing repair\u2026"},
                                     {"sharpen", "Sharpening the full image\u2026"}}));
    EXPECT_TRUE(strip.isVisible());
    // Stops the test on a wrong count, since indexing item 2 below would then be out of range.
    ASSERT_EQ(strip.items().size(), 3u);
    EXPECT_EQ(strip.items()[2].progress, 0.5);
    strip.grab();

    // Clearing the middle run must leave its neighbours in order.
    model.setDenoiseLocalizedProgress(std::nullopt);
    EXPECT_EQ(cardsOf(strip), (Cards{{"denoise", "Denoising the full image. This takes a moment\u2026"},
                                     {"sharpen", "Sharpening the full image\u2026"}}));
    model.setDenoiseFullProgress(std::nullopt);
    model.setSharpenFullProgress(std::nullopt);
    EXPECT_TRUE(strip.items().empty());
    EXPECT_FALSE(strip.isVisible());
}

}  // namespace
}  // namespace quessel
