/*
 * Shows one picture of an article with its caption and loads it as a task. HelpArticleImage builds
 * a HelpImageArea, starts load() and passes the outcome to showLoaded or showFailed. The area
 * keeps its state in box_ and finished_, and painting, clicks, height and accessible texts follow
 * from them. A click runs the callback given at construction.
 */
#include "app/help/HelpArticleImage.h"

#include "app/help/HelpArticleLayout.h"
#include "app/help/HelpQtColor.h"
#include "app/help/HelpTextView.h"
#include "app/viewkit/ControlFonts.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace quessel {

namespace {

constexpr double pictureRadius = 8;
constexpr double shadowRadius = 10;
constexpr double shadowOffset = 3;

}  // namespace

HelpImageArea::HelpImageArea(double textScale, std::optional<double> recordedRatio, QWidget* parent)
    : QAbstractButton(parent)
    , textScale_(textScale)
    , recordedRatio_(recordedRatio)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Disabled until a picture arrives, so neither mouse nor keyboard can open a larger view
    // before that.
    setEnabled(false);
    describe();
}

// The box must not be null: the area is enabled here, while describe and paintEvent read a null
// box_ as no picture. The picture's own ratio can change the height, hence updateGeometry besides
// update.
void HelpImageArea::showLoaded(HelpImageBoxRef box)
{
    box_ = std::move(box);
    finished_ = true;
    setEnabled(true);
    setCursor(Qt::PointingHandCursor);
    describe();
    updateGeometry();
    update();
}

void HelpImageArea::showFailed()
{
    // The previous image, if any, stays until a new one arrives.
    finished_ = true;
    if (!box_)
        setEnabled(false);
    describe();
    updateGeometry();
    update();
}

// With a picture the accessible name is left alone; the handler of loaded in HelpArticleImage sets
// it from the alt text. Without one the name tells loading from failure.
void HelpImageArea::describe()
{
    if (box_) {
        setToolTip(QStringLiteral("Open a larger view"));
        setAccessibleDescription(QStringLiteral("Opens a larger view"));
    } else {
        setToolTip(QString());
        setAccessibleDescription(QString());
        setAccessibleName(finished_ ? QStringLiteral("The image could not be opened.")
                                    : QStringLiteral("Loading Help image"));
    }
}

QRectF HelpImageArea::pictureRect() const
{
    std::optional<double> imageRatio;
    if (box_ && box_->size.height() > 0)
        imageRatio = static_cast<double>(box_->size.width()) / box_->size.height();
    const HelpImageExtent extent = helpArticleImageExtent(width(), recordedRatio_, imageRatio);
    return {0, 0, extent.width, extent.height};
}

int HelpImageArea::heightForWidth(int width) const
{
    std::optional<double> imageRatio;
    if (box_ && box_->size.height() > 0)
        imageRatio = static_cast<double>(box_->size.width()) / box_->size.height();
    // Rounds up so that a last partial point is not cut off: 266.67 becomes 267.
    return static_cast<int>(std::ceil(helpArticleImageExtent(width, recordedRatio_, imageRatio).height));
}

QSize HelpImageArea::sizeHint() const
{
    // Leaves out the loaded image's ratio, as the width does not depend on it; heightForWidth
    // brings it in for the height.
    const int width = static_cast<int>(std::lround(helpArticleImageExtent(720, recordedRatio_).width));
    return {width, heightForWidth(width)};
}

bool HelpImageArea::hitButton(const QPoint& position) const
{
    return box_ && pictureRect().contains(position);
}

void HelpImageArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF picture = pictureRect();
    if (box_) {
        QPainterPath shape;
        shape.addRoundedRect(picture.adjusted(0.5, 0.5, -0.5, -0.5), pictureRadius, pictureRadius);
        // A soft shadow below the picture: a few widening, fading rounded rectangles.
        for (int step = static_cast<int>(shadowRadius); step > 0; step -= 2) {
            // Steps of 10, 8, 6, 4 and 2 give rectangles reaching 5 down to 1 points past the
            // shifted picture. Each has alpha 10, from 0.4 * 255 / 10 cut to a whole number, and
            // they darken where they overlap.
            QPainterPath halo;
            halo.addRoundedRect(picture.translated(0, shadowOffset).adjusted(-step / 2.0, -step / 2.0, step / 2.0, step / 2.0),
                                pictureRadius + step / 2.0, pictureRadius + step / 2.0);
            painter.fillPath(halo, QColor(0, 0, 0, static_cast<int>(0.4 * 255 / shadowRadius)));
        }
        // The clip rounds the picture's corners and is undone before the border, which would
        // otherwise lose its outer half.
        painter.save();
        painter.setClipPath(shape);
        painter.drawImage(picture, box_->raster);
        painter.restore();
        painter.setPen(QPen(toQColor(helpBorder), 1));
        painter.drawPath(shape);
        return;
    }
    if (finished_) {
        painter.setPen(toQColor(helpErrorText));
        painter.setFont(fontOfLogicalSize(font(), 13 * textScale_, this));
        painter.drawText(picture.adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap,
                         QStringLiteral("The image could not be opened."));
        return;
    }
    // The loading indicator: an arc in the secondary colour at the box's centre.
    painter.setPen(QPen(toQColor(helpSecondaryText), 3, Qt::SolidLine, Qt::RoundCap));
    // The ring is at most 32 points wide and shrinks to half the shorter side: a box 40 high gives
    // 20.
    const double side = std::min(32.0, std::min(picture.width(), picture.height()) / 2);
    const QRectF ring(picture.center().x() - side / 2, picture.center().y() - side / 2, side, side);
    // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock, so this
    // starts at the top and runs clockwise for three quarters.
    painter.drawArc(ring, 90 * 16, -270 * 16);
}

HelpArticleImage::HelpArticleImage(TaskRuntime& runtime, QString file, QString alt,
                                   std::optional<HelpAttributedText> caption, double textScale,
                                   std::optional<double> aspectRatio, std::function<void()> open, QWidget* parent)
    : QWidget(parent)
    , file_(std::move(file))
    , tasks_(runtime)
{
    setObjectName(QStringLiteral("help-image"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(8);
    area_ = new HelpImageArea(textScale, aspectRatio, this);
    area_->setProperty("helpImageAlt", alt);
    connect(area_, &QAbstractButton::clicked, this, [open = std::move(open)] {
        if (open)
            open();
    });
    layout->addWidget(area_);
    if (caption) {
        caption_ = new HelpTextView(HelpRunsDrawing::plain, this);
        caption_->setContent(*caption, {13 * textScale, QFont::Normal, helpSecondaryText, 0});
        caption_->setAccessibleName(QStringLiteral("Caption: ") + helpPlainString(*caption));
        layout->addWidget(caption_);
    }
    const QString name = alt.isEmpty() ? QStringLiteral("Help illustration") : alt;
    // Connected before load() starts, since load() may finish at once and emit loaded. After a
    // failure without a picture the name from describe stays.
    connect(this, &HelpArticleImage::loaded, area_, [this, name] {
        if (area_->box())
            area_->setAccessibleName(name);
    });
    (void)tasks_.start(load());
}

HelpArticleImage::~HelpArticleImage() = default;

Task<void> HelpArticleImage::load()
{
    HelpImageBoxRef box = co_await HelpImageLoader::shared().imageBox(file_);
    if (box)
        area_->showLoaded(std::move(box));
    else
        area_->showFailed();
    // Emitted after a failure too, so receivers check box() to see whether there is a picture. It
    // must follow showLoaded, because the naming handler reads the box.
    Q_EMIT loaded();
}

}  // namespace quessel
