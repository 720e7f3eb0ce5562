#pragma once

// The export items sheet without its widgets: what it was given, what the user has chosen, the
// tasks that list the destination folder and read the single checked frame's size, the checks
// and the export. QtCore only, so tests drive it directly; the sheet's widgets read it and
// redraw on `changed`.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include <QObject>

#include "app/platform/Answer.h"
#include "app/platform/Task.h"
#include "app/queue/ExportItemRow.h"
#include "app/queue/ExportSheetChecks.h"
#include "app/workspace/CustomExportOptions.h"
#include "app/workspace/export/ExportNamingTemplate.h"
#include "app/workspace/export/ExportSheetChoices.h"
#include "app/workspace/export/ExportSizeChoice.h"
#include "app/workspace/ports/ModelHost.h"

namespace quessel {

class AppSettings;
class TaskOwner;
class TaskRuntime;
class WallClock;

using ExportFrameIDs = std::vector<brisane::Uuid>;

// What the presenter gives one presentation of the sheet.
struct ExportItemsSheetInputs {
    std::vector<ExportItemRow> items;            // every queued frame, in queue order
    std::set<brisane::Uuid> initiallyChecked;    // checked when the sheet opens
    // The file a frame decodes; none for an unknown frame.
    std::function<std::optional<std::filesystem::path>(const brisane::Uuid&)> sourceURLProvider;
    // The names of the entries of a folder (listed off the main thread).
    std::function<Task<std::unordered_set<std::string>>(std::filesystem::path)> existingNames;
    // The folder chooser; none when the user cancels.
    std::function<Task<std::optional<std::filesystem::path>>()> chooseFolder;
    std::optional<std::filesystem::path> initialFolder;
    std::function<void(brisane::Uuid, CustomExportOptions)> onExportSingle;
    std::function<void(ExportFrameIDs, CustomExportOptions, ExportNamingTemplate, std::filesystem::path)> onExportBatch;
    std::function<void()> onCancel;
};

// What the sheet reaches beyond its inputs, injected so tests can stand in for each.
struct ExportItemsSheetServices {
    AppSettings* settings = nullptr;
    TaskRuntime* runtime = nullptr;
    const WallClock* clock = nullptr;  // the moment "{date}" shows
    // The long edge in a file's header; none when it cannot be read.
    std::function<Task<std::optional<std::int64_t>>(std::filesystem::path)> headerLongEdge;
    // Opens a modal alert and answers with the button pressed once it is closed.
    std::function<Answer<std::size_t>(ModelHost::Alert)> alert;
    // Closes the sheet (before any callback runs).
    std::function<void()> dismiss;
};

class ExportItemsSheetState : public QObject {
    Q_OBJECT

public:
    ExportItemsSheetState(ExportItemsSheetInputs inputs, ExportItemsSheetServices services, QObject* parent = nullptr);
    ~ExportItemsSheetState() override;

    // --- Opening (ExportItemsSheetState.cpp) ---
    // The first showing: checked frames, folder, display order, anchor and the remembered
    // choices; then the two tasks start. Runs once; later calls do nothing.
    void seed();
    bool isSeeded() const { return didSeedState_; }
    // The presenter's rows while the sheet is open (frames added meanwhile show at the end).
    void setItems(std::vector<ExportItemRow> items);

    // --- The checklist (ExportItemsSheetChecklist.cpp) ---
    const std::vector<ExportItemRow>& items() const { return inputs_.items; }
    // The rows in display order: fixed at seeding, later frames appended, each id once.
    std::vector<const ExportItemRow*> orderedItems() const;
    std::vector<const ExportItemRow*> checkedItems() const;
    std::vector<std::string> checkedLabels() const;
    const std::set<brisane::Uuid>& checked() const { return checked_; }
    bool isChecked(const brisane::Uuid& id) const { return checked_.contains(id); }
    // A checkbox click; with Shift held, the rows from the anchor to this one take the anchor's
    // state and the anchor stays.
    void setChecked(const brisane::Uuid& id, bool value, bool shiftHeld);
    // The ids from one row to another in display order, both included; none when either is not shown.
    std::optional<ExportFrameIDs> idsBetween(const brisane::Uuid& from, const brisane::Uuid& to) const;
    const std::optional<brisane::Uuid>& rangeAnchorID() const { return rangeAnchorID_; }
    const ExportFrameIDs& displayOrderIDs() const { return displayOrderIDs_; }
    void selectAll();
    bool selectAllEnabled() const;
    // "3 of 12 checked".
    std::string checkedCountText() const;

    // --- Format, size, long edge and quality (ExportItemsSheetOutput.cpp) ---
    CustomExportOptions::Format format() const { return choices_.format; }
    void setFormat(CustomExportOptions::Format format);
    ExportSizeChoice sizeChoice() const { return choices_.sizeChoice; }
    // Fills the long edge with the size's preset (unless seeding set the size), then clamps silently.
    void setSizeChoice(ExportSizeChoice choice);
    const std::string& longEdgeText() const { return choices_.longEdgeText; }
    void setLongEdgeText(std::string text);
    double quality() const { return choices_.quality; }
    void setQuality(double quality);
    const std::optional<std::int64_t>& sourceLongEdge() const { return sourceLongEdge_; }
    // The never-upscale rule: a typed long edge above the single checked frame's own is lowered
    // to it; unless silent, the user is told in an alert, which the returned task awaits.
    bool clampLongEdgeToSourceSilently();
    Task<void> clampLongEdgeToSource();
    const ExportSheetChoices& choices() const { return choices_; }

    // --- Naming (ExportItemsSheetOutput.cpp) ---
    const std::string& pattern() const { return choices_.naming.pattern; }
    void setPattern(std::string pattern);
    // Appends the token at the end of the pattern, wherever the caret is.
    void appendToken(std::string_view token);
    ExportDateFormat dateFormat() const { return choices_.naming.dateFormat; }
    void setDateFormat(ExportDateFormat format);
    std::int64_t counterWidth() const { return choices_.naming.counterWidth; }
    void setCounterWidth(std::int64_t width);

    // --- The destination (ExportItemsSheetFolder.cpp) ---
    const std::optional<std::filesystem::path>& folder() const { return folder_; }
    void setFolder(std::optional<std::filesystem::path> folder);
    // The "Choose…" button: awaits the chooser; a second press meanwhile does nothing.
    Task<void> chooseFolder();
    bool isChoosingFolder() const { return choosingFolder_; }
    const std::unordered_set<std::string>& existingNamesCache() const { return existingNamesCache_; }
    const std::optional<std::filesystem::path>& existingNamesFolder() const { return existingNamesFolder_; }
    // The cache while it describes the chosen folder, else no names.
    const std::unordered_set<std::string>& cachedExistingNames() const;

    // --- Checks and actions (ExportItemsSheetActions.cpp) ---
    ExportSheetEvaluation evaluate() const;
    std::optional<std::string> validationMessage() const { return evaluate().validationMessage; }
    std::string exportButtonTitle() const;
    std::string exportButtonHelp() const;
    // Clamp (with its alert), checks, options, remembered choices, dismiss, then the callback.
    Task<void> performExport();
    // Dismiss, then onCancel.
    void cancel();

    // The moment "{date}" stands for in the preview and the date styles' titles.
    std::chrono::system_clock::time_point now() const;

    // Starts a task of the sheet (ended with the sheet).
    Task<void> start(Task<void> task);

Q_SIGNALS:
    void changed();

private:
    void seedChoices();
    void restartSourceTaskIfKeyChanged();
    void restartListingTaskIfFolderChanged();
    Task<void> readSourceLongEdge(std::optional<brisane::Uuid> single);
    Task<void> listFolder(std::optional<std::filesystem::path> folder);
    void setSourceLongEdge(std::optional<std::int64_t> longEdge);
    std::optional<brisane::Uuid> singleCheckedID() const;
    std::optional<std::int64_t> presetFill(ExportSizeChoice choice) const;
    std::string sourceDigitsOrEmpty() const;

    ExportItemsSheetInputs inputs_;
    ExportItemsSheetServices services_;
    std::unique_ptr<TaskOwner> tasks_;

    ExportSheetChoices choices_;
    std::set<brisane::Uuid> checked_;
    std::optional<std::filesystem::path> folder_;
    ExportFrameIDs displayOrderIDs_;
    std::optional<brisane::Uuid> rangeAnchorID_;
    std::optional<std::int64_t> sourceLongEdge_;
    std::unordered_set<std::string> existingNamesCache_;
    std::optional<std::filesystem::path> existingNamesFolder_;
    bool didSeedState_ = false;
    bool suppressPresetFill_ = false;

    // The keyed tasks: the key each was started for, and its handle.
    std::optional<std::optional<brisane::Uuid>> sourceTaskKey_;
    std::optional<Task<void>> sourceTask_;
    std::optional<std::optional<std::filesystem::path>> listingTaskKey_;
    std::optional<Task<void>> listingTask_;
    bool choosingFolder_ = false;
    bool exporting_ = false;
};

}  // namespace quessel
