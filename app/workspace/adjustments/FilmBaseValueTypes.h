#pragma once

// The value types of a frame's film base: what it carries, the mark it keeps of the saved base
// it took, and the progress and report of an apply run.

#include <cstdint>
#include <string>
#include <vector>

#include "Brisane/platform/Uuid.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

// The saved film base a frame took; kept per frame, in undo steps and in the saved workspace.
struct WorkspaceModel::AppliedFilmBaseMark {
    brisane::Uuid baseID;  // never changes
    std::string name;
    friend bool operator==(const AppliedFilmBaseMark&, const AppliedFilmBaseMark&) = default;
};

// What film base a frame carries: none (automatic estimation), a sample picked on the image,
// or a saved base applied from the library (its id and the name to show).
struct WorkspaceModel::FilmBaseSelection {
    enum class Kind : std::uint8_t { none, manualPick, applied };
    Kind kind = Kind::none;
    brisane::Uuid baseID;  // applied only
    std::string name;      // applied only
    friend bool operator==(const FilmBaseSelection&, const FilmBaseSelection&) = default;
};

// The name to show for a frame's mark: the saved base's current name while it is in the
// library (first match), else the name the mark kept when the base was deleted.
std::string appliedFilmBaseName(const WorkspaceModel::AppliedFilmBaseMark& mark, const std::vector<SavedFilmBase>& library);

// A saved base offered while a name is typed: its id, its name, and whether it is a colour base.
struct WorkspaceModel::FilmBaseNameSuggestion {
    brisane::Uuid id;
    std::string name;
    bool isColor = false;  // its fence film type is colour negative
    friend bool operator==(const FilmBaseNameSuggestion&, const FilmBaseNameSuggestion&) = default;
};

// How far a running apply has come.
struct WorkspaceModel::FilmBaseApplyProgress {
    int completed = 0;
    int total = 0;
    friend bool operator==(const FilmBaseApplyProgress&, const FilmBaseApplyProgress&) = default;
};

// One frame an apply passed over, and why. Lists tell skips apart by `id`.
struct WorkspaceModel::FilmBaseApplySkip {
    brisane::Uuid id;
    std::string frameName;
    std::string reason;
    std::string briefReason;
};

// What an apply run did, shown after it.
struct WorkspaceModel::FilmBaseApplyReport {
    std::string baseName;
    int total = 0;
    int appliedCount = 0;
    int appliedWithSceneMaskCount = 0;
    std::vector<FilmBaseApplySkip> skips;
    bool cancelled = false;
};

}  // namespace quessel
