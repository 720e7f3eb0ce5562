// Copy Settings and Paste Settings: a frame's whole recipe on the clipboard as sorted, pretty
// JSON under the recipe-settings type (and as plain text), and its adjustments pasted onto
// other frames as one undo step. What the clipboard holds may come from another application:
// only the recipe type is read, through the strict recipe reader, and anything it refuses
// changes nothing and records no step.

#include <optional>
#include <string>

#include "Brisane/io/InputSourceSelection.h"
#include "Brisane/platform/JsonReader.h"
#include "Brisane/platform/JsonWriter.h"
#include "Brisane/retouch/DenoisePass.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/persistence/StandardizedPath.h"
#include "app/workspace/ports/ModelHost.h"

namespace quessel {

namespace {

using brisane::NegativeConversionRecipe;

const char* const plainTextMimeType = "text/plain";

std::optional<std::string> recipeSettingsText(const NegativeConversionRecipe& recipe)
{
    try {
        // The writer refuses text that is not UTF-8, so what it gives is also the plain text.
        return brisane::writeJson(recipe.toJson(), brisane::JsonKeyOrder::lexicographic, brisane::JsonLayout::pretty);
    } catch (const brisane::JsonError&) {
        return std::nullopt;  // a number that is not finite: the clipboard keeps what it has
    }
}

// The recipe in the clipboard's text, or nothing when the strict reader refuses it (not JSON,
// nested too deep, not a recipe).
std::optional<NegativeConversionRecipe> pastedRecipe(const std::string& text)
{
    try {
        const brisane::JsonValue document = brisane::parseJson(text);
        return NegativeConversionRecipe::fromJson(brisane::JsonReader(document));
    } catch (const brisane::JsonError&) {
        return std::nullopt;
    }
}

void stampLoadedModelVersion(double amount, std::optional<std::string>& version,
                             const std::shared_ptr<brisane::DenoisePass>& pass)
{
    if (amount > 0 && !version && pass)
        version = pass->modelVersion();
}

}  // namespace

void WorkspaceModel::copySettings(const brisane::Uuid& frame)
{
    const brisane::NegativeConversionJob* copied = job(frame);
    if (!copied)
        return;
    std::optional<std::string> text = recipeSettingsText(copied->recipe);
    if (!text)
        return;
    environment_->host->writeClipboard({{recipeSettingsMimeType, *text}, {plainTextMimeType, *text}});
}

void WorkspaceModel::pasteSettings(const FrameIDSet& frames)
{
    // 1 to 3.
    if (state_->filmBaseApplyProgress) {
        postFilmBaseApplyNotice("A film base is already being applied",
                                "Paste Settings will work again when the apply finishes.");
        return;
    }
    const std::optional<std::string> text = environment_->host->readClipboard(recipeSettingsMimeType);
    if (!text)
        return;
    const std::optional<NegativeConversionRecipe> pasted = pastedRecipe(*text);
    if (!pasted || frames.empty())
        return;

    // 4. One step for the whole paste.
    setLastRecipeEditDate(std::nullopt);
    commitEdit(FrameIDList(frames.begin(), frames.end()));

    // 5.
    bool pastedOnActiveFrame = false;
    for (std::size_t at = 0; at < state_->jobs.size(); ++at) {
        const brisane::Uuid frame = state_->jobs[at].id();
        if (!frames.contains(frame))
            continue;
        const brisane::NegativeConversionJob& before = state_->jobs[at];
        const std::string oldSource = standardizedPath(brisane::qsSourceURL(before, before.recipe.qsInputSource));
        const brisane::QSAnalysisOptions oldOptions = makeAnalysisOptions(before, before.recipe);

        NegativeConversionRecipe recipe = before.recipe.applyingSettings(*pasted);
        stampLoadedModelVersion(recipe.denoiseAmount, recipe.denoiseModelVersion, state_->denoisePass);
        stampLoadedModelVersion(recipe.sharpenAmount, recipe.sharpenModelVersion, state_->sharpenPass);
        modifyJobs([&](FrameList& jobs) { jobs[at].recipe = std::move(recipe); });
        const bool active = state_->activeJobID == frame;
        if (active) {
            reconcileMaskCanvasTool();
            reconcileRangeMaskSession();
        }

        const brisane::NegativeConversionJob& after = state_->jobs[at];
        if (oldSource != standardizedPath(brisane::qsSourceURL(after, after.recipe.qsInputSource)))
            invalidateDerivedState(frame, true);
        else if (oldOptions != makeAnalysisOptions(after, after.recipe))
            invalidateDerivedState(frame, false);
        markJobAdjusted(at);
        // The queue shows the positive of the pasted settings (the active frame's comes with
        // its render).
        refreshPositiveThumbnail(frame, brisane::Image());
        pastedOnActiveFrame = pastedOnActiveFrame || active;
    }

    // 6 and 7.
    if (pastedOnActiveFrame)
        requestRender(false);
    scheduleWorkspaceSave();
}

}  // namespace quessel
