/*
 * Builds and paints one row and turns its clicks into calls on the model or the host. The
 * constructor lays out the widgets and connects the buttons once; setLayer then fills in a layer
 * and may later fill in another, so the button handlers read the row's members at the time of the
 * click. Menu actions work the other way and keep the id the row had when the menu was made. After
 * a click the row does not change its own state: it shows what the next setLayer call hands it.
 */
#include "app/masking/MaskLayerRow.h"

#include <cmath>

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "Brisane/model/MaskLayer.h"
#include "app/viewkit/HoverIconButton.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/LineLimitedLabel.h"
#include "app/viewkit/MaskKindMenuActions.h"
#include "app/viewkit/MaskLayerOperations.h"
#include "app/viewkit/PaletteQt.h"
#include "app/viewkit/QuesselStyle.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

using brisane::MaskCombineMode;

namespace {

// The word that starts a menu entry's tool tip; subtract reads "Exclude", as it does in the
// submenu's title.
const char* modeWord(MaskCombineMode mode)
{
    switch (mode) {
    case MaskCombineMode::add: return "Add";
    case MaskCombineMode::intersect: return "Intersect";
    case MaskCombineMode::subtract: return "Exclude";
    }
    return "";
}

QIcon tintedIcon(const char* path, SRGBColor colour)
{
    QPixmap pixmap = QIcon(path).pixmap(32, 32);
    QPainter painter(&pixmap);
    // SourceIn puts the colour only where the icon already has alpha, and in proportion to it, so
    // the shape and its soft edges stay while the icon's own colours go.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), toQColor(colour));
    return QIcon(pixmap);
}

}  // namespace

// The row stands for no layer until the first setLayer call, since `layerID_` and the state flags
// hold only their defaults here.
MaskLayerRow::MaskLayerRow(WorkspaceModel& model, MaskRowHost host, std::string entryID, double textScale,
                           QWidget* parent)
    : QFrame(parent)
    , model_(model)
    , host_(std::move(host))
    , entryID_(std::move(entryID))
    , eye_(new HoverIconButton(":/icons/eye.svg", Palette::textSecondary, 14 * textScale))
    , name_(new LineLimitedLabel(2))
    , badge_(new QLabel)
    , refine_(new HoverIconButton(":/icons/paintbrush.svg", Palette::textSecondary, 14 * textScale))
    , delete_(new HoverIconButton(":/icons/trash.svg", Palette::textSecondary, 14 * textScale))
{
    setObjectName("maskLayerRow");
    const MaskingPanelMetrics metrics = maskingPanelMetrics(textScale);
    // Two lines at most; a long word gives way, never the buttons at the row's end.
    setInspectorFont(*name_, 13);
    setTextColour(*name_, Palette::textSecondary);
    // Measured after the font is set, because both the label's height limit and the row's vertical
    // padding are worked out from this line spacing.
    const int nameBlock = 2 * name_->fontMetrics().lineSpacing();
    name_->setMaximumHeight(nameBlock);
    // The row keeps its height: its padding above and below gives the name's two lines their room.
    const int rowHeight = int(std::lround(metrics.rowHeight));
    // The widgets above are made without a parent; adding them to this layout makes them children
    // of the row, which then deletes them.
    auto* row = new QHBoxLayout(this);
    const int padX = int(std::lround(metrics.rowPaddingX));
    // The metric's padding is only an upper limit: with a tall font it shrinks, down to 0, so that
    // the fixed row height still holds both lines.
    const int padY = maskRowVerticalPadding(rowHeight, int(std::lround(metrics.rowPaddingY)), nameBlock);
    row->setContentsMargins(padX, padY, padX, padY);
    row->setSpacing(6);
    const int badgeSide = int(std::lround(10 * textScale));
    // One badge picture for every row.
    static const QIcon badge = tintedIcon(":/icons/circle-lefthalf-inverse.svg", Palette::accentLight);
    badge_->setPixmap(badge.pixmap(badgeSide, badgeSide));
    badge_->setToolTip("This whole mask is inverted");
    eye_->setObjectName("maskRowEye");
    refine_->setObjectName("maskRowRefine");
    delete_->setObjectName("maskRowDelete");
    row->addWidget(eye_);
    // The stretch of 1 gives the name all the spare width, which keeps the buttons at the row's
    // end whether or not the badge is shown.
    row->addWidget(name_, 1);
    row->addWidget(badge_);
    row->addWidget(refine_);
    row->addWidget(delete_);
    setFixedHeight(rowHeight);

    // `layerID_` and `enabled_` are read on the click, so the toggle acts on the layer and the
    // state of the latest setLayer call.
    connect(eye_, &QAbstractButton::clicked, this, [this] { setMaskLayerEnabled(model_, layerID_, !enabled_); });
    connect(refine_, &QAbstractButton::clicked, this, [this] {
        // Copied, so that the inner call refines the layer that was clicked even if the row has
        // been given another one by the time it runs.
        const brisane::Uuid layer = layerID_;
        host_.openNewComponentAround([this, layer] { toggleBrushRefine(model_, layer); });
    });
    connect(delete_, &QAbstractButton::clicked, this, [this] { model_.deleteMaskLayer(layerID_); });
}

MaskLayerRow::~MaskLayerRow() = default;

void MaskLayerRow::setLayer(const brisane::MaskLayer& layer, bool highlighted, bool brushActive,
                            const BrushRefineLabels& refine)
{
    // These copies serve the button handlers and the menu later on; the reference to `layer` is
    // not kept after this call.
    layerID_ = layer.id;
    layerName_ = layer.name;
    enabled_ = layer.enabled;
    inverted_ = layer.inverted;
    resettable_ = layer.hasNonIdentityAdjustmentValues();
    const QString name = QString::fromStdString(layer.name);
    // An unchanged name is not set again, so a refresh that concerns only other state leaves the
    // label alone.
    if (name_->text() != name)
        name_->setText(name);
    setTextColour(*name_, highlighted ? Palette::textPrimary : Palette::textSecondary);
    // Qt can take tool tip text for rich text, so angle brackets typed into a name are escaped
    // here. The accessible name is plain text and gets the name as it is.
    setToolTip("Select " + name.toHtmlEscaped() + " to view and change its local adjustments");
    setAccessibleName(name);

    eye_->setIconPath(layer.enabled ? ":/icons/eye.svg" : ":/icons/eye-slash.svg");
    eye_->setToolTip(layer.enabled ? "Hide this mask's effect" : "Show this mask's effect");
    eye_->setAccessibleName((layer.enabled ? "Hide " : "Show ") + name);
    badge_->setVisible(layer.inverted);

    refine_->setRestingColour(brushActive ? Palette::accentLight : Palette::textSecondary);
    refine_->setEnabled(refine.enabled);
    refine_->setToolTip(QString::fromStdString(refine.help).toHtmlEscaped());
    refine_->setAccessibleName(QString::fromStdString(refine.accessibilityLabel));
    refine_->setAccessibleDescription(brushActive ? "Selected" : "Not selected");

    delete_->setToolTip("Clear this mask. It removes the layer and its adjustments (Ctrl+Z restores it).");
    delete_->setAccessibleName("Delete " + name);
    // The painted face depends on the highlight alone, so only a change of it asks for a repaint
    // of the row.
    if (highlighted != highlighted_) {
        highlighted_ = highlighted;
        update();
    }
}

// `modeIndex` must be a valid index into `allMaskCombineModes`. The mode and the layer id are
// captured by value, because the actions run after this method has returned.
void MaskLayerRow::fillCombineMenu(QMenu& menu, int modeIndex)
{
    const MaskCombineMode mode = brisane::allMaskCombineModes[std::size_t(modeIndex)];
    const brisane::Uuid layer = layerID_;
    fillMaskKindMenu(menu, model_, this,
                     {{},
                      [mode](const MaskKindMenuEntry& entry) {
                          return QString(modeWord(mode)) + " " + QString::fromStdString(entry.title) + " with this mask";
                      },
                      [this, layer, mode](brisane::MaskKind kind) {
                          host_.openNewComponentAround(
                              [this, layer, kind, mode] { addMaskComponent(model_, layer, kind, mode); });
                      }});
}

// The caller owns the menu. The connections use the row as their context, so they end if the row
// is destroyed first.
std::unique_ptr<QMenu> MaskLayerRow::makeLayerMenu()
{
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName("maskLayerMenu");
    menu->setToolTipsVisible(true);
    // The titles must stand in the order of `allMaskCombineModes`: the loop's index picks the
    // title here and the mode in fillCombineMenu.
    const char* combineTitles[] = {"Add to Mask With…", "Intersect Mask With…", "Exclude From Mask With…"};
    for (int mode = 0; mode < 3; ++mode) {
        QMenu* combine = menu->addMenu(combineTitles[mode]);
        combine->setToolTipsVisible(true);
        fillCombineMenu(*combine, mode);
    }
    menu->addSeparator();
    // Fixes the layer for the actions below. The row can be refilled with another layer while the
    // menu is open, and an action must still reach the one the menu was opened for.
    const brisane::Uuid layer = layerID_;
    // The action is not checkable; the icon alone tells the state, with a check mark while the
    // mask is inverted.
    QAction* invert = menu->addAction(
        tintedIcon(inverted_ ? ":/icons/checkmark-circle.svg" : ":/icons/circle-lefthalf.svg", Palette::textPrimary),
        "Invert Mask");
    invert->setToolTip("Reverse selected and unselected areas for the complete mask");
    connect(invert, &QAction::triggered, this, [this, layer] { toggleMaskLayerInverted(model_, layer); });
    QAction* duplicate = menu->addAction("Duplicate");
    duplicate->setToolTip("Create an independently adjustable copy of this mask");
    connect(duplicate, &QAction::triggered, this, [this, layer] {
        // Has to come before the duplication, so that the host already knows to open nothing when
        // the copy's components appear.
        host_.suppressNextComponentBirth();
        duplicateMaskLayer(model_, layer, false);
    });
    QAction* duplicateInverted = menu->addAction("Duplicate and Invert");
    duplicateInverted->setToolTip("Create an independent copy with selected and unselected areas reversed");
    connect(duplicateInverted, &QAction::triggered, this, [this, layer] {
        host_.suppressNextComponentBirth();
        duplicateMaskLayer(model_, layer, true);
    });
    menu->addSeparator();
    QAction* rename = menu->addAction("Rename…");
    rename->setToolTip("Give this mask layer a custom descriptive name");
    // Captured together with the id, so the dialog gets the name and the id of the same layer.
    const std::string name = layerName_;
    connect(rename, &QAction::triggered, this, [this, layer, name] { host_.beginRename(layer, name); });
    QAction* reset = menu->addAction("Reset Adjustments");
    reset->setToolTip("Return this mask's local adjustments to their defaults");
    // Disabled when the layer had no adjustment away from its defaults at the last setLayer call.
    reset->setEnabled(resettable_);
    connect(reset, &QAction::triggered, this, [this, layer] { resetMaskLayerAdjustments(model_, layer); });
    menu->addSeparator();
    QAction* remove = menu->addAction("Delete");
    remove->setToolTip("Delete this mask layer and its local adjustments");
    markDestructive(*remove);
    connect(remove, &QAction::triggered, this, [this, layer] { model_.deleteMaskLayer(layer); });
    return menu;
}

// Paints only the rounded face; the child widgets draw themselves on top of it.
void MaskLayerRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath face;
    face.addRoundedRect(QRectF(rect()), 4, 4);
    painter.fillPath(face, highlighted_ ? toQColor(PaintColor{Palette::accent, 0.22})
                                        : toQColor(PaintColor{Palette::panelBackground, 0.5}));
}

// Only a left press selects. A right press goes to QFrame and the context menu opens without
// changing the selection.
void MaskLayerRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QFrame::mousePressEvent(event);
    model_.selectMaskLayer(layerID_);
}

void MaskLayerRow::contextMenuEvent(QContextMenuEvent* event)
{
    std::unique_ptr<QMenu> menu = makeLayerMenu();
    // exec() blocks until the menu closes and the chosen action has run, so the menu can be freed
    // when this method ends.
    menu->exec(event->globalPos());
}

}  // namespace quessel
