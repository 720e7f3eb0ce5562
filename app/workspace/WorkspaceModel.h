#pragma once

// WorkspaceModel: the application's one observable model. It holds the queue of frames, the
// selection and the active frame, the view modes and tools, every per-frame cache and task, the
// undo history and the notices of the status strip. Views read its properties and call its
// operations; feature code (the rest of app/workspace/) adds operations but keeps all of its
// state in the properties declared here. Main thread only. This header includes no Qt and no
// value-type header: it costs what the standard headers it names cost.
//
// How it is built
//
// - One property list. WorkspaceModelProperties.inc declares each of the 228 stored properties
//   once: id, name, type, initial value, whether it is observed, and whether assigning it runs
//   a side effect. From that list come the ids (WorkspaceProperty.h), the storage
//   (WorkspaceModel::State in WorkspaceModelState.h, included only by the accessors and the
//   model's own files) and, for each property:
//       const T& name() const;             the value
//       void setName(T value);             an assignment: compared with the stored value,
//                                          stored, announced when it differed, then its side
//                                          effect (if any) runs, changed or not
//       void modifyName(change);           an in-place change, change(T&): always announced,
//                                          then its side effect
//   Constants, and the properties only one operation assigns (setByOperation), have only the
//   getter. Comparisons: values by their equality (field by field, element by element), images
//   by `isSameImage`, services and tasks by identity; a type without equality (caches, task
//   records, sessions) is announced on every assignment (PropertyComparison.h). Change the
//   queue and the image maps in place: nothing then compares whole collections.
// - One change signal. WorkspaceModelNotifier (WorkspaceModelNotifier.h, the only QObject) emits
//   propertyChanged(WorkspaceProperty) after the store. Views connect to `notifier()`.
// - Side effects. A property marked sideEffect calls `<name>DidSet(previous, changed)`, defined
//   in the file of the feature that owns the reaction (PropertySideEffects.cpp for the core).
// - Ports. Every service is reached through an interface in ports/, gathered in
//   ModelEnvironment with the task runtime (its scheduler and continuous clock) and the wall
//   clock: the image loader, the two engines, the exporter, the retouching-model loads, the
//   workspace store, bookmarks, the thumbnail-analysis store, the preferences, the film-base
//   library and the ModelHost (alerts and panels awaited as Answers, the clipboard, the file
//   manager). makeApplicationModel (services/ApplicationModel.h) wires the real services; tests
//   use the fakes and ModelTestBench of tests/app/support/workspace/.
// - One file per feature. Members are grouped below by the feature that owns them; each group
//   is defined in the file named in its heading, in the folder of its subsystem: the core here,
//   persistence/ (saving, restoring, quitting), rendering/ (previews), adjustments/ (film base,
//   crop, white balance, healing), masks/ (mask editing), segmentation/ (people, objects,
//   scenes), export/. Value types sit beside the feature that owns them (QueueValueTypes.h,
//   rendering/PreviewValueTypes.h, …); the nested ones are declared below and defined there.
// - Members not built yet. Members of later features that built ones already call are declared
//   with their final names and arguments; until their feature lands their body only notes the
//   call in `notYetBuiltCalls()` ("requestRender(debounce: false)"), which tests read. Building
//   the feature replaces the body in its file; no caller changes.
//
// Adding a feature: declare its operations in a group below (heading: what it is and its file)
// and define them in that file, which includes WorkspaceModelState.h only when it must, else
// just the value-type headers it uses. A reaction to an assignment: mark the property
// sideEffect in the list and define `<name>DidSet` in the feature's file. A new property: a new
// line at the end of the list (the next id), a type with a top-level comma named by an alias
// below. Results of library services not built yet are named in PendingLibraryTypes.h.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Brisane/platform/Point.h"
#include "Brisane/platform/Rect.h"
#include "Brisane/platform/Size.h"
#include "Brisane/platform/Uuid.h"
#include "app/platform/ContinuousClock.h"
#include "app/workspace/PendingLibraryTypes.h"
#include "app/workspace/WorkspaceProperty.h"

namespace brisane {
enum class FilmType;
enum class MaskCombineMode;
enum class MaskKind;
enum class ToneCurveChannel;
class DenoisePass;
class HealCompositor;
class Image;
class MLTileRuntime;
class NegativeConversionJob;
class SerialQueue;
enum class ExportStage;
struct ConversionExportState;
struct HealSpot;
struct HistogramData;
struct MaskComponent;
struct NegativeAutoAnalysis;
struct NegativeConversionRecipe;
struct QSAnalysisOptions;
struct SourcePair;
struct ToneCurveSettings;
struct SemanticInstanceAnchor;
namespace SegmentationService {
struct SemanticMaskInstance;
}  // namespace SegmentationService
}  // namespace brisane

namespace quessel {

template <typename T>
class Task;
template <typename T>
class Answer;
class TaskOwner;
class WorkspaceModelNotifier;
class WeakWindowReference;
struct ModelEnvironment;
struct SavedFilmBase;
struct ExportFileWrite;
struct ChosenExportDestination;
struct CustomExportOptions;
struct ExportNamingTemplate;
struct ExportFrameRequest;
struct ExportFrameOutcome;
struct ExportMaskPreparation;  // export/ExportMaskPreparation.h

// `Type`, named through a template parameter of the template that uses it: a value of a type
// only declared here is then copied where that template is used (and the type is whole there),
// not where it is defined (clang checks a copy that depends on no parameter at once).
template <typename Type, typename Parameter>
struct DeferredType {
    using type = Type;
};

// The services, each behind its port (app/workspace/ports/).
class EnginePort;
class ModelWarmupPort;
class PreferencesPort;
class ThumbnailAnalysisStorePort;

// Value types declared beside the model (the rest are nested in it).
enum class HealFillMode : std::uint8_t;
enum class CropAspect : std::uint8_t;
struct WhiteBalanceEditScope;
enum class QSColorStartingPoint : std::uint8_t;
struct ToneCurveEditScope;
enum class ToneCurveAdjustMode : std::uint8_t;
enum class QSToneStartingPoint : std::uint8_t;
struct EditorSegmentationKey;
struct EditorSegmentationOutcome;
// segmentation/SegmentationResult.h, SharedSceneAnalysis.h, SegmentationRun.h
struct SegmentationResult;
class SharedSceneAnalysis;
struct SegmentationRunInputs;
// segmentation/SemanticInstanceAnalysisRun.h, PersonRegionStep.h
struct SemanticInstanceAnalysisInputs;
struct PersonRegionAnalysisInputs;
struct PeopleSelectionPreviewInputs;
struct EditorMaskCanvasTool;
struct EditorBrushRecompositionProgress;
struct EditorBrushRecompositionStatus;
struct HealStrokeSource;
struct PersistedPersonLabel;
struct PersistedUnreadableJob;
struct PersistedWorkspaceJob;

class WorkspaceModel final {
public:
    // --- Nested value types, each defined in the header named beside it ---

    // WorkspaceViewModes.h
    enum class PreviewMode : std::uint8_t;
    enum class ZoomMode : std::uint8_t;
    enum class Tool : std::uint8_t;
    // QueueValueTypes.h: queue, undo, restore and notice records of the core.
    enum class QueueThumbnailUnavailableReason : std::uint8_t;
    enum class WorkspaceRestorePhase : std::uint8_t;
    enum class WorkspacePersistOutcome : std::uint8_t;
    struct HeldQueueAddition;
    struct QueueAddOutcome;
    struct ClippedChannelPresence;
    struct ReadOnlyWorkspaceEntry;
    struct QueueRowImages;
    struct RemovedQueueRow;
    struct QueueRemovalSnapshot;
    struct UndoStep;
    struct ToneCurveGraphGestureState;
    struct StandingWorkspaceNotice;
    // persistence/RestoredWorkspace.h
    struct RestoredWorkspace;
    // DisplayGeometry.h
    struct DisplayGeometry;
    // adjustments/FilmBaseValueTypes.h
    struct AppliedFilmBaseMark;
    struct FilmBaseApplyProgress;
    struct FilmBaseApplyReport;
    struct FilmBaseApplySkip;
    // adjustments/HealValueTypes.h
    struct HealDonorProposalSignature;
    struct HealDonorProposal;
    struct HealDonorProposalSearch;
    struct HealStrokeSourcesKey;
    struct HealStrokeTail;
    struct HealDonorProposalCache;
    struct HealDonorProposalRequest;
    struct HealStrokeSourcesMemo;
    // masks/MaskEditingValueTypes.h
    struct LinearPlacement;
    struct RangeMaskEditingSession;
    struct RangeMaskSliderGestureState;
    struct RangeMaskGuideCache;
    struct BrushTarget;
    // segmentation/SegmentationValueTypes.h
    enum class PersonMaskChooserStep : std::uint8_t;
    enum class MaskDetectorFailure : std::uint8_t;
    struct SemanticMaskEditIntent;
    struct SemanticMaskEditingSession;
    struct SegmentationRequest;
    struct SemanticSegmentationWork;
    struct SemanticMaskCacheEntry;
    struct PersonRegionAnalysisKey;
    struct SceneFeedFailure;
    struct SegmentationTaskRecord;
    struct SceneAnalysisTaskRecord;
    struct SceneAnalysisCacheEntry;
    // rendering/PreviewValueTypes.h
    struct DisplayTransform;
    struct DenoiseLocalFailureKey;
    struct SharpenInputKey;
    struct LoupeTileKey;
    struct LoupeSharpenKey;
    struct LoupeSessionBaseline;
    struct RenderMeter;
    struct RenderPassMeterCandidate;
    struct ConversionProgress;
    struct PendingRenderRequest;
    struct PublishedRender;
    struct SpotsImageCache;
    struct BlendedDenoiseCache;
    struct DenoiseTaskRecord;
    struct SharpenedImageCache;
    struct SharpenBlendedCache;
    struct SharpenTaskRecord;
    struct LoupeDenoisedTile;
    struct LoupeSharpenedTile;
    struct DenoiseLocalUpdateCandidate;
    struct PrewarmItem;

    // --- Names of the property types ---

    using Date = std::chrono::system_clock::time_point;
    using OptionalTask = std::optional<Task<void>>;
    using FrameList = std::vector<brisane::NegativeConversionJob>;
    using FrameIDSet = std::set<brisane::Uuid>;
    using FrameIDList = std::vector<brisane::Uuid>;
    template <typename Value>
    using ByFrame = std::unordered_map<brisane::Uuid, Value>;
    using ImagesByFrame = ByFrame<brisane::Image>;
    using URLsByFrame = ByFrame<std::filesystem::path>;
    using AnalysesByFrame = ByFrame<brisane::NegativeAutoAnalysis>;
    using AnalysisOptionsByFrame = ByFrame<brisane::QSAnalysisOptions>;
    using RecipesByFrame = ByFrame<brisane::NegativeConversionRecipe>;
    using TasksByFrame = ByFrame<Task<void>>;
    using UnavailableReasonsByFrame = ByFrame<QueueThumbnailUnavailableReason>;
    using DisplayTransformsByFrame = ByFrame<DisplayTransform>;
    using AppliedFilmBasesByFrame = ByFrame<AppliedFilmBaseMark>;
    using NamesByFrame = ByFrame<std::string>;
    using PersonLabel = PersistedPersonLabel;        // WorkspaceStateStore::PersonLabel
    using UnreadableJob = PersistedUnreadableJob;    // WorkspaceStateStore::UnreadableJob
    using PersistedJob = PersistedWorkspaceJob;      // WorkspaceStateStore::PersistedJob
    using PersistedJobs = std::vector<PersistedJob>;
    using PersonLabelsByFrame = ByFrame<std::vector<PersonLabel>>;
    using PointsByFrame = ByFrame<brisane::Point>;
    using SegmentationImagesByFrame = ByFrame<std::unordered_map<EditorSegmentationKey, brisane::Image>>;
    using SemanticMasksByFrame = ByFrame<std::unordered_map<brisane::Uuid, SemanticMaskCacheEntry>>;
    using PersonRegionAnalysesByFrame = ByFrame<std::unordered_map<PersonRegionAnalysisKey, PersonRegionAnalysis>>;
    using SegmentationKeySetsByFrame = ByFrame<std::unordered_set<EditorSegmentationKey>>;
    using SegmentationOutcomesByFrame = ByFrame<std::unordered_map<EditorSegmentationKey, EditorSegmentationOutcome>>;
    using SegmentationFailuresByFrame = ByFrame<std::unordered_map<EditorSegmentationKey, MaskDetectorFailure>>;
    using SceneAnalysesByFrame = ByFrame<SceneAnalysisCacheEntry>;
    using GenerationsByFrame = ByFrame<brisane::Uuid>;
    using RotationsByFrame = ByFrame<int>;
    using SceneFeedFailuresByFrame = ByFrame<SceneFeedFailure>;
    using CountsByFrame = ByFrame<int>;
    using HealStrokeTailsByFrame = ByFrame<HealStrokeTail>;
    using UndoSteps = std::vector<UndoStep>;
    using HeldQueueAdditions = std::vector<HeldQueueAddition>;
    using UnreadableJobs = std::vector<UnreadableJob>;
    using ReadOnlyWorkspaceEntries = std::vector<ReadOnlyWorkspaceEntry>;
    using SavedFilmBaseList = std::vector<SavedFilmBase>;
    // Called instead of the alerts of a newer-version and of an unreadable workspace file.
    using NewerWorkspaceAlertPresenter = std::function<void(std::int64_t version)>;
    using UnreadableWorkspaceAlertPresenter = std::function<void(const std::optional<std::filesystem::path>& setAside)>;

    // --- Construction (WorkspaceModel.cpp) ---

    // Takes the services, the task runtime and the clocks; runs the ten steps of construction
    // (initial values, the engines and compositor, the saved film-base library, the thumbnail-
    // analysis store's load, the three model loads and the idle prewarm) and waits for nothing.
    explicit WorkspaceModel(ModelEnvironment environment);
    // Releases the stored values; the tasks still waiting end where they wait. Nothing is saved.
    ~WorkspaceModel();
    WorkspaceModel(const WorkspaceModel&) = delete;
    WorkspaceModel& operator=(const WorkspaceModel&) = delete;

    const ModelEnvironment& environment() const { return *environment_; }
    // Emits propertyChanged(WorkspaceProperty) after every announced change.
    WorkspaceModelNotifier& notifier() const { return *notifier_; }
    // Starts and owns the model's tasks; they end with the model.
    TaskOwner& tasks() const { return *tasks_; }

    // --- The stored properties (WorkspaceModelProperties.inc, WorkspaceModelAccessors.cpp) ---

#define QUESSEL_WORKSPACE_PROPERTY(index, name, Name, Type, initial, observation, effect) \
    QUESSEL_WORKSPACE_ACCESSORS_##observation##_##effect(name, Name, Type)
#define QUESSEL_WORKSPACE_ACCESSORS_observed_plain(name, Name, Type) \
    const Type& name() const;                                        \
    void set##Name(Type value);                                      \
    template <typename Change>                                       \
    void modify##Name(Change&& change)                               \
    {                                                                \
        std::forward<Change>(change)(name##Storage());               \
        notifyChanged(WorkspaceProperty::name);                      \
    }
#define QUESSEL_WORKSPACE_ACCESSORS_observed_sideEffect(name, Name, Type) \
    const Type& name() const;                                             \
    void set##Name(Type value);                                           \
    template <typename Change>                                            \
    void modify##Name(Change&& change)                                    \
    {                                                                     \
        typename DeferredType<Type, Change>::type previous = name();      \
        std::forward<Change>(change)(name##Storage());                    \
        notifyChanged(WorkspaceProperty::name);                           \
        name##DidSet(previous, true);                                     \
    }
#define QUESSEL_WORKSPACE_ACCESSORS_unobserved_plain(name, Name, Type) \
    const Type& name() const;                                          \
    void set##Name(Type value);                                        \
    template <typename Change>                                         \
    void modify##Name(Change&& change)                                 \
    {                                                                  \
        std::forward<Change>(change)(name##Storage());                 \
    }
#define QUESSEL_WORKSPACE_ACCESSORS_setByOperation_plain(name, Name, Type) const Type& name() const;
#define QUESSEL_WORKSPACE_ACCESSORS_constant_plain(name, Name, Type) const Type& name() const;
#include "app/workspace/WorkspaceModelProperties.inc"
#undef QUESSEL_WORKSPACE_PROPERTY

    // --- Model state (WorkspaceModel.cpp) ---

    // Whether the active frame converts as black and white (its effective film type, from its
    // recipe and analysis); false without an active frame. Chooses the heal fill mode.
    bool activeFrameIsBlackAndWhite() const;
    // Removes the frame from densityEndpointAreaJobIDs (always announced) and hides the
    // analysis boundary when it is the active frame.
    void clearDensityEndpointArea(const brisane::Uuid& frame);
    // Cancels the running donor-proposal search, if any, and forgets it.
    void cancelHealDonorProposalRequest();
    // The heal code sets a fill mode and stores it in one call (the setters write it too).
    void persistHealFillModeColor(HealFillMode mode);
    void persistHealFillModeBlackAndWhite(HealFillMode mode);
    // The reaction to a change of showsAnalysisBoundary: showing it leaves the crop tool; the
    // preview renders again, the display transform is dropped and the overlay refreshed.
    void showsAnalysisBoundaryDidChange(bool oldValue);
    // What showing or hiding the boundary does: showing closes the crop tool; the preview renders
    // again with its display transform rebuilt, and the mask overlay follows.
    void reactToAnalysisBoundary();

    // The frame with this id, or nullptr; its position in jobs, or nothing.
    const brisane::NegativeConversionJob* job(const brisane::Uuid& frame) const;
    std::optional<std::size_t> jobIndex(const brisane::Uuid& frame) const;
    const brisane::NegativeConversionJob* activeJob() const;

    // --- Selection and activation (SelectionAndActivation.cpp) ---

    // Sets the selection and derives the active frame from how it changed: the newly selected
    // frame lowest in the queue, else the active frame while it stays selected, else the first
    // selected frame in queue order. Only a change of active frame ends the previous frame's
    // sessions, renders and saves. Ids that name no queued frame stay selected, never active.
    void selectFrames(const FrameIDSet& ids);
    // What a frame command from the menu or the canvas acts on: the selection, else the active
    // frame, else nothing.
    FrameIDSet targetFrameIDs() const;

    // --- Invalidation of derived frame state (DerivedStateInvalidation.cpp) ---

    // Drops what was derived from the frame's analysis inputs (analyses, rendered preview,
    // sharpen, segmentation and scene state, the recipe's analysis stamps, the stored thumbnail
    // analyses of its file) and, when `sourceChanged`, its decoded sources. Healed and denoised
    // images survive unless the source changed or a heal spot was made by the heal model. Other
    // frames' state is never touched; running tasks are asked to cancel.
    void invalidateDerivedState(const brisane::Uuid& frame, bool sourceChanged);
    void invalidateDenoiseState(const brisane::Uuid& frame);
    void invalidateSharpenState(const brisane::Uuid& frame);
    // Both loupe tiles of the frame; the loupe image when the frame is active.
    void invalidateLoupeTiles(const brisane::Uuid& frame);
    void invalidateLoupeSharpenedTile(const brisane::Uuid& frame);
    // Segmentation, semantic-mask, person-region and scene state; renews the frame's scene
    // source generation. A scene analysis feeding a mask export keeps running.
    void invalidateSegmentationState(const brisane::Uuid& frame);
    // Asks the store to forget every analysis of `file` (submitted, not awaited).
    static void forgetStoredThumbnailAnalyses(const std::filesystem::path& file, ThumbnailAnalysisStorePort& store);
    // The key of the input of the frame's sharpen stage: its spots, and its denoise settings
    // only while the denoise model is loaded.
    SharpenInputKey sharpenInputKey(const brisane::Uuid& frame, const brisane::NegativeConversionRecipe& recipe,
                                    brisane::FilmType filmType) const;

    // --- Editing frames: commit, undo and redo, removal, tone curves (EditCommitAndUndo.cpp,
    //     ActiveRecipeUpdate.cpp, RemovingFrames.cpp, ToneCurveEdits.cpp) ---

    // Edit commit and undo (EditCommitAndUndo.cpp). Every change of recipes records one step
    // holding the touched frames' whole recipes first; a removal records the rows it took away.
    static constexpr std::size_t undoStepLimit = 200;
    // Records one recipes step for the queued frames among `frames`, in that order (nothing when
    // none is queued).
    void commitEdit(const FrameIDList& frames);
    // Appends the step, drops the oldest past the limit and empties the redo stack (the rows of
    // the steps thrown away lose their file access).
    void pushUndoStep(UndoStep step);
    // Records a step unless the previous continuous edit was less than 0.8 s ago.
    void commitCoalescedEdit(const brisane::Uuid& frame);
    // The undo entry of the active-recipe update path: the film-base guard, then one step per
    // tone-curve or range-slider gesture on this frame, else a coalesced step. False: drop the edit.
    bool commitGestureAwareEdit(const brisane::Uuid& frame);
    // Undoes (false) or redoes (true) the newest live step; dead steps on the way are thrown away.
    // Its callers check that no film-base apply runs.
    void undoOrRedo(bool redo);
    // Puts back the recipes of a recipes step for the frames still queued; the inverse step, or
    // nothing when none is queued (or the step holds no recipes).
    std::optional<UndoStep> applyRecipesStep(UndoStep step);
    // Puts removed rows back where they were, with their pictures, and their selection; a queued
    // newer copy of a row's file leaves the queue. The step that removes them again, or nothing.
    std::optional<UndoStep> reinsertRemovedRows(QueueRemovalSnapshot snapshot);
    // Ends the file access that removed rows inside these steps still hold (submitted, not awaited).
    void endFileAccessOfDiscardedUndoSteps(const UndoSteps& steps);
    void bumpHealSpotGeneration(const brisane::Uuid& frame);
    // The paths of the frame's source file and of its RAW sibling.
    static std::set<std::string> jobFilePaths(const brisane::NegativeConversionJob& job);

    // The active recipe's update path (ActiveRecipeUpdate.cpp).
    // True when none of the frames waits for a film base; otherwise posts the waiting notice.
    bool checkNotAwaitingFilmBase(const FrameIDSet& frames);
    // Writes an edited copy of the active frame's recipe back: undo step, version stamps,
    // starting points, film base and caches kept consistent, then a debounced render (`render`)
    // or only the interaction time. Never waits. False: no active frame, or the edit was refused.
    bool updateActiveRecipe(brisane::NegativeConversionRecipe recipe, bool render);
    // A slider drag begins (true) or ends (false); the count never goes below 0.
    void setSliderStreamActive(bool active);
    void exitMaskTool();
    // Asks, then resets the frames to a fresh conversion as one undo step (input source, film
    // type, profile, pre-saturation, edge exclusion and film-base sample kept).
    Task<void> confirmReconvertAndStartFresh(FrameIDSet frames);
    // The alert's informative text for these frames.
    std::string resetConfirmationText(const FrameIDList& frames) const;

    // Removing frames (RemovingFrames.cpp).
    // "Remove from Queue": removes the frames and records the removal as one undo step.
    void removeFromQueue(const FrameIDSet& frames);
    // Takes the queued ones among `frames` out of the queue; what undo needs to put them back,
    // or nothing when none is queued.
    std::optional<QueueRemovalSnapshot> removeFrames(const FrameIDSet& frames);
    // Takes the frames out of the queue and drops every per-frame state of theirs; repairs the
    // selection and schedules a save. With `endFileAccess`, their files' access ends.
    void forgetRemovedFrames(const FrameIDSet& frames, bool endFileAccess);
    void endJobFileAccess(const brisane::NegativeConversionJob& job);
    // Both stacks without these frames (steps left empty are dropped).
    void dropFramesFromUndoHistory(const FrameIDSet& frames);
    static UndoSteps undoStepsWithoutFrames(UndoSteps steps, const FrameIDSet& frames);
    // Selects the recorded frames still queued and makes the recorded active frame active again.
    void restoreRemovalSelection(const FrameIDSet& selection, const std::optional<brisane::Uuid>& active);
    bool isQueued(const brisane::Uuid& frame) const;

    // Tone-curve edits of the active frame (ToneCurveEdits.cpp): the frame's own curve or one of
    // its mask layers', changed in place, then marked adjusted, rendered and saved.
    void removeToneCurvePoint(const ToneCurveEditScope& scope, bool recordUndoStep, int index,
                              brisane::ToneCurveChannel channel);
    void replaceActiveToneCurve(const ToneCurveEditScope& scope, bool recordUndoStep,
                                const std::function<void(brisane::ToneCurveSettings&)>& change);

    // --- Tone curve actions (adjustments/ToneCurveActions.cpp): what the tone-curve editor reads
    //     and its structural edits. A scope whose mask layer is gone reads as the identity curve
    //     and every action on it does nothing. ---
    // The curve the editor shows: the identity without an active frame.
    brisane::ToneCurveSettings toneCurveSettings(const ToneCurveEditScope& scope) const;
    // An active frame, and the scope is the frame's own curve or one of its layers'.
    bool toneCurveScopeExists(const ToneCurveEditScope& scope) const;
    // A drag on the graph starts: the frame's next curve edits, however slow, are one undo step.
    void beginToneCurveGraphGesture(const ToneCurveEditScope& scope);
    // The drag ended: the next edit opens a new step, and rendering may resume at a quiet point.
    void endToneCurveGraphGesture();
    // Empties the mode's point list as one undo step; nothing when that changes nothing.
    void resetToneCurveChannel(const ToneCurveEditScope& scope, ToneCurveAdjustMode mode);
    // Adds a point (curve units) and opens the graph gesture, so the click and the drag that
    // follows are one step. The index of the new point, or none when refused.
    std::optional<int> insertToneCurvePoint(const ToneCurveEditScope& scope, brisane::ToneCurveChannel channel,
                                            double x, double y);
    // The scope's whole curve back to the identity, as a new undo step or not.
    void commitToneCurveChange(const ToneCurveEditScope& scope, bool recordUndoStep);

    // --- Tone starting point of the active frame (adjustments/ActiveFrameToneStartingPoint.cpp) ---
    // Replaces the frame's tone block by the preset as one undo step of its own; `custom`, no
    // active frame or the preset already in place do nothing.
    void applyToneStartingPoint(QSToneStartingPoint point);

    // --- Adding frames to the queue (QueueAdditions.cpp; UnsupportedFiles.h, EmptyDropProbe.h) ---

    // Adds files and folders (folders one level deep): each supported file not queued yet
    // becomes a frame. Returns at once; the listing runs in the background. With `focus` (a file
    // opened through the system) the frame of the first URL is then selected alone. Only the
    // latest addition's outcome is announced; while the workspace is being restored additions
    // that found images are held in pendingRestoreAdditions.
    void addToQueue(std::vector<std::filesystem::path> urls, bool focus);
    // Asks the host for files or folders to add (the image files the loader takes, and
    // folders), opening where the panel was last confirmed, and adds them as a drop does.
    void showOpenPanel();
    // Appends a frame per pair whose file is not queued yet, refreshes the bookmarks of those
    // that are, starts the new frames' thumbnails and bookmarks, selects the first new frame
    // when none is active and schedules a save.
    QueueAddOutcome appendJobs(const std::vector<brisane::SourcePair>& pairs);
    // Appends the pairs and announces the outcome (the unsupported files, when there are any,
    // win over the count added), then selects the frame of `focusURL`. The end of an addition
    // that found images; the restore replays a held addition with it.
    void completeQueueAddition(const std::vector<brisane::SourcePair>& pairs,
                               const std::vector<std::filesystem::path>& unsupported, std::uint64_t generation,
                               const std::optional<std::filesystem::path>& focusURL);
    // Shows the outcome's notice (an added outcome clears it) if no newer addition started.
    void announceQueueAddOutcome(const QueueAddOutcome& outcome, std::uint64_t generation);
    // Selects alone the first frame whose source is the file at `url` (paths standardized).
    void selectQueuedFrame(const std::optional<std::filesystem::path>& url);
    // Why an addition found no image: classifyEmptyDrop on the probe's own serial queue.
    Task<QueueAddOutcome> emptyDropOutcome(std::vector<std::filesystem::path> urls);
    // The queue-add notice: shown for 4 seconds unless a newer one replaces it.
    void postQueueAddNotice(std::string title, std::string detail);
    void clearQueueAddNotice();
    // Mint the bookmarks of a frame's files and store them when the frame is still queued.
    Task<void> mintFrameBookmarks(brisane::SourcePair pair, brisane::Uuid frame, bool startThumbnail);
    Task<void> mintRawBookmark(std::filesystem::path url, brisane::Uuid frame);

    // --- Frame commands: copy and paste of settings (RecipeSettingsClipboard.cpp), rotation
    //     (FrameRotation.cpp), commands of queue rows and the menu (FrameCommands.cpp), Clear
    //     Queue (ClearQueueCommand.cpp), tool buttons (ToolButtons.cpp) ---

    // The clipboard type of a copied recipe; its text goes under "text/plain" too.
    static constexpr const char* recipeSettingsMimeType = "com.kestrale.quessel.recipe-settings";
    // Puts the frame's whole recipe on the clipboard as sorted, pretty JSON; nothing for a frame
    // not queued or a recipe that cannot be written.
    void copySettings(const brisane::Uuid& frame);
    // Pastes the clipboard's recipe settings onto the frames as one undo step. Only the recipe
    // type is read, through the strict recipe reader: anything it refuses changes nothing.
    // Refused with a notice while a film base is being applied.
    void pasteSettings(const FrameIDSet& frames);
    // Turns the frames a quarter left (90) or right (270) as one undo step; refused while one of
    // them waits for a film base. Nothing derived is dropped: rotation is applied when rendering.
    void rotateFrames(const FrameIDSet& frames, bool right);
    void rotateTargetFrames(bool right);
    // Whether a frame of targetFrameIDs waits for the running film-base apply (the menu then
    // disables the rotations and Mirror).
    bool targetFramesAwaitFilmBase() const;
    // "Reveal Original in File Manager": the frames' own source files, in queue order.
    void revealOriginalsInFileManager(const FrameIDSet& frames);
    // The queue's Apply Film Base: the base applied to the frames, in the order given.
    void applySavedFilmBaseToQueuedFrames(const SavedFilmBase& base, const FrameIDList& frames);
    // Opens the Export Items sheet (exportItemsSheetSeed) for the queued frames among `frames`,
    // or among targetFrameIDs when `frames` is empty; nothing while exporting, quitting after
    // exports or applying a film base.
    void showExportItemsSheet(const FrameIDList& frames);
    // Open Positive (no application: each opens in its default one) and Open Positive With: the
    // queued frames among `frames`, in queue order, written as full-size masters into the
    // remembered writable export folder, or one asked for, then opened. Nothing while quitting
    // after exports, exporting or applying a film base. The caller starts it.
    Task<void> openPositives(FrameIDSet frames, std::optional<std::filesystem::path> application);
    // Clear Queue: asks through the host (or hands over to the newer-version confirmation), then
    // clears the queue, keeping the saved entries that could not be read. The caller starts it.
    Task<void> confirmClearQueue();
    // A tool button: turns its tool off when it is the active one, else on (refused while the
    // active frame waits for a film base).
    void toggleTool(Tool tool);

    // --- Density endpoint area and reconversion (adjustments/DensityEndpointAreaAndReconversion.cpp) ---

    // The Show density endpoint area switch: remembered for the active frame, then the boundary
    // shown or hidden, its reaction run even when it already stood so.
    void setDensityEndpointAreaShown(bool shown);
    // Reconvert: forgets the frame's analysis record and cached analysis so that the next render
    // analyses it again; every edit stays, no undo step. Refused while the frame waits for a film base.
    void reconvertFrame(const brisane::Uuid& frame);

    // --- Notices and status (WorkspaceNotices.cpp) ---

    // Brings the clipped-channel notice in line with the active frame's analysis: announced
    // once per visit for 4 seconds, hidden when the analysis has no rebuilt channel.
    void refreshClippedChannelNotice();
    void dismissClippedChannelNotice();
    // Whether Clear Workspace has something to clear.
    bool isClearWorkspaceEnabled() const;
    // The lasting notice about the workspace file; shown at once unless a film-base notice runs.
    void setStandingWorkspaceNotice(std::optional<StandingWorkspaceNotice> notice);
    // Ends the read-only state of a workspace written by a newer version.
    void leaveNewerWorkspaceReadOnlyMode();
    // Explains the read-only state in an alert through the host (or the presenter, when set);
    // ends when the alert is closed.
    Task<void> showNewerWorkspaceAlert(std::int64_t version);

    // --- Film-base notices: the status strip's film-base slot (adjustments/FilmBaseNotices.cpp) ---

    // A transient notice for 4 seconds, replacing the one shown; then the standing notice again.
    void postFilmBaseApplyNotice(std::string message, std::optional<std::string> detail);
    // The same, unless this title was posted as a waiting notice less than a second ago.
    void postFilmBaseAwaitingNotice(std::string message, std::optional<std::string> detail);
    // Ends the transient notice at once; the standing notice (or nothing) shows.
    void resetFilmBaseApplyNotice();

    // --- Display geometry of the active frame (DisplayGeometry.cpp) ---

    std::optional<DisplayGeometry> activeDisplayGeometry() const;
    // The active frame's source preview size after its quarter turn, in pixels.
    std::optional<brisane::Size> activeSourcePreviewSize() const;

    // --- Termination settle waits (persistence/TerminationSettleWaits.cpp) ---

    // True as soon as no measurement is in flight (even past the deadline); false once the
    // deadline has passed or the task is cancelled; looks again every 10 ms.
    Task<bool> waitForAnalysesToDrain(ContinuousInstant deadline);
    // One export operation ended: the count goes down by one, never below 0.
    void endExportOperation();

    // --- Saving the workspace after changes (persistence/WorkspaceSaveScheduling.cpp, what a
    //     save writes in persistence/PersistedJobs.cpp) ---

    // Restarts the debounced save: one attempt 800 ms after the last call. Cheap: it encodes
    // nothing and touches no file.
    void scheduleWorkspaceSave();
    // One save attempt now, or the reason it was refused (not restored yet, an unreadable file
    // kept in place, a newer version's file). The queue is captured as values on the main
    // thread; the store encodes and writes on its own queue. Completes once handed over, even
    // when its task is cancelled.
    Task<WorkspacePersistOutcome> persistWorkspace();
    // What a save writes for the queue, in queue order, and for one frame.
    PersistedJobs persistedJobs() const;
    PersistedJob persistedJob(const brisane::NegativeConversionJob& job) const;
    // Keeps backgroundSaveFailureNoticed; the first failure in a row posts the notice.
    void reportBackgroundSaveOutcome(bool didNotFail);
    // The quit's save: the waiting one is cancelled and an attempt runs at once; its outcome is
    // kept in lastWorkspacePersistOutcome. False only when the store failed.
    Task<bool> flushWorkspaceSave();

    // --- Restoring the saved workspace at launch (persistence/WorkspaceRestore.cpp) ---

    // Once per model: loads the workspace file, resolves the frames' bookmarks one after
    // another, then applies; sets the session's persistence mode. Later calls return at once.
    Task<void> restoreWorkspace();
    // The restore's last step: installs the restored frames (or ends their access when a clear
    // was confirmed meanwhile), completes the phase, replays the held additions.
    void applyRestoredWorkspace(RestoredWorkspace restored);

    // --- Restore notices and read-only sessions (persistence/ReadOnlySessions.cpp) ---

    // One entry per queued frame, as far as a save would record it (pipeline-only recipe fields
    // cleared, an open loupe's trial denoise left out, custom person names sorted).
    ReadOnlyWorkspaceEntries readOnlyWorkspaceEntries() const;
    // The alert about a workspace file that could not be read (or the presenter, when set);
    // "Show in File Manager" reveals the kept copy, else the file where it lies. Ends when closed.
    Task<void> showUnreadableWorkspaceAlert(std::filesystem::path original, std::optional<std::filesystem::path> kept);
    // In a newer version's workspace: the standing notice, then that alert. Else nothing.
    Task<void> announceNewerWorkspace();
    // The timed notice about saved frames and film bases that could not be read, once.
    void postRestoreNotices();
    // --- The applied film bases' names, rebuilt by scheduling (adjustments/AppliedFilmBaseNames.cpp;
    //     not built yet) ---
    void refreshAppliedFilmBaseNames();
    // --- Clearing the workspace (persistence/ClearingTheWorkspace.cpp) ---
    // Forgets every frame, the undo history and the queue thumbnails; then removes the saved
    // workspace file, or rewrites it empty while unreadable saved frames are kept (`false`: Clear
    // Queue keeps them, and leaves a newer version's file alone). During the restore it is only
    // recorded, and the restore carries it out.
    void clearQueueAndWorkspace(bool forgetUnreadableEntries);
    // The "Clear Workspace…" command: asks, then clears everything and the thumbnail-analysis cache.
    Task<void> confirmClearWorkspace();
    // Clear Queue in a newer version's workspace: asks whether to remove that workspace too, then
    // clears as Clear Workspace does.
    Task<void> confirmClearNewerWorkspace();
    // The informative text of both alerts: what goes, by the queue's and the unreadable count.
    std::string clearWorkspaceAlertDetail() const;
    // Empties both stacks (their removed rows' file access ends) and forgets the last edit's time.
    void resetUndoHistory();

    // --- Quit support (persistence/QuitSupport.cpp) ---
    // An export operation runs, or a frame is being exported.
    bool isExportInProgress() const;
    // Quitting would discard changes a read-only session cannot save (a value box being typed
    // into counts); false for a session that saves, or before the restore has completed.
    bool hasUnsavableSessionChanges() const;
    // Why a read-only session's changes cannot be saved; none for a session that saves.
    std::optional<std::string> unsavableSessionMessage() const;
    // Starts nothing new from now on, cancels the model's background work, then waits for it and
    // the running measurements under one deadline 4 seconds away (the model loads and the render
    // cycle are awaited, not cancelled). True when everything ended in time.
    Task<bool> settleForTermination();
    // The quit was abandoned: renders, positives, the loupe and the overlay start again. Once.
    void resumeAfterCancelledTermination();

    // --- Queue thumbnails (QueueThumbnails.cpp) ---

    // Starts loading the frame's queue thumbnail: a decode of its source file (never its RAW
    // sibling) of at most 256 pixels, or the reason it has none. The result is dropped when the
    // frame has left the queue meanwhile; on success the display thumbnail and the positive
    // follow.
    void loadQueueThumbnail(const brisane::Uuid& frame);
    // Makes the frame's display thumbnail (its queue thumbnail turned, straightened, mirrored
    // and cropped as its recipe says) in the background, or removes it when the geometry
    // changes nothing. A result made for a geometry the frame no longer has is dropped.
    void refreshDisplayThumbnail(const brisane::Uuid& frame);

    // --- Positive queue thumbnails (PositiveQueueThumbnails.cpp, PositiveThumbnailSources.cpp) ---

    // PositiveThumbnailValueTypes.h
    struct PositiveThumbnailRequest;
    struct PositiveThumbnailSourceOutcome;
    struct PositiveThumbnailSourceLoad;

    // Keeps the frame's queue positive current. With `sourcePicture` (the active frame's
    // published preview) a task scales it to 256 pixels and stores it while the recipe is
    // unchanged. Without one, a frame that is not active, has a queue thumbnail and no positive
    // of its current recipe gets a render task on thumbnailEngine, queued behind the task
    // started last (queueThumbnailDrainTask), so positives are made one at a time in request
    // order; the frame's earlier task is cancelled. Nothing while settling for termination.
    void refreshPositiveThumbnail(const brisane::Uuid& frame, const brisane::Image& sourcePicture);
    // Keeps `picture`, made from `url`, as the picture the frame's positives are rendered from
    // (with the url standardized); nothing when the frame is not queued.
    void storeQueueRowImage(const brisane::Image& picture, const std::filesystem::path& url,
                            const brisane::Uuid& frame);
    // The picture and analysis of a frame not rendered from its queue thumbnail: its kept
    // source picture or one from a full-resolution decode, with `analysis` or, without one,
    // a new analysis of that decode on thumbnailEngine.
    Task<PositiveThumbnailSourceOutcome> resolvePositiveThumbnailSource(brisane::Uuid frame,
                                                                        std::filesystem::path resolvedSource,
                                                                        brisane::NegativeConversionRecipe recipe,
                                                                        brisane::QSAnalysisOptions options,
                                                                        std::optional<brisane::NegativeAutoAnalysis> analysis);
    // The full-resolution source (the render loop's decode when it is the same file), and a
    // 256-pixel picture of it kept with storeQueueRowImage when `needsSource`.
    Task<PositiveThumbnailSourceLoad> loadPositiveThumbnailSource(brisane::Uuid frame,
                                                                  std::filesystem::path resolvedSource,
                                                                  brisane::NegativeConversionRecipe recipe,
                                                                  bool needsSource, bool needsImageToAnalyse);

    // === Preview rendering: requests, the cycle, the pass, caches, publication, histogram ===

    // --- Render requests and quiet points (rendering/RenderRequests.cpp) ---
    // Asks for a render of the active frame. Never waits: with no pass running a new cycle
    // starts at once; during a pass the request is held as the one pending request (a pass of
    // another frame is cancelled). `debounce` only delays the queue thumbnail's refresh.
    void requestRender(bool debounce);
    // A slider, tone-curve or range-slider drag, or a gradient with its first point placed.
    bool isInteractionInProgress() const;
    // An interaction may have ended: starts a due render meter, and the parked quiet point's
    // confirmation (400 ms without interaction) when nothing is in progress.
    void resumeRenderAtQuietPoint();
    // Whether a mouse button is held now (the host's answer; false without one).
    bool mouseButtonIsHeld() const;
    // --- Render cycle (rendering/RenderCycle.cpp) ---
    // The quiet-point action: the queue's positive thumbnail from the frame's preview, when the
    // preview on screen is known to be of the recipe the active frame holds.
    void refreshPositiveThumbnailFromPreview(const brisane::Uuid& frame);
    // Shows the estimate bar of a pass that started during an interaction that has ended; with
    // a button still held, `retry` looks once more 50 ms later.
    void startRenderMeterIfNeeded(bool retry);
    // --- Render pass (rendering/RenderPass.cpp, RenderPublication.cpp) ---
    // Decodes, scales, analyses, renders and publishes one frame; every error ends here (the
    // frame's failed state), a cancellation quietly.
    Task<void> runRenderPass(brisane::Uuid frame, bool quietAtStart);
    void advanceConversionProgress(const brisane::Uuid& frame, double fraction);
    void clearConversionProgress(const brisane::Uuid& frame);
    void clearRenderPassMeterCandidate(const brisane::Uuid& passID);
    void giveBackUnconvertedFrame(const brisane::Uuid& frame, const brisane::Uuid& passID);
    void endRendering();
    // Whether the analysis boundary shows (the density-endpoint area or its inset drag).
    bool analysisBoundaryVisible() const;
    // --- Preview caches (rendering/PreviewCaches.cpp) ---
    // Marks the frame most recently rendered; the full-size images of frames beyond the four
    // most recent go (their analyses stay).
    void touchPreviewLRU(const brisane::Uuid& frame);
    // --- Histogram refresh (rendering/HistogramRefresh.cpp) ---
    // Computes the histogram of a published preview off the main thread; stored only while the
    // frame is still active; a newer preview cancels the older computation.
    void refreshHistogram(const brisane::Image& preview, const brisane::Uuid& frame);
    // Starts the segmentation the frame's masks of `recipe` still need, unless the running task
    // does that work already; never waits (segmentation/SegmentationRequests.cpp).
    void requestSegmentation(const brisane::Uuid& frame, const brisane::NegativeConversionRecipe& recipe);
    // === end of preview rendering ===

    // --- Masks from the segmentation caches (segmentation/ComponentMasksFromCaches.cpp) ---
    // What a render of `recipe` on the frame can use now, by component id: the bitmap of every
    // detected component whose cached mask still belongs to it, and for people and object
    // components the replay status and the detector failure recorded with it. Lookups only:
    // nothing is computed, requested or dropped, and the results are copies.
    std::map<brisane::Uuid, brisane::Image> cachedComponentMasks(const brisane::Uuid& frame,
                                                                 const brisane::NegativeConversionRecipe& recipe) const;
    std::map<brisane::Uuid, SemanticReplayStatus> cachedSemanticStatuses(
        const brisane::Uuid& frame, const brisane::NegativeConversionRecipe& recipe) const;
    std::map<brisane::Uuid, MaskDetectorFailure> cachedSemanticCouldNotRun(
        const brisane::Uuid& frame, const brisane::NegativeConversionRecipe& recipe) const;

    // --- The scene analysis's source and orientation (segmentation/SceneFeedBookkeeping.cpp) ---
    // The frame's source generation, made on first use.
    brisane::Uuid sceneSourceGeneration(const brisane::Uuid& frame);
    // The oriented rotation of the frame's recipe (0 for a frame not in the queue).
    int displayRotationDegrees(const brisane::Uuid& frame) const;
    // The key a scene analysis of the frame's proxy as shown would have; none without a proxy.
    std::optional<SceneAnalysisKey> sceneAnalysisKey(const brisane::Uuid& frame);
    // A failure to feed the scene analysis counts only for the generation and rotation it
    // was recorded under.
    bool sceneFeedFailed(const brisane::Uuid& frame, std::int64_t rotationDegrees);
    void recordSceneFeedFailure(const brisane::Uuid& frame, std::int64_t rotationDegrees);
    // The first rotation is recorded as it is; a later change drops everything scene-dependent.
    void noteSceneAnalysisRotation(const brisane::Uuid& frame, std::int64_t rotationDegrees);
    // Drops the frame's scene analysis and every mask cut from it, and gives the frame a new
    // source generation; masks of subject, people and objects stay.
    void invalidateSceneAnalysis(const brisane::Uuid& frame);
    // The active frame's last segmentation found nothing of the kind (subject or sky).
    bool isSegmentationKnownEmpty(brisane::MaskKind kind) const;

    // --- Segmentation requests, the lane run, publication and the scene-analysis progress
    // (segmentation/SegmentationRequests.cpp, SegmentationRun.cpp, SegmentationPublication.cpp,
    // SceneAnalysisProgress.cpp) ---
    // What the frame's masks of `recipe` still need: the subject and scene keys and the people
    // and object components, less what the caches hold when `reusingSemanticCache` (for an
    // export, an entry that recorded a detector failure counts as missing).
    SegmentationRequest segmentationRequest(const brisane::Uuid& frame, const brisane::NegativeConversionRecipe& recipe,
                                            bool reusingSemanticCache, bool forExport) const;
    // Cancels the running segmentation of the frame when the recipe no longer needs any of its
    // keys, and the frame's scene analysis when nothing needs the scene any more.
    void cancelSupersededSegmentation(const brisane::Uuid& frame, const brisane::NegativeConversionRecipe& recipe);
    // The frame's cached scene analysis when it was made under `key`; null otherwise.
    SceneAnalysisResult cachedSceneAnalysis(const brisane::Uuid& frame, const SceneAnalysisKey& key) const;
    // The frame's scene analysis of the upright positive for `key`: with `shared`, the running one
    // of the same frame and key is joined, else a new one is started (and registered when shared).
    std::shared_ptr<SharedSceneAnalysis> sceneAnalysisTask(const brisane::Uuid& frame, const SceneAnalysisKey& key,
                                                           const brisane::Image& positive, bool shared);
    // Publication of a finished pass, on the main thread: the scene analysis first, then the
    // bitmaps, outcomes, replayed masks and person-region analyses, under their key checks.
    void publishSceneAnalysis(const SegmentationResult& result, const brisane::Uuid& frame);
    void publishSegmentationResult(const SegmentationResult& result, const brisane::Uuid& frame);
    // Starts the progress estimate unless one runs (4.04 s expected with a scene analysis, else
    // 0.57 s).
    void startSceneAnalysisProgress(bool sceneAnalysisExpected);
    // The body of the segmentation task: the positive, the shared scene analysis, the pass on the
    // lane, publication and the render it asks for.
    Task<void> runSegmentation(SegmentationRunInputs inputs);
    // The body of the progress ticker.
    Task<void> runSceneAnalysisProgress(double expectedSeconds);

    // --- The people and object chooser: person labels, the instance analysis and the selection
    // mask (segmentation/PersonLabels.cpp, SemanticInstanceAnalysisRun.cpp,
    // SemanticSelectionMask.cpp) ---
    // The frame's label whose anchor matches `anchor`; none when the frame has no labels or none
    // matches.
    std::optional<PersonLabel> personLabel(const brisane::SemanticInstanceAnchor& anchor, const brisane::Uuid& frame) const;
    // Rewrites the frame's labels after a people detection: names follow their anchors to the new
    // detections, named people not found again stay at the end; one change, one save.
    void updatePersonLabels(const brisane::Uuid& frame,
                            const std::vector<brisane::SegmentationService::SemanticMaskInstance>& instances);
    // The opener's last step: captures what the open session's instance analysis needs and starts
    // it in semanticAnalysisTask (the running one is cancelled first).
    void startSemanticInstanceAnalysis();
    // The body of the session's instance analysis.
    Task<void> runSemanticInstanceAnalysis(SemanticInstanceAnalysisInputs inputs);
    // Rebuilds the open people session's selection mask and shows it as the overlay.
    void refreshSemanticSelectionMask();

    // --- Person regions, the people selection preview and the commit of the chooser
    // (segmentation/PersonRegionStep.cpp, PeopleSelectionPreview.cpp, SemanticMaskCommit.cpp) ---
    // Starts the region analysis of the chosen people when the session needs it (always with
    // `force`, unless it cannot run).
    void preparePersonRegionsIfNeeded(bool force);
    void startPersonRegionAnalysis(const SemanticMaskEditingSession& session, const SemanticInstanceAnalysis& analysis);
    // The body of the region analysis task.
    Task<void> runPersonRegionAnalysis(PersonRegionAnalysisInputs inputs);
    // Refreshes the selection mask and says whether the chosen regions were found reliably.
    void updatePersonRegionSelection();
    // Shows `mask` over the frame as the people selection, while the session `sessionID` is open.
    void renderPeopleSelectionPreview(const brisane::Image& mask, const brisane::Uuid& sessionID,
                                      const brisane::Uuid& frame);
    // The body of the preview's render task.
    Task<void> runPeopleSelectionPreview(PeopleSelectionPreviewInputs inputs);
    // Writes the open session's choice into the frame's recipe as one undo step and closes it.
    void commitSemanticMaskSession(bool separateMasks);

    // --- Model loading and idle prewarm (rendering/ModelLoading.cpp) ---
    // The bodies of the three load tasks started at construction: install the runtime, or only
    // mark the load finished when there is none.
    Task<void> finishHealModelLoad();
    Task<void> finishDenoiseModelLoad();
    Task<void> finishSharpenModelLoad();
    void discardRetouchCaches();
    void rerenderAfterModelLoad();
    // === Retouching in the preview and the export, and the detail loupe ===

    // --- Render pass retouching stages (rendering/RenderPassHealStage.cpp,
    //     RenderPassDenoiseStage.cpp, RenderPassSharpenStage.cpp, HealedProxySource.cpp) ---
    // A spot names an engine other than the donor copy: only the heal model can fill it.
    static bool healSpotsNeedModel(const std::vector<brisane::HealSpot>& spots);
    // The frame's proxy with the recipe's heal spots: the stored proxy when there are none, else
    // `healedImage` scaled to the proxy size (kept in healedProxyCache). None when no proxy can be
    // had; throws brisane::CancellationError when cancelled or when the frame changed meanwhile.
    Task<std::optional<brisane::Image>> healedProxySource(brisane::Uuid frame, brisane::NegativeConversionRecipe recipe,
                                                          brisane::Image healedImage, std::filesystem::path decodeURL,
                                                          brisane::QSAnalysisOptions analysisKey);

    // --- Detail loupe (rendering/DetailLoupe.cpp, LoupeSession.cpp, LoupeTileRender.cpp) ---
    // Restarts the loupe's render of the active frame's sample, only under the detail tool and
    // not while settling for termination.
    void restartLoupeRender();
    // The session's baseline from the active frame (none without one).
    void captureLoupeSessionBaseline();
    // The panel's OK: the settings stay, and the detail tool ends.
    void endLoupeSession();
    // Leaving the detail tool any other way: the session closes, the frame's denoise values
    // come back from the baseline when they changed, and its preview state when nothing else did.
    void discardLoupeSession();
    // The active frame's sample point, clamped to 0…1 (normalised source coordinates); renders again.
    void setLoupeCenter(double x, double y);
    // The outline of the sample in unit coordinates of the displayed crop frame; none without an
    // active frame, its full-resolution decode or its display geometry.
    std::optional<brisane::Rect> loupeTargetRect() const;
    // The body of loupeRenderTask: the sample cut from the decode, denoised, sharpened, rendered
    // and published while the frame and the detail tool are still current. Never throws.
    Task<void> renderLoupeTile();
    // The baseline's denoise values written back into the frame at `index` as one coalesced undo
    // step (none while the frame waits for a film base), then a save.
    void restoreLoupeBaselineDenoise(std::size_t index, const LoupeSessionBaseline& baseline);

    // --- The export's retouching gates (export/ExportRetouchGates.cpp) ---
    // The preview's blended denoise was made for this job's frame, spots, amount and chroma mode.
    static bool blendedDenoiseCacheMatches(const BlendedDenoiseCache& entry, const brisane::NegativeConversionJob& job);
    // The export shares the active preview and the frame's current sharpen input has `key`.
    bool sharpenInputStillCurrent(const SharpenInputKey& key, const brisane::NegativeConversionJob& job,
                                  const std::filesystem::path& decodeURL, const brisane::QSAnalysisOptions& options,
                                  const brisane::NegativeAutoAnalysis& analysis) const;
    // === end of retouching and the detail loupe ===

    // === The preview's denoise and sharpen tasks, and the idle prewarm of the scene models ===

    // --- Preview denoise tasks (rendering/PreviewDenoiseTasks.cpp) ---
    // Stops both denoise tasks and the sharpen task and clears their progress; the caches and
    // failure keys stay. A stopped full-size task renders its frame again when its preview
    // came from the denoised proxy.
    void cancelPreviewDenoiseAndSharpen();
    void rerenderDenoisePreviewFrame(const brisane::Uuid& frame);
    // The changed tails of two spot lists (old, new): from the first differing position, reaching
    // back to the start of a model-filled stroke that continues across it.
    using HealSpotTails = std::pair<std::vector<brisane::HealSpot>, std::vector<brisane::HealSpot>>;
    static HealSpotTails changedHealSpots(const std::vector<brisane::HealSpot>& from,
                                          const std::vector<brisane::HealSpot>& to);
    // The cached denoised image of that size and the rectangles the changed spots can touch, when
    // a local update of `source` for `spots` can start from it; none otherwise. No side effects.
    std::optional<DenoiseLocalUpdateCandidate> cachedDenoiseForLocalUpdate(const brisane::Uuid& frame,
                                                                           const std::vector<brisane::HealSpot>& spots,
                                                                           const brisane::Image& source,
                                                                           bool full) const;
    // Starts the denoise of `source` (the frame's healed image of that size) for these spots, a
    // local update when the cache allows one, else a walk; true when a task of that size now runs
    // for exactly this frame and spot list.
    bool startPreviewDenoise(const brisane::Uuid& frame, const std::vector<brisane::HealSpot>& spots,
                             const brisane::Image& source, bool full);
    // A progress report of the full-size task started with `token`, applied only while it is current.
    void publishPreviewDenoiseProgress(const brisane::Uuid& token, bool localUpdate, double fraction);

    // --- Preview sharpen tasks (rendering/PreviewSharpenTasks.cpp) ---
    // Starts the full-resolution sharpen of `source` (the frame's healed and denoised image) for
    // the key, or keeps the task running for it. Nothing while settling for termination, without
    // a sharpen runtime, or for the key whose last run failed (sharpenFullFailure).
    void startSharpenFullTask(const SharpenInputKey& key, const brisane::Image& source,
                              const brisane::NegativeAutoAnalysis& analysis);
    // A progress report of the task of `key`, applied only while that task is registered.
    void publishSharpenFullProgress(const SharpenInputKey& key, double fraction);

    // --- Idle prewarm of the scene models (rendering/IdlePrewarm.cpp) ---
    // The body of prewarmTask: after the start delay, each item of the plan once the user has
    // been quiet long enough, one at a time on the scene-analysis queue.
    Task<void> runIdlePrewarm();
    static std::vector<PrewarmItem> prewarmPlan();
    Task<void> runPrewarmItem(PrewarmItem item);
    // One item's loads and prediction on zero inputs, on the calling thread; failures are silent.
    static void performPrewarm(const PrewarmItem& item, ModelWarmupPort& warmup);
    // === end of the preview's denoise and sharpen tasks and the idle prewarm ===

    // --- Tool changes and mask overlay (rendering/ToolChangesAndMaskOverlay.cpp) ---
    void activeToolDidChange(const std::optional<Tool>& previousTool);
    void cancelMaskOverlay();
    void refreshMaskOverlay();
    void invalidateActiveDisplayTransform();
    void updateAnalysisBoundary();
    void validateSelectedMaskLayer();

    // --- Mask overlay render (rendering/MaskOverlayRender.cpp) and the range session's state it
    //     reads (masks/RangeMaskSession.cpp) ---
    // rendering/MaskOverlayRenderInputs.h: what one overlay render captures when it starts.
    struct MaskOverlayRenderInputs;
    // Starts the render of the selected layer's combined mask over the active frame when
    // nothing stops it (at most one task; refreshMaskOverlay and a finished render that finds
    // a follow-up queued call it), else clears the overlay and tells the recomposition.
    void renderMaskOverlay();
    // The render's body: the engine's overlay, published only while its run token, the task,
    // the frame and the layer are still current; a follow-up queued meanwhile starts at once.
    Task<void> runMaskOverlayRender(MaskOverlayRenderInputs inputs);
    // Drops the task reference (without cancelling it), the follow-up and the image, each
    // written only when it differs.
    void clearMaskOverlay();
    // The mask tool is active and a colour or luminance range session is open.
    bool rangeMaskSessionActive() const;

    // --- Picking the film base: a frame's film-base state (adjustments/FilmBaseSelection.cpp)
    //     and sampling it on the negative (adjustments/FilmBaseSampling.cpp) ---

    // adjustments/FilmBaseValueTypes.h
    struct FilmBaseSelection;
    // Why film-base work cannot start now (an apply runs, export work runs, a quit waits for
    // exports), in that order; none when it can.
    std::optional<std::string> filmBaseBusyReason() const;
    // The active frame's film base: none, picked here, or a saved base applied (the library's
    // current name, else the name the mark kept). A mark counts only while there is a sample.
    FilmBaseSelection activeFilmBaseSelection() const;
    // The name of the saved base applied to that frame, or none.
    std::optional<std::string> filmBaseSelectionForFrame(const brisane::Uuid& frame) const;
    // Removes the active frame's sample and mark as one undo step of its own.
    void restoreAutomaticFilmBase();
    // Automatic film type, log-density stage, a sample that implies no film type by itself and
    // an uncertain verdict of the frame's analysis: the film type is only a guess.
    bool filmTypeOnlyGuessed(const brisane::NegativeConversionJob& frame) const;
    // Drops the recipe's sample and the frame's mark: the frame now decodes another file.
    void clearFilmBaseIfInputSourceChanged(const brisane::Uuid& frame, brisane::NegativeConversionRecipe& recipe);
    // Undo or redo restored the frame's files: its sample follows, its derived state is dropped
    // and it renders again.
    void replaceJobRecipe(std::size_t index);
    // Measures the film base in `rect` (normalised to the source image in its own orientation)
    // on the active frame's full-resolution source, analyses again with it and commits it as
    // the frame's manual film base when the frame, its file and its analysis inputs are still
    // the ones the work started from. Returns at once; the outcome is told through
    // filmBaseSampling and filmBaseSampleMessage. Only the newest sampling of a frame commits.
    void sampleFilmBase(brisane::Rect rect);
    // --- Saving a film base into the library: save, rename, delete, name suggestions
    //     (adjustments/SavedFilmBaseLibrary.cpp, SavedFilmBaseNames.cpp) ---

    // adjustments/FilmBaseValueTypes.h
    struct FilmBaseNameSuggestion;
    // Saves the active frame's sample under `name` (trimmed); none when saved, else the refusal
    // or the store's failure, and nothing is kept. Sets filmBaseSaveNotice when the base reads
    // as another film type than the frame. The frame is not marked as carrying the new base.
    std::optional<std::string> saveFilmBase(const std::string& name);
    // Renames a saved base (trimmed); none when stored, else the refusal or the store's failure
    // (the old name is kept). The marks of frames that took the base follow.
    std::optional<std::string> renameSavedFilmBase(const brisane::Uuid& id, const std::string& name);
    // Removes a saved base; the removal holds in memory even when the store refuses, whose text
    // is returned (none when stored, or when no base has that id). Marks keep their names.
    std::optional<std::string> deleteSavedFilmBase(const brisane::Uuid& id);
    // Up to five saved bases, newest first, whose names contain `typed` (trimmed) ignoring case.
    std::vector<FilmBaseNameSuggestion> filmBaseNameSuggestions(const std::string& typed) const;
    // "A saved base is already named \"…\"." when another saved base (not `excluding`) has the
    // trimmed name, ignoring case; none for an empty name.
    std::optional<std::string> savedFilmBaseNameConflict(const std::string& name,
                                                         const std::optional<brisane::Uuid>& excluding) const;
    // Rebuilds savedFilmBasesNewestFirst from savedFilmBases (stable by date, newest first).
    void updateSavedFilmBasesNewestFirst();
    // The library's store refuses every write until the next launch.
    bool filmBaseLibrarySavingDisabled() const;

    // --- Applying a saved film base to frames (adjustments/FilmBaseApply.cpp,
    //     FilmBaseApplyFrame.cpp, FilmBaseApplySummary.cpp) ---
    // Applies the saved base with this id to the frames, in the order given (repeats and frames
    // no longer queued are passed on); `summarizeInNotice` tells the outcome in a notice instead
    // of the report. Refused silently while quitting, settling for termination, exporting or
    // applying, or when the base is not saved.
    void applySavedFilmBase(const brisane::Uuid& baseID, const FrameIDList& frames, bool summarizeInNotice);
    // Stops the running batch after the frame in progress (the banner's Stop Applying).
    void cancelFilmBaseApply();
    // The notice of a single-frame run: nothing when it applied, else the first skip (or the
    // stop) with the base's name in typographic quotes; the target phrase names the frame
    // unless `firstFrame` is the active one.
    void postFilmBaseApplySummary(const FilmBaseApplyReport& report, const brisane::Uuid& firstFrame);
    // --- Mirror (adjustments/CropStraightenMirror.cpp) ---
    // Flips the frames left to right as one undo step; refused whole while one waits for a film base.
    void toggleMirror(const FrameIDSet& frames);

    // --- Crop and straighten: the crop tool's geometry, aspect fitting, orientation swap and
    //     the crop commit (adjustments/CropActions.cpp) ---
    // The crop tool's geometry of the active frame: only while the crop tool is active and the
    // frame's decoded source size is known. Its frame is the stored crop (validated) in display
    // orientation, kept inside the straightened picture; the unit rectangle when uncropped.
    std::optional<DisplayGeometry> cropToolGeometry() const;
    // (setCropAspect, the property's setter, stores the aspect and, while the crop tool is open,
    // fits the crop to its ratio: cropAspectDidSet.)
    // Turns the chosen ratio on its side: the swapped aspect is chosen; `original` keeps its
    // name and fits the image's ratio in the other orientation than the current crop frame's.
    void swapCropOrientation();
    // Writes the crop (normalised, source orientation; none or one `CropGeometry::validated`
    // refuses: no crop) and the straighten angle (clamped to ±45) into the active frame as a
    // coalesced undo step. Nothing happens when both equal what is stored, when either is not
    // finite, or when the frame waits for a film base (the waiting notice). While the crop tool
    // is open nothing renders: the tool shows the whole frame.
    void commitCrop(const std::optional<brisane::Rect>& sourceCrop, double straightenDegrees);

    // --- White balance from a neutral patch, and the colour starting points
    //     (adjustments/WhiteBalancePick.cpp, adjustments/ColorStartingPoints.cpp; the measuring
    //     task they share in adjustments/WhiteBalanceMeasurement.cpp) ---

    // Arms the eyedropper for the frame or one of its mask layers (colour negatives only; a
    // frame waiting for a film base posts its notice). Armed already: only the target changes.
    void beginWhiteBalancePick(const WhiteBalanceEditScope& scope);
    // A pick at `point`, in unit coordinates of the displayed crop frame: measured in the
    // background, then written into the target as one undo step. Returns at once; the outcome
    // shows in whiteBalanceMessage.
    void measureNeutralPatch(brisane::Point point);
    // Where the marker of the last measurement shows, in unit coordinates of the displayed crop
    // frame; none unless the eyedropper is armed and a measurement was committed.
    std::optional<brisane::Point> whiteBalanceMarkerDisplayPoint() const;
    // As Converted at once; the automatic points measured in the background; Custom does nothing.
    void applyColorStartingPoint(QSColorStartingPoint point);

    // --- Mask editing state and tool endings (masks/MaskToolEndings.cpp, MaskKindAvailability.cpp) ---
    // One mask tool works at a time: starting one ends the others through these. None reports
    // an error, and with nothing to end none notifies (endMaskEditingTools still clears the
    // painted-mask recomposition). The reactions of the mask properties (selected layer,
    // overlay, map, canvas tool, placement, range-slider gesture) are their DidSet hooks there.
    // Whether the add menus offer the kind: every kind but colour range, which needs an active
    // frame whose effective film type is colour negative.
    bool maskKindAvailable(brisane::MaskKind kind) const;
    // The brush: recomposition, canvas tool, destination and notice; placement and sessions stay.
    void endBrushTool();
    // The range-mask session and everything it shows; a session that was creating a layer turns
    // the overlay back on, and a sample still being measured then writes nothing.
    void endRangeMaskSession();
    // Ends the range-mask session unless it works on `layer` (none matches only none).
    void endRangeMaskSessionUnlessLayer(const std::optional<brisane::Uuid>& layer);
    // The people or object session: its tasks cancelled, the overlay withdrawn and refreshed; a
    // cancelled creation gives the prior layer back when none is selected meanwhile.
    void endSemanticMaskSession();
    // Every mask canvas tool and session at once (leaving the mask tool, a stale canvas tool).
    void endMaskEditingTools();
    // --- Painted-mask recomposition (masks/BrushRecomposition.cpp) ---
    // After a brush stroke on `frame`: clears the recomposition in flight, then records the
    // committed recipe with the halves still to render and starts the meter ("Updating the
    // painted mask…" after 0.22 s). Nothing is recorded when neither half is affected.
    void startBrushRecomposition(const brisane::Uuid& frame, const brisane::NegativeConversionRecipe& recipe,
                                 bool overlayAffected, bool imageAffected);
    // The generation a renderer carries: the record's when it is of `frame` and the frame's
    // recipe still equals the recorded one; else none.
    std::optional<brisane::Uuid> currentBrushRecompositionToken(const brisane::Uuid& frame);
    // The two halves' reports; one with no, an old or a foreign generation is ignored.
    void brushRecompositionImageFinished(const std::optional<brisane::Uuid>& token, bool published);
    void brushRecompositionOverlayFinished(const std::optional<brisane::Uuid>& token, bool success);
    // Clears the record silently when it is not of the active frame's current recipe. Runs
    // first in every render request, overlay refresh and save.
    void dropStaleBrushRecomposition();
    // Record, line and meter gone at once, without a message.
    void clearBrushRecomposition();
    // --- Range-mask session (masks/RangeMaskSession.cpp; not built yet) ---
    void reconcileRangeMaskSession();
    // --- Recipe stamping and the adjusted mark (masks/RecipeStamping.cpp) ---
    // Records in the frame's recipe which file and versions its analysis came from (no undo
    // step, no render); a save is scheduled only when a stamped member changed.
    void stampRecipeWithAnalysis(const brisane::Uuid& frame, const brisane::QSAnalysisOptions& options,
                                 const brisane::NegativeAutoAnalysis& analysis);
    // The frame at `index` shows as adjusted, unless its preview failed.
    void markJobAdjusted(std::size_t index);
    // --- Mask component parameter setters (masks/MaskComponentSetters.cpp) ---
    // Each writes one parameter of a component of a layer of the active frame (after its own
    // clamp or fold) through updateActiveRecipe, rendering only when the layer is enabled, has
    // adjustments and components. False, with nothing written: no active frame, layer or
    // component, an argument that is not finite (or a zero divisor), or a frame waiting for a
    // film base (its notice shown). Slider edits coalesce into one undo step.
    bool setLuminanceRangeLowExpansion(const brisane::Uuid& layer, const brisane::Uuid& component, double value);
    bool setLuminanceRangeHighExpansion(const brisane::Uuid& layer, const brisane::Uuid& component, double value);
    bool setLuminanceRangeLowFeather(const brisane::Uuid& layer, const brisane::Uuid& component, double value,
                                     double divisor);
    bool setLuminanceRangeHighFeather(const brisane::Uuid& layer, const brisane::Uuid& component, double value,
                                      double divisor);
    bool setRangeLower(const brisane::Uuid& layer, const brisane::Uuid& component, double value);
    bool setRangeUpper(const brisane::Uuid& layer, const brisane::Uuid& component, double value);
    bool setRangeLowFeather(const brisane::Uuid& layer, const brisane::Uuid& component, double value);
    bool setRangeHighFeather(const brisane::Uuid& layer, const brisane::Uuid& component, double value);
    bool setColorFeather(const brisane::Uuid& layer, const brisane::Uuid& component, double value);
    bool setColorRangeExpansion(const brisane::Uuid& layer, const brisane::Uuid& component, double value);
    bool setColorTolerance(const brisane::Uuid& layer, const brisane::Uuid& component, double value);
    bool setMaskComponentInverted(const brisane::Uuid& layer, const brisane::Uuid& component, bool inverted);
    bool setMaskComponentFeather(const brisane::Uuid& layer, const brisane::Uuid& component, double value);
    bool setMaskComponentMode(const brisane::Uuid& layer, const brisane::Uuid& component,
                              brisane::MaskCombineMode mode);
    bool setRadialEdgeFeather(const brisane::Uuid& layer, const brisane::Uuid& component, double value);
    bool moveLinearGradientHandle(const brisane::Uuid& layer, const brisane::Uuid& component, bool start, double x,
                                  double y);
    bool placeLinearGradientHandles(const brisane::Uuid& layer, const brisane::Uuid& component, double x, double y);
    bool setLinearGradientStart(const brisane::Uuid& layer, const brisane::Uuid& component, double x, double y);
    bool setLinearGradientEnd(const brisane::Uuid& layer, const brisane::Uuid& component, double x, double y);
    bool setRadialCenter(const brisane::Uuid& layer, const brisane::Uuid& component, double x, double y);
    // The radius along the ellipse's rotated axis from the drag point; `aspect` is the source's
    // width over its height. Kept within 0.01 and 1.
    bool resizeRadialComponentX(const brisane::Uuid& layer, const brisane::Uuid& component, double x, double y,
                                double aspect);
    bool resizeRadialComponentY(const brisane::Uuid& layer, const brisane::Uuid& component, double x, double y,
                                double aspect);
    // Turns the ellipse by `degrees` (the change since the last drag event), folded then kept
    // within -90 and 90.
    bool rotateRadialComponent(const brisane::Uuid& layer, const brisane::Uuid& component, double degrees);
    // The sample list of a first-version colour range, each its own undo step; nothing for a
    // contribution component, an absent sample or an empty list.
    void removeColorSample(const brisane::Uuid& layer, const brisane::Uuid& component, const brisane::Uuid& sample);
    void clearColorSamples(const brisane::Uuid& layer, const brisane::Uuid& component);

    // --- Mask canvas tools, layer selection, deletions and linear-gradient placement
    //     (masks/MaskCanvasTools.cpp, MaskLayerSelection.cpp, MaskDeletions.cpp, LinearPlacement.cpp) ---
    // The click on a layer row: ends what works on other layers, shows the overlay, enters the
    // mask tool and reopens the People chooser for a layer with one person component. The id
    // is stored even when the active frame has no such layer.
    void selectMaskLayer(const brisane::Uuid& layer);
    // The only person component of the layer of the active frame; none without frame or layer,
    // or with no or several person components.
    std::optional<brisane::Uuid> singlePersonComponentID(const brisane::Uuid& layer) const;
    // After every change of the active recipe: keeps the brush on a brush component of its
    // layer (the remembered one first, else a trailing one) or ends every mask tool.
    void reconcileMaskCanvasTool();
    // Deleting a layer or a component of the active frame: one undo step, then the tool,
    // placement and session on what went end; the frame's preview state is left alone.
    void deleteMaskLayer(const brisane::Uuid& layer);
    void deleteMaskComponent(const brisane::Uuid& layer, const brisane::Uuid& component);
    // The pending placement while its layer and component exist; a stale one is dropped.
    std::optional<LinearPlacement> validPendingLinearPlacement();
    // The press (both ends on the point; pending whatever the edit returns) and the release
    // (more than 0.004 away, the end point written and the placement completed), in normalised
    // source coordinates.
    void startLinearGradientPlacement(double x, double y);
    void finishLinearGradientPlacement(double x, double y);
    // --- People and object sessions (segmentation/SemanticMaskSessionStart.cpp; not built yet) ---
    void beginSemanticMaskSession(brisane::MaskKind kind, const SemanticMaskEditIntent& intent);

    // --- Mask layers, components and scene classes (masks/MaskLayerEdits.cpp, MaskLayerAdding.cpp,
    //     MaskComponentAdding.cpp, BrushRefinement.cpp, SceneClassChoices.cpp) ---
    // The layer edits of the active frame: each one undo step of its own, never merged with a
    // slider edit, refused by the film-base guard (its notice shown); an edit that changes
    // nothing records nothing. Then the layer is focused (selected, the mask tool, the overlay
    // shown or hidden), the frame marked adjusted, rendered, the overlay refreshed and saved.
    void setMaskLayerEnabled(const brisane::Uuid& layer, bool enabled);
    void toggleMaskLayerInverted(const brisane::Uuid& layer);
    void resetMaskLayerAdjustments(const brisane::Uuid& layer);
    // The copy lands right after its original with new ids and the name "<name> Copy" (then
    // " Copy 2", " Copy 3", … while a layer has the name); the flag flips the copy's inversion.
    void duplicateMaskLayer(const brisane::Uuid& layer, bool togglingWholeLayerInversion);
    // The trimmed name; an empty or equal one changes nothing. Only saves.
    void renameMaskLayer(const brisane::Uuid& layer, const std::string& name);
    // Every layer of the active frame as one undo step; no selection, placement or range session after.
    void removeAllMaskLayers();
    // An entry of the add menu: a new layer of the kind at the end, selected with the overlay
    // on; person, object and colour range open their sessions instead and add nothing yet.
    void addMaskLayer(brisane::MaskKind kind);
    // A component of the kind at the end of the layer (the first of a layer always adds);
    // person, object and colour range open their sessions instead. The preview state stays.
    void addMaskComponent(const brisane::Uuid& layer, brisane::MaskKind kind, brisane::MaskCombineMode mode);
    // The paint switch of a brush row: off when it is the brush target, else the brush moves there.
    void toggleBrushOnComponent(const brisane::Uuid& layer, const brisane::Uuid& component);
    // Refine with Brush: selects the layer, then puts the brush on it, then ends the mask tools.
    void toggleBrushRefine(const brisane::Uuid& layer);
    // The brush on the layer's empty trailing brush component, else on a new one in add mode.
    void beginBrushRefinement(const brisane::Uuid& layer);
    // The reason a semantic kind cannot be computed for the active frame: the first component
    // of the kind (layers and components in order, hidden layers too) whose outcome is unavailable.
    std::optional<std::string> maskKindUnavailableMessage(brisane::MaskKind kind) const;
    // A scene-element component's classes: the given ones (or the toggled one) in the order of
    // its kind's table, tokens the table does not know dropped; one undo step each.
    void selectAllSceneClasses(const brisane::Uuid& layer, const brisane::Uuid& component,
                               const std::vector<std::string>& tokens);
    void toggleSceneClass(const brisane::Uuid& layer, const brisane::Uuid& component, const std::string& token);
    // The component's segmentation outcome in the active frame (background reads the subject's):
    // the message of an unavailable one; whether nothing of its kind was found.
    std::optional<std::string> segmentationUnavailableMessage(const brisane::MaskComponent& component) const;
    bool segmentationIsAbsent(const brisane::MaskComponent& component) const;

    // --- Brush painting and the brush tool (masks/BrushTarget.cpp, BrushPaintMode.cpp,
    //     BrushStrokes.cpp, BrushTool.cpp; the bracket keys' mask step is in BrushSizeKeys.cpp) ---
    // The brush canvas tool's layer and component while that layer is selected and the component
    // is still a brush component of the active frame; derived afresh on every read.
    std::optional<BrushTarget> activeBrushTarget() const;
    // Paint (add) or Erase (subtract) of the target component; none for intersect or no target.
    std::optional<brisane::MaskCombineMode> brushPaintMode() const;
    // Paint or Erase; a later component with strokes gets a new brush component after it.
    void setBrushPaintMode(brisane::MaskCombineMode mode);
    // A finished stroke: points normalised to the displayed frame (0…1 from its top-left
    // corner), the radius a fraction of the displayed frame's width. Written into the target
    // component as its own undo step; a stroke holding a number that is not finite records nothing.
    void paintBrushStroke(const std::vector<brisane::Point>& points, double radius);
    // The brush switch of a component row and brush refinement: the brush paints there.
    void activateBrushComponent(const brisane::Uuid& layer, const brisane::Uuid& component);
    // Puts the brush canvas tool on the component, ending the sessions and the placement.
    void startBrushCanvasTool(const brisane::Uuid& layer, const brisane::Uuid& component);
    bool isBrushCanvasTool(const brisane::Uuid& layer, const brisane::Uuid& component) const;
    // The intensity back to 1 when the component is a brush component without strokes.
    void resetBrushIntensityForEmptyComponent(const brisane::Uuid& layer, const brisane::Uuid& component);
    // The layer holds the brush target (the row's Refine-with-Brush state).
    bool isBrushActive(const brisane::Uuid& layer) const;
    // The status strip's brush line for 2.5 s; a newer one replaces it and restarts the time.
    void postMaskBrushNotice(const std::string& text);

    // === Exporting frames: entry points, runs, the per-frame export and its state ===

    // --- Entry points (export/ExportEntryPoints.cpp). Each refuses silently under its guards;
    //     the panels come from the host and are awaited, then the guards are checked again. ---
    // The folder panel ("Export Here"), opened in the last export folder while it exists, else
    // in the host's default one; none when cancelled.
    Task<std::optional<std::filesystem::path>> chooseExportFolder();
    // Exports the queued frames among `frames` (caller's order, each once) into `folder` under
    // the template; remembers the folder and starts the batch run. Returns at once.
    void startBatchExport(const FrameIDList& frames, const CustomExportOptions& options,
                          const ExportNamingTemplate& naming, const std::filesystem::path& folder);
    // Asks for a file in the save panel, opened where the folder panel opens with a free name
    // proposed, and exports the frame to it once the user agreed to what it replaces.
    Task<void> exportActiveFrameWithSavePanel(brisane::Uuid frame, CustomExportOptions options);
    // Counts the run and starts the single-frame run for the file chosen in the save panel.
    void beginSingleFrameExport(const brisane::NegativeConversionJob& frame, const ChosenExportDestination& destination,
                                const CustomExportOptions& options);

    // --- Runs (export/ExportRuns.cpp). Each starts with activeExportOperationCount raised and
    //     lowers it once on every way out; failures are joined into exportErrorMessage. ---
    Task<void> runBatchExport(FrameList frames, std::filesystem::path folder, CustomExportOptions options,
                              ExportNamingTemplate naming, std::string fileExtension, Date date);
    Task<void> runSingleFrameExport(brisane::NegativeConversionJob frame, ChosenExportDestination destination,
                                    CustomExportOptions options);
    // Writes full-size 16-bit TIFF masters of the queued frames among `frames` (in that order)
    // and hands them to `application` (a desktop entry) together, or each to its default one;
    // the masters no application took are named, with their folder, in an alert.
    Task<void> exportAndOpenPositives(FrameIDList frames, std::filesystem::path folder,
                                      std::optional<std::filesystem::path> application);

    // --- The per-frame export (export/ExportFrame.cpp, ExportPreparation.cpp,
    //     ExportRenderHandOff.cpp). Never throws: a failure ends in the frame's failed state and
    //     its failure line, a cancellation in the state the frame had before. ---
    Task<ExportFrameOutcome> exportFrame(brisane::NegativeConversionJob frame, ExportFrameRequest request);
    // Whether the export's copy still matches the queued frame: same decode file and analysis
    // options (the gate of the analysis caches and the live recipe).
    bool exportSourceStillCurrent(const brisane::NegativeConversionJob& copy, const std::filesystem::path& decodeURL,
                                  const brisane::QSAnalysisOptions& options) const;
    // The same, and the copy is the active frame with the same heal spots (the gate of the
    // preview's full-resolution retouching caches).
    bool exportSharesActivePreview(const brisane::NegativeConversionJob& copy, const std::filesystem::path& decodeURL,
                                   const brisane::QSAnalysisOptions& options) const;
    // Wait for the model loads started at construction; at once when none runs. Never throw.
    Task<void> awaitDenoiseModelLoad();
    Task<void> awaitSharpenModelLoad();

    // --- The detected masks of a frame's export (export/ExportMaskPreparation.cpp,
    //     export/ExportComponentMasks.cpp; the value type and ExportMaskRefusal in
    //     export/ExportMaskPreparation.h) ---
    // Gathers the subject, scene, people and object masks the frame's recipe needs before its
    // render: taken from the preview's caches while the export's analysis options are the
    // preview's, the rest computed on the segmentation lane from a copy of at most 2048 pixels
    // (handed back to the preview when still shared). Counts itself in
    // maskExportPreparationCount while it holds detector work. Never throws.
    Task<ExportMaskPreparation> prepareExportMasks(brisane::NegativeConversionJob job, brisane::Image sourceImage,
                                                   std::optional<brisane::NegativeAutoAnalysis> analysis,
                                                   std::optional<brisane::QSAnalysisOptions> analysisOptions);
    // The component bitmaps the export render draws with; throws ExportMaskRefusal for the first
    // enabled layer with adjustments whose detected mask could not be prepared.
    std::map<brisane::Uuid, brisane::Image> exportComponentMasks(const brisane::NegativeConversionRecipe& recipe,
                                                                const ExportMaskPreparation& preparation) const;

    // --- Export state of a frame (export/ExportState.cpp) ---
    // The one way a frame's export state changes: the queued frame's, else the removed frame's
    // inside the newest undo step that can restore it, else nothing. A failure while a quit
    // waits joins deferredTerminationFailures once; `exported` schedules a save.
    void setExportState(const brisane::Uuid& frame, brisane::ConversionExportState state);
    // (isExportInProgress is quit support's.)
    // A progress report of the frame's export: `exporting` at this stage and fraction.
    void publishExportProgress(brisane::ExportStage stage, double progress, const brisane::Uuid& frame);
    // === end of exporting frames ===

    // --- Export names and destination safety (export/ExportDestinationSafety.cpp) ---
    // The probes run one at a time on the export listing queue (export/ExportQueues.h); the
    // pure parts are in export/ExportFolderNames.h and export/OriginalScanCollision.h.

    // The names of every entry directly inside the folder; none when it cannot be listed.
    static Task<std::unordered_set<std::string>> exportFolderExistingNames(std::filesystem::path folder);
    // The first path in the folder, from `fileName` on through its numbered variants, at which
    // nothing exists at the time of the probe.
    static Task<std::filesystem::path> availableExportDestination(std::filesystem::path folder, std::string fileName);
    // The first source that the destination or its settings sidecar would replace, or nothing.
    static Task<std::optional<std::filesystem::path>> originalScanCollision(std::filesystem::path destination,
                                                                           std::vector<std::filesystem::path> sources);
    // Every queued frame's scan, RAW sibling and decode file, in queue order, repeats kept.
    std::vector<std::filesystem::path> exportSourcesList() const;
    // Throws ExportDestinationRefusal::wouldReplaceOriginalScan naming the queued file that an
    // export at `destination` (or its sidecar) would replace.
    Task<void> refuseOriginalScanCollision(std::filesystem::path destination);

    // --- Writing one exported frame (export/ExportFileWrite.cpp; export/ExportFileWrite.h) ---

    // Settles the file (a free batch name, a free default name, or the save panel's file),
    // refuses one that would replace a queued source, writes image and sidecar with the
    // writer of the format and returns the file written. A batch name taken while the frame
    // is written moves on to the next free name, at most three times.
    Task<std::filesystem::path> writeExportFile(ExportFileWrite write);
    // Fails with the writer's own error when nothing can be installed in `folder` (missing,
    // read-only), before the frame is decoded and rendered for nothing.
    Task<void> checkExportFolder(std::filesystem::path folder);

    // --- Members not built yet ---

    // The calls made so far to members whose feature is not built, in order, written as
    // "requestRender(debounce: false)".
    const std::vector<std::string>& notYetBuiltCalls() const { return notYetBuiltCalls_; }
    void clearNotYetBuiltCalls() { notYetBuiltCalls_.clear(); }

private:
    struct State;

    // Storage of each property, for its accessors and in-place changes.
#define QUESSEL_WORKSPACE_PROPERTY(index, name, Name, Type, initial, observation, effect) \
    QUESSEL_WORKSPACE_STORAGE_##observation(name, Type) QUESSEL_WORKSPACE_HOOK_##effect(name, Type)
#define QUESSEL_WORKSPACE_STORAGE_observed(name, Type) Type& name##Storage();
#define QUESSEL_WORKSPACE_STORAGE_unobserved(name, Type) Type& name##Storage();
#define QUESSEL_WORKSPACE_STORAGE_setByOperation(name, Type) Type& name##Storage();
#define QUESSEL_WORKSPACE_STORAGE_constant(name, Type)
#define QUESSEL_WORKSPACE_HOOK_plain(name, Type)
#define QUESSEL_WORKSPACE_HOOK_sideEffect(name, Type) void name##DidSet(const Type& previous, bool changed);
#include "app/workspace/WorkspaceModelProperties.inc"
#undef QUESSEL_WORKSPACE_PROPERTY

    void notifyChanged(WorkspaceProperty property);
    void noteNotYetBuilt(std::string call) const;

    // Commands that start exports wait while a quit waits for exports, an export runs or a film
    // base is being applied (FrameCommands.cpp).
    bool exportCommandsRefused() const;
    // The queued frames among `frames`, in queue order.
    FrameIDList queuedFrameIDsAmong(const FrameIDSet& frames) const;

    // Construction steps 4 to 10.
    void loadSavedFilmBaseLibrary();
    void startModelLoads();
    // The timers of the notices: each clears its notice when it is still the current one.
    Task<void> clearClippedChannelNoticeLater(brisane::Uuid token);
    Task<void> clearFilmBaseApplyNoticeLater(brisane::Uuid token);
    Task<void> clearQueueAddNoticeLater(brisane::Uuid token);
    // Selection and activation: the frame to activate, and the activation itself.
    std::optional<brisane::Uuid> activationCandidate(const FrameIDSet& ids, const FrameIDSet& newlySelected) const;
    void activateFrame(const std::optional<brisane::Uuid>& candidate);
    bool whiteBalancePickSurvivesSwitchTo(const std::optional<brisane::Uuid>& candidate) const;
    // The background halves of the queue thumbnails.
    Task<void> loadQueueThumbnailFrom(brisane::Uuid frame, std::filesystem::path source);
    Task<void> makeDisplayThumbnail(brisane::Uuid frame, brisane::Image thumbnail, int rotation, bool mirrored,
                                    double straighten, std::optional<brisane::Rect> crop);
    // Crop actions: commits the largest crop of `ratio` (pixels) inside the geometry's frame.
    void fitCropToRatio(const DisplayGeometry& geometry, double ratio);
    // The two tasks of the positive queue thumbnails: the active frame's published preview
    // scaled down, and the render of any other frame, after its predecessor in the chain.
    Task<void> scaleActivePositiveThumbnail(brisane::Uuid frame, brisane::Image preview,
                                            brisane::NegativeConversionRecipe recipe);
    Task<void> renderPositiveThumbnail(OptionalTask predecessor, PositiveThumbnailRequest request);
    bool positiveThumbnailRequestIsStale(const PositiveThumbnailRequest& request) const;
    bool frameHasRecipe(const brisane::Uuid& frame, const brisane::NegativeConversionRecipe& recipe) const;
    void keepThumbnailAnalysis(const brisane::Uuid& frame, const brisane::NegativeAutoAnalysis& analysis,
                               const brisane::QSAnalysisOptions& options);
    // One addition: the listing, then its outcome; and the Open panel's choice added.
    Task<void> addChosenFiles(Answer<std::vector<std::filesystem::path>> panel);
    Task<void> runQueueAddition(std::vector<std::filesystem::path> urls, bool focus, std::uint64_t generation);
    // Preview rendering: the cycle, the quiet-point confirmation, the meter's retry, the stages
    // of a pass after its analysis, and the histogram computation (rendering/).
    struct RenderPassRun;
    Task<void> runRenderCycle(brisane::Uuid frame, bool debounce, brisane::Uuid token);
    Task<void> confirmQuietPoint(brisane::Uuid frame);
    Task<void> retryRenderMeter(brisane::Uuid passID);
    Task<void> renderAndPublish(std::shared_ptr<RenderPassRun> run);
    // The retouching stages of a pass, in order (rendering/RenderPass*Stage.cpp): false when the
    // pass ends without rendering (a local denoise update or the proxy's own will render).
    Task<bool> runRetouchingStages(std::shared_ptr<RenderPassRun> run);
    Task<void> runHealStage(std::shared_ptr<RenderPassRun> run);
    Task<bool> runDenoiseStage(std::shared_ptr<RenderPassRun> run);
    Task<void> runSharpenStage(std::shared_ptr<RenderPassRun> run);
    void refreshRangeMaskFullGuide(const RenderPassRun& run);
    Task<void> publishDisplaySource(std::shared_ptr<RenderPassRun> run);
    Task<void> computeHistogram(brisane::Image preview, brisane::Uuid frame);
    void clearDenoiseFailureKeys();
    // The preview's denoise and sharpen tasks: one run's inputs (rendering/PreviewDenoiseRun.h),
    // the task bodies and the end of a denoise run.
    struct PreviewDenoiseRun;
    struct PreviewDenoiseOutcome;
    Task<void> runPreviewDenoise(std::shared_ptr<const PreviewDenoiseRun> run);
    void completePreviewDenoise(const PreviewDenoiseRun& run, const PreviewDenoiseOutcome& outcome);
    Task<void> runSharpenFull(SharpenInputKey key, brisane::Image source, brisane::NegativeAutoAnalysis analysis,
                              std::shared_ptr<brisane::DenoisePass> pass);
    // Exporting frames: one frame's export carried from stage to stage (export/ExportFrameRun.h),
    // its first stages, its render and write, and the one failure path.
    struct ExportFrameRun;
    Task<void> prepareExportFrame(std::shared_ptr<ExportFrameRun> run);
    Task<std::filesystem::path> renderAndWriteExport(std::shared_ptr<ExportFrameRun> run);
    ExportFrameOutcome endExportFrameWithError(ExportFrameRun& run, std::exception_ptr error);
    // The export's retouching stages between preparation and render (export/ExportHealDenoise.cpp,
    // ExportSharpen.cpp): each takes a preview result while the frame shares the active preview,
    // else awaits a running preview task for the same input, else does the work, and stores it
    // back only while the gate still holds.
    Task<void> runExportHealStage(std::shared_ptr<ExportFrameRun> run);
    Task<void> runExportDenoiseStage(std::shared_ptr<ExportFrameRun> run);
    Task<void> runExportSharpenStage(std::shared_ptr<ExportFrameRun> run);
    // Progress of the export's own model runs and of the preview runs it waits for
    // (export/ExportRetouchProgress.cpp): reports reach the frame's meter on the main thread, in
    // order, before the run's result; the followers poll every 0.25 s until cancelled.
    std::function<void(double)> makeExportProgressHandler(brisane::ExportStage stage,
                                                          std::shared_ptr<ExportFrameRun> run);
    Task<void> followPreviewDenoiseProgress(std::shared_ptr<ExportFrameRun> run);
    Task<void> followPreviewSharpenProgress(std::shared_ptr<ExportFrameRun> run);
    // The model steps the export makes itself (export/ExportRetouchProgress.cpp), with the
    // job's amounts read when each starts.
    Task<brisane::Image> exportDenoiseBlend(brisane::Image image, brisane::Image denoised,
                                            brisane::NegativeConversionJob job);
    Task<brisane::Image> exportSharpenModelRun(std::shared_ptr<brisane::DenoisePass> pass, brisane::Image positive,
                                               std::shared_ptr<ExportFrameRun> run);
    // Saving and restoring: the debounced save's task, and the saved frames read one by one.
    Task<void> saveAfterQuietPeriod();
    Task<RestoredWorkspace> readSavedFrames(std::vector<PersistedJob> jobs);

    // Applying a saved film base: the run over its frames, one frame's checks and analysis, its
    // write and the finish (adjustments/FilmBaseApply.cpp, FilmBaseApplyFrame.cpp).
    struct FilmBaseApplyRun;
    struct FilmBaseApplyFrameOutcome;
    Task<void> runFilmBaseApply(std::shared_ptr<FilmBaseApplyRun> run);
    Task<FilmBaseApplyFrameOutcome> applySavedFilmBaseToFrame(std::shared_ptr<const FilmBaseApplyRun> run,
                                                              brisane::Uuid frame);
    struct FilmBaseApplyWrite;
    void writeAppliedFilmBase(const FilmBaseApplyWrite& write);
    void finishFilmBaseApply();

    // Picking the film base: one sampling's request and task (adjustments/FilmBaseSampling.cpp).
    struct FilmBaseSamplingRequest;
    Task<void> runFilmBaseSampling(std::shared_ptr<const FilmBaseSamplingRequest> request);
    bool filmBaseSamplingStillCurrent(const FilmBaseSamplingRequest& request) const;
    void confirmFilmBaseSample(const brisane::NegativeConversionRecipe& committed,
                               const brisane::NegativeAutoAnalysis& analysis);
    // White balance: what a pick or an automatic starting point works from, taken at the
    // click (adjustments/WhiteBalanceMeasurementSnapshot.h), the two background tasks and the
    // steps they share (adjustments/WhiteBalanceMeasurement.cpp).
    struct WhiteBalanceMeasurementSnapshot;
    WhiteBalanceMeasurementSnapshot takeWhiteBalanceMeasurementSnapshot(const brisane::NegativeConversionJob& frame) const;
    Task<void> runNeutralPatchMeasurement(WhiteBalanceMeasurementSnapshot snapshot);
    Task<void> runAutomaticColorStartingPoint(WhiteBalanceMeasurementSnapshot snapshot);
    Task<void> loadWhiteBalanceMeasurementInputs(std::shared_ptr<WhiteBalanceMeasurementSnapshot> snapshot);
    bool whiteBalanceFrameIsUnchanged(const WhiteBalanceMeasurementSnapshot& snapshot) const;
    bool whiteBalanceFrameAwaitsFilmBase(const brisane::Uuid& frame);
    void finishWhiteBalanceCommit(const WhiteBalanceMeasurementSnapshot& snapshot);
    void endWhiteBalanceMeasurement();

    // The painted-mask recomposition's ends and its two tasks: the meter of the record with
    // this token, and the clearing of the final line 0.7 s later (masks/BrushRecomposition.cpp).
    void failBrushRecomposition(const std::string& message);
    void completeBrushRecompositionIfDone();
    Task<void> runBrushRecompositionMeter(brisane::Uuid token);
    Task<void> clearBrushRecompositionStatusLater();
    // Mask layers and the brush: focusing a layer (the range session on another layer ended,
    // selected, the overlay shown or hidden, the mask tool) and the brush notice's timer.
    void focusMaskLayer(const brisane::Uuid& layer, bool overlayVisible);
    Task<void> clearMaskBrushNoticeLater(brisane::Uuid token);

    // Editing frames: applying one popped step (its inverse, or nothing when it is dead), the
    // gesture half of the undo entry and the reset of one frame.
    std::optional<UndoStep> applyUndoStep(UndoStep& step);
    bool commitGestureStep(const brisane::Uuid& frame, bool toneCurve);
    void resetToFreshConversion(const brisane::Uuid& frame);

    std::unique_ptr<ModelEnvironment> environment_;
    std::unique_ptr<State> state_;
    std::unique_ptr<WorkspaceModelNotifier> notifier_;
    mutable std::vector<std::string> notYetBuiltCalls_;  // a trace: reading members note calls too
    std::unique_ptr<brisane::SerialQueue> emptyDropProbeQueue_;  // made on first use; outlives the tasks
    std::unique_ptr<TaskOwner> tasks_;  // last: its tasks end before the state they use
};

}  // namespace quessel
