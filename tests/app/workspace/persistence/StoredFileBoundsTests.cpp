// Every stored file is read within a bound far above what the program writes: a larger file,
// or a link to a device that never ends, is unreadable like any other unreadable file (set
// aside where the store keeps unreadable data, started afresh where it is a cache), and never
// takes the memory of the program that starts with it.
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "app/workspace/persistence/PreferencesStore.h"
#include "app/workspace/persistence/QueueThumbnailAnalysisStore.h"
#include "app/workspace/persistence/WorkspaceStateStore.h"
#include "workspace/persistence/WorkspaceStateTestSupport.h"
#include "support/TestPaths.h"

namespace quessel {
namespace {

namespace fs = std::filesystem;

// How a store met its file: true when it took the file as unreadable.
using Opening = std::function<bool(const fs::path& folder)>;

struct StoreCase {
    const char* name;
    std::string_view fileName;
    std::size_t bound;
    Opening open;
    bool setsAside;  // else the store starts empty and replaces the file at its next write
};

const auto clock = std::make_shared<test::FixedWallClock>(test::lateOnTheFifthOfMarch());

bool preferencesFoundUnreadable(const fs::path& folder)
{
    PreferencesStore store(folder / PreferencesStore::fileName, clock);
    return std::holds_alternative<PreferencesStore::SetAside>(store.loadOutcome()) && store.keys().empty();
}

bool workspaceFoundUnreadable(const fs::path& folder)
{
    WorkspaceStateStore store(folder, clock);
    const WorkspaceStateStore::LoadOutcome outcome = store.load();
    const auto* unreadable = std::get_if<WorkspaceStateStore::Unreadable>(&outcome);
    return unreadable && unreadable->kept;
}

bool thumbnailAnalysesStartedEmpty(const fs::path& folder)
{
    QueueThumbnailAnalysisStore store(folder / QueueThumbnailAnalysisStore::fileName);
    store.load();
    return !store.lookup(folder / QueueThumbnailAnalysisStore::fileName, {}).analysis;
}

const StoreCase stores[] = {
    {"preferences", PreferencesStore::fileName, PreferencesStore::maximumFileSize, preferencesFoundUnreadable, true},
    {"workspace", WorkspaceStateStore::fileName, WorkspaceStateStore::maximumFileSize, workspaceFoundUnreadable, true},
    {"thumbnail analyses", QueueThumbnailAnalysisStore::fileName, QueueThumbnailAnalysisStore::maximumFileSize,
     thumbnailAnalysesStartedEmpty, false},
};

// How many entries of `folder` are set-aside copies of `fileName`.
int setAsideCopies(const fs::path& folder, std::string_view fileName)
{
    const std::string stem = fs::path(fileName).stem().string() + ".unreadable-";
    int copies = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(stem))
            ++copies;
    return copies;
}

TEST(StoredFileBounds, AFileLargerThanItsStoresBoundOrWithoutEndIsUnreadable)
{
    enum class Kind { oneByteOverTheBound, linkToADeviceWithoutEnd };
    for (const StoreCase& store : stores) {
        for (Kind kind : {Kind::oneByteOverTheBound, Kind::linkToADeviceWithoutEnd}) {
            SCOPED_TRACE(std::string(store.name) + (kind == Kind::oneByteOverTheBound ? ", over the bound" : ", endless"));
            test::TemporaryDirectory folder;
            const fs::path file = folder.path() / store.fileName;
            if (kind == Kind::oneByteOverTheBound) {
                { std::ofstream{file}; }
                fs::resize_file(file, store.bound + 1);
            } else {
                ASSERT_EQ(::symlink("/dev/zero", file.c_str()), 0);
            }

            EXPECT_TRUE(store.open(folder.path()));
            EXPECT_EQ(setAsideCopies(folder.path(), store.fileName), store.setsAside ? 1 : 0);
            EXPECT_EQ(fs::exists(fs::symlink_status(file)), !store.setsAside);
        }
    }
}

}  // namespace
}  // namespace quessel
