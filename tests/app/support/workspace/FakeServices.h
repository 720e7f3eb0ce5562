#pragma once

// Fakes of the model's service ports: each answers what the test set up and records the calls
// it got. Main thread, except where a port is called from worker threads (the loader, the
// engines, the retouching models, the stores): those record under a lock.

#include <atomic>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Brisane/io/LoaderError.h"
#include "Brisane/platform/SerialQueue.h"
#include "app/workspace/ports/BookmarksPort.h"
#include "app/workspace/ports/EnginePort.h"
#include "app/workspace/ports/ExporterPort.h"
#include "app/workspace/ports/FilmBaseLibraryPort.h"
#include "app/workspace/ports/ImageLoaderPort.h"
#include "app/workspace/ports/PreferencesPort.h"
#include "app/workspace/ports/RetouchModelsPort.h"
#include "app/workspace/ports/ThumbnailAnalysisStorePort.h"
#include "app/workspace/ports/WorkspaceStorePort.h"
#include "support/Gate.h"

namespace quessel::test {

// Lists what was added through the library's real walk of the files and folders; decodes to
// the image given for a path, and a path without one fails as unreadable.
class FakeImageLoader final : public ImageLoaderPort {
public:
    void setImage(const std::filesystem::path& url, brisane::Image image);
    // Decodes of `url` throw this error (instead of the image or the unreadable default).
    void setError(const std::filesystem::path& url, brisane::LoaderError error);
    int decodeCount() const;
    // Decodes of queue-thumbnail size only (full-resolution ones, which renders make, left out).
    int downsampledDecodeCount() const;
    // When set, a full-resolution decode waits for it (after its cancellation check).
    Gate* fullResolutionGate = nullptr;

    brisane::ImageSourceCollection collectImageSourcesReport(const std::vector<std::filesystem::path>& urls) override;
    brisane::Image loadFullResolution(const std::filesystem::path& url, brisane::DecodePriority priority,
                                      const brisane::CancellationToken& cancellation) override;
    brisane::Image loadDownsampled(const std::filesystem::path& url, int maxPixelSize,
                                   const brisane::CancellationToken& cancellation) override;

private:
    brisane::Image imageFor(const std::filesystem::path& url, const brisane::CancellationToken& cancellation);

    mutable std::mutex mutex_;
    std::map<std::filesystem::path, brisane::Image> images_;
    std::map<std::filesystem::path, brisane::LoaderError> errors_;
    int decodes_ = 0;
    int downsampledDecodes_ = 0;
};

// Analyses to the analysis set with `setAnalysis` (a default one otherwise) and renders the
// source itself (or throws the error set). The gates, when set, hold an analysis or a render
// until the test opens them.
class FakeEngine final : public EnginePort {
public:
    void setAnalysis(brisane::NegativeAutoAnalysis analysis);
    int analysisCount() const;
    int renderCount() const;
    // The recipe of the last render.
    brisane::NegativeConversionRecipe lastRenderedRecipe() const;
    void setRenderError(std::optional<std::string> message);
    Gate* analysisGate = nullptr;
    Gate* renderGate = nullptr;
    // When set, answers each analysis in place of the one set (it may throw); called after the
    // gate, on the worker, with the options asked for.
    std::function<brisane::NegativeAutoAnalysis(const brisane::QSAnalysisOptions&)> analysisAnswer;

    // One render as the engine got it.
    struct RenderCall {
        brisane::Image source;
        brisane::NegativeConversionRecipe recipe;
        std::optional<brisane::NegativeAutoAnalysis> analysis;
        brisane::ComponentMaskBitmaps componentMasks;
        double detailScale = 1;
        std::optional<brisane::Rect> frameRect;
        bool behindOtherWork = false;  // made inside brisane::runBehindOtherWork
    };
    // Every render, recorded as it starts (before renderGate holds it).
    std::vector<RenderCall> renderCalls() const;
    // The sources analysed, in order.
    std::vector<brisane::Image> analysedSources() const;

    brisane::NegativeAutoAnalysis qsAnalyzeNegative(const brisane::Image& source,
                                                    const brisane::QSAnalysisOptions& options,
                                                    const brisane::CancellationToken& cancellation) override;
    brisane::Image renderPreview(const brisane::Image& source, const brisane::NegativeConversionRecipe& recipe,
                                 const std::optional<brisane::NegativeAutoAnalysis>& analysis,
                                 const brisane::ComponentMaskBitmaps& componentMasks,
                                 const brisane::CancellationToken& cancellation) override;
    brisane::Image renderPreviewRegion(const brisane::Image& source, const brisane::NegativeConversionRecipe& recipe,
                                       const std::optional<brisane::NegativeAutoAnalysis>& analysis,
                                       const brisane::ComponentMaskBitmaps& componentMasks, double detailScale,
                                       const std::optional<brisane::Rect>& frameRect,
                                       const brisane::CancellationToken& cancellation) override;

    // Film-base measurements answer `filmBaseSample` with the rectangle asked for; `sampleGate`
    // holds them, `sampleFailure` (when set) runs after the gate and may throw.
    brisane::FilmBaseSample filmBaseSample{{}, 0.8, 0.5, 0.3, "display-p3"};
    Gate* sampleGate = nullptr;
    std::function<void()> sampleFailure;
    // The rectangles measured and the sources measured on, in order.
    std::vector<brisane::CGRectCodable> sampledRects() const;
    std::vector<brisane::Image> sampledSources() const;
    // The options of every analysis, in order.
    std::vector<brisane::QSAnalysisOptions> analysisOptions() const;
    brisane::FilmBaseSample qsFilmBaseSample(const brisane::Image& source, const brisane::CGRectCodable& normalizedRect,
                                             const brisane::CancellationToken& cancellation) override;

    // One export render as the engine got it.
    struct ExportRenderCall {
        brisane::Image source;
        brisane::NegativeConversionRecipe recipe;
        std::optional<brisane::NegativeAutoAnalysis> analysis;
        std::optional<int> maxLongEdge;
    };
    // Every export render, recorded as it starts (before exportGate holds it).
    std::vector<ExportRenderCall> exportCalls() const;
    // When set, an export render throws this message (after the gate).
    void setExportError(std::optional<std::string> message);
    // When set, an export render waits for it; one cancelled meanwhile then throws the
    // cancellation error, as a render that notices it does.
    Gate* exportGate = nullptr;
    // Answers the source itself.
    brisane::Image renderExport(const brisane::Image& source, const brisane::NegativeConversionRecipe& recipe,
                                const std::optional<brisane::NegativeAutoAnalysis>& analysis,
                                std::optional<int> maxLongEdge, const brisane::ComponentMaskBitmaps& componentMasks,
                                const brisane::CancellationToken& cancellation) override;

    // Mask overlays (FakeEngineMaskPreview.cpp). Each call is recorded as it starts, then waits
    // at `maskPreviewGate` when one is set (read as the call starts), then answers
    // `maskPreviewAnswer` (which may throw), or the source itself when there is none.
    struct MaskPreviewCall {
        brisane::MaskLayer layer;
        brisane::NegativeConversionRecipe recipe;
        brisane::Image source;
        std::optional<brisane::NegativeAutoAnalysis> analysis;
        brisane::ComponentMaskBitmaps componentMasks;
    };
    std::vector<MaskPreviewCall> maskPreviewCalls() const;
    std::atomic<Gate*> maskPreviewGate = nullptr;
    std::function<brisane::Image(const MaskPreviewCall&)> maskPreviewAnswer;
    brisane::Image renderMaskPreview(const brisane::MaskLayer& layer, const brisane::NegativeConversionRecipe& recipe,
                                     const brisane::Image& source,
                                     const std::optional<brisane::NegativeAutoAnalysis>& analysis,
                                     const brisane::ComponentMaskBitmaps& componentMasks,
                                     const brisane::CancellationToken& cancellation) override;

    // White balance (FakeEngineWhiteBalance.cpp). Each measurement answers the result set
    // here, or throws the error set (after the gate); the solve answers `solution` as set.
    struct WhiteBalancePatchCall {
        brisane::Image source;
        brisane::NegativeConversionRecipe recipe;
        std::optional<brisane::NegativeAutoAnalysis> analysis;
        brisane::Point sourcePoint;
        brisane::WhiteBalanceMeasurementScope scope = brisane::WhiteBalanceMeasurementScope::global();
    };
    struct WhiteBalanceSolveCall {
        brisane::WhiteBalancePatchMeasurement measurement;
        double startingTemperature = 0;
        double startingTint = 0;
    };
    struct AutomaticWhiteBalanceCall {
        brisane::Image source;
        brisane::NegativeConversionRecipe recipe;
        std::optional<brisane::NegativeAutoAnalysis> analysis;
        brisane::AutomaticWhiteBalanceMode mode = brisane::AutomaticWhiteBalanceMode::bestNeutral;
    };
    void setPatchMeasurement(brisane::WhiteBalancePatchMeasurement measurement);
    void setSolution(brisane::WhiteBalanceSolution solution);
    void setAutomaticResult(brisane::AutomaticWhiteBalanceResult result);
    // When set, the next measurements (patch and automatic) throw it.
    void setWhiteBalanceError(std::exception_ptr error);
    std::vector<WhiteBalancePatchCall> patchCalls() const;
    std::vector<WhiteBalanceSolveCall> solveCalls() const;
    std::vector<AutomaticWhiteBalanceCall> automaticCalls() const;
    // When set, a patch or automatic measurement waits for it (after recording its call).
    Gate* whiteBalanceGate = nullptr;
    brisane::WhiteBalancePatchMeasurement measureWhiteBalancePatch(
        const brisane::Image& source, const brisane::NegativeConversionRecipe& recipe,
        const std::optional<brisane::NegativeAutoAnalysis>& analysis, brisane::Point sourcePoint,
        const brisane::WhiteBalanceMeasurementScope& scope, const brisane::CancellationToken& cancellation) override;
    brisane::WhiteBalanceSolution solveWhiteBalance(const brisane::WhiteBalancePatchMeasurement& measurement,
                                                    double startingTemperature, double startingTint) override;
    brisane::AutomaticWhiteBalanceResult automaticWhiteBalance(
        const brisane::Image& source, const brisane::NegativeConversionRecipe& recipe,
        const std::optional<brisane::NegativeAutoAnalysis>& analysis, brisane::AutomaticWhiteBalanceMode mode,
        const brisane::CancellationToken& cancellation) override;

    // Range-mask samples (FakeEngineRangeMask.cpp). Each call is recorded as it starts, waits at
    // `rangeMaskGate` when one is set, then throws what `rangeMaskFailure` throws (when set) or
    // answers the measurement set here: the patch with the point asked for, the region with
    // the rectangle asked for.
    struct RangeMaskCall {
        brisane::Image source;
        brisane::NegativeConversionRecipe recipe;
        std::optional<brisane::NegativeAutoAnalysis> analysis;
        std::optional<brisane::Point> sourcePoint;  // a patch
        std::optional<brisane::Rect> sourceRect;    // a region
    };
    void setRangeMaskPatch(brisane::RangeMaskPatchMeasurement measurement);
    void setRangeMaskRegion(brisane::RangeMaskRegionMeasurement measurement);
    std::vector<RangeMaskCall> rangeMaskCalls() const;
    std::atomic<Gate*> rangeMaskGate = nullptr;
    std::function<void()> rangeMaskFailure;
    brisane::RangeMaskPatchMeasurement measureRangeMaskPatch(const brisane::Image& source,
                                                             const brisane::NegativeConversionRecipe& recipe,
                                                             const std::optional<brisane::NegativeAutoAnalysis>& analysis,
                                                             brisane::Point sourcePoint,
                                                             const brisane::CancellationToken& cancellation) override;
    brisane::RangeMaskRegionMeasurement measureRangeMaskRegion(const brisane::Image& source,
                                                               const brisane::NegativeConversionRecipe& recipe,
                                                               const std::optional<brisane::NegativeAutoAnalysis>& analysis,
                                                               const brisane::Rect& sourceRect,
                                                               const brisane::CancellationToken& cancellation) override;

private:
    // Range-mask samples.
    brisane::RangeMaskPatchMeasurement rangeMaskPatch_;
    brisane::RangeMaskRegionMeasurement rangeMaskRegion_;
    std::vector<RangeMaskCall> rangeMaskCalls_;
    // White balance.
    brisane::WhiteBalancePatchMeasurement patchMeasurement_;
    brisane::WhiteBalanceSolution solution_;
    brisane::AutomaticWhiteBalanceResult automaticResult_;
    std::exception_ptr whiteBalanceError_;
    std::vector<WhiteBalancePatchCall> patchCalls_;
    std::vector<WhiteBalanceSolveCall> solveCalls_;
    std::vector<AutomaticWhiteBalanceCall> automaticCalls_;
    std::vector<MaskPreviewCall> maskPreviewCalls_;

    mutable std::mutex mutex_;
    std::vector<ExportRenderCall> exportCalls_;
    std::optional<std::string> exportError_;
    brisane::NegativeAutoAnalysis analysis_;
    int analyses_ = 0;
    int renders_ = 0;
    brisane::NegativeConversionRecipe lastRecipe_;
    std::optional<std::string> renderError_;
    std::vector<RenderCall> renderCalls_;
    std::vector<brisane::Image> analysed_;
    std::vector<brisane::QSAnalysisOptions> analysisOptions_;
    std::vector<brisane::CGRectCodable> sampledRects_;
    std::vector<brisane::Image> sampledSources_;
};

// Writes nothing; answers the folder joined with the source's name.
// Records every write it is asked for and answers the destination it was given (or the source's
// name in the folder); with `next` set, it hands the call on to that exporter instead (the real
// writers, say). Called from worker threads.
class FakeExporter final : public ExporterPort {
public:
    enum class Writer { jpeg, tiff16, dng };
    struct Call {
        Writer writer = Writer::jpeg;
        std::filesystem::path sourceURL;
        std::filesystem::path destinationFolder;
        double jpegQuality = 0;  // jpeg only
        std::optional<std::filesystem::path> destination;
        std::optional<bool> destinationExistedWhenChosen;
        std::optional<brisane::ExistingFileIdentity> destinationIdentityWhenChosen;
        std::optional<brisane::SidecarRecipe> recipe;
        bool hasBeforeInstall = false;  // jpeg and tiff16 only
    };

    std::vector<Call> calls() const;
    // Set before the model writes; a call throws what `failure` throws, when set.
    std::shared_ptr<ExporterPort> next;
    std::function<void(const Call&)> failure;

    std::filesystem::path writePositive(const brisane::Image& image, const std::filesystem::path& sourceURL,
                                        const std::filesystem::path& destinationFolder,
                                        brisane::PositiveExportService::OutputFormat format,
                                        const brisane::PositiveExportOptions& options) override;
    std::filesystem::path writeDNG(const brisane::Image& image, const std::filesystem::path& sourceURL,
                                   const std::filesystem::path& destinationFolder,
                                   const DNGExportOptions& options) override;
    // Asks `next` when set; otherwise throws `folderFailure` when set.
    void checkDestinationFolder(const std::filesystem::path& folder) override;
    std::exception_ptr folderFailure;
    std::vector<std::filesystem::path> checkedFolders() const;

private:
    void record(const Call& call);
    std::vector<std::filesystem::path> checkedFolders_;
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

// A tile runtime over a model that declares a tile model's inputs and outputs and is never run:
// what a load hands the model when the file was there.
std::shared_ptr<brisane::MLTileRuntime> makeIdleTileRuntime(std::string modelVersion);

// No model ships unless a test says so; a load gives the runtime set for it (none by default).
class FakeRetouchModels final : public RetouchModelsPort {
public:
    bool healBundled = false;
    bool denoiseBundled = false;
    bool sharpenBundled = false;
    std::shared_ptr<brisane::MLTileRuntime> healRuntime;
    std::shared_ptr<brisane::MLTileRuntime> denoiseRuntime;
    std::shared_ptr<brisane::MLTileRuntime> sharpenRuntime;
    // When set, a load waits for its gate before it gives its runtime (the loads run on
    // threads of their own, so a test can let them finish in any order).
    std::shared_future<void> healGate;
    std::shared_future<void> denoiseGate;
    std::shared_future<void> sharpenGate;

    int loadCount() const;

    bool healModelIsBundled() const override { return healBundled; }
    bool denoiseModelIsBundled() const override { return denoiseBundled; }
    bool sharpenModelIsBundled() const override { return sharpenBundled; }
    std::shared_ptr<brisane::MLTileRuntime> loadHealModel() override;
    std::shared_ptr<brisane::MLTileRuntime> loadDenoiseModel() override;
    std::shared_ptr<brisane::MLTileRuntime> loadSharpenModel() override;

private:
    mutable std::mutex mutex_;
    int loads_ = 0;
};

// Loads the outcome set (no file by default) and records saves and clears, on a serial queue of
// its own like the real store. A save answers `saveAnswer`; with `saveGate` (`loadGate`) set,
// each save (load) waits on the queue until the test opens it.
class FakeWorkspaceStore final : public WorkspaceStorePort {
public:
    WorkspaceStateStore::LoadOutcome outcome = WorkspaceStateStore::NoFile{};
    bool saveAnswer = true;
    Gate* saveGate = nullptr;
    Gate* loadGate = nullptr;

    int loadCount() const;
    int clearCount() const;
    // Every save asked for (answered true or not), with the carried jobs it was given.
    std::vector<WorkspaceStateStore::State> saves() const;
    std::vector<std::vector<WorkspaceStateStore::UnreadableJob>> carried() const;

    WorkspaceStateStore::LoadOutcome load() override;
    bool save(const WorkspaceStateStore::State& state,
              const std::vector<WorkspaceStateStore::UnreadableJob>& carrying) override;
    void clear() override;
    brisane::SerialQueue& queue() override { return queue_; }

private:
    mutable std::mutex mutex_;
    int loads_ = 0;
    int clears_ = 0;
    std::vector<WorkspaceStateStore::State> saves_;
    std::vector<std::vector<WorkspaceStateStore::UnreadableJob>> carried_;
    brisane::SerialQueue queue_{"fake workspace store"};  // last: it ends first
};

// Mints a bookmark holding the path's text (none for the paths in `unmintable`); resolves it
// back to that path (nothing for the paths in `unresolvable`; the data in `stale` is answered
// as fresh data for its path); records the mints asked for, the resolutions in order and the
// ended accesses. With `mintGate` set, each mint waits on the worker until the test opens it.
// Mints and resolutions run on a serial queue of its own, as the real service's do.
class FakeBookmarks final : public BookmarksPort {
public:
    std::vector<std::filesystem::path> endedAccesses;
    std::set<std::filesystem::path> unmintable;
    std::set<std::filesystem::path> unresolvable;
    std::map<std::filesystem::path, Bookmark> stale;
    Gate* mintGate = nullptr;

    static Bookmark bookmarkOf(const std::filesystem::path& url);
    std::vector<std::filesystem::path> mintedURLs() const;
    std::vector<std::filesystem::path> resolvedURLs() const;

    std::optional<Bookmark> mint(const std::filesystem::path& url, bool allowReadOnly) override;
    std::optional<ResolvedAccess> resolveAndBeginAccess(const Bookmark& bookmark, bool allowReadOnly) override;
    void endAccess(const std::filesystem::path& path) override;
    brisane::SerialQueue& queue() override { return queue_; }

private:
    template <class Work>
    auto onQueue(Work work)
    {
        return queue_.isCurrent() ? work() : queue_.sync(work);
    }

    mutable std::mutex mutex_;
    std::vector<std::filesystem::path> minted_;
    std::vector<std::filesystem::path> resolved_;
    brisane::SerialQueue queue_{"fake bookmarks"};  // last: it ends first
};

// Keeps nothing; counts the calls. Lookups answer what the test set (nothing by default) and
// records are kept in order.
class FakeThumbnailAnalysisStore final : public ThumbnailAnalysisStorePort {
public:
    int loads = 0;
    int writeEnables = 0;
    std::vector<std::filesystem::path> removedFiles;
    int removeAlls = 0;

    struct Record {
        std::filesystem::path fileURL;
        FileIdentity identity;
        std::int64_t generation = 0;
        brisane::QSAnalysisOptions options;
        brisane::NegativeAutoAnalysis analysis;
    };
    void answerLookups(Lookup answer);
    int lookupCount() const;
    std::vector<Record> records() const;

    void load() override { ++loads; }
    void enableWrites() override { ++writeEnables; }
    Lookup lookup(const std::filesystem::path& fileURL, const brisane::QSAnalysisOptions& options) override;
    void recordAnalysis(const std::filesystem::path& fileURL, const FileIdentity& identity, std::int64_t generation,
                        const brisane::QSAnalysisOptions& options,
                        const brisane::NegativeAutoAnalysis& analysis) override;
    void removeEntries(const std::filesystem::path& fileURL) override { removedFiles.push_back(fileURL); }
    void removeAll() override { ++removeAlls; }

private:
    mutable std::mutex mutex_;
    Lookup answer_;
    int lookups_ = 0;
    std::vector<Record> records_;
};

// Preferences in memory; every write is also recorded, in order.
class FakePreferences final : public PreferencesPort {
public:
    std::map<std::string, std::string, std::less<>> values;
    std::vector<std::pair<std::string, std::string>> writes;

    std::optional<std::string> string(std::string_view key) const override;
    void setString(std::string_view key, std::string value) override;
};

// Loads what the test set (an empty, readable library by default); records saves. A save
// throws `saveFailure` when one is set (and records nothing); `switchedOff` is what
// savingSwitchedOff answers (saves are still tried, as the store would refuse them).
class FakeFilmBaseLibrary final : public FilmBaseLibraryPort {
public:
    Loaded loaded;
    int loads = 0;
    std::vector<std::vector<SavedFilmBase>> saves;
    std::optional<FilmBaseLibraryError::Reason> saveFailure;
    bool switchedOff = false;

    Loaded load() override;
    void save(const std::vector<SavedFilmBase>& library) override;
    bool savingSwitchedOff() const override { return switchedOff; }
};

}  // namespace quessel::test
