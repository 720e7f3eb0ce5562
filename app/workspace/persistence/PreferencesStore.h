#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Brisane/platform/SerialQueue.h"
#include "app/platform/WallClock.h"

namespace quessel {

// One stored preference. Each keeps its kind across restarts: text, a flag, a whole number, a
// number with a fraction, or bytes.
using PreferenceBytes = std::vector<std::uint8_t>;
using PreferenceValue = std::variant<std::string, bool, std::int64_t, double, PreferenceBytes>;
using PreferenceValues = std::map<std::string, PreferenceValue, std::less<>>;

// The user's preferences under flat lowerCamelCase keys, kept in "Preferences.json" in the
// configuration folder: one JSON object, keys sorted, each value as its JSON kind (an integer
// without fraction, a double always with one) and bytes as {"base64": "<Base64>"}.
//
// The file is read once, when the store is made. A file that cannot be read is never
// overwritten, since it may hold things the user cannot make again (the saved film bases): it
// is set aside under "Preferences.unreadable-<yyyyMMdd-HHmmss>.json" and the store starts empty;
// when even that fails, the file stays where it is and the store keeps its values in memory
// only, writing nothing for the rest of its life.
//
// Reads answer from memory at once. Every change is written through, in order, by the store's
// serial queue "com.orvel.Quessel.preferences": a saving temporary beside the file, flushed,
// checked and renamed into place; changes made while a write waits its turn are written
// together. `flush` waits for the writes. Safe to use from any thread.
class PreferencesStore {
public:
    static constexpr std::string_view fileName = "Preferences.json";
    // Far above what the preferences and saved film bases take: a larger file, or one that
    // never ends, is unreadable.
    static constexpr std::size_t maximumFileSize = 16u << 20;

    // What reading the file at creation found.
    struct Read {  // the file was read; its values are the store's
        friend bool operator==(const Read&, const Read&) = default;
    };
    struct NoFile {  // there was none (or no configuration folder): the store starts empty
        friend bool operator==(const NoFile&, const NoFile&) = default;
    };
    struct SetAside {  // unreadable, moved to `kept`; the store starts empty
        std::filesystem::path original;
        std::filesystem::path kept;
        friend bool operator==(const SetAside&, const SetAside&) = default;
    };
    struct KeptUnreadable {  // unreadable and could not be moved: left untouched, never written
        std::filesystem::path file;
        friend bool operator==(const KeptUnreadable&, const KeptUnreadable&) = default;
    };
    using LoadOutcome = std::variant<Read, NoFile, SetAside, KeptUnreadable>;

    // The configuration folder + "Preferences.json"; nothing without a configuration folder.
    static std::optional<std::filesystem::path> standardFileURL();

    // Reads `file` (none: memory only). Set-aside names take their time stamp from `clock`.
    explicit PreferencesStore(std::optional<std::filesystem::path> file,
                              std::shared_ptr<const WallClock> clock = std::make_shared<SystemWallClock>());
    ~PreferencesStore();  // writes what is still waiting
    PreferencesStore(const PreferencesStore&) = delete;
    PreferencesStore& operator=(const PreferencesStore&) = delete;

    const LoadOutcome& loadOutcome() const { return loadOutcome_; }
    // Whether changes reach a file: false without one, and after an unreadable file was kept.
    bool writesFile() const;

    // Every key held now, in order.
    std::vector<std::string> keys() const;
    std::optional<PreferenceValue> value(std::string_view key) const;
    bool contains(std::string_view key) const { return value(key).has_value(); }
    // The value under `key` when it is of the kind asked for; nothing when it is missing or of
    // another kind. `number` also takes a whole number.
    std::optional<std::string> string(std::string_view key) const;
    std::optional<bool> flag(std::string_view key) const;
    std::optional<std::int64_t> integer(std::string_view key) const;
    std::optional<double> number(std::string_view key) const;
    std::optional<PreferenceBytes> bytes(std::string_view key) const;

    void set(std::string key, PreferenceValue value);
    void remove(std::string_view key);

    // Waits until every change made so far is written and on stable storage (writing it now
    // when a write failed before). False when that write failed or the store writes no file.
    bool flush();

    // The values as the file on disk holds them now, read afresh (not from memory); nothing
    // when the file cannot be read or decoded.
    std::optional<PreferenceValues> readFileBack() const;

    // The file's text for `values` (leaving out what JSON cannot carry: a number that is not
    // finite, text that is not UTF-8), and its reading (throws brisane::JsonError).
    static std::string fileText(const PreferenceValues& values);
    static PreferenceValues valuesOfFileText(std::string_view text);

private:
    LoadOutcome load();
    void noteChange();
    void writeOnQueue();

    const std::optional<std::filesystem::path> file_;
    const std::shared_ptr<const WallClock> clock_;
    mutable std::mutex mutex_;
    PreferenceValues values_;     // guarded by mutex_
    bool dirty_ = false;          // guarded by mutex_: memory holds changes not yet written
    bool writeQueued_ = false;    // guarded by mutex_
    bool writesFile_ = false;     // set by load, then constant
    LoadOutcome loadOutcome_;     // set by load, then constant
    // Declared last: it ends first, running the writes still queued while the rest is alive.
    brisane::SerialQueue queue_{"com.orvel.Quessel.preferences"};
};

}  // namespace quessel
