/*
 * Shows which tone starting point the recipe matches and lets the user pick another from a menu.
 * Both the button's text and the menu's checkmark are worked out from the recipe through
 * currentToneStartingPoint(), so no choice is stored here. A pick goes to the model; the row does
 * not listen for changes itself, so its owner has to call refresh() after the recipe changes.
 */
#include "app/inspector/ToneStartingPointRow.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMenu>

#include "Brisane/model/NegativeConversionRecipe.h"
#include "app/viewkit/BorderlessMenuButton.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/RecipeBinding.h"
#include "app/viewkit/LiteralTitle.h"
#include "app/viewkit/PaletteQt.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/adjustments/ToneStartingPoints.h"

namespace quessel {

namespace {

QString titleText(QSToneStartingPoint point)
{
    // A string_view need not end in a null character, so its length is passed along.
    const std::string_view text = title(point);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

// The model and the recipe binding are kept by reference and must outlive the row.
ToneStartingPointRow::ToneStartingPointRow(WorkspaceModel& model, const RecipeBinding& recipe, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , recipe_(recipe)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(inspectorLabel("Starting Point", Palette::labelText));
    row->addStretch(1);

    menu_ = new BorderlessMenuButton("Choose an expanded Tone and Tone Curve starting point", [this](QMenu& menu) {
        // The current point is read each time the menu is filled, so the checkmark matches the
        // recipe at that moment.
        const QSToneStartingPoint current = currentToneStartingPoint(recipe_.recipe());
        for (QSToneStartingPoint point : toneStartingPointPresetCases) {
            QAction* entry = menu.addAction(literalTitle(titleText(point)));
            // Only the current entry is checkable, which leaves the others as plain commands that
            // cannot gain a checkmark when clicked.
            entry->setCheckable(point == current);
            entry->setChecked(point == current);
            connect(entry, &QAction::triggered, this, [this, point] { model_.applyToneStartingPoint(point); });
        }
        // A custom recipe matches no preset; the disabled entry tells the user why nothing above
        // it is checked.
        if (current == QSToneStartingPoint::custom) {
            menu.addSeparator();
            menu.addAction(literalTitle(titleText(QSToneStartingPoint::custom)))->setEnabled(false);
        }
    });
    menu_->setObjectName("toneStartingPointMenu");
    menu_->setAccessibleName("Tone starting point");
    row->addWidget(menu_);
    refresh();
}

void ToneStartingPointRow::refresh()
{
    menu_->setText(literalTitle(titleText(currentToneStartingPoint(recipe_.recipe()))));
}

}  // namespace quessel
