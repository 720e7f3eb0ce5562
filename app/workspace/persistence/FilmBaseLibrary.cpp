/*
 * Reads and writes the saved film-base list as one preference value, without letting a list it
 * could not read be overwritten. load() decodes the stored bytes and, when that fails, passes the
 * raw value to setAsideUnreadable(), which moves it to another key. Both can switch on
 * savingSwitchedOff_, the flag save() checks first, so load() has to run before the first save()
 * for that protection to work.
 */
#include "app/workspace/persistence/FilmBaseLibrary.h"

#include <string_view>
#include <variant>

#include "Brisane/platform/Json.h"
#include "app/workspace/persistence/SetAside.h"

namespace quessel {

namespace {

// Has no default case, so a compiler that checks switches can point here when a new Reason lacks
// its sentence.
const char* sentenceFor(FilmBaseLibraryError::Reason reason)
{
    switch (reason) {
    case FilmBaseLibraryError::Reason::savingSwitchedOff:
        return "Film bases can't be saved this session because the saved list couldn't be read or set aside safely.";
    case FilmBaseLibraryError::Reason::measurementNotANumber:
        return "This film base couldn't be saved because its measurement isn't a valid number.";
    }
    return "";
}

// The library in the stored bytes; nothing when they are not exactly such a library.
std::optional<std::vector<SavedFilmBase>> libraryOfBytes(const PreferenceBytes& bytes)
{
    // A JsonError from one element gives up the whole list. Returning the readable part would let
    // the next save drop the rest.
    try {
        const brisane::JsonValue document =
            brisane::parseJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        std::vector<SavedFilmBase> library;
        for (const brisane::JsonReader& element : brisane::JsonReader(document).elements())
            library.push_back(SavedFilmBase::fromJson(element));
        return library;
    } catch (const brisane::JsonError&) {
        return std::nullopt;
    }
}

}  // namespace

FilmBaseLibraryError::FilmBaseLibraryError(Reason reason)
    : std::runtime_error(sentenceFor(reason))
    , reason_(reason)
{
}

// Keeps a reference to the store, so the store must outlive this object.
FilmBaseLibrary::FilmBaseLibrary(PreferencesStore& defaults, std::shared_ptr<const WallClock> clock)
    : defaults_(defaults)
    , clock_(std::move(clock))
{
}

FilmBaseLibrary::Loaded FilmBaseLibrary::load()
{
    if (std::holds_alternative<PreferencesStore::KeptUnreadable>(defaults_.loadOutcome())) {
        savingSwitchedOff_ = true;  // the library may be in that file: nothing may replace it
        return {.library = {}, .couldNotBeRead = true, .setAsideKey = std::nullopt};
    }
    auto stored = defaults_.value(key);
    // A missing key is an ordinary first run: the list is empty, couldNotBeRead stays false and
    // saving stays on.
    if (!stored)
        return {};
    // A value of another type than bytes falls through to the same set-aside as bytes that do not
    // parse.
    if (const auto* bytes = std::get_if<PreferenceBytes>(&*stored))
        if (auto library = libraryOfBytes(*bytes))
            return {.library = std::move(*library), .couldNotBeRead = false, .setAsideKey = std::nullopt};
    return {.library = {}, .couldNotBeRead = true, .setAsideKey = setAsideUnreadable(*stored)};
}

// Copies the value to the first free set-aside key, makes sure the copy is on disk by reading
// the file back (not the values in memory), and only then removes the library's own key.
std::optional<std::string> FilmBaseLibrary::setAsideUnreadable(const PreferenceValue& value)
{
    const std::string stamp = setAsideStamp(clock_->now());
    std::optional<std::string> chosen;
    // Stops at the first free name, so an earlier set-aside copy is not overwritten. If number 1
    // is taken, number 2 is tried, up to and including setAsideNameLimit.
    for (int number = 1; number <= setAsideNameLimit && !chosen; ++number) {
        std::string candidate = setAsideName(key, stamp, number);
        if (!defaults_.contains(candidate))
            chosen = std::move(candidate);
    }
    if (!chosen) {
        savingSwitchedOff_ = true;
        return std::nullopt;
    }
    defaults_.set(*chosen, value);
    const bool durable = defaults_.flush();
    const auto onDisk = defaults_.readFileBack();
    if (durable && onDisk) {
        auto copy = onDisk->find(*chosen);
        // Finding the key is not enough: the copy must equal the original before the original is
        // removed.
        if (copy != onDisk->end() && copy->second == value) {
            defaults_.remove(key);
            return chosen;
        }
    }
    savingSwitchedOff_ = true;  // both the copy and the original stay
    return std::nullopt;
}

void FilmBaseLibrary::save(const std::vector<SavedFilmBase>& library)
{
    if (savingSwitchedOff_)
        throw FilmBaseLibraryError(FilmBaseLibraryError::Reason::savingSwitchedOff);
    std::string text;
    // The text is complete before the store is touched, so a list that cannot be written leaves
    // the stored one as it was.
    try {
        text = brisane::writeJson(brisane::JsonValue::arrayOf(library, [](const SavedFilmBase& b) { return b.toJson(); }),
                                  brisane::JsonKeyOrder::lexicographic, brisane::JsonLayout::compact);
    } catch (const brisane::JsonError&) {
        throw FilmBaseLibraryError(FilmBaseLibraryError::Reason::measurementNotANumber);
    }
    // Stored as PreferenceBytes because load() decodes no other type.
    defaults_.set(std::string(key), PreferenceBytes(text.begin(), text.end()));
}

}  // namespace quessel
