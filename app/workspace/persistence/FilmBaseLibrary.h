#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/WallClock.h"
#include "app/workspace/persistence/PreferencesStore.h"
#include "app/workspace/persistence/SavedFilmBase.h"

namespace quessel {

// Why a film-base library could not be saved; what() is the sentence shown to the user.
class FilmBaseLibraryError : public std::runtime_error {
public:
    enum class Reason {
        // "Film bases can't be saved this session because the saved list couldn't be read or
        // set aside safely."
        savingSwitchedOff,
        // "This film base couldn't be saved because its measurement isn't a valid number."
        measurementNotANumber,
    };

    explicit FilmBaseLibraryError(Reason reason);
    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

// The saved film bases, kept as one preference: "savedFilmBaseLibrary.v1" holds bytes of UTF-8
// JSON, an array of SavedFilmBase objects with sorted keys, written compact. Stored data that
// cannot be read is never deleted: it is copied unchanged to
// "savedFilmBaseLibrary.v1.unreadable-<yyyyMMdd-HHmmss>" (numbered -2 … -1000 while taken),
// and only once the copy is on disk and reads back equal is the library's key removed. When
// that fails, saving is switched off for the life of this object, so nothing can overwrite the
// unreadable data during the run.
//
// One instance, owned by the model and used on its thread; `load` is called once.
class FilmBaseLibrary {
public:
    static constexpr std::string_view key = "savedFilmBaseLibrary.v1";

    struct Loaded {
        std::vector<SavedFilmBase> library;
        bool couldNotBeRead = false;
        // Where the unreadable data was copied; none when it was not (then saving is off).
        std::optional<std::string> setAsideKey;

        friend bool operator==(const Loaded&, const Loaded&) = default;
    };

    // Set-aside keys take their time stamp from `clock`, in the system's time zone.
    explicit FilmBaseLibrary(PreferencesStore& defaults,
                             std::shared_ptr<const WallClock> clock = std::make_shared<SystemWallClock>());

    // The stored library; an empty one when there is none. Unreadable data is set aside as
    // above. A preferences file that could not be read and had to be left in place counts as
    // an unreadable library that could not be set aside.
    Loaded load();
    // Replaces the stored library with `library`. Throws FilmBaseLibraryError.
    void save(const std::vector<SavedFilmBase>& library);

    bool savingSwitchedOff() const { return savingSwitchedOff_; }

private:
    std::optional<std::string> setAsideUnreadable(const PreferenceValue& value);

    PreferencesStore& defaults_;
    std::shared_ptr<const WallClock> clock_;
    bool savingSwitchedOff_ = false;  // once on, on until the object goes
};

}  // namespace quessel
