/*
 * Holds the apply sheet's choices and rules without any widgets: the selected base, a rename or
 * delete under way, the checked frames and the last refusal. Bases and frames are kept as ids and
 * looked up in the model at each use, so one that has gone simply stops being found. The selected
 * base decides which frames can be served, and that in turn decides which marks count as checked,
 * what the texts say and whether Apply is possible. `seedState` makes the starting choice once;
 * `cancel` and `apply` both end in the same single close.
 */
#include "app/queue/FilmBaseApplySheetState.h"

#include <algorithm>

#include "Brisane/io/InputSourceSelection.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "app/workspace/adjustments/SavedFilmBaseNames.h"
#include "app/workspace/persistence/SavedFilmBase.h"

namespace quessel {

namespace {

const char* const openQuote = "\u201C";
const char* const closeQuote = "\u201D";

}  // namespace

FilmBaseApplySheetState::FilmBaseApplySheetState(WorkspaceModel& model, std::function<void()> onCancel,
                                                 std::function<void()> dismiss)
    : model_(model)
    , onCancel_(std::move(onCancel))
    , dismiss_(std::move(dismiss))
{
}

// --- The library of saved bases ---

const std::vector<SavedFilmBase>& FilmBaseApplySheetState::basesNewestFirst() const
{
    return model_.savedFilmBasesNewestFirst();
}

std::string FilmBaseApplySheetState::savedCountText() const
{
    const std::size_t count = model_.savedFilmBases().size();
    return count == 1 ? "1 saved" : std::to_string(count) + " saved";
}

// The pointer leads into the model's own library, so it must not be kept across a call that
// changes the library. No id, or an id no longer there, gives null.
const SavedFilmBase* FilmBaseApplySheetState::baseWithID(const std::optional<brisane::Uuid>& id) const
{
    if (!id)
        return nullptr;
    const auto& library = model_.savedFilmBases();
    auto found = std::find_if(library.begin(), library.end(), [&](const SavedFilmBase& base) { return base.id == *id; });
    return found == library.end() ? nullptr : &*found;
}

const SavedFilmBase* FilmBaseApplySheetState::selectedBase() const
{
    return baseWithID(selectedBaseID_);
}

void FilmBaseApplySheetState::selectBase(const brisane::Uuid& base)
{
    selectedBaseID_ = base;
    refusal_.reset();
}

// A base that is not found leaves the draft empty, which `canCommitRename` turns down.
void FilmBaseApplySheetState::beginRename(const brisane::Uuid& base)
{
    const SavedFilmBase* found = baseWithID(base);
    renameDraft_ = found ? found->name : std::string();
    renamingBaseID_ = base;
}

bool FilmBaseApplySheetState::canCommitRename() const
{
    return !trimmedFilmBaseName(renameDraft_).empty();
}

void FilmBaseApplySheetState::cancelRename()
{
    renamingBaseID_.reset();
}

// Without a rename under way this does nothing, so a second commit is harmless. The rename is
// ended before the model is called, so a refresh set off by that call no longer sees it as open.
// The model's answer replaces any earlier refusal.
void FilmBaseApplySheetState::commitRename()
{
    if (!renamingBaseID_)
        return;
    const brisane::Uuid id = *renamingBaseID_;
    renamingBaseID_.reset();
    refusal_ = model_.renameSavedFilmBase(id, renameDraft_);
}

// Only marks the base for the question; nothing is removed until `confirmDelete`.
void FilmBaseApplySheetState::beginDelete(const brisane::Uuid& base)
{
    refusal_.reset();
    deletingBaseID_ = base;
}

const SavedFilmBase* FilmBaseApplySheetState::deletingBase() const
{
    return baseWithID(deletingBaseID_);
}

std::string FilmBaseApplySheetState::deleteAlertTitle() const
{
    const SavedFilmBase* base = deletingBase();
    if (!base)
        return "Delete Saved Film Base?";
    return std::string("Delete ") + openQuote + base->name + closeQuote + "?";
}

void FilmBaseApplySheetState::cancelDelete()
{
    deletingBaseID_.reset();
}

// The id is copied because the pointer leads into the library that the deletion changes. If the
// base has gone while the question was open, nothing is deleted.
void FilmBaseApplySheetState::confirmDelete()
{
    const SavedFilmBase* base = deletingBase();
    const std::optional<brisane::Uuid> id = base ? std::optional(base->id) : std::nullopt;
    deletingBaseID_.reset();
    if (id)
        deleteBase(*id);
}

// The selection moves only when the selected base is the one deleted. With A, B, C newest first
// and B selected, deleting C keeps B, while deleting B selects A; deleting the last base leaves
// none selected. The id is compared again after the model's call, so it must not refer to an entry
// inside the library.
void FilmBaseApplySheetState::deleteBase(const brisane::Uuid& base)
{
    // The removal holds for this run even when the store refused; its sentence tells the user
    // that the base will come back.
    refusal_ = model_.deleteSavedFilmBase(base);
    if (selectedBaseID_ != base)
        return;
    const auto& newestFirst = basesNewestFirst();
    selectedBaseID_ = newestFirst.empty() ? std::nullopt : std::optional(newestFirst.front().id);
}

// --- The checklist ---

void FilmBaseApplySheetState::seedState()
{
    // Later calls return here, so they cannot overwrite what the user has chosen.
    if (didSeedState_)
        return;
    didSeedState_ = true;
    // The base is chosen before the frames because `isChecked`, used for the anchor below, depends
    // on it.
    const auto& newestFirst = basesNewestFirst();
    selectedBaseID_ = newestFirst.empty() ? std::nullopt : std::optional(newestFirst.front().id);

    checkedOrder_.clear();
    const auto& seed = model_.filmBaseApplySheetSeed();
    const auto& selection = model_.selectedJobIDs();
    // A seed, even an empty one, takes the place of the queue's selection. Walking the jobs puts
    // the marks in queue order and drops ids that are no longer in the queue.
    for (const brisane::NegativeConversionJob& job : model_.jobs()) {
        const bool wanted = seed ? std::find(seed->begin(), seed->end(), job.id()) != seed->end()
                                 : selection.contains(job.id());
        if (wanted)
            checkedOrder_.push_back(job.id());
    }
    // The active frame is a last resort, used only with neither a seed nor a selection, and only
    // if it is still in the queue.
    if (!seed && selection.empty() && model_.activeJobID() && model_.jobIndex(*model_.activeJobID()))
        checkedOrder_.push_back(*model_.activeJobID());

    // The loop runs to the end on purpose, leaving the last checked frame in queue order as the
    // anchor. With B and D checked out of A, B, C, D, a first Shift-click extends from D.
    rangeAnchorID_.reset();
    for (const brisane::NegativeConversionJob& job : model_.jobs())
        if (isChecked(job))
            rangeAnchorID_ = job.id();
}

// No value means no restriction: either no base is selected or its film type is automatic.
std::optional<brisane::FilmType> FilmBaseApplySheetState::servedFilmType() const
{
    const SavedFilmBase* base = selectedBase();
    if (!base || base->fenceFilmType == brisane::FilmType::automatic)
        return std::nullopt;
    return base->fenceFilmType;
}

// A black-and-white base serves frames set to black and white or to automatic, and no others. With
// no restriction from the base, every frame can be served.
bool FilmBaseApplySheetState::isServable(const brisane::NegativeConversionJob& frame) const
{
    const std::optional<brisane::FilmType> served = servedFilmType();
    // The frame's film type setting decides, not what its analysis found.
    const brisane::FilmType set = frame.recipe.filmType;
    return !served || set == brisane::FilmType::automatic || set == *served;
}

std::optional<std::string> FilmBaseApplySheetState::unservedReason(const brisane::NegativeConversionJob& frame) const
{
    if (isServable(frame))
        return std::nullopt;
    // Reading the served type is sound here, since a frame can only be unservable when there is
    // one.
    return *servedFilmType() == brisane::FilmType::blackAndWhite ? "B&W base on a color frame"
                                                                  : "Color base on a B&W frame";
}

bool FilmBaseApplySheetState::inCheckedOrder(const brisane::Uuid& frame) const
{
    return std::find(checkedOrder_.begin(), checkedOrder_.end(), frame) != checkedOrder_.end();
}

// A mark in `checkedOrder_` outlives a change of base. A frame the new base cannot serve shows as
// unchecked, and is checked again when a base that fits it is selected.
bool FilmBaseApplySheetState::isChecked(const brisane::NegativeConversionJob& frame) const
{
    return inCheckedOrder(frame.id()) && isServable(frame);
}

// Checked frames come first and the rest follow, each group in queue order: with only C checked,
// A, B, C, D is shown as C, A, B, D.
FilmBaseApplySheetState::FrameIDList FilmBaseApplySheetState::displayedFrames() const
{
    FrameIDList checked;
    FrameIDList others;
    for (const brisane::NegativeConversionJob& job : model_.jobs())
        (isChecked(job) ? checked : others).push_back(job.id());
    checked.insert(checked.end(), others.begin(), others.end());
    return checked;
}

// Gives queue order, not the order in which frames were checked; this is the list handed to the
// model on Apply.
FilmBaseApplySheetState::FrameIDList FilmBaseApplySheetState::checkedServableIDs() const
{
    FrameIDList checked;
    for (const brisane::NegativeConversionJob& job : model_.jobs())
        if (isChecked(job))
            checked.push_back(job.id());
    return checked;
}

std::string FilmBaseApplySheetState::selectionCountText() const
{
    return std::to_string(checkedServableIDs().size()) + " of " + std::to_string(model_.jobs().size()) + " selected";
}

bool FilmBaseApplySheetState::allServableChecked() const
{
    const auto& jobs = model_.jobs();
    if (jobs.empty())
        return false;
    // Frames the base cannot serve don't count against the answer, so all frames being checked is
    // not required.
    return std::all_of(jobs.begin(), jobs.end(), [&](const brisane::NegativeConversionJob& job) {
        return !isServable(job) || isChecked(job);
    });
}

// Marks the unservable frames too. They stay unchecked under this base but become checked if a
// base that serves them is selected.
void FilmBaseApplySheetState::selectAll()
{
    checkedOrder_ = displayedFrames();
}

// Keeps each id in the list at most once, so checking a frame twice adds nothing.
void FilmBaseApplySheetState::setChecked(const brisane::Uuid& frame, bool on)
{
    if (on) {
        if (!inCheckedOrder(frame))
            checkedOrder_.push_back(frame);
        return;
    }
    std::erase(checkedOrder_, frame);
}

// A Shift-click gives the whole range the anchor's state and ignores `value`. With a checked
// anchor at index 1, a Shift-click at index 4 checks every servable frame from 1 to 4. The anchor
// stays where it was, so the next Shift-click measures from the same frame.
void FilmBaseApplySheetState::toggleFrame(const brisane::Uuid& frame, bool value, bool shiftHeld)
{
    if (shiftHeld && rangeAnchorID_ && *rangeAnchorID_ != frame) {
        if (const std::optional<FrameIDList> range = rangeFromAnchor(*rangeAnchorID_, frame)) {
            // The index is known to exist, because `rangeFromAnchor` gives a range only when both
            // frames are in the queue.
            const std::optional<std::size_t> anchorAt = model_.jobIndex(*rangeAnchorID_);
            const bool anchorState = isChecked(model_.jobs()[*anchorAt]);
            for (const brisane::Uuid& id : *range)
                setChecked(id, anchorState);
            return;
        }
    }
    // Reached by a plain click, and by a Shift-click for which no range could be made; the frame
    // then becomes the new anchor.
    setChecked(frame, value);
    rangeAnchorID_ = frame;
}

// The range follows positions in the queue, not the displayed order that puts checked frames
// first. An anchor that has gone or cannot be served gives no range, while unservable frames
// between the ends, or the clicked one, are just left out.
std::optional<FilmBaseApplySheetState::FrameIDList>
FilmBaseApplySheetState::rangeFromAnchor(const brisane::Uuid& anchor, const brisane::Uuid& frame) const
{
    const std::optional<std::size_t> anchorAt = model_.jobIndex(anchor);
    const std::optional<std::size_t> frameAt = model_.jobIndex(frame);
    if (!anchorAt || !frameAt)
        return std::nullopt;
    const auto& jobs = model_.jobs();
    if (!isServable(jobs[*anchorAt]))
        return std::nullopt;
    FrameIDList range;
    // Taking the smaller and larger index lets the range run either way, with both ends included.
    for (std::size_t at = std::min(*anchorAt, *frameAt); at <= std::max(*anchorAt, *frameAt); ++at)
        if (isServable(jobs[at]))
            range.push_back(jobs[at].id());
    return range;
}

std::string FilmBaseApplySheetState::frameName(const brisane::NegativeConversionJob& frame)
{
    const std::string name = brisane::qsSourceURL(frame, frame.recipe.qsInputSource).filename().string();
    return name.empty() ? frame.displayName : name;
}

// The reason a frame cannot be served wins over the name of a base it already carries, and
// `frameRowHelp` uses the same order.
std::optional<std::string> FilmBaseApplySheetState::trailingText(const brisane::NegativeConversionJob& frame) const
{
    if (std::optional<std::string> reason = unservedReason(frame))
        return reason;
    const auto& names = model_.appliedFilmBaseNamesByJob();
    if (auto applied = names.find(frame.id()); applied != names.end())
        return applied->second;
    return std::nullopt;
}

std::string FilmBaseApplySheetState::frameRowHelp(const brisane::NegativeConversionJob& frame) const
{
    const std::string name = frameName(frame);
    if (const std::optional<std::string> reason = unservedReason(frame))
        return name + ": " + *reason + ". This base is not offered to it.";
    const auto& names = model_.appliedFilmBaseNamesByJob();
    if (auto applied = names.find(frame.id()); applied != names.end())
        return name + " already carries the saved base " + openQuote + applied->second + closeQuote +
               ". Applying replaces it.";
    return "Apply the selected film base to " + name;
}

std::string FilmBaseApplySheetState::applyButtonTitle() const
{
    const std::size_t count = checkedServableIDs().size();
    return count == 1 ? "Apply to 1 Frame" : "Apply to " + std::to_string(count) + " Frames";
}

bool FilmBaseApplySheetState::canApply() const
{
    return selectedBase() && !checkedServableIDs().empty() && !model_.filmBaseApplyProgress()
           && !model_.isExportInProgress() && !model_.deferredTerminationRequested();
}

// Names the first obstacle found. The tests cover the same conditions as `canApply`, so the last
// sentence is reached only when Apply is possible; a condition added to one belongs in the other.
std::string FilmBaseApplySheetState::applyHelp() const
{
    if (!selectedBase())
        return "Choose a saved film base above first";
    if (model_.filmBaseApplyProgress())
        return "A film base is already being applied";
    if (model_.isExportInProgress() || model_.deferredTerminationRequested())
        return "Export work is in progress. Apply again when it finishes.";
    if (checkedServableIDs().empty())
        return "Check at least one frame this base can serve";
    return "Apply the selected film base to the checked frames";
}

void FilmBaseApplySheetState::cancel()
{
    if (closed_)
        return;
    // Set before the callbacks, because `onCancel_` can lead back to closing the sheet while this
    // call is still running. Either callback may be empty.
    closed_ = true;
    if (onCancel_)
        onCancel_();
    if (dismiss_)
        dismiss_();
}

// With no base or no servable checked frame it returns and the sheet stays open. The id and the
// frame list are copies, so they stay valid whatever the model changes during the call.
void FilmBaseApplySheetState::apply()
{
    if (closed_)
        return;
    const SavedFilmBase* base = selectedBase();
    if (!base)
        return;
    const brisane::Uuid id = base->id;
    const FrameIDList frames = checkedServableIDs();
    if (frames.empty())
        return;
    // The model checks the obstacles again and does nothing when one arose meanwhile; the sheet
    // closes either way.
    model_.applySavedFilmBase(id, frames, false);
    cancel();
}

// An empty library still takes one row, and seven bases take four; the rest are reached by
// scrolling.
int savedFilmBaseListRows(std::size_t baseCount)
{
    return static_cast<int>(std::clamp<std::size_t>(baseCount, 1, 4));
}

// The same rule with a limit of five rows: no frames give one row, and twelve give five.
int filmBaseFrameListRows(std::size_t frameCount)
{
    return static_cast<int>(std::clamp<std::size_t>(frameCount, 1, 5));
}

}  // namespace quessel
