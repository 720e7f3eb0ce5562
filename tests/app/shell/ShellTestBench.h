#pragma once

// The model over fakes (ModelTestBench) with the settings the views read, for the view tests:
//
//   ShellTestBench bench;
//   WorkspaceView view(bench.model(), bench.settings);
//
// The settings keep their preferences in memory; the model is shared without being owned, as
// the program's root shares it with the delegate.

#include <memory>
#include <string>

#include "app/workspace/persistence/AppSettings.h"
#include "app/workspace/persistence/PreferencesStore.h"
#include "app/workspace/persistence/SecurityScopedBookmarks.h"
#include "support/workspace/ModelTestBench.h"

namespace quessel::test {

class ShellTestBench {
public:
    ShellTestBench();
    ~ShellTestBench();

    WorkspaceModel& model() { return workspace.model(); }
    // The model behind a shared pointer that does not own it (it lives as long as the bench).
    const std::shared_ptr<WorkspaceModel>& sharedModel() const { return sharedModel_; }
    // Whether the model noted a call to a member not built yet that begins with `start`.
    bool modelNoted(const std::string& start) const;
    std::vector<std::string> notedCalls(const std::string& start) const;

    ModelTestBench workspace;
    PreferencesStore preferences{std::nullopt};
    SecurityScopedBookmarks bookmarks;
    AppSettings settings{preferences, bookmarks, workspace.runtime};

private:
    std::shared_ptr<WorkspaceModel> sharedModel_;
};

}  // namespace quessel::test
