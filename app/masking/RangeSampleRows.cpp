/*
 * Builds the small widgets that list a range component's samples: a count header with a clear
 * button, two kinds of row with a remove button, and the notice, note and action button returned
 * by free functions. Each widget takes its action as a callback at construction and gets its
 * varying texts later through its setter, so its labels stay empty until setCount or setTexts has
 * run. The unnamed-namespace helpers give them the same digit label, remove button and margin-free
 * row. A click only calls the callback; no widget here changes its own texts in response.
 */
#include "app/masking/RangeSampleRows.h"

#include <cmath>

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include "app/viewkit/HoverIconButton.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/LiteralTitle.h"
#include "app/viewkit/Palette.h"
#include "app/viewkit/PaletteQt.h"
#include "app/viewkit/QuesselStyle.h"
#include "app/viewkit/TabularDigitsLabel.h"

namespace quessel {

namespace {

// The system font at 10 points with monospaced digits.
QLabel* digitsLabel(SRGBColor colour)
{
    // Created without a parent. The layout that later receives the label reparents it to the
    // widget the layout is installed on, and that widget then deletes it.
    auto* label = new TabularDigitsLabel;
    setInspectorFont(*label, 10);
    setTextColour(*label, colour);
    return label;
}

// The callback is moved into the click connection, so it lives as long as the button does. An
// empty function is accepted and makes the click do nothing.
HoverIconButton* makeRemoveButton(const char* help, std::function<void()> remove)
{
    auto* button = new HoverIconButton(":/icons/xmark.svg", Palette::textSecondary, 12 * inspectorScale());
    button->setToolTip(help);
    QObject::connect(button, &QAbstractButton::clicked, button, [remove = std::move(remove)] {
        if (remove)
            remove();
    });
    return button;
}

// Passing the owner to the constructor installs the layout on it, so call this once per widget.
// RangeSampleRow overrides the zero margins afterwards.
QHBoxLayout* row(QWidget* owner, double spacing)
{
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(inspectorPixels(spacing));
    return layout;
}

}  // namespace

SampleCountHeader::SampleCountHeader(QString countHelp, QString clearHelp, std::function<void()> clear, QWidget* parent)
    : QWidget(parent)
    , count_(digitsLabel(Palette::textSecondary))
    , clear_(makeRangeActionButton("Clear Samples"))
{
    setObjectName("rangeSampleCountHeader");
    QHBoxLayout* layout = row(this, 6);
    count_->setToolTip(countHelp);
    layout->addWidget(count_, 0, Qt::AlignVCenter);
    // This fixed gap comes on top of the layout's own spacing, so at least 6 + 4 = 10 unscaled
    // units remain between count and button even when the stretch has shrunk to nothing.
    layout->addSpacing(inspectorPixels(4));
    layout->addStretch(1);
    clear_->setObjectName("rangeClearSamples");
    clear_->setToolTip(clearHelp);
    clear_->setAccessibleDescription("Removes every sampled contribution; Undo restores them");
    connect(clear_, &QPushButton::clicked, this, [clear = std::move(clear)] {
        if (clear)
            clear();
    });
    layout->addWidget(clear_, 0, Qt::AlignVCenter);
}

// The visible text and the spoken one come from separate functions of the same count, so they must
// be set together or a screen reader would announce an old number.
void SampleCountHeader::setCount(std::size_t count)
{
    count_->setText(QString::fromStdString(sampleCountText(count)));
    count_->setAccessibleName(QString::fromStdString(sampleCountAccessibleText(count)));
}

RangeSampleRow::RangeSampleRow(std::function<void()> remove, QWidget* parent)
    : QWidget(parent)
    , title_(inspectorLabel({}, Palette::textSecondary, 10))
    , detail_(digitsLabel(Palette::textTertiary))
    , remove_(makeRemoveButton(removeContributionHelp, std::move(remove)))
{
    setObjectName("rangeSampleRow");
    // font() returns a copy that already has the label's size. Only the weight changes, and
    // nothing happens until the copy is set back.
    QFont medium = title_->font();
    medium.setWeight(QFont::Medium);
    title_->setFont(medium);
    QHBoxLayout* layout = row(this, 6);
    // Replaces the zero margins from row(), so the texts and the button keep clear of the edge of
    // the rounded fill that paintEvent draws.
    layout->setContentsMargins(inspectorPixels(6), inspectorPixels(4), inspectorPixels(6), inspectorPixels(4));
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(inspectorPixels(1));
    texts->addWidget(title_);
    texts->addWidget(detail_);
    // The nested layout has no parent until this call, which also makes both labels children of
    // the row.
    layout->addLayout(texts);
    layout->addSpacing(inspectorPixels(3));
    layout->addStretch(1);
    // The description is the same for every sample and is set once; the button's accessible name
    // depends on the sample and comes from setTexts.
    remove_->setAccessibleDescription("Undo restores it");
    layout->addWidget(remove_, 0, Qt::AlignVCenter);
}

// The row itself also gets an accessible name, joined from both texts: title "Box" with detail
// "12" is announced as "Box, 12".
void RangeSampleRow::setTexts(const std::string& title, const std::string& detail, const std::string& removeLabel)
{
    title_->setText(QString::fromStdString(title));
    detail_->setText(QString::fromStdString(detail));
    remove_->setAccessibleName(QString::fromStdString(removeLabel));
    setAccessibleName(QString::fromStdString(title + ", " + detail));
}

// Paints only the background. Qt draws the child labels and the button afterwards, on top of it,
// and at 45 percent opacity whatever lies behind the row still shows through.
void RangeSampleRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = toQColor(Palette::panelBackground);
    fill.setAlphaF(0.45f);
    QPainterPath shape;
    const double radius = 4 * inspectorScale();
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(shape, fill);
}

// Keeps the zero margins from row() and has no paintEvent, so unlike RangeSampleRow it sits flat
// on its parent without a fill.
LegacyColorSampleRow::LegacyColorSampleRow(std::function<void()> remove, QWidget* parent)
    : QWidget(parent)
    , text_(digitsLabel(Palette::textTertiary))
    , remove_(makeRemoveButton(removeColorSampleHelp, std::move(remove)))
{
    setObjectName("legacyColorSampleRow");
    QHBoxLayout* layout = row(this, 5);
    layout->addWidget(text_, 0, Qt::AlignVCenter);
    layout->addSpacing(inspectorPixels(2));
    layout->addStretch(1);
    layout->addWidget(remove_, 0, Qt::AlignVCenter);
}

void LegacyColorSampleRow::setTexts(const std::string& text, const std::string& removeLabel)
{
    text_->setText(QString::fromStdString(text));
    remove_->setAccessibleName(QString::fromStdString(removeLabel));
}

// No parent is passed here, so the caller has to put the label into a layout or own it.
QLabel* makeNewerRangeVersionNotice()
{
    QLabel* notice = wrappedInspectorLabel(newerRangeVersionText, Palette::caution, 10);
    notice->setObjectName("newerRangeVersionNotice");
    return notice;
}

QLabel* makeRangeNote(const QString& text)
{
    return wrappedInspectorLabel(text, Palette::textSecondary, 10);
}

// Look and font are set before the text, because setRangeButtonText settles the least width from
// the finished appearance. Later text changes should go through that function too: a plain setText
// would leave the old least width in place.
QPushButton* makeRangeActionButton(const QString& text)
{
    auto* button = new QPushButton;
    setButtonLook(*button, ButtonLookKind::action);
    setInspectorFont(*button, 13);
    sizeSymbolToFont(*button);
    setRangeButtonColour(*button, false);
    setRangeButtonText(*button, text);
    return button;
}

// The whole title shows: the button is never narrower than its text and icon with the action
// look's padding.
void setRangeButtonText(QPushButton& button, const QString& text)
{
    button.setText(literalTitle(text));
    keepActionTitleWhole(button);
}

// The label and its symbol rest light blue while picking, else light grey; lit, both are dark.
void setRangeButtonColour(QPushButton& button, bool lightBlue)
{
    setRestingForeground(button, lightBlue ? Palette::accentLight : Palette::textPrimary);
}

}  // namespace quessel
