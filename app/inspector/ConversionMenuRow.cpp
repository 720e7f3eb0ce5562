/*
 * Provides inspector rows with a label column: one with a popup menu, one with plain text. In the
 * menu row a click on the painted face runs openMenu, which has makeMenu ask the items function
 * for a fresh list, and a triggered entry passes its index to the choose function. The row does
 * not change its own value after a choice; the owner does that through setValueText. The face
 * paints itself and fits its text to the width left beside the chevron.
 */
#include "app/inspector/ConversionMenuRow.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include "app/viewkit/DownChevron.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/LiteralTitle.h"

namespace quessel {

namespace {

constexpr double smallestFontScale = 0.8;

// Both row types build their label here, which gives the labels one fixed width whatever their
// text.
QLabel* labelColumn(const QString& text)
{
    auto* label = new QLabel(text);
    setInspectorFont(*label, 10);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, QColor(181, 181, 181));
    label->setPalette(colours);
    label->setFixedWidth(int(std::lround(inspectorLabelColumnWidth())));
    return label;
}

// Takes the font by value, so the caller's font keeps its size. It scales the point size, which Qt
// reports as -1 for a font set in pixels, so the font must have a point size.
QFont scaledFont(QFont font, double scale)
{
    font.setPointSizeF(font.pointSizeF() * scale);
    return font;
}

}  // namespace

double inspectorLabelColumnWidth()
{
    return 78 * inspectorScale();
}

// Tries three steps: full size, shrunk, then cut with an ellipsis at the smallest size. With a
// width of 90, text 100 wide gets scale 0.9 and stays whole if the check passes; text 200 wide
// would need 0.45, below the 0.8 limit, so it is set at 0.8 and elided. Shrunk text that still
// measures too wide also ends up elided.
PopupFaceText fitPopupFaceText(const QString& text, const QFont& font, double width)
{
    const double natural = QFontMetricsF(font).horizontalAdvance(text);
    if (natural <= width)
        return {1.0, text};
    const double scale = natural > 0 ? width / natural : 1.0;
    if (scale >= smallestFontScale) {
        // The text fits once shrunk; the last step checks with the shrunk font's own advance.
        if (QFontMetricsF(scaledFont(font, scale)).horizontalAdvance(text) <= width)
            return {scale, text};
    }
    const QFont smallest = scaledFont(font, smallestFontScale);
    return {smallestFontScale, QFontMetricsF(smallest).elidedText(text, Qt::ElideRight, width)};
}

ConversionPopupFace::ConversionPopupFace(QWidget* parent)
    : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setInspectorFont(*this, 12);
}

QSize ConversionPopupFace::sizeHint() const
{
    return {120, int(std::lround(28 * inspectorScale()))};
}

QSize ConversionPopupFace::minimumSizeHint() const
{
    return {40, sizeHint().height()};
}

// At scale 1 the deductions add up to 40, so a face 120 wide leaves 80 for text. The clamp keeps a
// very narrow face from giving a negative width.
double ConversionPopupFace::textWidth() const
{
    const double s = inspectorScale();
    // Side padding 10·s each side, the 4·s spacer and the 10·s chevron with its 6·s spacing.
    return std::max(0.0, width() - 20 * s - 4 * s - 6 * s - 10 * s);
}

void ConversionPopupFace::setValue(const QString& value)
{
    // Keeps the raw value beside the button text, because shownText measures and paintEvent draws
    // these characters, without the changes literalTitle may make.
    value_ = value;
    setText(literalTitle(value));  // the button's own text makes no mnemonic of an "&"
    update();
}

PopupFaceText ConversionPopupFace::shownText() const
{
    return fitPopupFaceText(value_, font(), textWidth());
}

void ConversionPopupFace::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const bool hovered = underMouse();
    const bool pressed = isDown();
    painter.setOpacity(enabled ? 1.0 : 0.7);

    // Pressed wins over hovered, and a disabled face takes the resting fill even under the mouse.
    const QColor fill = enabled && pressed ? QColor(190, 190, 190) : enabled && hovered ? QColor(212, 212, 212) : QColor(74, 74, 74);
    const bool lit = enabled && (hovered || pressed);
    QPainterPath shape;
    // The half-pixel inset puts the one-pixel outline inside the widget's edge, where it is not
    // clipped.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(lit ? QColor(212, 212, 212) : QColor(96, 96, 96), 1));
    painter.drawPath(shape);

    const double s = inspectorScale();
    const QColor foreground = lit ? QColor(32, 32, 32) : QColor(224, 224, 224);
    const PopupFaceText fitted = shownText();
    painter.setPen(foreground);
    // Must be the same scaled font that the fitting measured, or the text could overrun its area.
    painter.setFont(scaledFont(font(), fitted.fontScale));
    const QRectF textArea(10 * s, 0, textWidth(), height());
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft, fitted.text);

    // The chevron, drawn as two strokes.
    const double side = 10 * s * 0.5;
    // Here side is half the chevron's 10·s box, so the centre lies 15·s from the right edge. The
    // box starts 20·s from that edge and the text ends 30·s from it, which leaves the 10·s gap
    // that textWidth sets aside.
    const QPointF centre(width() - 10 * s - side, height() / 2.0);
    drawDownChevron(painter, QRectF(centre.x() - side * 0.8, centre.y() - side * 0.35, side * 1.6, side * 0.8),
                    foreground, 1.6 * s);
}

ConversionMenuRow::ConversionMenuRow(const QString& label, const QString& help, QWidget* parent)
    : QWidget(parent)
    , label_(labelColumn(label))
    , face_(new ConversionPopupFace)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(std::lround(8 * inspectorScale())));
    row->addWidget(label_);
    row->addWidget(face_, 1);
    face_->setToolTip(help);
    face_->setAccessibleName(label);
    face_->setAccessibleDescription(help);
    connect(face_, &QAbstractButton::clicked, this, &ConversionMenuRow::openMenu);
}

void ConversionMenuRow::setValueText(const QString& value)
{
    face_->setValue(value);
}

QString ConversionMenuRow::valueText() const
{
    return face_->value();
}

void ConversionMenuRow::setItems(std::function<std::vector<ConversionMenuItem>()> items,
                                 std::function<void(std::size_t)> choose)
{
    // Stored, not called: the list is asked for each time a menu is built, so it can change
    // between openings without another setItems.
    items_ = std::move(items);
    choose_ = std::move(choose);
}

QMenu* ConversionMenuRow::makeMenu(QWidget* parent) const
{
    auto* menu = new QMenu(parent);
    menu->setToolTipsVisible(true);
    // With no items function set, the menu is returned empty.
    if (!items_)
        return menu;
    const std::vector<ConversionMenuItem> items = items_();
    for (std::size_t index = 0; index < items.size(); ++index) {
        const ConversionMenuItem& item = items[index];
        QAction* action = menu->addAction(literalTitle(item.title));
        // Only the selected entry is checkable, so the others have no check state. Triggering it
        // would toggle its mark, which does not matter, as the next opening builds a new menu.
        action->setCheckable(item.isSelected);
        action->setChecked(item.isSelected);
        action->setEnabled(item.isEnabled);
        action->setToolTip(item.hint);
        // The index refers to the list as it was when this menu was built, so the owner must be
        // able to map it back to the same item. choose_ is looked up at trigger time and may be
        // empty.
        QObject::connect(action, &QAction::triggered, this, [this, index] {
            if (choose_)
                choose_(index);
        });
    }
    return menu;
}

void ConversionMenuRow::openMenu()
{
    if (!isEnabled())
        return;
    QMenu* menu = makeMenu(this);
    // popup returns at once, so the menu cannot be deleted here; it deletes itself on closing, or
    // menus would pile up as children of the row.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setMinimumWidth(face_->width());
    menu->popup(face_->mapToGlobal(QPoint(0, face_->height())));
}

LabeledRow::LabeledRow(const QString& label, const QString& value, QWidget* parent)
    : QWidget(parent)
    , value_(new QLabel(value))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(labelColumn(label));
    setInspectorFont(*value_, 10);
    QPalette colours = value_->palette();
    colours.setColor(QPalette::WindowText, QColor(172, 172, 172));
    value_->setPalette(colours);
    row->addWidget(value_, 1);
}

void LabeledRow::setValueText(const QString& value)
{
    value_->setText(value);
}

QString LabeledRow::valueText() const
{
    return value_->text();
}

}  // namespace quessel
