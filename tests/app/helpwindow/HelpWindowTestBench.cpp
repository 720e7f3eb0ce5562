/*
 * Builds and takes down the surroundings that the Help window tests run in. The constructor can
 * fill a temporary folder with five Markdown topics and then gives the controller pointers to the
 * bench's own members, so the destructor has to withdraw them while those members still exist. In
 * between, loading goes on while a test runs the manual scheduler through finishLoading.
 */
#include "helpwindow/HelpWindowTestBench.h"

#include "app/help/core/HelpWindowModel.h"
#include "help/HelpTestSupport.h"

#include <QImageReader>

namespace quessel::test {

// The topics differ in their metadata: getting-started has an empty summary and no category,
// shortcuts has neither an order nor a heading.
void writeHelpWindowFixtureTopics(const QString& root)
{
    writeFile(root, "Help/Topics/help-home.md",
              "<!-- title: Quessel Help -->\n<!-- order: 0 -->\n<!-- category: getting-started -->\n"
              "<!-- summary: Everything about turning negatives into pictures. -->\n# Quessel Help\n\nWelcome.\n");
    writeFile(root, "Help/Topics/getting-started.md",
              "<!-- title: Getting Started -->\n<!-- order: 1 -->\n<!-- summary: -->\n# Getting Started\n\n"
              "Add a scan to the queue.\n");
    writeFile(root, "Help/Topics/tone-curve.md",
              "<!-- title: Tone Curve -->\n<!-- order: 10 -->\n<!-- category: reference -->\n"
              "<!-- summary: Shape the contrast of the positive with points on a curve, drag them, remove them, "
              "and reset the whole curve when the picture has gone too far in any direction. -->\n"
              "# Tone Curve\n\nThe curve shapes contrast.\n\n## Moving *Points*\n\nDrag a point.\n\n"
              "### Removing Points\n\nDouble-click.\n\n## Reset & Undo\n\nCtrl+Z.\n");
    writeFile(root, "Help/Topics/crop-tool.md",
              "<!-- title: Crop Tool -->\n<!-- order: 20 -->\n<!-- category: reference -->\n"
              "<!-- summary: Crop the frame. -->\n# Crop Tool\n\nDrag the corners.\n");
    writeFile(root, "Help/Topics/shortcuts.md",
              "<!-- title: Keyboard Shortcuts -->\n<!-- category: resources -->\n<!-- summary: Keys. -->\n"
              "Keys without headings.\n");
}

HelpWindowTestBench::HelpWindowTestBench(bool withTopics)
{
    if (withTopics)
        writeHelpWindowFixtureTopics(root.path());
    HelpWindowController::setEnvironment({&runtime, source(), &preferences, &settings});
}

HelpWindowTestBench::~HelpWindowTestBench()
{
    // The members are destroyed after this body, so the window goes first, then the work still
    // queued is run, and only then are the environment's pointers cleared.
    HelpWindowController::closeWindow();
    drainHelpContentQueue();
    scheduler.runUntilIdle();
    HelpWindowController::setEnvironment({});
}

HelpContentSource HelpWindowTestBench::source() const
{
    // size() asks for the dimensions without loading the picture; they are invalid when the reader
    // cannot tell them.
    return {root.path(), [](const QString& filePath) { return QImageReader(filePath).size(); }};
}

void HelpWindowTestBench::finishLoading()
{
    if (HelpWindowController* controller = HelpWindowController::shared())
        finishLoading(controller->model());
}

void HelpWindowTestBench::finishLoading(const HelpWindowModel& model)
{
    scheduler.runUntil([&model] { return !model.isLoading(); });
}

}  // namespace quessel::test
