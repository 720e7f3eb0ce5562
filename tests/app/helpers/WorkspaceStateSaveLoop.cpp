// Saves the workspace through the real store, again and again, until it is killed: each state
// names its save's number in "activeSourcePath" ("/frames/N.tif"), and N is printed on a line
// of its own once that save has returned true. The crash test kills it at random moments.
//
//   workspace_state_save_loop DATA_FOLDER
#include <cstdio>
#include <string>

#include "app/workspace/persistence/WorkspaceStateStore.h"

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DATA_FOLDER\n", argv[0]);
        return 2;
    }
    quessel::WorkspaceStateStore store{std::filesystem::path(argv[1])};
    for (long number = 1;; ++number) {
        quessel::WorkspaceStateStore::State state;
        for (int frame = 0; frame < 4; ++frame) {
            quessel::WorkspaceStateStore::PersistedJob job;
            job.sourcePath = "/frames/" + std::to_string(number) + "-" + std::to_string(frame) + ".tif";
            job.recipe.exposure = static_cast<double>(number % 100) / 100;
            state.jobs.push_back(std::move(job));
        }
        state.activeSourcePath = "/frames/" + std::to_string(number) + ".tif";
        if (!store.save(state, {})) {
            std::fprintf(stderr, "save %ld failed\n", number);
            return 1;
        }
        std::printf("%ld\n", number);
        std::fflush(stdout);
    }
}
