/*
 * Keeps preferences in a map in memory and mirrors them to a JSON file. The constructor loads the
 * file once, which also decides for good whether the store may write. Each change updates the map
 * under mutex_ and queues a write unless one is already waiting. The write copies the map under
 * the lock, then encodes and saves the copy without it, while dirty_ records whether memory is
 * ahead of the file. A flush runs the same write on the same serial queue, so two writes never
 * overlap.
 */
#include "app/workspace/persistence/PreferencesStore.h"

#include <cerrno>
#include <new>
#include <system_error>
#include <utility>

#include "Brisane/platform/AtomicFile.h"
#include "Brisane/platform/Base64.h"
#include "Brisane/platform/Json.h"
#include "app/workspace/persistence/ApplicationFolders.h"
#include "app/workspace/persistence/SetAside.h"

namespace quessel {

namespace fs = std::filesystem;
using brisane::JsonReader;
using brisane::JsonValue;

namespace {

// The one member of the object that stands for bytes.
constexpr std::string_view bytesTag = "base64";

JsonValue jsonOf(const PreferenceValue& value)
{
    return std::visit(
        [](const auto& v) -> JsonValue {
            using T = std::decay_t<decltype(v)>;
            // JSON has no kind for bytes, so they are wrapped in an object to keep them apart from
            // text on reading: the bytes 1, 2, 3 become {"base64": "AQID"}.
            if constexpr (std::is_same_v<T, PreferenceBytes>) {
                JsonValue tagged = JsonValue::object();
                tagged.set(std::string(bytesTag), brisane::base64Encode(v));
                return tagged;
            } else {
                return JsonValue(v);
            }
        },
        value);
}

PreferenceValue preferenceOf(const JsonReader& reader)
{
    const JsonValue& json = reader.value();
    switch (json.kind()) {
    case JsonValue::Kind::string: return json.stringValue();
    case JsonValue::Kind::boolean: return json.boolValue();
    case JsonValue::Kind::integer: return json.integerValue();
    case JsonValue::Kind::number: return json.numberValue();
    case JsonValue::Kind::object: {
        // Bytes are the one kind stored as an object, so an extra or different member means the
        // value was not written by jsonOf.
        if (json.members().size() != 1 || !json.find(bytesTag))
            reader.fail("is not bytes ({\"base64\": text})");
        auto bytes = brisane::base64Decode(reader.string(bytesTag));
        if (!bytes)
            reader.member(bytesTag).fail("is not Base64");
        return std::move(*bytes);
    }
    // Refused rather than turned into a double, which could lose digits and would change the
    // value's kind.
    case JsonValue::Kind::unsignedInteger: reader.fail("is too large for a whole-number preference");
    case JsonValue::Kind::null:
    case JsonValue::Kind::array: break;
    }
    reader.fail("is not text, a flag, a number or bytes");
}

template <class T>
std::optional<T> ofKind(const std::optional<PreferenceValue>& value)
{
    if (!value)
        return std::nullopt;
    // Matches the exact kind without converting: a stored whole number 1 is not a flag.
    if (const T* typed = std::get_if<T>(&*value))
        return *typed;
    return std::nullopt;
}

bool isMissingFile(const fs::filesystem_error& error)
{
    return error.code() == std::errc::no_such_file_or_directory;
}

}  // namespace

std::optional<fs::path> PreferencesStore::standardFileURL()
{
    auto folder = configurationFolder();
    if (!folder)
        return std::nullopt;
    return *folder / fileName;
}

PreferencesStore::PreferencesStore(std::optional<fs::path> file, std::shared_ptr<const WallClock> clock)
    : file_(std::move(file))
    , clock_(std::move(clock))
{
    // No lock is needed here, as no other thread can reach the store yet and nothing is queued.
    loadOutcome_ = load();
}

PreferencesStore::~PreferencesStore()
{
    // Gives a write that failed earlier one more try; such a failure leaves dirty_ set but nothing
    // queued, so ending the queue alone would not save it.
    flush();
}

// A value that JSON cannot carry (a number that is not finite, text or a key that is not
// UTF-8) is left out of the file and kept in memory, so that it cannot stop every later save.
std::string PreferencesStore::fileText(const PreferenceValues& values)
{
    JsonValue document = JsonValue::object();
    for (const auto& [key, value] : values) {
        // Each entry is first written alone, key and value together, so a failure shows which one
        // to leave out. Writing the whole document at once would lose every entry to a single bad
        // one.
        JsonValue member = JsonValue::object();
        member.set(key, jsonOf(value));
        try {
            brisane::writeJson(member, brisane::JsonKeyOrder::lexicographic, brisane::JsonLayout::compact);
        } catch (const brisane::JsonError&) {
            continue;
        }
        document.set(key, std::move(member.members().begin()->second));
    }
    return brisane::writeJson(document, brisane::JsonKeyOrder::lexicographic) + "\n";
}

PreferenceValues PreferencesStore::valuesOfFileText(std::string_view text)
{
    const JsonValue document = brisane::parseJson(text);
    const JsonReader reader(document);
    reader.requireObject();
    PreferenceValues values;
    // One member of an unsupported kind throws and rejects the whole text, so a caller gets all
    // the values or none.
    for (const auto& [key, member] : reader.entries())
        values.emplace(key, preferenceOf(member));
    return values;
}

PreferencesStore::LoadOutcome PreferencesStore::load()
{
    if (!file_)
        return NoFile{};
    brisane::atomicfile::removeSavingTemporaries(*file_);  // what an interrupted save left
    try {
        // Assigned only once the whole text has been decoded; if anything throws, values_ stays
        // empty.
        values_ = valuesOfFileText(brisane::atomicfile::readFile(*file_, maximumFileSize));
        writesFile_ = true;
        return Read{};
    } catch (const fs::filesystem_error& error) {
        if (isMissingFile(error)) {
            // A missing file holds nothing to protect, so the first change may create it.
            writesFile_ = true;
            return NoFile{};
        }
        // Running out of resources says nothing about the file's content. writesFile_ stays false,
        // so changes live in memory only. Other file errors and JSON errors go on to the set-aside
        // below.
        if (isResourceExhaustion(error.code()))
            return KeptUnreadable{*file_};  // the file may be good: left where it is, never written
    } catch (const brisane::JsonError&) {
    } catch (const std::bad_alloc&) {
        return KeptUnreadable{*file_};  // the file may be good: left where it is, never written
    }
    // Unreadable: moved aside, never overwritten.
    if (auto kept = setAsideUnreadableFile(*file_, clock_->now())) {
        // Allowed only after the old file has moved away; otherwise the next save would replace
        // it.
        writesFile_ = true;
        return SetAside{*file_, *kept};
    }
    return KeptUnreadable{*file_};
}

bool PreferencesStore::writesFile() const
{
    // Read without the lock because it no longer changes after construction.
    return writesFile_;
}

std::vector<std::string> PreferencesStore::keys() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> keys;
    keys.reserve(values_.size());
    for (const auto& [key, value] : values_)
        keys.push_back(key);
    return keys;
}

std::optional<PreferenceValue> PreferencesStore::value(std::string_view key) const
{
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    if (found == values_.end())
        return std::nullopt;
    // Returns a copy, since another thread may change or erase the entry once the lock is
    // released.
    return found->second;
}

std::optional<std::string> PreferencesStore::string(std::string_view key) const
{
    return ofKind<std::string>(value(key));
}

std::optional<bool> PreferencesStore::flag(std::string_view key) const
{
    return ofKind<bool>(value(key));
}

std::optional<std::int64_t> PreferencesStore::integer(std::string_view key) const
{
    return ofKind<std::int64_t>(value(key));
}

std::optional<double> PreferencesStore::number(std::string_view key) const
{
    // Fetched once, so both kinds are tested on the same value even if another thread changes it.
    // A stored 2 is returned as 2.0; whole numbers beyond 2^53 may be rounded.
    auto stored = value(key);
    if (auto whole = ofKind<std::int64_t>(stored))
        return static_cast<double>(*whole);
    return ofKind<double>(stored);
}

std::optional<PreferenceBytes> PreferencesStore::bytes(std::string_view key) const
{
    return ofKind<PreferenceBytes>(value(key));
}

void PreferencesStore::set(std::string key, PreferenceValue value)
{
    std::lock_guard lock(mutex_);
    values_.insert_or_assign(std::move(key), std::move(value));
    // Called under the same lock as the change, so no write can take its copy between the two.
    noteChange();
}

void PreferencesStore::remove(std::string_view key)
{
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    // Removing a key that is not there changes nothing and so causes no write.
    if (found == values_.end())
        return;
    values_.erase(found);
    noteChange();
}

// With mutex_ held.
void PreferencesStore::noteChange()
{
    dirty_ = true;
    // One waiting write is enough, because it copies the values when it runs: of three quick
    // changes the first queues it, the other two return here, and all three are saved together.
    if (!writesFile_ || writeQueued_)
        return;
    writeQueued_ = true;
    queue_.async([this] { writeOnQueue(); });
}

bool PreferencesStore::flush()
{
    if (!writesFile_)
        return false;
    auto written = [this] {
        writeOnQueue();
        std::lock_guard lock(mutex_);
        return !dirty_;
    };
    // Waiting on the queue from its own thread would never end, so there the write runs directly.
    // From elsewhere it takes its turn after the writes already queued.
    return queue_.isCurrent() ? written() : queue_.sync(written);
}

// Writes the values as they are now, when they differ from the file. A failed write leaves
// the store dirty: the next change or flush tries again.
void PreferencesStore::writeOnQueue()
{
    PreferenceValues snapshot;
    {
        // Held only for the copy, so readers and setters do not wait for the disk.
        std::lock_guard lock(mutex_);
        // Cleared under the same lock as the copy: a change made after it finds the flag false and
        // queues a new write.
        writeQueued_ = false;
        if (!dirty_ || !writesFile_)
            return;
        snapshot = values_;
        // Cleared before saving, not after, so that a change made during the save sets it again
        // and is not forgotten when the save succeeds.
        dirty_ = false;
    }
    bool written = false;
    try {
        const std::string text = fileText(snapshot);
        std::error_code ignored;
        fs::create_directories(file_->parent_path(), ignored);  // a failure shows in the write
        brisane::atomicfile::writeFileThroughSavingTemporary(*file_, text);
        written = true;
    } catch (const fs::filesystem_error&) {
    } catch (const brisane::JsonError&) {
    }
    if (!written) {
        std::lock_guard lock(mutex_);
        dirty_ = true;
    }
}

std::optional<PreferenceValues> PreferencesStore::readFileBack() const
{
    if (!file_)
        return std::nullopt;
    try {
        // Takes no lock, as it does not touch values_. A save renames a finished file into place,
        // so this sees the old or the new content whole; it can lag behind memory until a flush
        // succeeds.
        return valuesOfFileText(brisane::atomicfile::readFile(*file_, maximumFileSize));
    } catch (const fs::filesystem_error&) {
    } catch (const brisane::JsonError&) {
    }
    return std::nullopt;
}

}  // namespace quessel
