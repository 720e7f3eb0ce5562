#include "support/workspace/FakeServices.h"

#include <stdexcept>

#include "Brisane/io/CancellationError.h"
#include "Brisane/io/ImageSourceDiscovery.h"
#include "Brisane/io/LoaderError.h"
#include "Brisane/platform/TensorModel.h"
#include "Brisane/platform/WorkPriority.h"
#include "Brisane/retouch/MLTileRuntime.h"

namespace quessel::test {

// --- FakeImageLoader ---

void FakeImageLoader::setImage(const std::filesystem::path& url, brisane::Image image)
{
    std::lock_guard lock(mutex_);
    // imageFor looks at errors first, so an old error left here would hide the new image.
    errors_.erase(url);
    images_[url] = std::move(image);
}

void FakeImageLoader::setError(const std::filesystem::path& url, brisane::LoaderError error)
{
    std::lock_guard lock(mutex_);
    // An image set earlier stays stored but hidden until setImage erases the error.
    errors_.insert_or_assign(url, std::move(error));
}

int FakeImageLoader::decodeCount() const
{
    std::lock_guard lock(mutex_);
    return decodes_;
}

brisane::ImageSourceCollection FakeImageLoader::collectImageSourcesReport(const std::vector<std::filesystem::path>& urls)
{
    // Goes to the library's own walk, so the images and errors set on this fake play no part in
    // what is collected.
    return brisane::walkImageSources(urls);
}

brisane::Image FakeImageLoader::imageFor(const std::filesystem::path& url, const brisane::CancellationToken& cancellation)
{
    // A cancelled load throws before the count, so decodeCount leaves it out.
    if (cancellation.isCancelled())
        throw brisane::CancellationError();
    std::lock_guard lock(mutex_);
    // Counted before the lookup, so loads that end in an error count as well.
    ++decodes_;
    // A URL with neither an error nor an image counts as unreadable.
    if (auto error = errors_.find(url); error != errors_.end())
        throw error->second;
    auto image = images_.find(url);
    if (image == images_.end())
        throw brisane::LoaderError::unreadable(url);
    return image->second;
}

brisane::Image FakeImageLoader::loadFullResolution(const std::filesystem::path& url, brisane::DecodePriority,
                                                   const brisane::CancellationToken& cancellation)
{
    // The caller's token is read only here, before the gate.
    if (cancellation.isCancelled())
        throw brisane::CancellationError();
    if (Gate* gate = fullResolutionGate)
        gate->wait();
    // A fresh token is passed on purpose: a cancellation that comes while the load waits at the
    // gate does not stop it, and the image is still delivered. Passing the caller's token would
    // make such a load throw.
    return imageFor(url, brisane::CancellationToken());
}

brisane::Image FakeImageLoader::loadDownsampled(const std::filesystem::path& url, int,
                                                const brisane::CancellationToken& cancellation)
{
    brisane::Image image = imageFor(url, cancellation);
    // Taken only after imageFor has returned, because that method locks the same non-recursive
    // mutex.
    std::lock_guard lock(mutex_);
    // Reached only when the load succeeded. A good downsampled load adds one to both counters, a
    // failed one only to decodeCount.
    ++downsampledDecodes_;
    return image;
}

int FakeImageLoader::downsampledDecodeCount() const
{
    std::lock_guard lock(mutex_);
    return downsampledDecodes_;
}

// --- FakeEngine ---

void FakeEngine::setAnalysis(brisane::NegativeAutoAnalysis analysis)
{
    std::lock_guard lock(mutex_);
    analysis_ = std::move(analysis);
}

int FakeEngine::analysisCount() const
{
    std::lock_guard lock(mutex_);
    return analyses_;
}

int FakeEngine::renderCount() const
{
    std::lock_guard lock(mutex_);
    return renders_;
}

brisane::NegativeConversionRecipe FakeEngine::lastRenderedRecipe() const
{
    std::lock_guard lock(mutex_);
    return lastRecipe_;
}

void FakeEngine::setRenderError(std::optional<std::string> message)
{
    std::lock_guard lock(mutex_);
    renderError_ = std::move(message);
}

brisane::NegativeAutoAnalysis FakeEngine::qsAnalyzeNegative(const brisane::Image& source,
                                                            const brisane::QSAnalysisOptions& options,
                                                            const brisane::CancellationToken& cancellation)
{
    // Cancelling while the analysis is held at the gate has no effect; it is still counted and
    // answered.
    if (cancellation.isCancelled())
        throw brisane::CancellationError();
    if (Gate* gate = analysisGate)
        gate->wait();
    {
        std::lock_guard lock(mutex_);
        // Counted after the gate, so analysisCount stays at 0 while the first analysis is held.
        ++analyses_;
        analysed_.push_back(source);
        analysisOptions_.push_back(options);
        if (!analysisAnswer)
            return analysis_;
    }
    // Called with the mutex released, so the test's function may use the engine's own accessors.
    // The analysis given to setAnalysis is not used when this function is set.
    return analysisAnswer(options);
}

std::vector<brisane::QSAnalysisOptions> FakeEngine::analysisOptions() const
{
    std::lock_guard lock(mutex_);
    return analysisOptions_;
}

brisane::FilmBaseSample FakeEngine::qsFilmBaseSample(const brisane::Image& source,
                                                     const brisane::CGRectCodable& normalizedRect,
                                                     const brisane::CancellationToken& cancellation)
{
    if (cancellation.isCancelled())
        throw brisane::CancellationError();
    if (Gate* gate = sampleGate)
        gate->wait();
    // Runs before anything is recorded, so if it throws, the sample appears in neither
    // sampledRects nor sampledSources.
    if (sampleFailure)
        sampleFailure();
    std::lock_guard lock(mutex_);
    // Both lists grow under one lock, so the entries at the same index belong to the same sample.
    sampledRects_.push_back(normalizedRect);
    sampledSources_.push_back(source);
    brisane::FilmBaseSample sample = filmBaseSample;
    // The answer carries the rectangle that was asked for, replacing the one in the test's preset
    // sample.
    sample.normalizedRect = normalizedRect;
    return sample;
}

std::vector<brisane::CGRectCodable> FakeEngine::sampledRects() const
{
    std::lock_guard lock(mutex_);
    return sampledRects_;
}

std::vector<brisane::Image> FakeEngine::sampledSources() const
{
    std::lock_guard lock(mutex_);
    return sampledSources_;
}

std::vector<FakeEngine::RenderCall> FakeEngine::renderCalls() const
{
    std::lock_guard lock(mutex_);
    return renderCalls_;
}

std::vector<brisane::Image> FakeEngine::analysedSources() const
{
    std::lock_guard lock(mutex_);
    return analysed_;
}

brisane::Image FakeEngine::renderPreview(const brisane::Image& source, const brisane::NegativeConversionRecipe& recipe,
                                         const std::optional<brisane::NegativeAutoAnalysis>& analysis,
                                         const brisane::ComponentMaskBitmaps& componentMasks,
                                         const brisane::CancellationToken& cancellation)
{
    // A whole preview is recorded in renderCalls with a detail scale of 1.0 and no frame
    // rectangle.
    return renderPreviewRegion(source, recipe, analysis, componentMasks, 1.0, std::nullopt, cancellation);
}

brisane::Image FakeEngine::renderPreviewRegion(const brisane::Image& source,
                                               const brisane::NegativeConversionRecipe& recipe,
                                               const std::optional<brisane::NegativeAutoAnalysis>& analysis,
                                               const brisane::ComponentMaskBitmaps& componentMasks,
                                               double detailScale, const std::optional<brisane::Rect>& frameRect,
                                               const brisane::CancellationToken& cancellation)
{
    if (cancellation.isCancelled())
        throw brisane::CancellationError();
    {
        std::lock_guard lock(mutex_);
        // Recorded before the gate, while renders_ goes up after it. With one render held,
        // renderCalls has one entry and renderCount is still 0.
        renderCalls_.push_back(
            {source, recipe, analysis, componentMasks, detailScale, frameRect, brisane::runsBehindOtherWork()});
    }
    if (Gate* gate = renderGate)
        gate->wait();
    // Locked again only after the gate; holding the mutex through the wait would block a test that
    // reads renderCalls in the meantime.
    std::lock_guard lock(mutex_);
    ++renders_;
    // Set together with the count before the error is thrown, so a failed render also counts and
    // leaves its recipe behind.
    lastRecipe_ = recipe;
    if (renderError_)
        throw std::runtime_error(*renderError_);
    // The source comes back unchanged, so tests check the recorded recipe and masks, not pixels.
    return source;
}

std::vector<FakeEngine::ExportRenderCall> FakeEngine::exportCalls() const
{
    std::lock_guard lock(mutex_);
    return exportCalls_;
}

void FakeEngine::setExportError(std::optional<std::string> message)
{
    std::lock_guard lock(mutex_);
    exportError_ = std::move(message);
}

brisane::Image FakeEngine::renderExport(const brisane::Image& source, const brisane::NegativeConversionRecipe& recipe,
                                        const std::optional<brisane::NegativeAutoAnalysis>& analysis,
                                        std::optional<int> maxLongEdge, const brisane::ComponentMaskBitmaps&,
                                        const brisane::CancellationToken& cancellation)
{
    if (cancellation.isCancelled())
        throw brisane::CancellationError();
    {
        std::lock_guard lock(mutex_);
        // The component masks are not kept, unlike in a preview's record. The entry is made before
        // the gate, so it stays even if the export is then cancelled or fails.
        exportCalls_.push_back({source, recipe, analysis, maxLongEdge});
    }
    if (Gate* gate = exportGate) {
        gate->wait();
        // Checked again after the wait, which the preview does not do: an export cancelled while
        // held at the gate throws instead of returning the image.
        if (cancellation.isCancelled())
            throw brisane::CancellationError();
    }
    std::lock_guard lock(mutex_);
    if (exportError_)
        throw std::runtime_error(*exportError_);
    return source;
}

// --- FakeExporter ---

std::vector<FakeExporter::Call> FakeExporter::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

void FakeExporter::record(const Call& call)
{
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
    }
    // Called outside the lock with the recorded call. If it throws, the write method ends there
    // and next is not reached, but the call stays in the list.
    if (failure)
        failure(call);
}

std::filesystem::path FakeExporter::writePositive(const brisane::Image& image, const std::filesystem::path& sourceURL,
                                                  const std::filesystem::path& destinationFolder,
                                                  brisane::PositiveExportService::OutputFormat format,
                                                  const brisane::PositiveExportOptions& options)
{
    // Any format other than JPEG is recorded as 16-bit TIFF, with a quality of 0.
    const bool jpeg = format.kind == brisane::PositiveExportService::OutputFormat::Kind::jpeg;
    record({.writer = jpeg ? Writer::jpeg : Writer::tiff16,
            .sourceURL = sourceURL,
            .destinationFolder = destinationFolder,
            .jpegQuality = jpeg ? format.quality : 0,
            .destination = options.destination,
            .destinationExistedWhenChosen = options.destinationExistedWhenChosen,
            .destinationIdentityWhenChosen = options.destinationIdentityWhenChosen,
            .recipe = options.recipe,
            .hasBeforeInstall = static_cast<bool>(options.beforeInstall)});
    // With next set, the call is both recorded and carried out by that exporter, whose path is
    // returned.
    if (next)
        return next->writePositive(image, sourceURL, destinationFolder, format, options);
    // No file is written here. Without a chosen destination, a source /in/a.tif and the folder
    // /out give /out/a.tif; the name keeps the source's extension whatever the format.
    return options.destination.value_or(destinationFolder / sourceURL.filename());
}

std::filesystem::path FakeExporter::writeDNG(const brisane::Image& image, const std::filesystem::path& sourceURL,
                                             const std::filesystem::path& destinationFolder,
                                             const DNGExportOptions& options)
{
    // hasBeforeInstall is fixed at false for this writer and is not read from the options.
    record({.writer = Writer::dng,
            .sourceURL = sourceURL,
            .destinationFolder = destinationFolder,
            .jpegQuality = 0,
            .destination = options.destination,
            .destinationExistedWhenChosen = options.destinationExistedWhenChosen,
            .destinationIdentityWhenChosen = options.destinationIdentityWhenChosen,
            .recipe = options.recipe,
            .hasBeforeInstall = false});
    if (next)
        return next->writeDNG(image, sourceURL, destinationFolder, options);
    return options.destination.value_or(destinationFolder / sourceURL.filename());
}

void FakeExporter::checkDestinationFolder(const std::filesystem::path& folder)
{
    {
        std::lock_guard lock(mutex_);
        // Recorded before the check, so a folder that is then refused is listed too.
        checkedFolders_.push_back(folder);
    }
    // next takes precedence: when it is set, folderFailure is ignored. With neither set, every
    // folder passes.
    if (next)
        next->checkDestinationFolder(folder);
    else if (folderFailure)
        std::rethrow_exception(folderFailure);
}

std::vector<std::filesystem::path> FakeExporter::checkedFolders() const
{
    std::lock_guard lock(mutex_);
    return checkedFolders_;
}

// --- FakeRetouchModels ---

namespace {

// A model with one input and one output that does no work: predict returns an empty map, so it
// suits tests that need a runtime to exist but do not run tiles through it.
class IdleTileModel final : public brisane::TensorModel {
public:
    const std::vector<brisane::TensorInfo>& inputs() const override { return inputs_; }
    const std::vector<brisane::TensorInfo>& outputs() const override { return outputs_; }
    brisane::TensorMap predict(const brisane::TensorMap&) const override { return {}; }

private:
    // Both tensors are declared as 1 x 3 x 128 x 128 floats.
    std::vector<brisane::TensorInfo> inputs_{{"image", brisane::TensorElementType::float32, {1, 3, side, side}}};
    std::vector<brisane::TensorInfo> outputs_{{"output", brisane::TensorElementType::float32, {1, 3, side, side}}};
    // The runtime below is built with the same 128 written out, so change the two together.
    static constexpr std::int64_t side = 128;
};

}  // namespace

std::shared_ptr<brisane::MLTileRuntime> makeIdleTileRuntime(std::string modelVersion)
{
    return std::make_shared<brisane::MLTileRuntime>(std::make_shared<IdleTileModel>(), std::move(modelVersion), 128);
}

// One counter serves all three loaders: loading heal and denoise once each gives 2.
int FakeRetouchModels::loadCount() const
{
    std::lock_guard lock(mutex_);
    return loads_;
}

std::shared_ptr<brisane::MLTileRuntime> FakeRetouchModels::loadHealModel()
{
    // A gate the test never set is not valid and is skipped, because waiting on a future without
    // shared state is undefined.
    if (healGate.valid())
        healGate.wait();
    std::lock_guard lock(mutex_);
    // Counted after the gate, so a load still waiting does not show in loadCount. A null runtime
    // is counted like any other.
    ++loads_;
    return healRuntime;
}

std::shared_ptr<brisane::MLTileRuntime> FakeRetouchModels::loadDenoiseModel()
{
    if (denoiseGate.valid())
        denoiseGate.wait();
    // The lock comes after the wait, so a held denoise load does not block the other loaders or
    // loadCount.
    std::lock_guard lock(mutex_);
    ++loads_;
    return denoiseRuntime;
}

std::shared_ptr<brisane::MLTileRuntime> FakeRetouchModels::loadSharpenModel()
{
    if (sharpenGate.valid())
        sharpenGate.wait();
    std::lock_guard lock(mutex_);
    ++loads_;
    return sharpenRuntime;
}

// --- FakeWorkspaceStore ---

int FakeWorkspaceStore::loadCount() const
{
    std::lock_guard lock(mutex_);
    return loads_;
}

int FakeWorkspaceStore::clearCount() const
{
    std::lock_guard lock(mutex_);
    return clears_;
}

std::vector<WorkspaceStateStore::State> FakeWorkspaceStore::saves() const
{
    std::lock_guard lock(mutex_);
    return saves_;
}

std::vector<std::vector<WorkspaceStateStore::UnreadableJob>> FakeWorkspaceStore::carried() const
{
    std::lock_guard lock(mutex_);
    return carried_;
}

WorkspaceStateStore::LoadOutcome FakeWorkspaceStore::load()
{
    auto work = [this] {
        // Waited at inside the work and before the lock, so a held load occupies the queue while
        // loadCount stays readable.
        if (loadGate)
            loadGate->wait();
        std::lock_guard lock(mutex_);
        ++loads_;
        return outcome;
    };
    // Work already on the queue runs in place, since a synchronous hop onto the queue it occupies
    // would wait for itself.
    return queue_.isCurrent() ? work() : queue_.sync(work);
}

bool FakeWorkspaceStore::save(const WorkspaceStateStore::State& state,
                              const std::vector<WorkspaceStateStore::UnreadableJob>& carrying)
{
    // Capturing by reference is enough because both branches below finish the work before save
    // returns.
    auto work = [&] {
        if (saveGate)
            saveGate->wait();
        std::lock_guard lock(mutex_);
        // Both lists grow under one lock, so saves()[i] and carried()[i] describe the same save.
        // They grow even when saveAnswer is false.
        saves_.push_back(state);
        carried_.push_back(carrying);
        return saveAnswer;
    };
    return queue_.isCurrent() ? work() : queue_.sync(work);
}

void FakeWorkspaceStore::clear()
{
    auto work = [this] {
        std::lock_guard lock(mutex_);
        // Only the count changes: a load after a clear still gives the outcome the test set.
        ++clears_;
    };
    queue_.isCurrent() ? work() : queue_.sync(work);
}

// --- FakeBookmarks ---

BookmarksPort::Bookmark FakeBookmarks::bookmarkOf(const std::filesystem::path& url)
{
    // The bookmark is simply the bytes of the path, so "/a" becomes two bytes and
    // resolveAndBeginAccess can turn it back without a table.
    const std::string text = url.string();
    return Bookmark(text.begin(), text.end());
}

std::vector<std::filesystem::path> FakeBookmarks::mintedURLs() const
{
    std::lock_guard lock(mutex_);
    return minted_;
}

std::vector<std::filesystem::path> FakeBookmarks::resolvedURLs() const
{
    std::lock_guard lock(mutex_);
    return resolved_;
}

std::optional<BookmarksPort::Bookmark> FakeBookmarks::mint(const std::filesystem::path& url, bool)
{
    // Waited at on the caller's thread before the work goes through onQueue, so a held mint does
    // not take up the queue.
    if (mintGate)
        mintGate->wait();
    return onQueue([&]() -> std::optional<Bookmark> {
        {
            std::lock_guard lock(mutex_);
            // Recorded before the refusal below, so mintedURLs holds every URL asked for,
            // including those that got no bookmark.
            minted_.push_back(url);
        }
        if (unmintable.contains(url))
            return std::nullopt;
        return bookmarkOf(url);
    });
}

std::optional<BookmarksPort::ResolvedAccess> FakeBookmarks::resolveAndBeginAccess(const Bookmark& bookmark, bool)
{
    return onQueue([&]() -> std::optional<ResolvedAccess> {
        // Reverses bookmarkOf, so the bookmark must hold a path's bytes.
        const std::filesystem::path url(std::string(bookmark.begin(), bookmark.end()));
        {
            std::lock_guard lock(mutex_);
            // Attempts are recorded, not successes: an unresolvable URL is listed too.
            resolved_.push_back(url);
        }
        if (unresolvable.contains(url))
            return std::nullopt;
        // A stale URL still resolves, but with the replacement bookmark from the map instead of
        // the one passed in. A URL that is also unresolvable never gets this far.
        if (auto fresh = stale.find(url); fresh != stale.end())
            return ResolvedAccess{url, fresh->second};
        return ResolvedAccess{url, bookmark};
    });
}

void FakeBookmarks::endAccess(const std::filesystem::path& path)
{
    std::lock_guard lock(mutex_);
    // Keeps repeats and order, so a test can match each access begun with one ended.
    endedAccesses.push_back(path);
}

// --- FakeThumbnailAnalysisStore ---

void FakeThumbnailAnalysisStore::answerLookups(Lookup answer)
{
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
}

int FakeThumbnailAnalysisStore::lookupCount() const
{
    std::lock_guard lock(mutex_);
    return lookups_;
}

std::vector<FakeThumbnailAnalysisStore::Record> FakeThumbnailAnalysisStore::records() const
{
    std::lock_guard lock(mutex_);
    return records_;
}

// Gives the same preset answer whatever file and options are asked for; only the number of lookups
// is kept.
ThumbnailAnalysisStorePort::Lookup FakeThumbnailAnalysisStore::lookup(const std::filesystem::path&,
                                                                      const brisane::QSAnalysisOptions&)
{
    std::lock_guard lock(mutex_);
    ++lookups_;
    return answer_;
}

void FakeThumbnailAnalysisStore::recordAnalysis(const std::filesystem::path& fileURL, const FileIdentity& identity,
                                                std::int64_t generation, const brisane::QSAnalysisOptions& options,
                                                const brisane::NegativeAutoAnalysis& analysis)
{
    std::lock_guard lock(mutex_);
    // The record does not feed later lookups, which go on giving the answer set through
    // answerLookups.
    records_.push_back({fileURL, identity, generation, options, analysis});
}

// --- FakePreferences ---

std::optional<std::string> FakePreferences::string(std::string_view key) const
{
    auto value = values.find(key);
    if (value == values.end())
        return std::nullopt;
    return value->second;
}

void FakePreferences::setString(std::string_view key, std::string value)
{
    // Copied into the map first and moved into the log on the next line; in the reverse order the
    // map would receive a moved-from string.
    values[std::string(key)] = value;
    // values keeps the latest value for a key, while writes keeps each write in order, so setting
    // the same key twice leaves two entries.
    writes.emplace_back(std::string(key), std::move(value));
}

// --- FakeFilmBaseLibrary ---

FilmBaseLibraryPort::Loaded FakeFilmBaseLibrary::load()
{
    ++loads;
    return loaded;
}

void FakeFilmBaseLibrary::save(const std::vector<SavedFilmBase>& library)
{
    // Thrown before the library is stored, so saves lists only the ones that were accepted.
    if (saveFailure)
        throw FilmBaseLibraryError(*saveFailure);
    saves.push_back(library);
}

}  // namespace quessel::test
