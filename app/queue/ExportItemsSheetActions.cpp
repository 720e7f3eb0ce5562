// The export items sheet's checks and its two ways out: Export (clamp, checks, options,
// remembered choices, then the sheet closes and the export starts) and Cancel.

#include "app/platform/Tasks.h"
#include "app/queue/ExportItemsSheetState.h"
#include "app/workspace/persistence/AppSettings.h"

namespace quessel {

ExportSheetEvaluation ExportItemsSheetState::evaluate() const
{
    const std::vector<std::string> labels = checkedLabels();
    ExportSheetCheckInput input;
    input.labels = &labels;
    input.naming = choices_.naming;
    input.format = choices_.format;
    input.hasFolder = folder_.has_value();
    input.existingKeys = &cachedExistingNames();
    input.now = now();
    return evaluateExportSheet(input);
}

std::string ExportItemsSheetState::exportButtonTitle() const
{
    return quessel::exportButtonTitle(checkedItems().size());
}

std::string ExportItemsSheetState::exportButtonHelp() const
{
    return quessel::exportButtonHelp(checkedItems().size());
}

Task<void> ExportItemsSheetState::performExport()
{
    if (exporting_)
        co_return;  // a second press while the alert is open
    exporting_ = true;
    co_await clampLongEdgeToSource();
    exporting_ = false;
    if (validationMessage())
        co_return;
    const CustomExportOptions options = customExportOptions(choices_, *services_.settings);
    rememberChoices(choices_, *services_.settings);
    ExportFrameIDs ids;
    for (const ExportItemRow* item : checkedItems())
        ids.push_back(item->id);
    if (ids.empty())
        co_return;
    // The sheet may go with its dismissal: everything the callback needs is taken first.
    const std::function<void()> dismiss = services_.dismiss;
    if (ids.size() >= 2 && folder_) {
        auto onExportBatch = inputs_.onExportBatch;
        const std::filesystem::path folder = *folder_;
        const ExportNamingTemplate naming = choices_.naming;
        if (dismiss)
            dismiss();
        if (onExportBatch)
            onExportBatch(std::move(ids), options, naming, folder);
        co_return;
    }
    auto onExportSingle = inputs_.onExportSingle;
    if (dismiss)
        dismiss();
    if (onExportSingle)
        onExportSingle(ids.front(), options);
}

void ExportItemsSheetState::cancel()
{
    const std::function<void()> dismiss = services_.dismiss;
    auto onCancel = inputs_.onCancel;
    if (dismiss)
        dismiss();
    if (onCancel)
        onCancel();
}

}  // namespace quessel
