/*
 * Turns a list of row descriptions into a column of sliders inside a collapsible section. The
 * constructor consumes the list, and later calls find a slider by its label through row().
 */
#include "app/inspector/SliderSection.h"

#include <QBoxLayout>

namespace quessel {

SliderSection::SliderSection(QString title, std::string key, std::vector<SliderSectionRow> rows,
                             std::function<void(bool)> onEditingChanged, PreferencesStore& defaults,
                             InspectorContext* context, QWidget* parent)
    : CollapsibleSection(std::move(title), std::move(key), new QWidget, defaults, context, nullptr, parent)
{
    auto* column = new QVBoxLayout(&content());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    for (SliderSectionRow& row : rows) {
        // Spec and binding are moved out of the list, while the editing callback is copied, since
        // every slider needs its own.
        auto* slider = new SliderRow(std::move(row.spec), std::move(row.binding), context, onEditingChanged);
        rows_.push_back(slider);
        column->addWidget(slider);
    }
}

void SliderSection::refresh()
{
    for (SliderRow* row : rows_)
        row->refresh();
}

SliderRow* SliderSection::row(const QString& label) const
{
    for (SliderRow* row : rows_)
        if (row->spec().label == label)
            return row;
    return nullptr;
}

void SliderSection::addAboveRows(QWidget* widget)
{
    // The cast relies on the constructor having given the content a QVBoxLayout. aboveRows_ is the
    // next free index: the first widget goes in at 0, the second at 1, and the sliders move down.
    static_cast<QVBoxLayout*>(content().layout())->insertWidget(aboveRows_++, widget);
}

void SliderSection::setRowShown(const QString& label, bool shown)
{
    if (SliderRow* found = row(label))
        found->setVisible(shown);
}

}  // namespace quessel
