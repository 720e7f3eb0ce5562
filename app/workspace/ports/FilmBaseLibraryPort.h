#pragma once

#include <vector>

#include "app/workspace/persistence/FilmBaseLibrary.h"
#include "app/workspace/persistence/SavedFilmBase.h"

namespace quessel {

// What the model needs of the saved film-base library (FilmBaseLibrary): loading it once, at
// construction, and replacing it. Main thread.
class FilmBaseLibraryPort {
public:
    using Loaded = FilmBaseLibrary::Loaded;

    virtual ~FilmBaseLibraryPort() = default;

    // The stored library; unreadable data is set aside (Loaded says whether and where).
    virtual Loaded load() = 0;
    // Throws FilmBaseLibraryError.
    virtual void save(const std::vector<SavedFilmBase>& library) = 0;
    // Every save is refused until the next launch (the stored library could not be read and
    // could not be set aside).
    virtual bool savingSwitchedOff() const = 0;
};

}  // namespace quessel
