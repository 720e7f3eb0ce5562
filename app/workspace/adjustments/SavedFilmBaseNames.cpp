// The names of saved film bases as the user types them: trimmed of white space and line breaks
// at both ends, compared and searched without regard to letter case, the taken-name check and
// the suggestions offered while a name is typed.
//
// Letter case is ignored with QString's Qt::CaseInsensitive, which folds each character on its
// own (simple case folding) with no locale and no diacritic folding: "Portra" equals "PORTRA",
// "Café" does not equal "Cafe", and "Straße" does not equal "STRASSE" (full folding would make
// ß two letters).

#include <algorithm>

#include <QString>

#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "app/workspace/adjustments/SavedFilmBaseNames.h"
#include "app/workspace/persistence/SavedFilmBase.h"

namespace quessel {

namespace {

constexpr std::size_t suggestionLimit = 5;

QString trimmedText(const std::string& name)
{
    return QString::fromStdString(name).trimmed();
}

}  // namespace

std::string trimmedFilmBaseName(const std::string& name)
{
    return trimmedText(name).toStdString();
}

bool isSameFilmBaseName(const std::string& a, const std::string& b)
{
    return QString::compare(trimmedText(a), trimmedText(b), Qt::CaseInsensitive) == 0;
}

std::optional<std::string> WorkspaceModel::savedFilmBaseNameConflict(const std::string& name,
                                                                     const std::optional<brisane::Uuid>& excluding) const
{
    const std::string trimmed = trimmedFilmBaseName(name);
    if (trimmed.empty())
        return std::nullopt;
    for (const SavedFilmBase& base : state_->savedFilmBases) {
        if (excluding && base.id == *excluding)
            continue;
        if (isSameFilmBaseName(base.name, trimmed))
            return "A saved base is already named \"" + base.name + "\".";
    }
    return std::nullopt;
}

std::vector<WorkspaceModel::FilmBaseNameSuggestion> WorkspaceModel::filmBaseNameSuggestions(const std::string& typed) const
{
    std::vector<FilmBaseNameSuggestion> suggestions;
    const QString trimmed = trimmedText(typed);
    if (trimmed.isEmpty())
        return suggestions;
    for (const SavedFilmBase& base : state_->savedFilmBasesNewestFirst) {
        if (!QString::fromStdString(base.name).contains(trimmed, Qt::CaseInsensitive))
            continue;
        suggestions.push_back({base.id, base.name, base.fenceFilmType == brisane::FilmType::colorNegative});
        if (suggestions.size() == suggestionLimit)
            break;
    }
    return suggestions;
}

void WorkspaceModel::updateSavedFilmBasesNewestFirst()
{
    SavedFilmBaseList newestFirst = state_->savedFilmBases;
    std::stable_sort(newestFirst.begin(), newestFirst.end(),
                     [](const SavedFilmBase& a, const SavedFilmBase& b) { return a.savedDate > b.savedDate; });
    if (newestFirst != state_->savedFilmBasesNewestFirst)
        setSavedFilmBasesNewestFirst(std::move(newestFirst));
}

}  // namespace quessel
