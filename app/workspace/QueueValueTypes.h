#pragma once

// The model core's value types: queue rows and their removal, undo steps, additions held
// during the restore, the read-only entries of a newer workspace, and the notice records.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/io/SourcePair.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/model/QSAnalysisOptions.h"
#include "Brisane/platform/Image.h"
#include "Brisane/platform/Uuid.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "app/workspace/persistence/PersistedPersonLabel.h"

namespace quessel {

// Why a queue row shows no thumbnail.
enum class WorkspaceModel::QueueThumbnailUnavailableReason : std::uint8_t { onlineOnly, unreadable, decodeFailed };

// How far restoring the saved workspace has come.
enum class WorkspaceModel::WorkspaceRestorePhase : std::uint8_t { notStarted, running, completed };

// The result of one attempt to save the workspace.
enum class WorkspaceModel::WorkspacePersistOutcome : std::uint8_t {
    saved,
    notYetRestored,
    refusedProtectingUnreadableFile,
    refusedNewerWorkspaceFile,
    failed,
};

// Files to add that arrived while the workspace was being restored; added afterwards, in
// arrival order. `pairs` and `generation` never change.
struct WorkspaceModel::HeldQueueAddition {
    std::vector<brisane::SourcePair> pairs;
    std::vector<std::filesystem::path> unsupported;
    std::uint64_t generation = 0;
    std::optional<std::filesystem::path> focusURL;
};

// What one addition to the queue came to, as its notice tells it.
struct WorkspaceModel::QueueAddOutcome {
    enum class Kind : std::uint8_t {
        added,               // `count` new frames were appended
        alreadyQueued,       // every one of the `count` image files found was queued already
        skippedUnsupported,  // `count` image files of other types were skipped beside the rest
        unsupportedOnly,     // nothing added; only `count` image files of other types were found
        nothingFound,        // nothing that could be added
        imagesInSubfolders,  // nothing at the level read, but subfolders of a folder hold images
        unreadableFolder,    // the contents of a given folder could not be listed
    };

    Kind kind = Kind::nothingFound;
    std::int64_t count = 0;
    // The unsupported kinds: ".GIF"-style keys, the most frequent first.
    std::vector<std::string> extensions;

    static QueueAddOutcome added(std::int64_t count) { return {Kind::added, count, {}}; }
    static QueueAddOutcome alreadyQueued(std::int64_t count) { return {Kind::alreadyQueued, count, {}}; }
    static QueueAddOutcome skippedUnsupported(std::int64_t count, std::vector<std::string> extensions)
    {
        return {Kind::skippedUnsupported, count, std::move(extensions)};
    }
    static QueueAddOutcome unsupportedOnly(std::int64_t count, std::vector<std::string> extensions)
    {
        return {Kind::unsupportedOnly, count, std::move(extensions)};
    }
    static QueueAddOutcome nothingFound() { return {Kind::nothingFound, 0, {}}; }
    static QueueAddOutcome imagesInSubfolders() { return {Kind::imagesInSubfolders, 0, {}}; }
    static QueueAddOutcome unreadableFolder() { return {Kind::unreadableFolder, 0, {}}; }

    friend bool operator==(const QueueAddOutcome&, const QueueAddOutcome&) = default;
};

// The last known clipped state of the active frame's analysis.
struct WorkspaceModel::ClippedChannelPresence {
    brisane::Uuid jobID;
    bool present = false;  // its analysis reports a rebuilt clipped channel
    friend bool operator==(const ClippedChannelPresence&, const ClippedChannelPresence&) = default;
};

// One frame as a read-only session holds it, to tell whether it changed.
struct WorkspaceModel::ReadOnlyWorkspaceEntry {
    std::string sourcePath;
    std::optional<std::string> rawPath;
    brisane::NegativeConversionRecipe recipe;
    std::vector<std::string> namedPeople;
    std::optional<brisane::Uuid> appliedFilmBaseID;
    friend bool operator==(const ReadOnlyWorkspaceEntry&, const ReadOnlyWorkspaceEntry&) = default;
};

// The pictures a removed queue row showed, kept so that undo brings them back without decoding.
struct WorkspaceModel::QueueRowImages {
    brisane::Image thumbnail;  // a null image: none
    brisane::Image displayThumbnail;
    brisane::Image positiveThumbnail;
    std::optional<brisane::NegativeConversionRecipe> positiveThumbnailRecipe;
    brisane::Image positiveThumbnailSource;
    std::optional<std::filesystem::path> positiveThumbnailSourceURL;
    std::optional<brisane::NegativeAutoAnalysis> thumbnailAnalysis;
    std::optional<brisane::QSAnalysisOptions> thumbnailAnalysisKey;
    std::optional<QueueThumbnailUnavailableReason> unavailableReason;
};

// One removed frame with what belonged to it; `job` alone may change before it comes back.
struct WorkspaceModel::RemovedQueueRow {
    brisane::NegativeConversionJob job;
    std::size_t index = 0;  // its position in the queue when it was removed
    std::optional<std::vector<PersonLabel>> personLabels;
    std::optional<AppliedFilmBaseMark> appliedFilmBase;
    QueueRowImages rowImages;
};

// What a removal took away, and the selection it left behind.
struct WorkspaceModel::QueueRemovalSnapshot {
    std::vector<RemovedQueueRow> rows;
    FrameIDSet selectedJobIDs;
    std::optional<brisane::Uuid> activeJobID;
    FrameIDSet queueIDsAtRemoval;
};

// One step of undo or redo.
struct WorkspaceModel::UndoStep {
    // Recipes to put back, each with the film base the frame had taken.
    struct RecipeEntry {
        brisane::Uuid jobID;
        brisane::NegativeConversionRecipe recipe;
        std::optional<AppliedFilmBaseMark> mark;
    };
    struct Recipes {
        std::vector<RecipeEntry> entries;
    };
    struct RestoreRemovedRows {
        QueueRemovalSnapshot snapshot;
    };
    struct RemoveRowsAgain {
        std::vector<brisane::Uuid> jobIDs;
    };

    std::variant<Recipes, RestoreRemovedRows, RemoveRowsAgain> value;
};

// A tone-curve drag that forms one undo step.
struct WorkspaceModel::ToneCurveGraphGestureState {
    brisane::Uuid jobID;
    bool didPushSnapshot = false;
};

// The lasting notice about the workspace file that the film-base slot falls back to.
struct WorkspaceModel::StandingWorkspaceNotice {
    std::string message;
    std::string detail;
    friend bool operator==(const StandingWorkspaceNotice&, const StandingWorkspaceNotice&) = default;
};

}  // namespace quessel
