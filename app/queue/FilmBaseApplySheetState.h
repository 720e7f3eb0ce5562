#pragma once

// What the film-base apply sheet shows and does, without widgets: the library of saved bases at
// its top (the chosen base, rename and delete with the refusal line) and the checklist of the
// queue's frames below (which frames the chosen base can serve, which are checked, Shift-click
// ranges, Select All, the Apply button's title, state and help). The sheet's widgets read it and
// forward every click to it; the tests drive it against the model directly.
//
// Checked frames are kept in the order they were checked (`checkedOrder`) and may include frames
// the chosen base cannot serve: those show unchecked and disabled, and count again once a base
// that serves them is chosen. What is shown and applied is always in queue order.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Brisane/model/FilmType.h"
#include "Brisane/platform/Uuid.h"
#include "app/workspace/WorkspaceModel.h"

namespace brisane {
class NegativeConversionJob;
}

namespace quessel {

struct SavedFilmBase;

class FilmBaseApplySheetState {
public:
    using FrameIDList = WorkspaceModel::FrameIDList;

    // `onCancel` ends the presentation (the presenter clears the model's flag); `dismiss` closes
    // the sheet. Both run once, in that order, when the sheet closes by Cancel or after Apply.
    FilmBaseApplySheetState(WorkspaceModel& model, std::function<void()> onCancel, std::function<void()> dismiss);

    WorkspaceModel& model() const { return model_; }

    // --- The library of saved bases ---

    // The saved bases, newest first (equal dates keep library order).
    const std::vector<SavedFilmBase>& basesNewestFirst() const;
    // "1 saved", else the count and " saved".
    std::string savedCountText() const;
    const std::optional<brisane::Uuid>& selectedBaseID() const { return selectedBaseID_; }
    // The chosen base while it is still in the library.
    const SavedFilmBase* selectedBase() const;
    const std::optional<std::string>& refusal() const { return refusal_; }

    void selectBase(const brisane::Uuid& base);
    void beginRename(const brisane::Uuid& base);
    const std::optional<brisane::Uuid>& renamingBaseID() const { return renamingBaseID_; }
    const std::string& renameDraft() const { return renameDraft_; }
    void setRenameDraft(std::string draft) { renameDraft_ = std::move(draft); }
    // Rename is offered only for a draft that is not blank.
    bool canCommitRename() const;
    void cancelRename();
    // Renames through the model; its refusal (none on success) becomes the refusal line.
    void commitRename();

    void beginDelete(const brisane::Uuid& base);
    const std::optional<brisane::Uuid>& deletingBaseID() const { return deletingBaseID_; }
    // The base whose delete confirmation is open, while it is still in the library.
    const SavedFilmBase* deletingBase() const;
    // "Delete “Portra”?", or "Delete Saved Film Base?" when the base is gone.
    std::string deleteAlertTitle() const;
    void cancelDelete();
    void confirmDelete();
    // Deletes through the model; a store that refused is told on the refusal line (the base
    // comes back at the next launch). The chosen base, when deleted, becomes the newest left.
    void deleteBase(const brisane::Uuid& base);

    // --- The checklist ---

    // Once, when the sheet first shows: the newest base, and the frames of the seed (even an
    // empty one), else the selection, else the active frame; the anchor is the last of them
    // the base serves.
    void seedState();
    bool didSeedState() const { return didSeedState_; }

    // The film type the chosen base is fenced to; none serves every frame.
    std::optional<brisane::FilmType> servedFilmType() const;
    bool isServable(const brisane::NegativeConversionJob& frame) const;
    // "B&W base on a color frame" or "Color base on a B&W frame"; none for a servable frame.
    std::optional<std::string> unservedReason(const brisane::NegativeConversionJob& frame) const;
    // In checkedOrder and servable.
    bool isChecked(const brisane::NegativeConversionJob& frame) const;

    // The checked frames in queue order, then the others in queue order.
    FrameIDList displayedFrames() const;
    FrameIDList checkedServableIDs() const;
    const FrameIDList& checkedOrder() const { return checkedOrder_; }
    const std::optional<brisane::Uuid>& rangeAnchorID() const { return rangeAnchorID_; }
    // "2 of 7 selected".
    std::string selectionCountText() const;
    // False for an empty queue; else whether no servable frame is left unchecked.
    bool allServableChecked() const;

    void selectAll();
    void setChecked(const brisane::Uuid& frame, bool on);
    // A checkbox changed to `value`; with Shift held and an anchor that serves, the range from
    // the anchor takes the anchor's state and the anchor stays; else a plain toggle that makes
    // the frame the anchor.
    void toggleFrame(const brisane::Uuid& frame, bool value, bool shiftHeld);
    // The servable frames between the anchor and the frame in queue order, both included; none
    // when either has left the queue or the anchor is not servable.
    std::optional<FrameIDList> rangeFromAnchor(const brisane::Uuid& anchor, const brisane::Uuid& frame) const;

    // The name of the file the frame converts, else its display name.
    static std::string frameName(const brisane::NegativeConversionJob& frame);
    // The reason, else the name of the saved base the frame carries, else nothing.
    std::optional<std::string> trailingText(const brisane::NegativeConversionJob& frame) const;
    std::string frameRowHelp(const brisane::NegativeConversionJob& frame) const;

    // "Apply to 1 Frame", else "Apply to N Frames".
    std::string applyButtonTitle() const;
    bool canApply() const;
    // The first obstacle, else what Apply does.
    std::string applyHelp() const;

    // Closes without applying: onCancel, then dismiss; a second close does nothing.
    void cancel();
    // Applies the chosen base to the checked frames it serves, in queue order, then closes.
    void apply();
    bool closed() const { return closed_; }

private:
    const SavedFilmBase* baseWithID(const std::optional<brisane::Uuid>& id) const;
    bool inCheckedOrder(const brisane::Uuid& frame) const;

    WorkspaceModel& model_;
    std::function<void()> onCancel_;
    std::function<void()> dismiss_;
    std::optional<brisane::Uuid> selectedBaseID_;
    std::optional<brisane::Uuid> renamingBaseID_;
    std::string renameDraft_;
    std::optional<brisane::Uuid> deletingBaseID_;
    std::optional<std::string> refusal_;
    FrameIDList checkedOrder_;
    std::optional<brisane::Uuid> rangeAnchorID_;
    bool didSeedState_ = false;
    bool closed_ = false;
};

// How many rows high the lists are (each row 38·s for a base, 40·s for a frame): one to four
// saved bases, one to five queued frames; more scroll, and an empty list keeps one row.
int savedFilmBaseListRows(std::size_t baseCount);
int filmBaseFrameListRows(std::size_t frameCount);

}  // namespace quessel
