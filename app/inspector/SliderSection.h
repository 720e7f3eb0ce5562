#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/viewkit/CollapsibleSection.h"
#include "app/viewkit/DoubleBinding.h"
#include "app/viewkit/SliderRow.h"

namespace quessel {

// One row of a slider section: what it shows and the number it edits.
struct SliderSectionRow {
    SliderRowSpec spec;
    DoubleBinding binding;
};

// A collapsible section whose content is a column of slider rows in the given order. Every
// row reports the start and end of its drags through `onEditingChanged` (may be empty).
class SliderSection : public CollapsibleSection {
    Q_OBJECT

public:
    SliderSection(QString title, std::string key, std::vector<SliderSectionRow> rows,
                  std::function<void(bool)> onEditingChanged, PreferencesStore& defaults, InspectorContext* context,
                  QWidget* parent = nullptr);

    // Reads every row's value again.
    void refresh();
    // The row labelled `label`, or nullptr.
    SliderRow* row(const QString& label) const;
    const std::vector<SliderRow*>& rows() const { return rows_; }
    // Shows or leaves out a row; a row left out keeps its stored value.
    void setRowShown(const QString& label, bool shown);
    // Puts `widget` above the rows (after what was put there before).
    void addAboveRows(QWidget* widget);

private:
    std::vector<SliderRow*> rows_;
    int aboveRows_ = 0;
};

}  // namespace quessel
