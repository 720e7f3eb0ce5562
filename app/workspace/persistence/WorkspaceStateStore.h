#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/model/RecipeUnknownValue.h"
#include "Brisane/platform/SerialQueue.h"
#include "Brisane/platform/Uuid.h"
#include "app/platform/WallClock.h"
#include "app/workspace/persistence/PersistedPersonLabel.h"
#include "app/workspace/persistence/PersistedUnreadableJob.h"
#include "app/workspace/persistence/PersistedWorkspaceJob.h"

namespace quessel {

struct CarriedMembers;

// The workspace file "WorkspaceState.json" in the data folder: the queue of frames with their
// recipes, person labels, applied film bases and exported files, kept across launches.
//
// Two rules of conduct. A file the store cannot read is never deleted or overwritten: it is
// moved aside under a time-stamped name, and when even that fails the store refuses to write
// or remove the file for the rest of its life. Members and whole jobs written by a newer
// version are written back in their places by every later save.
//
// load, save and clear run on the store's serial queue "com.orvel.Quessel.stateStore", one at
// a time in call order: called from elsewhere they wait for their turn there; called from a
// work item of that queue (the model's queue awaitable) they run at once. The store shows and
// logs nothing; every outcome is a return value.
class WorkspaceStateStore {
public:
    // Any JSON value that can be written back exactly.
    using JSONValue = brisane::RecipeUnknownValue;

    static constexpr std::string_view fileName = "WorkspaceState.json";
    // The format version this version writes; a file of a greater version is a newer one's.
    static constexpr std::int64_t currentVersion = 2;
    // Far above any queue this program writes: a larger file, or one that never ends, is unreadable.
    static constexpr std::size_t maximumFileSize = 256u << 20;

    // The label of one person instance in a frame.
    using PersonLabel = PersistedPersonLabel;

    // One frame (PersistedWorkspaceJob.h).
    using PersistedJob = PersistedWorkspaceJob;

    // The file's top-level object.
    struct State {
        std::int64_t version = currentVersion;     // required
        std::vector<PersistedJob> jobs;            // required; the queue in order
        std::optional<std::string> activeSourcePath;  // the active frame's sourcePath

        // Throws JsonError, also when a single job cannot be read.
        static State fromJson(const brisane::JsonReader& reader);
        brisane::JsonValue toJson() const;
        // "version", "jobs" and "activeSourcePath".
        static const brisane::JsonKeySet& jsonKeys();

        friend bool operator==(const State&, const State&) = default;
    };

    // A job this version cannot read, exactly as it stood in the file.
    using UnreadableJob = PersistedUnreadableJob;

    struct LoadedState {
        State state;  // version and active path as read; the readable jobs in file order
        std::vector<UnreadableJob> unreadableJobs;  // in file order; empty when all were read

        friend bool operator==(const LoadedState&, const LoadedState&) = default;
    };

    // The outcomes of load, besides `LoadedState`.
    // The file is not usable. `kept` is where it was set aside; absent when it could not be
    // moved (or could not even be read for want of resources), and then saves and clears are
    // refused for the rest of the store's life, so that the file stays as it is.
    struct Unreadable {
        std::filesystem::path original;
        std::optional<std::filesystem::path> kept;

        friend bool operator==(const Unreadable&, const Unreadable&) = default;
    };
    // A newer version wrote the file in a shape this one cannot read; the file is untouched.
    struct NewerUnreadable {
        std::int64_t version = 0;

        friend bool operator==(const NewerUnreadable&, const NewerUnreadable&) = default;
    };
    // There is no file, or no data folder.
    struct NoFile {
        friend bool operator==(const NoFile&, const NoFile&) = default;
    };
    using LoadOutcome = std::variant<LoadedState, Unreadable, NewerUnreadable, NoFile>;

    // The store of the file in `dataFolder` (none: nothing is ever read or written). The set-
    // aside names take their time stamp from `clock`.
    explicit WorkspaceStateStore(std::optional<std::filesystem::path> dataFolder,
                                 std::shared_ptr<const WallClock> clock = std::make_shared<SystemWallClock>());
    ~WorkspaceStateStore();
    WorkspaceStateStore(const WorkspaceStateStore&) = delete;
    WorkspaceStateStore& operator=(const WorkspaceStateStore&) = delete;

    // dataFolder / "WorkspaceState.json", or none.
    std::optional<std::filesystem::path> stateFileURL() const;
    // The queue every operation runs on.
    brisane::SerialQueue& queue() { return queue_; }

    // Reads the file (removing what interrupted saves left beside it first). Never throws.
    LoadOutcome load();
    // Writes `state`, with `carrying` (the unreadable jobs of the last load) back at their
    // positions and the members a newer version wrote. True when the file was written.
    bool save(const State& state, const std::vector<UnreadableJob>& carrying);
    // Removes the file (a missing file is fine) and forgets the carried members.
    void clear();

private:
    LoadOutcome loadOnQueue();
    bool saveOnQueue(const State& state, const std::vector<UnreadableJob>& carrying);
    void clearOnQueue();
    Unreadable setAside(const std::filesystem::path& file);

    template <class Work>
    auto onQueue(Work work)
    {
        return queue_.isCurrent() ? work() : queue_.sync(work);
    }

    const std::optional<std::filesystem::path> dataFolder_;
    const std::shared_ptr<const WallClock> clock_;
    // Touched only on the queue.
    bool setAsideFailed_ = false;  // set once, never cleared
    std::unique_ptr<CarriedMembers> carried_;
    // Declared last: it ends first, running what is still queued while the rest is alive.
    brisane::SerialQueue queue_{"com.orvel.Quessel.stateStore"};
};

}  // namespace quessel
