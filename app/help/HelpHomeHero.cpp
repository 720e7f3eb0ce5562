/*
 * Builds and paints the welcome card of the Help home page. The constructor stacks the title, the
 * introduction, the optional featured lesson and a grid of category cards, and a click on a card
 * hands its topic's id to the model. The cards are made once; afterwards a resize only moves them
 * between grid cells, through placeCards(). Font sizes follow the text scale given at
 * construction, while paddings and corner radii stay fixed.
 */
#include "app/help/HelpHomeHero.h"

#include "app/help/HelpArticleLayout.h"
#include "app/help/HelpQtColor.h"
#include "app/viewkit/HelpSymbols.h"
#include "app/help/HelpTextView.h"
#include "app/help/core/HelpWindowModel.h"
#include "app/viewkit/ControlFonts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

namespace quessel {

namespace {

constexpr int heroPadding = 22;
constexpr int heroRadius = 12;
// An empty strip below the painted card: the layout's bottom margin becomes 22 + 8 = 30, and
// paintEvent() ends its shape 8 above the widget's edge.
constexpr int heroBottomMargin = 8;
constexpr int cardMinimumHeight = 78;  // 54 points of content and 12 of padding above and below

QFont systemFont(double size, QFont::Weight weight)
{
    QFont font = fontOfLogicalSize(QFont(), size);
    font.setWeight(weight);
    return font;
}

// `maximumLines` selects the wrapping: 0 wraps without a limit, 1 keeps one line, 2 or more wraps
// and caps the height. Without a colour the label keeps its inherited palette.
QLabel* makeLabel(const QString& text, double size, QFont::Weight weight, std::optional<HelpColor> colour,
                  QWidget* parent, int maximumLines = 0)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(systemFont(size, weight));
    label->setWordWrap(maximumLines != 1);
    if (colour) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, toQColor(*colour));
        label->setPalette(palette);
    }
    if (maximumLines > 1) {
        // Lines past the limit are cut below the last one shown, never above the first.
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Rounded up so that the last line does not lose a fraction of a pixel: 2 lines with a
        // spacing of 15.6 need 31.2, so 32.
        label->setMaximumHeight(static_cast<int>(std::ceil(QFontMetricsF(label->font()).lineSpacing() * maximumLines)));
    }
    return label;
}

}  // namespace

// The button paints only the box; its creator installs a layout with the labels. The expanding
// width lets a card fill its row or grid column.
HelpCardButton::HelpCardButton(QColor fill, QColor border, double radius, QWidget* parent)
    : QAbstractButton(parent)
    , fill_(fill)
    , border_(border)
    , radius_(radius)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QSize HelpCardButton::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QSize(100, 40);
}

QSize HelpCardButton::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QSize(0, 0);
}

void HelpCardButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Moved in by half a pixel so that the border, 1 wide and centred on the path, is not clipped
    // at the widget's edges.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    painter.fillPath(shape, isDown() ? fill_.lighter(115) : fill_);
    painter.setPen(QPen(border_, 1));
    painter.drawPath(shape);
}

HelpHomeHero::HelpHomeHero(const HelpTopic& homeTopic, double textScale, HelpWindowModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    setObjectName(QStringLiteral("help-home-hero"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(heroPadding, heroPadding, heroPadding, heroPadding + heroBottomMargin);
    outer->setSpacing(18);

    auto* intro = new QVBoxLayout;
    intro->setSpacing(7);
    welcomeTitle_ = makeLabel(QStringLiteral("Welcome to Quessel"), 30 * textScale, QFont::DemiBold, helpPrimaryText, this);
    welcomeTitle_->setAccessibleDescription(QStringLiteral("heading"));
    intro->addWidget(welcomeTitle_);
    introduction_ = new HelpTextView(HelpRunsDrawing::plain, this);
    const QString summary = homeTopic.summary.isEmpty()
                                ? QStringLiteral("Learn a dependable workflow, then go deeper when the photograph asks for it.")
                                : homeTopic.summary;
    HelpTextRun run;
    run.text = summary;
    introduction_->setContent(HelpAttributedText{{run}},
                              {16 * textScale, QFont::Normal, helpSecondaryText, 5 * textScale});
    intro->addWidget(introduction_);
    outer->addLayout(intro);

    const auto& topics = model_.topics();
    // Without this topic featuredLesson_ stays null and the grid follows the introduction
    // directly.
    const auto featured = std::find_if(topics.begin(), topics.end(), [](const HelpTopic& topic) {
        return topic.id == QLatin1String(featuredLessonTopicId);
    });
    if (featured != topics.end()) {
        featuredLesson_ = makeFeaturedLesson(*featured, textScale);
        outer->addWidget(featuredLesson_);
    }

    // Cards keep the order of allHelpCategories; a category without a featured topic leaves no gap
    // in the grid.
    for (HelpCategory category : allHelpCategories) {
        if (std::optional<HelpTopic> topic = model_.featuredTopic(category))
            categoryCards_.push_back(makeCategoryCard(helpCategoryTitle(category), *topic, textScale));
    }
    gridHolder_ = new QWidget(this);
    grid_ = new QGridLayout(gridHolder_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(12);
    outer->addWidget(gridHolder_);
    // A first placement for the widest article puts the cards in the grid before any resize event;
    // resizeEvent() then adapts the columns to the real width.
    placeCards(helpHomeGridColumns(helpArticleMaximumWidth - 2 * heroPadding));
}

HelpCardButton* HelpHomeHero::makeFeaturedLesson(const HelpTopic& topic, double textScale)
{
    auto* card = new HelpCardButton(toQColor(helpCalloutBackground), [] {
        QColor border = toQColor(helpAccent);
        border.setAlphaF(0.6f);
        return border;
    }(), 9, this);
    card->setObjectName(QStringLiteral("help-featured-lesson"));
    card->setToolTip(QStringLiteral("Open ") + topic.title);
    // The visible texts are child labels, not the button's own text, so the accessible name has to
    // be set separately.
    card->setAccessibleName(QStringLiteral("Featured lesson: ") + topic.title);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    auto* icon = new QLabel(card);
    const double iconSize = 22 * textScale;
    icon->setPixmap(tintedSymbol(QString::fromLatin1(helpPortraitSymbol), toQColor(helpAccent), iconSize,
                                 devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(makeLabel(QStringLiteral("Featured lesson"), 12 * textScale, QFont::DemiBold, helpAccent, card));
    texts->addWidget(makeLabel(topic.title, 17 * textScale, QFont::DemiBold, std::nullopt, card));
    if (!topic.summary.isEmpty())
        texts->addWidget(makeLabel(topic.summary, 13 * textScale, QFont::Normal, helpSecondaryText, card, 2));
    row->addLayout(texts, 1);
    auto* chevron = new QLabel(card);
    chevron->setPixmap(tintedSymbol(QString::fromLatin1(helpForwardSymbol), toQColor(helpAccent), 13 * textScale,
                                    devicePixelRatioF()));
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    const QString id = topic.id;
    connect(card, &QAbstractButton::clicked, this, [this, id] { model_.navigate(id, std::nullopt, false); });
    return card;
}

HelpCardButton* HelpHomeHero::makeCategoryCard(const QString& categoryTitle, const HelpTopic& topic, double textScale)
{
    auto* card = new HelpCardButton(toQColor(helpCalloutBackground), toQColor(helpDivider), 8, this);
    card->setObjectName(QStringLiteral("help-category-card"));
    card->setToolTip(QStringLiteral("Open ") + topic.title);
    card->setAccessibleName(categoryTitle + QStringLiteral(": ") + topic.title);
    card->setMinimumHeight(cardMinimumHeight);
    // An explicit minimum replaces the width from minimumSizeHint(), so a long word in a label
    // cannot hold its column wider than the others.
    card->setMinimumWidth(1);
    auto* texts = new QVBoxLayout(card);
    texts->setContentsMargins(12, 12, 12, 12);
    texts->setSpacing(5);
    texts->addWidget(makeLabel(categoryTitle, 15 * textScale, QFont::DemiBold, std::nullopt, card));
    texts->addWidget(makeLabel(topic.title, 13 * textScale, QFont::Normal, helpSecondaryText, card, 2));
    texts->addStretch(1);
    // Copied because `topic` refers to a local of the constructor's loop, which is gone before any
    // click.
    const QString id = topic.id;
    connect(card, &QAbstractButton::clicked, this, [this, id] { model_.navigate(id, std::nullopt, false); });
    return card;
}

// Arranges the cards row by row. `columns` must be 1 or more because the index is divided by it;
// with 3 columns, the card at index 5 goes to row 1, column 2. An unchanged number returns at
// once, so a resize in height alone moves nothing, and gridColumns_ starts at 0 to let the first
// call through.
void HelpHomeHero::placeCards(int columns)
{
    if (columns == gridColumns_)
        return;
    gridColumns_ = columns;
    for (HelpCardButton* card : categoryCards_)
        grid_->removeWidget(card);
    // A QGridLayout does not drop columns it once had, so after a change from 3 to 2 the third
    // would keep taking width if its stretch stayed 1.
    for (int column = 0; column < grid_->columnCount(); ++column)
        grid_->setColumnStretch(column, 0);
    for (std::size_t index = 0; index < categoryCards_.size(); ++index)
        grid_->addWidget(categoryCards_[index], static_cast<int>(index) / columns, static_cast<int>(index) % columns);
    for (int column = 0; column < columns; ++column)
        grid_->setColumnStretch(column, 1);
}

void HelpHomeHero::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeCards(helpHomeGridColumns(event->size().width() - 2 * heroPadding));
}

void HelpHomeHero::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // For a widget 300 high the outline runs from 0.5 to 291.5, which leaves the bottom margin
    // clear.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5 - heroBottomMargin);
    QPainterPath shape;
    shape.addRoundedRect(card, heroRadius, heroRadius);
    QLinearGradient gradient(card.topLeft(), card.bottomRight());
    gradient.setColorAt(0, toQColor(helpCalloutBackground));
    gradient.setColorAt(1, toQColor(helpPanelBackground));
    painter.fillPath(shape, gradient);
    painter.setPen(QPen(toQColor(helpBorder), 1));
    painter.drawPath(shape);
}

}  // namespace quessel
