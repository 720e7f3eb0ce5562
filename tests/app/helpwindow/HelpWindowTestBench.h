#pragma once

// What the Help window needs, for the view tests: a runtime on a manual scheduler, fixture
// topics in a throwaway folder, preferences in memory and the settings with the text size.
// The bench is the Help environment while it lives; it closes the Help window when it goes.
//
//   HelpWindowTestBench bench;
//   HelpWindowController::show(QStringLiteral("tone-curve"));
//   bench.finishLoading();

#include "app/help/HelpWindowController.h"
#include "app/platform/TaskRuntime.h"
#include "app/workspace/persistence/AppSettings.h"
#include "app/workspace/persistence/PreferencesStore.h"
#include "app/workspace/persistence/SecurityScopedBookmarks.h"
#include "support/ManualScheduler.h"

#include <QTemporaryDir>

namespace quessel::test {

class HelpWindowTestBench {
public:
    // With the fixture topics, or with an empty root when `withTopics` is false.
    explicit HelpWindowTestBench(bool withTopics = true);
    ~HelpWindowTestBench();

    // Runs the scheduler until the open window's model has its topics.
    void finishLoading();
    // Runs the scheduler until `model` has its topics.
    void finishLoading(const class HelpWindowModel& model);
    HelpContentSource source() const;

    ManualScheduler scheduler;
    TaskRuntime runtime{scheduler, {.interactive = 1, .background = 1}};
    PreferencesStore preferences{std::nullopt};
    SecurityScopedBookmarks bookmarks;
    AppSettings settings{preferences, bookmarks, runtime};
    QTemporaryDir root;
};

// The fixture topics: "help-home" (getting started), "getting-started", "tone-curve" with
// headings of levels 1 to 3, "crop-tool" (tools) and "shortcuts" (resources); no lessons and no
// troubleshooting topics.
void writeHelpWindowFixtureTopics(const QString& root);

}  // namespace quessel::test
