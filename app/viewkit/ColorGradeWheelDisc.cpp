/*
 * Draws the hue disc with its marker and turns mouse input into hue and amount writes. A press or
 * move is converted to a value, written out and then read back through refresh, so the disc shows
 * what the bindings report, not what the pointer asked for. The first write of a drag opens an
 * editing bracket, and release, hiding, disabling and destruction all lead to the one function
 * that closes it. Painting copies from two image caches, a ring shared by all discs and a marker
 * kept per disc, and refresh limits it to the places the marker left and entered.
 */
#include "app/viewkit/ColorGradeWheelDisc.h"

#include <cmath>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QConicalGradient>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QToolTip>

#include "app/viewkit/ColorGradeWheelMaths.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/PaletteQt.h"

namespace quessel {

namespace {

// Presents the disc to assistive technology as a dial. Its texts are built from the disc on each
// request, so there is no copy to keep up to date.
class ColorGradeWheelDiscAccessible : public QAccessibleWidget {
public:
    explicit ColorGradeWheelDiscAccessible(ColorGradeWheelDisc* disc)
        : QAccessibleWidget(disc, QAccessible::Dial)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        const auto* disc = static_cast<const ColorGradeWheelDisc*>(widget());
        switch (kind) {
        case QAccessible::Name:
            return QString::fromStdString(colorGradeWheelAccessibleLabel(disc->title().toStdString()));
        case QAccessible::Value:
            return disc->accessibleValue();
        case QAccessible::Description:
            return QString::fromStdString(colorGradeWheelHelp(disc->title().toStdString()));
        default:
            return QAccessibleWidget::text(kind);
        }
    }
};

QAccessibleInterface* colorGradeWheelDiscAccessibleFactory(const QString& className, QObject* object)
{
    // The name must match the class's meta-object name, namespace included, or Qt falls back to
    // its plain widget interface. Null tells Qt to go on looking.
    if (className == QLatin1String("quessel::ColorGradeWheelDisc") && object && object->isWidgetType())
        return new ColorGradeWheelDiscAccessible(static_cast<ColorGradeWheelDisc*>(object));
    return nullptr;
}

// Room around the marker for its stroke and shadow.
constexpr double markerMargin = 3;

int pixelsFor(double points)
{
    return int(std::ceil(points - 1e-9));
}

void drawRing(QPainter& painter, double d)
{
    const QPointF centre(d / 2, d / 2);
    const QRectF disc(0, 0, d, d);
    painter.setPen(Qt::NoPen);

    // QConicalGradient turns counter-clockwise on screen, so rising hues put each hue at the
    // angle a press there writes.
    QConicalGradient ring(centre, 0);
    for (const ColorGradeRingStop& stop : colorGradeRingStops())
        ring.setColorAt(stop.position,
                        QColor::fromHsvF(float(stop.hue), float(colorGradeRingSaturation), float(colorGradeRingBrightness)));
    painter.setBrush(ring);
    painter.drawEllipse(disc);

    // The same grey runs from opaque at the centre to fully transparent at the rim, so the hues
    // underneath appear gradually outwards.
    QRadialGradient grey(centre, d / 2);
    QColor centreGrey = QColor::fromRgbF(float(colorGradeCentreGrey), float(colorGradeCentreGrey), float(colorGradeCentreGrey));
    grey.setColorAt(0, centreGrey);
    centreGrey.setAlphaF(0);
    grey.setColorAt(1, centreGrey);
    painter.setBrush(grey);
    painter.drawEllipse(disc);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(toQColor(Palette::panelBackground), 1));
    // The inset of half a point keeps the one-point outline wholly inside the disc, where the
    // image would otherwise cut off its outer half.
    painter.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace

// Looks for an exact match of both numbers and draws only on a miss. A hit does not move its
// entry, so the size dropped first is the one drawn first, not the one unused for longest.
const QImage& ColorGradeRingLayer::image(double diameter, double pixelRatio)
{
    for (const Kept& kept : kept_)
        if (kept.diameter == diameter && kept.pixelRatio == pixelRatio)
            return kept.image;
    const int side = pixelsFor(diameter * pixelRatio);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    // A new QImage has undefined pixels, and the corners outside the circle are never painted.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawRing(painter, diameter);
    // The painter has to let go of the image before it is moved into the store.
    painter.end();
    if (kept_.size() == keptSizes)
        kept_.pop_front();
    kept_.push_back({diameter, pixelRatio, std::move(image)});
    return kept_.back().image;
}

ColorGradeRingLayer& ColorGradeRingLayer::shared()
{
    static ColorGradeRingLayer layer;
    return layer;
}

// The kept image is matched by marker size and pixel ratio but not by margin, so a caller must
// pass the same margin each time, as paintEvent does.
const QImage& ColorGradeMarkerLayer::image(double markerDiameter, double margin, double pixelRatio)
{
    if (!image_.isNull() && markerDiameter == markerDiameter_ && pixelRatio == pixelRatio_)
        return image_;
    const double side = markerDiameter + 2 * margin;
    const int pixels = pixelsFor(side * pixelRatio);
    image_ = QImage(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image_.setDevicePixelRatio(pixelRatio);
    image_.fill(Qt::transparent);
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF marker(margin, margin, markerDiameter, markerDiameter);
    // Its shadow: a soft black edge about a point wide around the ring.
    painter.setBrush(Qt::NoBrush);
    // A pen straddles its outline, so this one reaches 2 points outwards, the next 1.5 and the
    // white one 1. That leaves about a point of shadow showing, darker near the ring where two
    // layers overlap, and it fits inside the margin of 3.
    painter.setPen(QPen(QColor(0, 0, 0, 64), 4));
    painter.drawEllipse(marker);
    painter.setPen(QPen(QColor(0, 0, 0, 64), 3));
    painter.drawEllipse(marker);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(QColor(0, 0, 0, 77));
    painter.drawEllipse(marker);
    markerDiameter_ = markerDiameter;
    pixelRatio_ = pixelRatio;
    return image_;
}

ColorGradeWheelDisc::ColorGradeWheelDisc(QString title, DoubleBinding hue, DoubleBinding amount, double diameter,
                                         std::function<void(bool)> onEditingChanged,
                                         std::function<void(double, double)> write, QWidget* parent)
    : QWidget(parent)
    , title_(std::move(title))
    , hueBinding_(std::move(hue))
    , amountBinding_(std::move(amount))
    , diameter_(diameter)
    , onEditingChanged_(std::move(onEditingChanged))
    , write_(std::move(write))
{
    // A static initialiser runs once per process, so many discs still install a single factory.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(colorGradeWheelDiscAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    setFixedSize(sideFor(diameter_), sideFor(diameter_));
    setToolTip(QString::fromStdString(colorGradeWheelHelp(title_.toStdString())));
    setAccessibleName(QString::fromStdString(colorGradeWheelAccessibleLabel(title_.toStdString())));
    // Read directly and not through refresh, so that construction notifies nobody. A binding
    // without a reader counts as 0, here and in refresh.
    hue_ = hueBinding_.read ? hueBinding_.read() : 0;
    amount_ = amountBinding_.read ? amountBinding_.read() : 0;
}

int ColorGradeWheelDisc::sideFor(double diameter)
{
    return pixelsFor(diameter);
}

ColorGradeWheelDisc::~ColorGradeWheelDisc()
{
    // A disc destroyed in mid-drag still reports the end of editing, so whatever the callback uses
    // must be alive at that moment.
    closeEditingBracket();
}

void ColorGradeWheelDisc::setDiameter(double diameter)
{
    if (diameter == diameter_)
        return;
    diameter_ = diameter;
    setFixedSize(sideFor(diameter_), sideFor(diameter_));
    // Needed even though the size was just set: 100.2 and 100.8 both give a side of 101, so no
    // resize would trigger the repaint.
    update();
}

QString ColorGradeWheelDisc::accessibleValue() const
{
    return QString::fromStdString(colorGradeWheelAccessibleValue(hue_, amount_));
}

bool ColorGradeWheelDisc::refresh()
{
    const double hue = hueBinding_.read ? hueBinding_.read() : 0;
    const double amount = amountBinding_.read ? amountBinding_.read() : 0;
    // Compared as numbers a NaN never equals itself: it would repaint on every refresh.
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    if (same(hue, hue_) && same(amount, amount_))
        return false;
    // Taken before the fields are overwritten, or the old marker would stay on screen.
    const QRectF before = markerArea(hue_, amount_);
    hue_ = hue;
    amount_ = amount;
    // The two areas are joined as a region and not as one rectangle, which leaves the space
    // between them unpainted. Each is widened to whole pixels to cover soft edges.
    update(QRegion(before.toAlignedRect()) + QRegion(markerArea(hue_, amount_).toAlignedRect()));
    // Called after both fields are stored, because the listener reads them back from the disc.
    if (onValuesChanged)
        onValuesChanged();
    QAccessibleValueChangeEvent changed(this, accessibleValue());
    QAccessible::updateAccessibility(&changed);
    return true;
}

bool ColorGradeWheelDisc::event(QEvent* event)
{
    // The help shows over the circle only, where a press would land.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (!colorGradeWheelContains({double(help->pos().x()), double(help->pos().y())}, diameter_)) {
            QToolTip::hideText();
            event->ignore();
            // Returning true keeps the base class from showing the tooltip for the square's
            // corners.
            return true;
        }
    }
    return QWidget::event(event);
}

QRectF ColorGradeWheelDisc::markerArea(double hue, double amount) const
{
    const double markerDiameter = colorGradeMarkerBaseDiameter * inspectorScale();
    const ColorGradeWheelPoint at = colorGradeWheelMarkerCentre(hue, amount, diameter_);
    const QRectF marker(at.x - markerDiameter / 2, at.y - markerDiameter / 2, markerDiameter, markerDiameter);
    // On a disc of 100 at scale 1 and amount 0 the marker is 16 wide around (50, 50), so the area
    // runs from 39 to 61.
    return marker.adjusted(-markerMargin, -markerMargin, markerMargin, markerMargin);
}

void ColorGradeWheelDisc::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Only the parts asked for: a drag repaints the marker's old and new places, not the disc.
    const double ratio = devicePixelRatioF();
    const QImage& ring = ColorGradeRingLayer::shared().image(diameter_, ratio);
    for (const QRect& part : event->region()) {
        // The source rectangle is in the image's own pixels: at ratio 2, a part at x 10 and 22
        // wide is read from 20 and 44 wide.
        const QRectF source(part.x() * ratio, part.y() * ratio, part.width() * ratio, part.height() * ratio);
        painter.drawImage(QRectF(part), ring, source);
    }

    const QRectF area = markerArea(hue_, amount_);
    // Taking the margins off again gives the marker's diameter, 22 − 6 = 16. The width does not
    // depend on the position, so a drag keeps finding the stored image.
    painter.drawImage(area.topLeft(), marker_.image(area.width() - 2 * markerMargin, markerMargin, ratio));
}

bool ColorGradeWheelDisc::acceptsPressAt(QPointF position) const
{
    return isEnabled() && colorGradeWheelContains({position.x(), position.y()}, diameter_);
}

void ColorGradeWheelDisc::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !acceptsPressAt(event->position())) {
        // An ignored press goes on to the parent widget, so the corners outside the circle do not
        // swallow clicks.
        event->ignore();
        return;
    }
    doubleClickPending_ = false;
    beginDrag(event->position());
}

// Qt sends this in place of a second press event, so the drag has to be started here too.
void ColorGradeWheelDisc::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !acceptsPressAt(event->position())) {
        event->ignore();
        return;
    }
    // The second press drags like the first; the reset follows when it is released as a tap.
    beginDrag(event->position());
    doubleClickPending_ = true;
    doubleClickAt_ = event->position();
}

void ColorGradeWheelDisc::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_)
        return;
    // The distance is the sum of both axes: with a limit of 10, moving 6 right and 5 down ends the
    // tap. Moving back does not restore it, and the drag writes values either way.
    if (doubleClickPending_
        && (event->position() - doubleClickAt_).manhattanLength() > QApplication::startDragDistance())
        doubleClickPending_ = false;
    dragTo(event->position());
}

void ColorGradeWheelDisc::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dragging_)
        return;
    // Read first because endDrag clears the flag. The bracket is closed before the reset, so the
    // reset's write falls outside it.
    const bool tapped = doubleClickPending_;
    endDrag();
    if (tapped)
        resetAmount();
}

void ColorGradeWheelDisc::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hidden disc may never get the release, so the drag ends here.
    endDrag();
}

void ColorGradeWheelDisc::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        endDrag();
}

// Writes at the pressed position at once, so a plain click already sets a value.
void ColorGradeWheelDisc::beginDrag(QPointF position)
{
    dragging_ = true;
    dragTo(position);
}

void ColorGradeWheelDisc::dragTo(QPointF position)
{
    if (!isEnabled())
        return;
    // The bracket opens just before the first write, so the listener hears of the edit before any
    // value changes.
    if (!isEditing_) {
        isEditing_ = true;
        if (onEditingChanged_)
            onEditingChanged_(true);
    }
    // The pointer may have left the circle by now; the hue still follows its angle and the amount
    // stays at 100.
    const ColorGradeWheelValue value = colorGradeWheelValueAt({position.x(), position.y()}, diameter_);
    if (write_) {
        write_(value.hue, value.amount);
    } else {
        if (hueBinding_.write)
            hueBinding_.write(value.hue);
        if (amountBinding_.write)
            amountBinding_.write(value.amount);
    }
    // If a write has already caused a refresh, this one finds equal values and does nothing.
    refresh();
}

// May be called at any time, also without a drag, which lets release, hiding and disabling share
// it.
void ColorGradeWheelDisc::endDrag()
{
    dragging_ = false;
    doubleClickPending_ = false;
    closeEditingBracket();
}

void ColorGradeWheelDisc::closeEditingBracket()
{
    if (!isEditing_)
        return;
    // Cleared before the callback, so that a listener which hides or disables the disc in response
    // does not get a second end report.
    isEditing_ = false;
    if (onEditingChanged_)
        onEditingChanged_(false);
}

void ColorGradeWheelDisc::resetAmount()
{
    // Checked again because the listener told of the end of editing just before may have disabled
    // the disc.
    if (!isEnabled())
        return;
    // Goes through the amount binding even when a combined writer exists, and so leaves the hue as
    // it is.
    if (amountBinding_.write)
        amountBinding_.write(0);
    refresh();
}

}  // namespace quessel
