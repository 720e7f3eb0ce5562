/*
 * Lays out the tool squares and keeps them in step with the model. A click only asks the model to
 * toggle a tool; the squares change when the model's notification comes back through
 * modelPropertyChanged() to refresh(), which reads everything afresh. The Masking square is the
 * exception, opening a menu instead while there is no mask to edit. The rounded outline is painted
 * by the row itself, around the widget that holds the squares.
 */
#include "app/inspector/ToolButtonRow.h"

#include <QBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/inspector/ToolSquareButton.h"
#include "app/viewkit/MaskKindMenuActions.h"
#include "app/viewkit/MaskLayerOperations.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceProperty.h"
#include "app/workspace/WorkspaceViewModes.h"

namespace quessel {

namespace {

using Tool = WorkspaceModel::Tool;

// The sizes are fractional and are rounded to whole pixels where the layout uses them: 9.2 becomes
// 9 and 6.9 becomes 7.
constexpr double groupSpacing = 9.2;
constexpr double groupPadding = 6.9;
// The Masking square is set apart from the tools after it.
constexpr double maskingTrailingInset = 13.8;

// The name serves as both object name and accessible name, so changing it affects lookups by name
// as well as what a screen reader says.
ToolSquareButton* toolSquare(const char* iconPath, const char* name, const QString& help, bool accentRim = false)
{
    auto* button = new ToolSquareButton(iconPath, accentRim);
    button->setObjectName(name);
    button->setAccessibleName(name);
    button->setToolTip(help);
    button->setAccessibleDescription(help);
    return button;
}

// The Film Base square's tooltip: the first that applies.
QString filmBaseHelp(const WorkspaceModel& model, bool negative)
{
    // A busy reason comes first, so it is shown even for a frame that is not a negative.
    if (const std::optional<std::string> busy = model.filmBaseBusyReason())
        return QString::fromStdString(*busy);
    if (negative)
        return "Pick film base: drag over clear, unexposed film";
    return "Film Base is available for negative conversion only. This image is being edited as a positive.";
}

}  // namespace

ToolButtonRow::ToolButtonRow(WorkspaceModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , group_(new QWidget)
    , masking_(toolSquare(":/icons/circle-dashed.svg", "Masking",
                          "Masking: create a mask to adjust part of the image (a person, the subject, the sky, water, "
                          "a gradient, or a tonal or color range)",
                          true))
    , heal_(toolSquare(":/icons/bandage.svg", "Heal", "Heal: remove dust and scratches by painting over them"))
    , crop_(toolSquare(":/icons/crop.svg", "Crop", "Crop: trim, straighten, and set the aspect ratio"))
    , filmBase_(toolSquare(":/icons/eyedropper.svg", "Film Base", {}))
    , detail_(toolSquare(":/icons/magnifyingglass.svg", "Detail", "Detail loupe: judge denoise at 1:1 on the real pixels"))
{
    setObjectName("toolButtonRow");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* members = new QHBoxLayout(group_);
    const int padding = int(std::lround(groupPadding));
    members->setContentsMargins(padding, padding, padding, padding);
    members->setSpacing(int(std::lround(groupSpacing)));
    members->addWidget(masking_, 0, Qt::AlignVCenter);
    // This comes on top of the layout's ordinary spacing. 13.8 - 9.2 = 4.6 rounds to 5, and with
    // the spacing of 9 the gap after Masking is 14.
    members->addSpacing(int(std::lround(maskingTrailingInset - groupSpacing)));
    members->addWidget(heal_, 0, Qt::AlignVCenter);
    members->addWidget(crop_, 0, Qt::AlignVCenter);
    members->addWidget(filmBase_, 0, Qt::AlignVCenter);
    members->addWidget(detail_, 0, Qt::AlignVCenter);
    // A hidden square takes no room in the layout, so the outline closes up around the rest.
    detail_->setVisible(model_.denoiseBundled());  // fixed for the model's life
    row->addWidget(group_);
    row->addStretch(1);

    // Masking goes through its own handler because its click has two meanings; the other squares
    // map straight to one tool.
    connect(masking_, &QAbstractButton::clicked, this, &ToolButtonRow::maskingClicked);
    connect(heal_, &QAbstractButton::clicked, this, [this] { model_.toggleTool(Tool::brush); });
    connect(crop_, &QAbstractButton::clicked, this, [this] { model_.toggleTool(Tool::crop); });
    connect(filmBase_, &QAbstractButton::clicked, this, [this] { model_.toggleTool(Tool::filmBase); });
    connect(detail_, &QAbstractButton::clicked, this, [this] { model_.toggleTool(Tool::detail); });
    connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this, &ToolButtonRow::modelPropertyChanged);
    refresh();
}

void ToolButtonRow::modelPropertyChanged(WorkspaceProperty property)
{
    // These are the properties that can change what refresh() shows: the active tool, the active
    // frame and its recipe, and the states that make film base busy. If refresh() comes to depend
    // on another property, add it here, or the squares will show old state until one of these
    // changes.
    switch (property) {
    case WorkspaceProperty::activeTool:
    case WorkspaceProperty::activeJobID:
    case WorkspaceProperty::jobs:
    case WorkspaceProperty::filmBaseApplyProgress:
    case WorkspaceProperty::filmBaseApplyPendingIDs:
    case WorkspaceProperty::activeExportOperationCount:
    case WorkspaceProperty::deferredTerminationRequested:
        refresh();
        break;
    default:
        break;
    }
}

void ToolButtonRow::refresh()
{
    const std::optional<Tool>& tool = model_.activeTool();
    // With no active tool the optional is empty and equals none of the values, so every square is
    // deselected.
    masking_->setSelected(tool == Tool::mask);
    heal_->setSelected(tool == Tool::brush);
    crop_->setSelected(tool == Tool::crop);
    filmBase_->setSelected(tool == Tool::filmBase);
    detail_->setSelected(tool == Tool::detail);

    const brisane::NegativeConversionJob* active = model_.activeJob();
    // Without an active frame this is false, which also disables the Film Base square.
    const bool negative = active && active->recipe.conversionStage == brisane::ConversionStage::logDensity;
    // The tooltip below is worked out from the same two conditions, so a disabled square explains
    // itself. Change them together.
    filmBase_->setEnabled(negative && !model_.filmBaseBusyReason());
    const QString help = filmBaseHelp(model_, negative);
    filmBase_->setToolTip(help);
    filmBase_->setAccessibleDescription(help);
}

// The answer is worked out from the active frame on each call, so the square's behaviour switches
// as soon as the first mask is added or the last one removed.
bool ToolButtonRow::maskingIsMenu() const
{
    const brisane::NegativeConversionJob* active = model_.activeJob();
    return !active || active->recipe.maskLayers.empty();
}

// The caller owns the menu even though it has a parent. Destroying it detaches it from the square;
// it must not be kept beyond the square's life, since the square deletes its remaining children.
std::unique_ptr<QMenu> ToolButtonRow::makeMaskingMenu()
{
    // Parented to the square, so that the program's test control finds its entries by name.
    auto menu = std::make_unique<QMenu>(masking_);
    menu->setObjectName("maskingMenu");
    // QMenu does not show its entries' tooltips unless asked to, and the help for each mask kind
    // would stay hidden.
    menu->setToolTipsVisible(true);
    fillMaskKindMenu(*menu, model_, this,
                     {QStringLiteral("addMask-"),
                      [](const MaskKindMenuEntry& entry) { return QString::fromStdString(entry.help); },
                      [this](brisane::MaskKind kind) { addMaskLayer(model_, kind); }});
    return menu;
}

// With masks the square toggles the mask tool; without, it opens the menu of the first mask.
void ToolButtonRow::maskingClicked()
{
    if (!maskingIsMenu()) {
        model_.toggleTool(Tool::mask);
        return;
    }
    std::unique_ptr<QMenu> menu = makeMaskingMenu();
    // exec() returns only once the menu has closed, so the local pointer keeps the menu alive for
    // as long as it is open. The point is the square's lower left corner, which makes the menu
    // drop down below it.
    menu->exec(masking_->mapToGlobal(QPoint(0, masking_->height())));
}

void ToolButtonRow::paintEvent(QPaintEvent*)
{
    // The group's outline, over its members' margins; it takes no clicks.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(group_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    QColor grey(96, 96, 96);
    grey.setAlphaF(0.55f);
    painter.setPen(QPen(grey, 1));
    painter.drawPath(outline);
}

}  // namespace quessel
