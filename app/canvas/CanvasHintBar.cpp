/*
 * Builds the row of hint labels from the model's answer. refresh() asks canvasHints() for the
 * list, compares it with the copy in shown_ and has rebuild() replace the row's widgets when
 * needed; setTextScale() rebuilds from that copy without asking the model. The class connects to
 * no signal, so refresh() has to be called when the model changes.
 */
#include "app/canvas/CanvasHintBar.h"

#include <cmath>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "app/canvas/HealModelPreparationMeter.h"
#include "app/canvas/HintLabel.h"
#include "app/viewkit/ControlFonts.h"
#include "app/viewkit/PaletteQt.h"
#include "app/viewkit/TabularDigitsLabel.h"

namespace quessel {

namespace {

QColor toneColour(CanvasHint::Tone tone)
{
    switch (tone) {
    case CanvasHint::Tone::hint: return toQColor(Palette::textSecondary);
    case CanvasHint::Tone::caution: return toQColor(Palette::caution);
    case CanvasHint::Tone::error: return toQColor(Palette::systemRed);
    }
    // Reached only for a value that is none of the enumerators.
    return toQColor(Palette::textSecondary);
}

int points(double value)
{
    // Rounds to the nearest pixel: 12 · 1.15 = 13.8 gives 14, where a bare cast would give 13.
    return static_cast<int>(std::lround(value));
}

// A text that may run long ends in an ellipsis; a number (the crop angle) keeps its width as it
// changes, its digits of equal width in the system font.
QLabel* hintLabel(const CanvasHint& hint)
{
    const QString text = QString::fromStdString(hint.text);
    const QString help = QString::fromStdString(hint.help);
    if (hint.monospacedDigits) {
        auto* label = new TabularDigitsLabel(text);
        label->setToolTip(help);
        return label;
    }
    auto* label = new HintLabel(text);
    label->setHelp(help);
    return label;
}

}  // namespace

CanvasHintBar::CanvasHintBar(WorkspaceModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    setObjectName("canvasHintBar");
    auto* row = new QHBoxLayout(this);
    row->setSpacing(0);
    // Hidden first, so that the first refresh() with a tool counts as a reappearance and rebuilds.
    hide();
    refresh();
}

void CanvasHintBar::setTextScale(double scale)
{
    textScale_ = scale;
    rebuild();
}

void CanvasHintBar::refresh()
{
    std::optional<std::vector<CanvasHint>> hints = canvasHints(model_);
    if (!hints) {
        shown_.clear();
        hide();
        return;
    }
    const bool wasHidden = isHidden();
    // Hiding clears shown_ but leaves the old widgets in the row. An empty list then equals
    // shown_, so without the second test a tool with nothing to say would reappear with the
    // previous tool's texts.
    if (*hints != shown_ || wasHidden) {
        shown_ = std::move(*hints);
        rebuild();
    }
    show();
}

std::vector<QLabel*> CanvasHintBar::labels() const
{
    std::vector<QLabel*> found;
    auto* row = static_cast<QHBoxLayout*>(layout());
    // The stretches at both ends have no widget; qobject_cast turns their null into null and they
    // are skipped.
    for (int i = 0; i < row->count(); ++i)
        if (auto* label = qobject_cast<QLabel*>(row->itemAt(i)->widget()))
            found.push_back(label);
    return found;
}

// One row, its texts centred and 14·s apart, padded 12·s left and right and 7·s above and
// below, at least 28·s high.
void CanvasHintBar::rebuild()
{
    auto* row = static_cast<QHBoxLayout*>(layout());
    while (QLayoutItem* item = row->takeAt(0)) {
        // A layout item does not own its widget: deleting the item alone would leave the old label
        // as a child of the bar.
        delete item->widget();
        delete item;
    }
    const double s = textScale_;
    row->setContentsMargins(points(12 * s), points(7 * s), points(12 * s), points(7 * s));
    row->setSpacing(points(14 * s));
    setMinimumHeight(points(28 * s));
    row->addStretch(1);
    for (const CanvasHint& hint : shown_) {
        if (hint.preparationMeter) {
            // The widgets are created without a parent; adding them to the row makes them children
            // of the bar.
            row->addWidget(new HealModelPreparationMeter, 0, Qt::AlignVCenter);
            continue;
        }
        QLabel* label = hintLabel(hint);
        label->setFont(fontOfLogicalSize(QGuiApplication::font(), 10 * s, this));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, toneColour(hint.tone));
        label->setPalette(palette);
        label->setProperty("hintTone", static_cast<int>(hint.tone));
        row->addWidget(label, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
}

void CanvasHintBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), toQColor(Palette::panelBackground));
}

}  // namespace quessel
