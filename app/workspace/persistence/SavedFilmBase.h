#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Brisane/model/FilmBaseSample.h"
#include "Brisane/model/FilmType.h"
#include "Brisane/platform/Uuid.h"

namespace brisane {
class JsonReader;
class JsonValue;
}  // namespace brisane

namespace quessel {

// A film-base sample saved under a name, to be applied later to other frames.
struct SavedFilmBase {
    brisane::Uuid id;             // made when the base is saved
    std::string name;             // the user's name for it; the only field that changes later
    brisane::FilmBaseSample sample;
    // The film type of the frames the base is offered to.
    brisane::FilmType fenceFilmType = brisane::FilmType::automatic;
    // The film type the frame it was measured on resolved to.
    brisane::FilmType donorResolvedFilmType = brisane::FilmType::automatic;
    std::string donorFrameName;   // the file name of that frame
    std::chrono::system_clock::time_point savedDate;

    // Every key is required and the date must read like "2026-12-13T11:34:08Z" (UTC, whole
    // seconds); anything else throws brisane::JsonError.
    static SavedFilmBase fromJson(const brisane::JsonReader& reader);
    // The date is written in whole seconds: a fraction of a second is dropped.
    brisane::JsonValue toJson() const;

    friend bool operator==(const SavedFilmBase&, const SavedFilmBase&) = default;
};

// A date as ISO 8601 internet time in UTC with whole seconds, "2026-12-13T11:34:08Z" (the
// fraction of a second is dropped), and the strict reading of that form alone.
std::string internetDateText(std::chrono::system_clock::time_point date);
std::optional<std::chrono::system_clock::time_point> internetDateOfText(std::string_view text);

}  // namespace quessel

template <>
struct std::hash<quessel::SavedFilmBase> {
    std::size_t operator()(const quessel::SavedFilmBase& base) const noexcept;
};
