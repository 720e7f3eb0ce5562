// The saved film-base library's actions: saving the active frame's sample under a name,
// renaming and deleting saved bases. Each change is written to the store at once; a store
// that refuses undoes the change of a save or a rename and hands back its own sentence.

#include <algorithm>

#include "Brisane/io/InputSourceSelection.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/WallClock.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "app/workspace/adjustments/SavedFilmBaseNames.h"
#include "app/workspace/persistence/FilmTypeImpliedByBaseSample.h"
#include "app/workspace/persistence/SavedFilmBase.h"
#include "app/workspace/ports/FilmBaseLibraryPort.h"

namespace quessel {

namespace {

// Saving and renaming take the same path: checks that hand back a sentence before the list
// changes, then an altered copy of the list goes into the model, then that copy goes to the store.
// If the store throws FilmBaseLibraryError, the earlier list is put back. An empty optional means
// the action went through; a string is the sentence for the user. Deleting has no rollback, so its
// removal stays in the model even when the write fails. Marks in appliedFilmBaseByJobID point to a
// saved base by id but hold their own copy of its name, so a rename has to change both.
const char* const pickFirstRefusal = "Pick a film base first.";
const char* const convertFirstRefusal = "Convert this frame first so its film type is known.";
const char* const onlyGuessedRefusal =
    "Auto guessed this frame's film type. Choose Black & White or Color Negative under Film type, then save.";
const char* const emptyNameRefusal = "Type a name for this film base.";
const char* const savingSwitchedOffRefusal =
    "Film bases can't be saved this session because the saved list couldn't be read or set aside safely.";
const char* const baseGoneRefusal = "That saved film base is no longer in the library.";

// Any value but blackAndWhite gives "Color Negative", automatic included; saveFilmBase turns an
// automatic resolved type away before it gets here.
std::string filmTypeName(brisane::FilmType type)
{
    return type == brisane::FilmType::blackAndWhite ? "Black & White" : "Color Negative";
}

// The sentence after a save whose base reads as another film type than the frame resolved.
std::string otherFilmTypeNotice(bool frameTypeGuessed, brisane::FilmType resolved, brisane::FilmType fence)
{
    if (frameTypeGuessed)
        return "Saved. Auto had guessed " + filmTypeName(resolved) + " for this frame, but the base itself reads as "
               + filmTypeName(fence) + ", so it will offer itself to " + filmTypeName(fence) + " frames.";
    return "Saved. This base's own character reads as " + filmTypeName(fence) + " while the frame resolved "
           + filmTypeName(resolved) + ". It will offer itself to " + filmTypeName(fence) + " frames.";
}

// The name of the file the frame converts, else its display name.
std::string donorFrameNameOf(const brisane::NegativeConversionJob& frame)
{
    // The filename is empty when the path is empty or ends in a separator; the display name then
    // stands in.
    std::string name = brisane::qsSourceURL(frame, frame.recipe.qsInputSource).filename().string();
    return name.empty() ? frame.displayName : name;
}

}  // namespace

bool WorkspaceModel::filmBaseLibrarySavingDisabled() const
{
    return environment_->filmBaseLibrary->savingSwitchedOff();
}

std::optional<std::string> WorkspaceModel::saveFilmBase(const std::string& name)
{
    // Cleared before the checks, so a refused save does not leave the notice of an earlier one
    // standing.
    setFilmBaseSaveNotice(std::nullopt);
    const brisane::NegativeConversionJob* frame = activeJob();
    if (!frame || !frame->recipe.filmBaseSample)
        return pickFirstRefusal;
    if (auto mark = state_->appliedFilmBaseByJobID.find(frame->id()); mark != state_->appliedFilmBaseByJobID.end())
        return "This frame's base is already the saved base \"" + mark->second.name + "\".";
    auto stored = state_->analyses.find(frame->id());
    // Null when the frame has no stored analysis, so the later use has to test it first.
    const brisane::NegativeAutoAnalysis* analysis = stored == state_->analyses.end() ? nullptr : &stored->second;
    const brisane::FilmType resolved = effectiveFilmType(frame->recipe, analysis);
    // Still automatic here means that neither the recipe nor the analysis settled the type, so
    // there would be nothing to fall back on for the fence type below.
    if (resolved == brisane::FilmType::automatic)
        return convertFirstRefusal;
    if (filmTypeOnlyGuessed(*frame))
        return onlyGuessedRefusal;
    const std::string trimmed = trimmedFilmBaseName(name);
    if (trimmed.empty())
        return emptyNameRefusal;
    // A new base has no entry in the library yet, so no id is passed; a rename passes the id of
    // the base being renamed.
    if (std::optional<std::string> conflict = savedFilmBaseNameConflict(trimmed, std::nullopt))
        return conflict;
    if (filmBaseLibrarySavingDisabled())
        return savingSwitchedOffRefusal;

    SavedFilmBase base;
    base.id = brisane::Uuid::random();
    base.name = trimmed;
    base.sample = *frame->recipe.filmBaseSample;
    // The sample's own reading wins over the frame's type, which counts only when the sample
    // implies none. For a frame resolved as colour whose sample reads as black and white, the
    // fence is black and white, the donor type stays colour, and the difference brings up the
    // notice below.
    base.fenceFilmType = filmTypeImpliedByBaseSample(base.sample).value_or(resolved);
    base.donorResolvedFilmType = resolved;
    base.donorFrameName = donorFrameNameOf(*frame);
    base.savedDate = environment_->wallClock->now();

    // A copy, not a reference: setSavedFilmBases replaces the list, and the rollback needs the old
    // one.
    const SavedFilmBaseList before = state_->savedFilmBases;
    SavedFilmBaseList library = before;
    library.push_back(base);
    setSavedFilmBases(library);
    try {
        environment_->filmBaseLibrary->save(library);
    } catch (const FilmBaseLibraryError& failure) {
        setSavedFilmBases(before);
        return std::string(failure.what());
    }

    if (base.fenceFilmType != base.donorResolvedFilmType) {
        const bool guessed = frame->recipe.filmType == brisane::FilmType::automatic && analysis
                             && analysis->filmTypeDetection.classification == brisane::QSFilmTypeClassification::uncertain;
        setFilmBaseSaveNotice(otherFilmTypeNotice(guessed, resolved, base.fenceFilmType));
    }
    refreshAppliedFilmBaseNames();
    return std::nullopt;
}

std::optional<std::string> WorkspaceModel::renameSavedFilmBase(const brisane::Uuid& id, const std::string& name)
{
    const SavedFilmBaseList before = state_->savedFilmBases;
    auto renamed = std::find_if(before.begin(), before.end(), [&](const SavedFilmBase& base) { return base.id == id; });
    if (renamed == before.end())
        return baseGoneRefusal;
    const std::string trimmed = trimmedFilmBaseName(name);
    if (trimmed.empty())
        return emptyNameRefusal;
    if (std::optional<std::string> conflict = savedFilmBaseNameConflict(trimmed, id))
        return conflict;
    if (filmBaseLibrarySavingDisabled())
        return savingSwitchedOffRefusal;

    SavedFilmBaseList library = before;
    // The iterator belongs to `before`, so its distance from the start finds the same entry in the
    // copy: for the third base the distance is 2 and library[2] is renamed.
    library[static_cast<std::size_t>(renamed - before.begin())].name = trimmed;
    setSavedFilmBases(library);
    try {
        environment_->filmBaseLibrary->save(library);
    } catch (const FilmBaseLibraryError& failure) {
        setSavedFilmBases(before);
        return std::string(failure.what());
    }

    // Runs only once the store has accepted the list, so a refused rename leaves the marks with
    // the old name. Matching goes by id, and several frames may carry the same base.
    modifyAppliedFilmBaseByJobID([&](AppliedFilmBasesByFrame& marks) {
        for (auto& [frame, mark] : marks)
            if (mark.baseID == id)
                mark.name = trimmed;
    });
    refreshAppliedFilmBaseNames();
    scheduleWorkspaceSave();  // the marks are part of the saved workspace
    return std::nullopt;
}

std::optional<std::string> WorkspaceModel::deleteSavedFilmBase(const brisane::Uuid& id)
{
    SavedFilmBaseList library = state_->savedFilmBases;
    auto removed = std::find_if(library.begin(), library.end(), [&](const SavedFilmBase& base) { return base.id == id; });
    // A base that is already gone counts as deleted, whereas a rename refuses in that case.
    if (removed == library.end())
        return std::nullopt;
    library.erase(removed);
    setSavedFilmBases(library);
    // Held rather than returned from the catch, so the names are refreshed after a failed write
    // too.
    std::optional<std::string> failure;
    try {
        environment_->filmBaseLibrary->save(library);
    } catch (const FilmBaseLibraryError& refusal) {
        // The removal holds for this run; the caller shows that it will not last.
        failure = refusal.what();
    }
    refreshAppliedFilmBaseNames();  // frames that took it keep showing the name in their marks
    return failure;
}

}  // namespace quessel
