// Opening the export items sheet: its seeding from the presenter's inputs and the remembered
// choices, the rows it is given while open, and the tasks it owns.

#include "app/queue/ExportItemsSheetState.h"

#include "app/platform/TaskOwner.h"
#include "app/platform/WallClock.h"
#include "app/workspace/persistence/AppSettings.h"

namespace quessel {

namespace {

ExportSizeChoice sizeChoiceOr(const std::string& raw, ExportSizeChoice fallback)
{
    for (ExportSizeChoice choice : brisane::RawValueCases<ExportSizeChoice>::all) {
        if (toString(choice) == raw)
            return choice;
    }
    return fallback;
}

ExportDateFormat seededDateFormat(const std::string& raw)
{
    if (raw == toString(ExportDateFormat::compact))
        return ExportDateFormat::compact;
    if (raw == toString(ExportDateFormat::underscores))
        return ExportDateFormat::underscores;
    return ExportDateFormat::isoHyphens;
}

std::int64_t seededCounterWidth(std::int64_t stored)
{
    return stored >= 2 && stored <= 5 ? stored : ExportNamingTemplate::defaultCounterWidth;
}

}  // namespace

ExportItemsSheetState::ExportItemsSheetState(ExportItemsSheetInputs inputs, ExportItemsSheetServices services,
                                             QObject* parent)
    : QObject(parent)
    , inputs_(std::move(inputs))
    , services_(std::move(services))
    , tasks_(std::make_unique<TaskOwner>(*services_.runtime))
{
}

// The tasks end before the values they write.
ExportItemsSheetState::~ExportItemsSheetState()
{
    tasks_.reset();
}

Task<void> ExportItemsSheetState::start(Task<void> task)
{
    return tasks_->start(std::move(task));
}

std::chrono::system_clock::time_point ExportItemsSheetState::now() const
{
    return services_.clock ? services_.clock->now() : std::chrono::system_clock::now();
}

void ExportItemsSheetState::seed()
{
    if (didSeedState_)
        return;
    didSeedState_ = true;
    checked_ = inputs_.initiallyChecked;
    folder_ = inputs_.initialFolder;

    // The frames checked at opening first, then the others, each group in queue order.
    displayOrderIDs_.clear();
    for (const ExportItemRow& item : inputs_.items) {
        if (inputs_.initiallyChecked.contains(item.id))
            displayOrderIDs_.push_back(item.id);
    }
    if (!displayOrderIDs_.empty())
        rangeAnchorID_ = displayOrderIDs_.back();
    for (const ExportItemRow& item : inputs_.items) {
        if (!inputs_.initiallyChecked.contains(item.id))
            displayOrderIDs_.push_back(item.id);
    }
    seedChoices();
    restartSourceTaskIfKeyChanged();
    restartListingTaskIfFolderChanged();
    Q_EMIT changed();
}

void ExportItemsSheetState::seedChoices()
{
    const ExportSheetInitialState stored = services_.settings->exportSheetInitialState();
    choices_.format = stored.format;
    const ExportSizeChoice size = sizeChoiceOr(stored.sizeChoiceRaw, ExportSizeChoice::original);
    if (size != choices_.sizeChoice) {
        // The seeded long edge below is not to be replaced by this size's preset.
        suppressPresetFill_ = true;
        setSizeChoice(size);
    }
    choices_.longEdgeText = stored.longEdge >= 1 ? std::to_string(stored.longEdge) : std::string();
    choices_.quality = stored.quality;
    choices_.naming.pattern = stored.pattern;
    choices_.naming.dateFormat = seededDateFormat(stored.dateFormatRaw);
    choices_.naming.counterWidth = seededCounterWidth(stored.counterWidth);
}

void ExportItemsSheetState::setItems(std::vector<ExportItemRow> items)
{
    inputs_.items = std::move(items);
    restartSourceTaskIfKeyChanged();
    Q_EMIT changed();
}

}  // namespace quessel
