/*
 * Turns the model's optional progress values and notices into a flat list of cards, built anew on
 * each call. A card appears when its source holds a value, and the order of the statements in
 * statusStripItems is the order on the strip. Fractions go into the cards as the model gives them;
 * displayedProgress and displayedPercent bring them into range for drawing.
 */
#include "app/viewkit/StatusStripItems.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "Brisane/io/InputSourceSelection.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"
#include "app/workspace/rendering/PreviewValueTypes.h"

namespace quessel {

namespace {

constexpr const char* filmBaseApplyHelp =
    "A saved film base is being applied. Stop it with Stop Applying in the CONVERSION section of the right panel.";
constexpr const char* bookmarkFailedHelp =
    "The export folder you chose could not be saved for next time. It works for this session; the next time "
    "Quessel opens, it may ask you to choose the folder again. Exporting to a folder again clears this message "
    "once that folder is saved.";

// A frame as the cards name it: the file it converts from, else its display name.
std::string frameName(const brisane::NegativeConversionJob& job)
{
    // A source path that ends without a file name gives an empty string here, and the display name
    // then stands in.
    const std::string name = brisane::qsSourceURL(job, job.recipe.qsInputSource).filename().string();
    return name.empty() ? job.displayName : name;
}

// The switch has no default label, so a compiler can point out a stage added later without a
// colour. The return after it covers a value outside the listed stages.
SRGBColor exportStageTint(brisane::ExportStage stage)
{
    switch (stage) {
    case brisane::ExportStage::denoising: return Palette::progress;
    case brisane::ExportStage::sharpening: return Palette::attention;
    case brisane::ExportStage::reading:
    case brisane::ExportStage::healing:
    case brisane::ExportStage::rendering:
    case brisane::ExportStage::writing: return Palette::accent;
    }
    return Palette::accent;
}

// Without a notice no card is made, even if a detail is present. The empty progress gives a card
// of text alone, with no percentage or bar.
void addNotice(std::vector<StatusStripItem>& items, const char* id, const std::optional<std::string>& notice,
               const std::optional<std::string>& detail)
{
    if (notice)
        items.push_back({id, *notice, std::nullopt, Palette::textSecondary, detail});
}

// A progress of 0 still makes a card, because the test is whether a value is present, not whether
// it is above zero.
void addProgress(std::vector<StatusStripItem>& items, const char* id, const char* message,
                 const std::optional<double>& progress, SRGBColor tint)
{
    if (progress)
        items.push_back({id, message, *progress, tint, std::nullopt});
}

}  // namespace

std::vector<StatusStripItem> statusStripItems(const WorkspaceModel& model, bool exportDestinationBookmarkFailed)
{
    std::vector<StatusStripItem> items;
    if (const auto& conversion = model.conversionProgress()) {
        // The progress holds only the frame's id. If the model no longer finds that frame there is
        // no name to show, and the card is left out.
        if (const brisane::NegativeConversionJob* job = model.job(conversion->jobID))
            items.push_back({"convert-" + conversion->jobID.toString(), "Converting " + frameName(*job) + "\u2026",
                             conversion->fraction, Palette::statusProgress, std::nullopt, frameName(*job)});
    }
    if (const auto& apply = model.filmBaseApplyProgress()) {
        // The cast comes before the division, so 3 of 12 gives 0.25 and not an integer 0. A total
        // below 1 gives 0 instead of dividing by zero.
        const double fraction = apply->total >= 1 ? static_cast<double>(apply->completed) / apply->total : 0;
        items.push_back({"film-base-apply",
                         "Applying film base: " + std::to_string(apply->completed) + " of " +
                             std::to_string(apply->total),
                         fraction, Palette::statusProgress, std::string(filmBaseApplyHelp)});
    }
    addNotice(items, "film-base-apply-notice", model.filmBaseApplyNotice(), model.filmBaseApplyNoticeDetail());
    addNotice(items, "queue-add-notice", model.queueAddNotice(), model.queueAddNoticeDetail());
    addNotice(items, "clipped-channel-notice", model.clippedChannelNotice(), model.clippedChannelNoticeDetail());
    addProgress(items, "scene-analysis", "Analyzing scene\u2026", model.sceneAnalysisProgress(), Palette::progress);
    if (const auto& recomposition = model.brushRecompositionStatus())
        items.push_back({"brush-recomposition", recomposition->message, recomposition->fraction,
                         recomposition->isFailure ? Palette::caution : Palette::statusProgress, std::nullopt});
    addNotice(items, "mask-brush-notice", model.maskBrushNotice(), std::nullopt);
    addProgress(items, "denoise", "Denoising the full image. This takes a moment\u2026", model.denoiseFullProgress(),
                Palette::progress);
    addProgress(items, "denoise-local", "Refreshing denoise after the healing repair\u2026",
                model.denoiseLocalizedProgress(), Palette::progress);
    addProgress(items, "sharpen", "Sharpening the full image\u2026", model.sharpenFullProgress(), Palette::attention);
    // Several frames can be exporting, so each id carries the frame's own id. The "export-" and
    // "convert-" prefixes keep the ids apart when one frame has both cards.
    for (const brisane::NegativeConversionJob& job : model.jobs()) {
        const auto* exporting = std::get_if<brisane::ConversionExportState::Exporting>(&job.exportState.value);
        if (!exporting)
            continue;
        items.push_back({"export-" + job.id().toString(),
                         "Exporting " + frameName(job) + ": " + std::string(brisane::displayName(exporting->stage)),
                         exporting->progress, exportStageTint(exporting->stage), std::nullopt, frameName(job)});
    }
    if (exportDestinationBookmarkFailed)
        items.push_back({"export-folder-bookmark-notice", "Export folder not remembered. It may ask next launch",
                         std::nullopt, Palette::textSecondary, std::string(bookmarkFailedHelp)});
    return items;
}

double displayedProgress(double progress)
{
    // This test has to come before the clamp, which would pass a NaN through, and converting a NaN
    // to int in displayedPercent is undefined. Infinity also becomes 0, not a full bar.
    if (!std::isfinite(progress))
        return 0;
    return std::clamp(progress, 0.0, 1.0);
}

// The cast cuts the fraction off, so 0.999 shows 99 and 100 appears only when the progress reaches
// 1. A value of 1.7 is clamped first and also shows 100.
int displayedPercent(double progress)
{
    return static_cast<int>(displayedProgress(progress) * 100);
}

}  // namespace quessel
