#include "app/workspace/persistence/WorkspaceStateStore.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>

#include "Brisane/platform/AtomicFile.h"
#include "Brisane/platform/Json.h"
#include "app/workspace/persistence/CarriedMembers.h"
#include "app/workspace/persistence/SetAside.h"

namespace quessel {

namespace fs = std::filesystem;
using brisane::JsonError;
using brisane::JsonReader;
using brisane::JsonValue;

namespace {

bool isNoSuchFile(const std::error_code& code)
{
    return code == std::errc::no_such_file_or_directory || code == std::errc::not_a_directory;
}

// Every job readable as a job: the state itself.
std::optional<WorkspaceStateStore::State> readStrictly(const JsonValue& document)
{
    try {
        return WorkspaceStateStore::State::fromJson(JsonReader(document));
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

// The same top-level members, but a job element that is not a readable job is kept as the
// value it is, at its position. Fails as a whole when such an element cannot be carried
// exactly either.
std::optional<WorkspaceStateStore::LoadedState> readTolerantly(const JsonValue& document)
{
    try {
        const JsonReader reader(document);
        reader.requireObject();
        WorkspaceStateStore::LoadedState loaded;
        loaded.state.version = reader.integer("version");
        loaded.state.activeSourcePath = reader.optionalString("activeSourcePath");
        const std::vector<JsonReader> elements = reader.list("jobs");
        for (std::size_t i = 0; i < elements.size(); ++i) {
            try {
                loaded.state.jobs.push_back(WorkspaceStateStore::PersistedJob::fromJson(elements[i]));
            } catch (const JsonError&) {
                loaded.unreadableJobs.push_back(
                    {static_cast<std::int64_t>(i), brisane::RecipeUnknownValue::fromJson(elements[i].value())});
            }
        }
        return loaded;
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

// The version of a file this version cannot read, when a newer version wrote it.
std::optional<std::int64_t> newerVersionIn(const JsonValue& document)
{
    const JsonValue* version = document.isObject() ? document.find("version") : nullptr;
    if (version && version->kind() == JsonValue::Kind::integer &&
        version->integerValue() > WorkspaceStateStore::currentVersion)
        return version->integerValue();
    return std::nullopt;
}

std::set<std::size_t> positionsOf(const std::vector<WorkspaceStateStore::UnreadableJob>& unreadableJobs)
{
    std::set<std::size_t> positions;
    for (const auto& job : unreadableJobs)
        positions.insert(static_cast<std::size_t>(job.originalIndex));
    return positions;
}

// Puts the unreadable jobs back among the document's jobs, in the order of their old
// positions, each at its old position or the nearest one that exists: a queue unchanged since
// loading gets every one back where it was. Answers the positions they took.
std::set<std::size_t> insertUnreadableJobs(JsonValue& document,
                                           std::vector<WorkspaceStateStore::UnreadableJob> unreadableJobs)
{
    std::stable_sort(unreadableJobs.begin(), unreadableJobs.end(),
                     [](const auto& a, const auto& b) { return a.originalIndex < b.originalIndex; });
    JsonValue::Array& slots = document.members().find("jobs")->second.elements();
    std::vector<bool> carried(slots.size(), false);
    for (const auto& job : unreadableJobs) {
        const std::int64_t index = std::clamp<std::int64_t>(job.originalIndex, 0, static_cast<std::int64_t>(slots.size()));
        slots.insert(slots.begin() + index, job.json.toJson());
        carried.insert(carried.begin() + index, true);
    }
    std::set<std::size_t> positions;
    for (std::size_t i = 0; i < carried.size(); ++i)
        if (carried[i])
            positions.insert(i);
    return positions;
}

}  // namespace

WorkspaceStateStore::WorkspaceStateStore(std::optional<fs::path> dataFolder, std::shared_ptr<const WallClock> clock)
    : dataFolder_(std::move(dataFolder)), clock_(std::move(clock)), carried_(std::make_unique<CarriedMembers>())
{
}

WorkspaceStateStore::~WorkspaceStateStore() = default;

std::optional<fs::path> WorkspaceStateStore::stateFileURL() const
{
    if (!dataFolder_)
        return std::nullopt;
    return *dataFolder_ / fileName;
}

WorkspaceStateStore::LoadOutcome WorkspaceStateStore::load()
{
    return onQueue([this] { return loadOnQueue(); });
}

bool WorkspaceStateStore::save(const State& state, const std::vector<UnreadableJob>& carrying)
{
    return onQueue([&] { return saveOnQueue(state, carrying); });
}

void WorkspaceStateStore::clear()
{
    onQueue([this] { clearOnQueue(); });
}

WorkspaceStateStore::LoadOutcome WorkspaceStateStore::loadOnQueue()
{
    *carried_ = {};
    const std::optional<fs::path> file = stateFileURL();
    if (!file)
        return NoFile{};
    brisane::atomicfile::removeSavingTemporaries(*file);

    std::optional<JsonValue> document;
    try {
        const std::string bytes = brisane::atomicfile::readFile(*file, maximumFileSize);
        try {
            document = brisane::parseJson(bytes);
        } catch (const JsonError&) {
        }
    } catch (const fs::filesystem_error& error) {
        if (isNoSuchFile(error.code()))
            return NoFile{};
        if (!isResourceExhaustion(error.code()))
            return setAside(*file);
        // The file may be perfectly good: leave it where it is, and protect it as after a
        // failed set-aside, since the queue the caller now starts with is empty.
        setAsideFailed_ = true;
        return Unreadable{*file, std::nullopt};
    } catch (const std::bad_alloc&) {
        setAsideFailed_ = true;
        return Unreadable{*file, std::nullopt};
    }

    if (document) {
        if (std::optional<State> state = readStrictly(*document)) {
            *carried_ = collectCarriedMembers(*document, {});
            return LoadedState{std::move(*state), {}};
        }
        std::optional<LoadedState> tolerant = readTolerantly(*document);
        if (tolerant && !tolerant->unreadableJobs.empty()) {
            *carried_ = collectCarriedMembers(*document, positionsOf(tolerant->unreadableJobs));
            return std::move(*tolerant);
        }
        if (std::optional<std::int64_t> version = newerVersionIn(*document))
            return NewerUnreadable{*version};
    }
    return setAside(*file);
}

WorkspaceStateStore::Unreadable WorkspaceStateStore::setAside(const fs::path& file)
{
    std::optional<fs::path> kept = setAsideUnreadableFile(file, clock_->now());
    if (!kept)
        setAsideFailed_ = true;
    return Unreadable{file, std::move(kept)};
}

bool WorkspaceStateStore::saveOnQueue(const State& state, const std::vector<UnreadableJob>& carrying)
{
    const std::optional<fs::path> file = stateFileURL();
    if (!file || setAsideFailed_)
        return false;
    std::error_code folderError;
    fs::create_directories(file->parent_path(), folderError);
    if (folderError)
        return false;

    JsonValue document = state.toJson();
    const std::set<std::size_t> carriedSlots =
        carrying.empty() ? std::set<std::size_t>{} : insertUnreadableJobs(document, carrying);
    std::vector<UnknownJobMembers> pairedJobMembers = mergeCarriedMembers(document, *carried_, carriedSlots);
    std::string text;
    try {
        text = brisane::writeJson(document, brisane::JsonKeyOrder::lexicographic, brisane::JsonLayout::pretty);
    } catch (const JsonError&) {
        return false;  // a recipe holding a number that is not finite, a path that is not UTF-8
    }
    // Entries that found no job are dropped now, whether or not the write succeeds.
    carried_->jobs = std::move(pairedJobMembers);
    try {
        brisane::atomicfile::writeFileThroughSavingTemporary(*file, text);
    } catch (const fs::filesystem_error&) {
        return false;
    }
    return true;
}

void WorkspaceStateStore::clearOnQueue()
{
    const std::optional<fs::path> file = stateFileURL();
    if (!file || setAsideFailed_)
        return;
    std::error_code ignored;
    fs::remove(*file, ignored);
    *carried_ = {};
}

}  // namespace quessel
