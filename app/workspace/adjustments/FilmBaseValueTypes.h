#pragma once

// The value types of applying saved film bases: the mark a frame keeps of the base it took,
// the progress and the report of an apply run.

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
