/*
 * Offers colour starting points in a menu and hands the choice to the model; it never writes the
 * recipe itself. The button gets a function that fills a menu, and the entries made there call the
 * model when triggered. The button's label and enabled state change only in refresh, which the
 * owner must call, because nothing here listens to the model. The model and the recipe binding
 * must outlive the widget.
 */
#include "app/inspector/ColorStartingPointMenu.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMenu>

#include "Brisane/model/NegativeConversionRecipe.h"
#include "app/viewkit/BorderlessMenuButton.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/RecipeBinding.h"
#include "app/viewkit/LiteralTitle.h"
#include "app/viewkit/PaletteQt.h"
#include "app/workspace/ColorStartingPoint.h"
#include "app/workspace/WhiteBalanceEditScope.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

namespace {

QString titleText(QSColorStartingPoint point)
{
    // The view carries its own length and need not end in a null character, so the size is passed
    // along.
    const std::string_view text = title(point);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

ColorStartingPointMenu::ColorStartingPointMenu(WorkspaceModel& model, const RecipeBinding& recipe, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , recipe_(recipe)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(inspectorLabel("Starting Point", Palette::labelText));
    row->addStretch(1);

    menu_ = new BorderlessMenuButton("Choose an expanded Color starting point", [this](QMenu& menu) {
        const auto apply = [this](QMenu& into, QSColorStartingPoint point, const QString& tooltip) {
            QAction* entry = into.addAction(literalTitle(titleText(point)));
            entry->setToolTip(tooltip);
            // Captures the point by value, since the loop variable and the apply helper are gone
            // by the time the entry is triggered.
            connect(entry, &QAction::triggered, this, [this, point] { model_.applyColorStartingPoint(point); });
        };
        apply(menu, QSColorStartingPoint::asConverted, "Reset Temperature, Tint, and RGB balance to the converted result");
        menu.addSeparator();
        for (QSColorStartingPoint point : automaticColorStartingPoints)
            apply(menu, point, "Apply the " + titleText(point) + " color starting point");
        menu.addSeparator();
        QAction* pick = menu.addAction("Pick Neutral…");
        pick->setToolTip("Sample a neutral gray or white area in the photograph");
        // The global scope makes this pick work for the whole frame, so ColorSectionControls keeps
        // its eyedropper visible instead of naming a mask.
        connect(pick, &QAction::triggered, this,
                [this] { model_.beginWhiteBalancePick(WhiteBalanceEditScope::global()); });
        // Read from the recipe when the function runs, not when the widget is built. The entry is
        // disabled and has no connection: it names the state and cannot be chosen.
        if (currentColorStartingPoint(recipe_.recipe()) == QSColorStartingPoint::custom) {
            menu.addSeparator();
            menu.addAction(literalTitle(titleText(QSColorStartingPoint::custom)))->setEnabled(false);
        }
    });
    menu_->setObjectName("colorStartingPointMenu");
    menu_->setAccessibleName("Color starting point");
    row->addWidget(menu_);
    // Assumes a host that holds nothing. A host that does must call refresh again, as
    // ColorSectionControls does at the end of its own constructor.
    refresh(true);
}

// Either reason is enough to disable the menu: the host's hold or a running white balance
// sampling. The label is updated even while the menu is disabled.
void ColorStartingPointMenu::refresh(bool hostEnabled)
{
    menu_->setText(literalTitle(titleText(currentColorStartingPoint(recipe_.recipe()))));
    menu_->setEnabled(hostEnabled && !model_.whiteBalanceSampling());
}

}  // namespace quessel
