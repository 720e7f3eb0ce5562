#pragma once

// The sentences of the film-base apply report, as plain text: the title, the summary with the
// counts and the base's name in typographic quotes, the scene-mask sentence (from one frame up),
// the caution that is always there, and the header over the skipped frames (when there are
// any). Numbers are written in decimal without grouping, whatever the locale.

#include <optional>
#include <string>

#include "app/workspace/WorkspaceModel.h"

namespace quessel {

struct FilmBaseReportTexts {
    std::string title;
    std::string summary;
    std::optional<std::string> sceneMask;
    std::string caution;
    std::optional<std::string> skippedHeader;

    friend bool operator==(const FilmBaseReportTexts&, const FilmBaseReportTexts&) = default;
};

FilmBaseReportTexts filmBaseReportTexts(const WorkspaceModel::FilmBaseApplyReport& report);

}  // namespace quessel
