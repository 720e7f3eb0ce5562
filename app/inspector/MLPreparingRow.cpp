/*
 * Shows one of two forms for a model that is not ready: an estimated bar with a waiting line, or
 * an amber triangle with a failure line. The constructor builds both forms once, and refresh()
 * then switches between them by visibility, driven by the context's load-failed signal. The bar
 * gets its start time only when it reports being shown, through startBar(), so the wait is
 * measured from the date kept per model name and not from the creation of this row. The free
 * functions at the top supply the wording of both forms.
 */
#include "app/inspector/MLPreparingRow.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "app/canvas/ModelPreparationStartDate.h"
#include "app/viewkit/EstimatedProgressBar.h"
#include "app/viewkit/InspectorContext.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/PaletteQt.h"

namespace quessel {

namespace {

// The amber warning triangle in front of the failure line, as tall as a line of label text.
class WarningTriangle : public QWidget {
public:
    explicit WarningTriangle(int side)
    {
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The slight inset keeps the antialiased edges inside the widget. With a side of 12 the
        // area runs from (0.5, 1) to (11.5, 11.5), so it is 11 wide and 10.5 high.
        const QRectF area = QRectF(rect()).adjusted(0.5, 1, -0.5, -0.5);
        QPainterPath triangle;
        triangle.moveTo(area.center().x(), area.top());
        triangle.lineTo(area.right(), area.bottom());
        triangle.lineTo(area.left(), area.bottom());
        triangle.closeSubpath();
        painter.fillPath(triangle, toQColor(Palette::caution));
        // The exclamation mark is drawn in the panel's background colour, so it looks cut out of
        // the triangle. An area 11 wide gives a stroke of about 1.2; the floor of 1 keeps the mark
        // visible at small sizes.
        painter.setPen(QPen(toQColor(Palette::panelBackground), std::max(1.0, area.width() / 9), Qt::SolidLine,
                            Qt::RoundCap));
        const double x = area.center().x();
        painter.drawLine(QPointF(x, area.top() + area.height() * 0.38), QPointF(x, area.top() + area.height() * 0.68));
        // The round cap turns this single point into a dot as wide as the stroke above it.
        painter.drawPoint(QPointF(x, area.top() + area.height() * 0.84));
    }
};

QLabel* wrappingLine(const QString& text)
{
    return wrappedInspectorLabel(text, Palette::textPrimary);
}

}  // namespace

QString modelPreparingText(const QString& name)
{
    return "Preparing the " + name + " model, a one-time setup on this computer…";
}

QString modelPreparingHelp(const QString& name)
{
    return "The system is tuning the " + name + " model for this computer's hardware. This happens once. Later "
           "launches load it in seconds. The bar is an estimate: it fills to 90% over about "
        + QString::number(modelPreparationEstimateSeconds) + " seconds, holds there if setup runs longer, and the "
        + name + " controls appear the moment the model is ready.";
}

QString modelFailedText(const QString& name)
{
    return "The " + name + " model failed to load. Quit and reopen Quessel to try again.";
}

QString modelFailedHelp(const QString& name)
{
    // The name is capitalised here because it stands as the feature's title within the sentence;
    // the other texts use it as given.
    const QString shown = capitalisedWords(name);
    return "Without its model, " + shown + " can't be previewed or applied here, and frames that use " + shown
        + " won't export until Quessel is reopened and the model loads.";
}

QString capitalisedWords(const QString& name)
{
    // Only the first character of a word can change: "film grain" becomes "Film Grain", while
    // capitals further on stay as they are. A word that begins with a digit is left alone, since
    // the digit already ends the word start: "3d" stays "3d".
    QString words = name;
    bool wordStart = true;
    for (QChar& letter : words) {
        if (wordStart && letter.isLetter())
            letter = letter.toUpper();
        wordStart = letter.isSpace();
    }
    return words;
}

// name_ is declared before the widgets in the class, so it is already filled when the bar's and
// lines' initialisers read it. Moving its declaration below theirs would hand them an
// unconstructed string.
MLPreparingRow::MLPreparingRow(QString name, const InspectorContext* context, QWidget* parent)
    : QWidget(parent)
    , name_(std::move(name))
    , context_(context)
    , preparing_(new QWidget)
    , bar_(new EstimatedProgressBar(modelPreparationEstimateSeconds))
    , preparingLine_(wrappingLine(modelPreparingText(name_)))
    , failure_(new QWidget)
    , failureLine_(wrappingLine(modelFailedText(name_)))
{
    setObjectName("mlPreparingRow");
    bar_->setObjectName("mlPreparingBar");
    bar_->setAccessibleName("Preparing the " + name_ + " model");
    // The start is set when the bar is shown rather than here, which leaves room for setClock() to
    // be called after construction and still decide the start time.
    bar_->setWhenShown([this] { startBar(); });

    auto* preparing = new QVBoxLayout(preparing_);
    preparing->setContentsMargins(0, 0, 0, 0);
    preparing->setSpacing(4);
    preparing->addWidget(bar_);
    preparing->addWidget(preparingLine_);

    auto* failure = new QHBoxLayout(failure_);
    failure->setContentsMargins(0, 0, 0, 0);
    failure->setSpacing(6);
    // The triangle is sized from the label's font, so it follows the text size the label was made
    // with.
    const int symbol = preparingLine_->fontMetrics().ascent();
    failure->addWidget(new WarningTriangle(symbol), 0, Qt::AlignTop);
    failure->addWidget(failureLine_, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(preparing_);
    layout->addWidget(failure_);
    // Without a context there is nothing to follow, and the row stays in its preparing form.
    if (context_)
        connect(context_, &InspectorContext::mlModelLoadFailedChanged, this, &MLPreparingRow::refresh);
    // Both forms are in the layout by now; this call hides the one that does not apply.
    refresh();
}

QLabel& MLPreparingRow::line() const
{
    return failed_ ? *failureLine_ : *preparingLine_;
}

// Call this before the bar is first shown: startBar() reads the bar's clock once and then keeps
// the start it got.
void MLPreparingRow::setClock(std::function<MeterClock::time_point()> clock)
{
    bar_->setClock(std::move(clock));
}

void MLPreparingRow::refresh()
{
    // context_ is a QPointer, so it turns null if the context is destroyed first, and the row then
    // counts as preparing instead of reading a dead object.
    failed_ = context_ && context_->mlModelLoadFailed();
    preparing_->setVisible(!failed_);
    failure_->setVisible(failed_);
    setToolTip(failed_ ? modelFailedHelp(name_) : modelPreparingHelp(name_));
}

// The bar continues from the first time the program saw this model preparing.
void MLPreparingRow::startBar()
{
    // A start that is already set is kept, so hiding and showing the bar again does not restart
    // the estimate.
    if (!bar_->startedAt())
        bar_->setStartedAt(modelPreparationStartDate(name_.toStdString(), bar_->now()));
}

}  // namespace quessel
