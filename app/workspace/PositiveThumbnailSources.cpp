// Where the positive of a frame that is not rendered from its queue thumbnail (a RAW file, or a
// scan converted from its RAW sibling) comes from: a 256-pixel picture of its resolved source,
// made once per source file from a full-resolution decode and kept, and an analysis of that
// decode when no analysis was at hand.

#include "Brisane/io/ImageTransforms.h"
#include "app/platform/WorkerCall.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/PositiveThumbnailValueTypes.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/persistence/StandardizedPath.h"
#include "app/workspace/ports/EnginePort.h"
#include "app/workspace/ports/ImageLoaderPort.h"

namespace quessel {

namespace {

constexpr int positiveSourceMaxPixelSize = 256;

// The frame's entry of `images` when the url kept beside it names the same file as `url`.
brisane::Image imageMadeFrom(const WorkspaceModel::ImagesByFrame& images, const WorkspaceModel::URLsByFrame& urls,
                             const brisane::Uuid& frame, const std::filesystem::path& url)
{
    auto madeFrom = urls.find(frame);
    auto image = images.find(frame);
    // When a frame switches from its scan to a RAW sibling the paths differ, so the picture of the
    // former source is not taken for the new one.
    if (madeFrom == urls.end() || image == images.end() || standardizedPath(madeFrom->second) != standardizedPath(url))
        return brisane::Image();
    return image->second;
}

}  // namespace

// Keeps a source picture together with the standardized path of its file, which imageMadeFrom
// needs to recognise it later. A frame that left the queue during the decode is passed over, so no
// entry is made for it.
void WorkspaceModel::storeQueueRowImage(const brisane::Image& picture, const std::filesystem::path& url,
                                        const brisane::Uuid& frame)
{
    if (!job(frame))
        return;
    modifyPositiveThumbnailSources([&](ImagesByFrame& sources) { sources.insert_or_assign(frame, picture); });
    modifyPositiveThumbnailSourceURLs([&](URLsByFrame& urls) {
        urls.insert_or_assign(frame, std::filesystem::path(standardizedPath(url)));
    });
}

// Loads only what is missing. With a kept picture and an analysis it returns without decoding;
// with only the picture it needs an image to analyse, and with only the analysis it needs a
// picture.
Task<WorkspaceModel::PositiveThumbnailSourceOutcome> WorkspaceModel::resolvePositiveThumbnailSource(
    brisane::Uuid frame, std::filesystem::path resolvedSource, brisane::NegativeConversionRecipe recipe,
    brisane::QSAnalysisOptions options, std::optional<brisane::NegativeAutoAnalysis> analysis)
{
    using Outcome = PositiveThumbnailSourceOutcome;
    const brisane::Image kept =
        imageMadeFrom(positiveThumbnailSources(), positiveThumbnailSourceURLs(), frame, resolvedSource);
    if (!kept.isNull() && analysis)
        co_return Outcome{Outcome::Ready{kept, *analysis, false}};

    const PositiveThumbnailSourceLoad load =
        co_await loadPositiveThumbnailSource(frame, resolvedSource, recipe, kept.isNull(), !analysis);
    if (std::holds_alternative<PositiveThumbnailSourceLoad::Failed>(load.value))
        co_return Outcome{Outcome::SourceUnavailable{}};
    if (std::holds_alternative<PositiveThumbnailSourceLoad::Skipped>(load.value))
        co_return Outcome{Outcome::Skipped{}};
    const auto& loaded = std::get<PositiveThumbnailSourceLoad::Loaded>(load.value);
    // When a picture was kept, none was asked of the load, so the loaded one is null and the kept
    // one is used.
    const brisane::Image picture = kept.isNull() ? loaded.picture : kept;
    if (picture.isNull())
        co_return Outcome{Outcome::SourceUnavailable{}};
    if (analysis)
        co_return Outcome{Outcome::Ready{picture, *analysis, false}};
    if (loaded.imageToAnalyse.isNull())
        co_return Outcome{Outcome::AnalysisUnavailable{}};

    std::shared_ptr<EnginePort> engine = thumbnailEngine();
    // The analysis reads the full-resolution image, while the picture returned for rendering is
    // the small one.
    auto analyse = [engine, image = loaded.imageToAnalyse, options](const brisane::CancellationToken& token) {
        return engine->qsAnalyzeNegative(image, options, token);
    };
    try {
        brisane::NegativeAutoAnalysis made = co_await onWorkerWithToken(WorkerLane::background, std::move(analyse));
        co_return Outcome{Outcome::Ready{picture, std::move(made), true}};
    } catch (const std::exception&) {
    }
    // The caller then falls back to the queue thumbnail. The small picture made on the way stays
    // stored, so the next request for the same file lacks only the analysis.
    co_return Outcome{Outcome::AnalysisUnavailable{}};
}

// Decodes at most once and serves both needs from that decode: the full image for the analysis and
// a scaled copy for the render. Failed makes the caller fall back to the queue thumbnail, while
// Skipped means the result is no longer wanted.
Task<WorkspaceModel::PositiveThumbnailSourceLoad> WorkspaceModel::loadPositiveThumbnailSource(
    brisane::Uuid frame, std::filesystem::path resolvedSource, brisane::NegativeConversionRecipe recipe,
    bool needsSource, bool needsImageToAnalyse)
{
    using Load = PositiveThumbnailSourceLoad;
    // The render loop's decode of the same file serves as it is.
    brisane::Image full = imageMadeFrom(sourcePreviews(), sourcePreviewURLs(), frame, resolvedSource);
    if (full.isNull()) {
        std::shared_ptr<ImageLoaderPort> loader = environment_->imageLoader;
        auto decode = [loader, resolvedSource](const brisane::CancellationToken& token) {
            return loader->loadFullResolution(resolvedSource, brisane::DecodePriority::thumbnail, token);
        };
        try {
            full = co_await onWorkerWithToken(WorkerLane::background, std::move(decode));
        } catch (const std::exception&) {
            // If a cancelled decode ends by throwing, it is reported as Failed too. The render
            // task still stops, because it tests for cancellation before going on.
            co_return Load{Load::Failed{}};
        }
    }
    // The decode may have taken long. A frame that became active meanwhile gets its positive from
    // its published preview, so scaling for it here would be wasted.
    if (thisTask::isCancelled() || activeJobID() == frame || !frameHasRecipe(frame, recipe))
        co_return Load{Load::Skipped{}};
    const brisane::Image toAnalyse = needsImageToAnalyse ? full : brisane::Image();
    if (!needsSource)
        co_return Load{Load::Loaded{brisane::Image(), toAnalyse}};

    auto scale = [full] { return brisane::downsampled(full, positiveSourceMaxPixelSize); };
    std::optional<brisane::Image> picture;
    try {
        picture = co_await onWorker(WorkerLane::background, std::move(scale));
    } catch (const std::exception&) {
    }
    // A failed scaling arrives here as an empty optional, so it is treated like a null picture.
    if (!picture || picture->isNull())
        co_return Load{Load::Failed{}};
    // Stored without testing the recipe again, because the picture depends on the file alone. If
    // the frame was turned during the scaling, the next render of the same source can use it.
    storeQueueRowImage(*picture, resolvedSource, frame);
    co_return Load{Load::Loaded{*picture, toAnalyse}};
}

}  // namespace quessel
