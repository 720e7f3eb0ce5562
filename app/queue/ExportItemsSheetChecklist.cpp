// The export items sheet's checklist: its display order, the checkbox binding with its Shift
// ranges, Select All and the count.

#include <unordered_map>
#include <unordered_set>

#include "app/queue/ExportItemsSheetState.h"

namespace quessel {

// Joins the order fixed at seeding with the rows as they are now. With a seeded order of B, A, X
// and rows A, B, C, the result is B, A, C: X has no row and is skipped, C is new and goes last.
// The pointers lead into inputs_.items, so they must not be kept across setItems, which replaces
// that vector.
std::vector<const ExportItemRow*> ExportItemsSheetState::orderedItems() const
{
    std::vector<const ExportItemRow*> ordered;
    ordered.reserve(inputs_.items.size());
    std::unordered_map<brisane::Uuid, const ExportItemRow*> byID;
    for (const ExportItemRow& item : inputs_.items)
        byID.try_emplace(item.id, &item);  // the first of a repeated id wins
    std::unordered_set<brisane::Uuid> shown;
    for (const brisane::Uuid& id : displayOrderIDs_) {
        auto found = byID.find(id);
        if (found != byID.end() && shown.insert(id).second)
            ordered.push_back(found->second);
    }
    for (const ExportItemRow& item : inputs_.items) {
        if (shown.insert(item.id).second)
            ordered.push_back(&item);
    }
    return ordered;
}

// checked_ can hold ids whose rows are gone, since setItems doesn't prune it. Filtering the
// ordered rows leaves those ids out of the export.
std::vector<const ExportItemRow*> ExportItemsSheetState::checkedItems() const
{
    std::vector<const ExportItemRow*> result;
    for (const ExportItemRow* item : orderedItems()) {
        if (checked_.contains(item->id))
            result.push_back(item);
    }
    return result;
}

std::vector<std::string> ExportItemsSheetState::checkedLabels() const
{
    std::vector<std::string> labels;
    for (const ExportItemRow* item : checkedItems())
        labels.push_back(item->label);
    return labels;
}

std::optional<ExportFrameIDs> ExportItemsSheetState::idsBetween(const brisane::Uuid& from, const brisane::Uuid& to) const
{
    const std::vector<const ExportItemRow*> ordered = orderedItems();
    std::optional<std::size_t> fromIndex;
    std::optional<std::size_t> toIndex;
    for (std::size_t index = 0; index < ordered.size(); ++index) {
        if (ordered[index]->id == from)
            fromIndex = index;
        if (ordered[index]->id == to)
            toIndex = index;
    }
    if (!fromIndex || !toIndex)
        return std::nullopt;
    ExportFrameIDs ids;
    // The two ends may come in either order, so a Shift click above the anchor works like one
    // below it. The same id twice gives that one id.
    for (std::size_t index = std::min(*fromIndex, *toIndex); index <= std::max(*fromIndex, *toIndex); ++index)
        ids.push_back(ordered[index]->id);
    return ids;
}

void ExportItemsSheetState::setChecked(const brisane::Uuid& id, bool value, bool shiftHeld)
{
    // When the anchor's row is no longer shown, idsBetween gives none and the click falls through
    // to the plain case, which sets a new anchor.
    if (shiftHeld && rangeAnchorID_ && *rangeAnchorID_ != id) {
        if (const std::optional<ExportFrameIDs> range = idsBetween(*rangeAnchorID_, id)) {
            // The whole range takes the anchor's state, not the clicked box's new value.
            const bool anchorChecked = checked_.contains(*rangeAnchorID_);
            // With the anchor at row 2 checked, a Shift click on row 5 checks rows 2 to 5, even if
            // row 5 was being unchecked.
            for (const brisane::Uuid& member : *range) {
                if (anchorChecked)
                    checked_.insert(member);
                else
                    checked_.erase(member);
            }
            restartSourceTaskIfKeyChanged();
            Q_EMIT changed();
            return;
        }
    }
    if (value)
        checked_.insert(id);
    else
        checked_.erase(id);
    rangeAnchorID_ = id;
    restartSourceTaskIfKeyChanged();
    Q_EMIT changed();
}

void ExportItemsSheetState::selectAll()
{
    // Clearing first also drops ids that no longer have a row.
    checked_.clear();
    for (const ExportItemRow& item : inputs_.items)
        checked_.insert(item.id);
    restartSourceTaskIfKeyChanged();
    Q_EMIT changed();
}

bool ExportItemsSheetState::selectAllEnabled() const
{
    if (inputs_.items.empty())
        return true;
    for (const ExportItemRow& item : inputs_.items) {
        if (!checked_.contains(item.id))
            return true;
    }
    return false;
}

std::string ExportItemsSheetState::checkedCountText() const
{
    // Counted over the rows rather than taken from checked_.size(), so an id without a row can't
    // push the count past the total.
    std::size_t count = 0;
    for (const ExportItemRow& item : inputs_.items) {
        if (checked_.contains(item.id))
            ++count;
    }
    return std::to_string(count) + " of " + std::to_string(inputs_.items.size()) + " checked";
}

}  // namespace quessel
