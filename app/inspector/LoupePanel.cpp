/*
 * Builds the denoise panel and keeps it in step with the workspace model. The constructor first
 * makes the header and the body, then connects to the model's notifier and runs a first refresh,
 * because refresh uses the widgets that those two steps create. Edits go through the recipe
 * binding, and both the handlers here and the model's notifications lead back to refresh, which
 * sets the widgets from the model rather than from their own state. The tile widget takes its
 * picture in the same pass. Leaving goes to the model as well: OK ends the loupe session, while
 * Cancel and Escape clear the active tool.
 */
#include "app/inspector/LoupePanel.h"

#include <algorithm>
#include <cmath>

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/viewkit/PopupEscapeGuard.h"
#include "app/viewkit/QtImageBridge.h"
#include "app/viewkit/ContextualHelpButton.h"
#include "app/viewkit/EstimatedProgressBar.h"
#include "app/inspector/AwaitingFilmBase.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/inspector/MLPreparingRow.h"
#include "app/viewkit/ProgressSpinner.h"
#include "app/viewkit/SliderRow.h"
#include "app/viewkit/LiteralTitle.h"
#include "app/viewkit/PaletteQt.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceProperty.h"

namespace quessel {

namespace {

using Recipe = brisane::NegativeConversionRecipe;

// In logical pixels, not device pixels: on a display with a ratio of 2 the largest tile covers 512
// by 512 device pixels.
constexpr double tileSideLimit = 256;
constexpr SRGBColor headerBackground = Palette::panelSurface;  // grey 56
constexpr SRGBColor tileBackground = Palette::imageBackdrop;   // grey 64
const char* const resetHelp = "Return the loupe's denoise controls to their defaults";

// "Sampling…" under a spinner, shown on the tile while no tile is ready.
QWidget* makeSamplingIndicator(QWidget& tile)
{
    // A plain child of the tile, in no layout of the tile's, so the tile has to position it by
    // hand whenever its size or its picture changes.
    auto* indicator = new QWidget(&tile);
    indicator->setObjectName("loupeSampling");
    auto* column = new QVBoxLayout(indicator);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(inspectorPixels(6));
    column->addWidget(new ProgressSpinner(inspectorPixels(28)), 0, Qt::AlignHCenter);
    column->addWidget(inspectorLabel("Sampling…", Palette::textTertiary), 0, Qt::AlignHCenter);
    return indicator;
}

// The loupe's 1:1 tile: a square of at most 256 points at the leading edge, as wide as it can be,
// on a grey backdrop with rounded corners. The model's tile is stretched over the square without
// smoothing, so each of its pixels stays a sharp square; until there is one, "Sampling…".
class LoupeTileView : public QWidget {
public:
    explicit LoupeTileView(const WorkspaceModel& model)
        : model_(model)
        , sampling_(makeSamplingIndicator(*this))
    {
        // The layout decides the width alone; the height is fixed, and resizeEvent keeps it equal
        // to the width up to the limit.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(int(tileSideLimit));
    }

    QWidget& samplingIndicator() const { return *sampling_; }

    // Takes the model's tile again.
    void follow()
    {
        const brisane::Image& tile = model_.loupeImage();
        // The converted picture is kept for as long as the model hands out the same image, so the
        // frequent refreshes of the panel cost neither a conversion nor a repaint.
        if (!tile.isSameImage(shown_)) {
            shown_ = tile;
            picture_ = tile.isNull() ? QImage() : qImageOf(tile);
            update();
        }
        // Outside the test above, because the very first call may find nothing changed and must
        // still show or hide the indicator.
        sampling_->setVisible(picture_.isNull());
        placeSamplingIndicator();
    }

    // The part of the widget that is painted, in its own coordinates. A widget 300 wide and 256
    // high gives a square of 256 at the left, with the remaining 44 left unpainted; one 200 wide
    // and still 256 high gives 200.
    QRectF square() const
    {
        const double side = std::min({double(width()), double(height()), tileSideLimit});
        return {0, 0, side, side};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        const int side = std::min(width(), int(tileSideLimit));
        // Setting the height brings another resize event, and the comparison ends that chain. At
        // 200 wide and 256 high the height becomes 200, and the next event finds both equal. A
        // width of 0 is passed over, so the tile isn't collapsed before it has been laid out.
        if (side > 0 && side != height())
            setFixedHeight(side);
        placeSamplingIndicator();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = square();
        QPainterPath corners;
        corners.addRoundedRect(area, 4, 4);
        // The clip rounds the corners of the backdrop and of the picture drawn later, so it must
        // be set before either.
        painter.setClipPath(corners);
        painter.fillRect(area, toQColor(tileBackground));
        if (picture_.isNull())
            return;
        // The picture is scaled to device pixels here and then marked with the same ratio, so that
        // drawing it needs no second scaling that could blur the pixel edges. A square of 201 at a
        // ratio of 1.5 is 301.5, rounded to 302 pixels; the lower bound of 1 keeps the size valid
        // for a tiny square.
        const double ratio = devicePixelRatioF();
        const QSize pixels(std::max(1, int(std::lround(area.width() * ratio))),
                           std::max(1, int(std::lround(area.height() * ratio))));
        // The fast transformation repeats the nearest source pixel instead of blending neighbours.
        // With the aspect ratio ignored, a tile that isn't square is stretched to fill the square.
        QImage stretched = picture_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        stretched.setDevicePixelRatio(ratio);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(area.topLeft(), stretched);
    }

private:
    // Centres the indicator on the painted square, not on the whole widget, which can be wider. In
    // a square of 256, a hint of 60 by 50 is placed at 98, 103.
    void placeSamplingIndicator()
    {
        const QSize wanted = sampling_->sizeHint();
        const QPointF centre = square().center();
        sampling_->setGeometry(int(std::lround(centre.x() - wanted.width() / 2.0)),
                               int(std::lround(centre.y() - wanted.height() / 2.0)), wanted.width(), wanted.height());
    }

    // Held by reference, so the model must outlive this widget.
    const WorkspaceModel& model_;
    QWidget* sampling_;
    // The model's image as last taken, kept for the identity test in follow; picture_ is its
    // converted form, and the two change together.
    brisane::Image shown_;
    QImage picture_;
};

// The header's meter while the model computes a tile: its estimate starts each time it shows.
EstimatedProgressBar* makeTileMeter()
{
    auto* meter = new EstimatedProgressBar(loupeTileEstimateSeconds);
    meter->setObjectName("loupeTileMeter");
    meter->setFixedWidth(32);
    meter->setToolTip("The model is processing the 1:1 tile shown below. The bar is an estimate of that one tile, "
                      "not the whole image; it disappears when the tile is ready.");
    meter->setAccessibleName("Detail preview");
    meter->setWhenShown([meter] { meter->setStartedAt(meter->now()); });
    return meter;
}

QPushButton* panelButton(const QString& title, const char* name, const QString& help)
{
    auto* button = new QPushButton(literalTitle(title));
    button->setObjectName(name);
    setInspectorFont(*button, 13);
    button->setToolTip(help);
    return button;
}

// OK: filled in the selection teal with white text, as the panel's one prominent button.
class ProminentButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    // Replaces the style's own painting completely, so the pressed, hovered and disabled looks
    // have to be drawn here.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor face = toQColor(Palette::accentDeep);
        if (isDown())
            face = face.darker(120);
        else if (underMouse() && isEnabled())
            face = face.lighter(115);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        // The opacity applies to the text below as well as to the face.
        painter.setOpacity(isEnabled() ? 1.0 : 0.7);
        painter.fillPath(shape, face);
        painter.setPen(Qt::white);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

}  // namespace

QString loupeSummaryText(double amount, bool chromaOnly)
{
    // Written as a negation so that NaN, which fails every comparison, also gives "Off"; the
    // second test catches infinity. An amount of 37.9 gives "Amount 37", and 0.4 gives "Amount 0"
    // rather than "Off".
    if (!(amount > 0) || !std::isfinite(amount))
        return "Off";
    QString text = "Amount " + QString::number(std::trunc(amount), 'f', 0);
    if (chromaOnly)
        text += " · Chroma only";
    return text;
}

LoupePanel::LoupePanel(WorkspaceModel& model, InspectorContext* context, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , recipe_(model)
    , context_(context)
{
    setObjectName("loupePanel");
    setInspectorFont(*this, 13);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeHeader());
    layout->addWidget(makeBody());

    guardPopupEscapes();  // an Escape that closes an open list or menu is not this one
    // This context limits the shortcut to when the panel or one of its children has the focus; an
    // Escape pressed elsewhere in the window doesn't reach it.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &LoupePanel::cancel);
    connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this, &LoupePanel::modelPropertyChanged);
    refresh();
}

QWidget* LoupePanel::makeHeader()
{
    auto* header = new QWidget;
    header->setObjectName("loupeHeader");
    // Kept because paintEvent reads its geometry to draw the band behind it.
    header_ = header;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(inspectorPixels(8));
    title_ = inspectorLabel("DETAIL (1:1)", Palette::textSecondary);
    setInspectorFont(*title_, 10, true);
    QFont spaced = title_->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    title_->setFont(spaced);
    row->addWidget(title_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    tileMeter_ = makeTileMeter();
    row->addWidget(tileMeter_, 0, Qt::AlignVCenter);
    help_ = new ContextualHelpButton("reduce-noise-preserve-detail", "Help with denoise");
    row->addWidget(help_, 0, Qt::AlignVCenter);
    return header;
}

QWidget* LoupePanel::makeBody()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    auto* tile = new LoupeTileView(model_);
    tile->setObjectName("loupeTile");
    // Stored as a plain widget because its class is local to this file; refresh casts it back
    // without a check, so this must stay a LoupeTileView.
    tile_ = tile;
    sampling_ = &tile->samplingIndicator();
    column->addWidget(tile_);

    // The controls' area keeps its height whichever form it shows.
    auto* controlsArea = new QWidget;
    // The slider controls and the preparation row take turns in this area, and both can be hidden.
    // The minimum height and the stretch at the end keep the hint and buttons below from jumping.
    controlsArea->setMinimumHeight(inspectorPixels(90));
    auto* area = new QVBoxLayout(controlsArea);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(0);
    controls_ = new QWidget;
    controls_->setObjectName("loupeDenoiseControls");
    auto* controls = new QVBoxLayout(controls_);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    denoise_ = new SliderRow(SliderRowSpec{"Denoise", 0, 100, "%.0f", 0, std::nullopt, SliderTrack::plain},
                             recipe_.number(&Recipe::denoiseAmount), context_,
                             [this](bool active) { model_.setSliderStreamActive(active); });
    denoise_->setObjectName("loupeDenoise");
    controls->addWidget(denoise_);
    chromaOnly_ = new QCheckBox("Chroma only (keep grain)");
    chromaOnly_->setObjectName("loupeChromaOnly");
    chromaOnly_->setToolTip("Reduce color noise only while preserving luminance grain");
    chromaOnly_->setAccessibleName(chromaOnly_->text());
    setInspectorFont(*chromaOnly_, 10);
    setTextColour(*chromaOnly_, Palette::textSecondary);
    // Uses clicked rather than toggled: clicked isn't emitted by setChecked, so refresh can set
    // the box from the recipe without writing an edit back.
    connect(chromaOnly_, &QCheckBox::clicked, this, [this](bool chroma) {
        recipe_.edit([chroma](Recipe& recipe) { recipe.denoiseChromaOnly = chroma; });
        refresh();
    });
    controls->addWidget(chromaOnly_);
    area->addWidget(controls_);
    preparation_ = new MLPreparingRow("denoise", context_);
    area->addWidget(preparation_);
    area->addStretch(1);
    column->addWidget(controlsArea);

    hint_ = wrappedInspectorLabel("Click or drag on the image to move the sample point.", Palette::textSecondary);
    column->addWidget(hint_);

    auto* closing = new QVBoxLayout;
    closing->setSpacing(6);
    summary_ = inspectorLabel({}, Palette::textSecondary);
    summary_->setObjectName("loupeSummary");
    closing->addWidget(summary_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    reset_ = panelButton("Reset", "loupeReset", resetHelp);
    cancel_ = panelButton("Cancel", "loupeCancel", "Discard changes made during this loupe session");
    ok_ = new ProminentButton("OK");
    ok_->setObjectName("loupeOK");
    setInspectorFont(*ok_, 13);
    ok_->setToolTip("Apply these denoise settings to the complete photograph");
    // The button paints itself, so its width is worked out from the text plus a margin, after the
    // font is set. Its height follows Cancel, which must therefore exist already.
    ok_->setMinimumWidth(ok_->fontMetrics().horizontalAdvance("OK") + inspectorPixels(28));
    ok_->setMinimumHeight(cancel_->sizeHint().height());
    buttons->addWidget(reset_);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(ok_);
    closing->addLayout(buttons);
    column->addLayout(closing);

    connect(reset_, &QAbstractButton::clicked, this, &LoupePanel::resetDenoise);
    connect(cancel_, &QAbstractButton::clicked, this, &LoupePanel::cancel);
    connect(ok_, &QAbstractButton::clicked, this, [this] { model_.endLoupeSession(); });
    return body;
}

void LoupePanel::modelPropertyChanged(WorkspaceProperty property)
{
    // These are the properties that bring a refresh; a new value read there needs its case here,
    // or the panel keeps showing the old one.
    switch (property) {
    case WorkspaceProperty::jobs:
    case WorkspaceProperty::activeJobID:
    case WorkspaceProperty::filmBaseApplyPendingIDs:
    case WorkspaceProperty::denoiseAvailable:
    case WorkspaceProperty::loupeImage:
    case WorkspaceProperty::loupeModelRunning:
        refresh();
        break;
    default:
        break;
    }
}

void LoupePanel::refresh()
{
    const Recipe& recipe = recipe_.recipe();
    const bool awaits = activeFrameAwaitsFilmBase(model_);

    tileMeter_->setVisible(model_.loupeModelRunning());
    static_cast<LoupeTileView*>(tile_)->follow();

    const bool available = model_.denoiseAvailable();
    // One of three states: controls when denoising is available, the preparation row when it isn't
    // but the model is bundled, and otherwise neither.
    controls_->setVisible(available);
    controls_->setEnabled(!awaits);
    preparation_->setVisible(!available && model_.denoiseBundled());
    denoise_->refresh();
    chromaOnly_->setChecked(recipe.denoiseChromaOnly);
    // Qt keeps a child of a disabled widget disabled, so this can't switch the box on while the
    // controls wait for a film base.
    chromaOnly_->setEnabled(recipe.denoiseAmount != 0);

    summary_->setText(loupeSummaryText(recipe.denoiseAmount, recipe.denoiseChromaOnly));
    setTextColour(*summary_, recipe.denoiseAmount > 0 ? Palette::textSecondary : Palette::textTertiary);
    reset_->setEnabled(!awaits);
    reset_->setToolTip(awaits ? awaitingFilmBaseHelp : resetHelp);
}

void LoupePanel::resetDenoise()
{
    // Without an active job there is no recipe to reset.
    if (!model_.activeJob())
        return;
    // Both values change in a single edit, so the recipe isn't stored with just one of them reset.
    recipe_.edit([](Recipe& recipe) {
        recipe.denoiseAmount = 0;
        recipe.denoiseChromaOnly = false;
    });
    refresh();
}

// Leaves the tool; with no tool active the tool-change handling still runs, so the session ends.
void LoupePanel::cancel()
{
    model_.setActiveTool(std::nullopt);
}

void LoupePanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(shape, toQColor(Palette::raisedBackground));
    // The header's band, inside the rounded corners.
    painter.save();
    // The band is a plain rectangle and would cover the rounded top corners without this clip. The
    // clip is lifted again before the outline, since the outer half of that line lies outside the
    // shape.
    painter.setClipPath(shape);
    painter.fillRect(QRectF(header_->geometry()), toQColor(headerBackground));
    painter.restore();
    // The shape is inset by half a pixel, so a line of width 1 centred on it falls within the
    // outermost row of pixels and stays sharp along the straight sides.
    painter.setPen(QPen(toQColor(PaintColor{Palette::outline, 0.5}), 1));
    painter.drawPath(shape);
}

}  // namespace quessel
