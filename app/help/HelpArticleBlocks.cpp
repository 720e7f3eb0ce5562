/*
 * Turns one block of a Help article into a widget. makeHelpArticleBlock picks a builder by the
 * block's type, and the builders combine lines, padded boxes and the text views of
 * makeHelpArticleText, which also connects link clicks. Tables take two stages: makeTable builds
 * and measures the cells, then TableGridLayout works out padding and column widths for the width
 * it is given. Code blocks likewise refit their height on resize. The widgets come back without a
 * parent, so the caller takes them over.
 */
#include "app/help/HelpArticleBlocks.h"

#include "app/help/HelpArticleImage.h"
#include "app/help/HelpArticleLayout.h"
#include "app/help/HelpBox.h"
#include "app/help/HelpQtColor.h"
#include "app/help/HelpTextView.h"
#include "app/help/core/HelpImages.h"
#include "app/viewkit/ControlFonts.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace quessel {

namespace {

// Sets both text roles, since which one a widget reads depends on its class. Auto-fill has to be
// on for the background, because a plain child QWidget does not paint its Window colour otherwise.
void setColours(QWidget& widget, const QColor& text, std::optional<QColor> background = std::nullopt)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    if (background) {
        palette.setColor(QPalette::Window, *background);
        widget.setAutoFillBackground(true);
    }
    widget.setPalette(palette);
}

// A line 1 point high across its parent, in the divider colour.
QWidget* makeLine(const char* name)
{
    auto* line = new QWidget;
    line->setObjectName(QString::fromLatin1(name));
    line->setFixedHeight(1);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setColours(*line, toQColor(helpDivider), toQColor(helpDivider));
    return line;
}

// A widget holding one child inside margins.
QWidget* padded(QWidget* child, int left, int top, int right, int bottom, QWidget* holder = nullptr)
{
    // A holder passed in must not have a layout yet, as a widget takes just one. The child ends up
    // owned by the holder.
    if (!holder)
        holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(0);
    layout->addWidget(child);
    return holder;
}

QWidget* makeHeading(const HelpHeading& heading, const HelpBlockContext& context)
{
    auto* text = new HelpTextView(HelpRunsDrawing::plain);
    text->setContent(heading.text, {helpHeadingFontSize(heading.level, context.scale), QFont::DemiBold,
                                    helpPrimaryText, 0});
    text->setAccessibleDescription(QStringLiteral("heading"));
    if (heading.level == 1)
        return padded(text, 0, 0, 0, 2);
    // From top to bottom: 14 points, the divider line, 14 points, the text. Level 1 has 2 points
    // below it instead, and the remaining levels 6 above.
    if (heading.level == 2) {
        auto* section = new QWidget;
        auto* layout = new QVBoxLayout(section);
        layout->setContentsMargins(0, 14, 0, 0);
        layout->setSpacing(14);
        layout->addWidget(makeLine(helpHeadingLineName));
        layout->addWidget(text);
        return section;
    }
    return padded(text, 0, 6, 0, 0);
}

QWidget* makeQuote(const HelpBlockquote& quote, const HelpBlockContext& context)
{
    auto* box = new HelpBox({toQColor(helpCalloutBackground), std::nullopt, toQColor(helpQuoteBar), 6, 3});
    return padded(makeHelpArticleText(quote.text, HelpArticleTextUse::blockquote, context), 18, 12, 18, 12, box);
}

QWidget* makeList(const std::vector<HelpAttributedText>& items, bool ordered, const HelpBlockContext& context)
{
    auto* list = new QWidget;
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(10, 0, 0, 0);
    layout->setSpacing(7);
    for (std::size_t index = 0; index < items.size(); ++index) {
        auto* item = new QWidget(list);
        auto* row = new QHBoxLayout(item);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(9);
        auto* marker = new QLabel(ordered ? QString::number(index + 1) + u'.' : QStringLiteral("\u2022"), item);
        marker->setObjectName(QString::fromLatin1(helpListMarkerName));
        marker->setTextFormat(Qt::PlainText);
        // The marker size and the listItem text style are both 15 * scale, so marker and text
        // match; change them together.
        marker->setFont(fontOfLogicalSize(QFont(), helpListMarkerFontSize(context.scale)));
        setColours(*marker, toQColor(helpBodyText));
        row->addWidget(marker, 0, Qt::AlignTop);
        row->addWidget(makeHelpArticleText(items[index], HelpArticleTextUse::listItem, context), 1);
        layout->addWidget(item);
    }
    return list;
}

// Code that never wraps: as tall as its lines, scrolling sideways when a line is wider.
class CodeBlockView : public HelpBox {
public:
    CodeBlockView(const QString& code, double scale)
        : HelpBox({toQColor(helpCodeBlockBackground), toQColor(helpDivider), std::nullopt, 8})
    {
        setObjectName(QString::fromLatin1(helpCodeBlockName));
        label_ = new QLabel;
        label_->setTextFormat(Qt::PlainText);
        label_->setText(code);
        label_->setWordWrap(false);
        label_->setMargin(14);
        label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label_->setFont(fontOfLogicalSize(QFontDatabase::systemFont(QFontDatabase::FixedFont),
                                          helpCodeBlockFontSize(scale)));
        setColours(*label_, toQColor(helpCodeBlockText));
        scroller_ = new QScrollArea;
        scroller_->setFrameShape(QFrame::NoFrame);
        scroller_->setWidget(label_);
        // setWidget switches the label's auto-fill on, so turning it off has to come after that
        // call.
        label_->setAutoFillBackground(false);  // the block's own fill shows through
        scroller_->setWidgetResizable(false);
        scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroller_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller_->viewport()->setAutoFillBackground(false);
        scroller_->setAutoFillBackground(false);
        // Makes the label as wide as its longest line and as tall as its lines, margins included,
        // so text, margin and font must be set before. The scroll area is not resizable and leaves
        // this size alone, which fitHeight relies on.
        label_->adjustSize();
        // The 1 point margin keeps the scroller off the border; fitHeight subtracts both sides of
        // it as 2.
        padded(scroller_, 1, 1, 1, 1, this);
        fitHeight();
    }

    QScrollArea& scroller() const { return *scroller_; }

protected:
    // The constructor's fitHeight ran before a layout gave the block its width, so whether a
    // scroll bar is needed is decided again here. A change of height alone does not alter the
    // answer.
    void resizeEvent(QResizeEvent* event) override
    {
        HelpBox::resizeEvent(event);
        fitHeight();
    }

private:
    void fitHeight()
    {
        // A label 500 wide in a block 400 wide has 398 points of room, so the bar's height is
        // added. Without it the bar would take its room out of the code's height. A label of
        // exactly 398 needs no bar.
        const bool scrolls = label_->width() > width() - 2;
        const int bar = scrolls ? scroller_->horizontalScrollBar()->sizeHint().height() : 0;
        scroller_->setFixedHeight(label_->height() + bar);
    }

    QLabel* label_;
    QScrollArea* scroller_;
};

// Body rows count from 0 and the odd ones get the stripe: rows 1 and 3 are tinted, rows 0 and 2
// get no fill. A header cell does not read bodyRow. padCells recognises cells by the name set
// here.
QWidget* makeTableCell(const HelpAttributedText& text, bool header, int bodyRow, const HelpBlockContext& context)
{
    auto* cell = new QWidget;
    cell->setObjectName(QString::fromLatin1(helpTableCellName));
    if (header)
        setColours(*cell, toQColor(helpPrimaryText), toQColor(helpTableHeaderBackground));
    else if (bodyRow % 2 == 1)
        setColours(*cell, toQColor(helpBodyText), toQColor(helpTableStripe));
    // A starting value: padCells replaces the left and right margins once the table's width is
    // known.
    const int side = helpTableCellSidePadding;
    padded(makeHelpArticleText(text, header ? HelpArticleTextUse::tableHeader : HelpArticleTextUse::tableBody, context),
           side, 8, side, 8, cell);
    return cell;
}

// A table's grid, whose columns take the widths of helpTableColumnWidths for the width it is
// given and whose cells take the side padding of helpTableCellPadding. It asks its box for no
// width of its own: the box is as wide as the article column, and a column narrower than its
// longest word breaks the word (a file name first) rather than widen the page.
class TableGridLayout : public QGridLayout {
public:
    TableGridLayout(QWidget* box, std::optional<double> fixedFirstColumn)
        : QGridLayout(box)
        , fixedFirstColumn_(fixedFirstColumn)
    {
        // Ignored drops the width the grid would ask for, which includes the column minimums set
        // in setGeometry. Otherwise a table once laid out wide could keep the column from
        // narrowing again.
        box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    // Each column's longest words, once every cell is in place.
    void setLongestWords(std::vector<HelpLongestWords> longestWords) { longestWords_ = std::move(longestWords); }

    // Padding and widths are both worked out from the same width and longest words, because
    // helpTableColumnWidths counts the padding of helpTableCellPadding into its result. The
    // minimum widths must be in place before the base class positions the cells; they add up to
    // the inner width, so nothing is left to stretch.
    void setGeometry(const QRect& rect) override
    {
        const QMargins margins = contentsMargins();
        const int width = rect.width() - margins.left() - margins.right();
        padCells(helpTableCellPadding(width, longestWords_));
        const std::vector<int> widths = helpTableColumnWidths(width, longestWords_, fixedFirstColumn_);
        for (std::size_t column = 0; column < widths.size(); ++column) {
            const int index = static_cast<int>(column);
            if (columnMinimumWidth(index) != widths[column])
                setColumnMinimumWidth(index, widths[column]);
            setColumnStretch(index, 0);
        }
        QGridLayout::setGeometry(rect);
    }

private:
    // Changes the side margins of the cells and skips the divider lines by name. A cell that
    // already has the right margin is left alone, so its layout is not invalidated for nothing.
    void padCells(int side)
    {
        for (int index = 0; index < count(); ++index) {
            QWidget* cell = itemAt(index)->widget();
            if (!cell || cell->objectName() != QLatin1String(helpTableCellName) || !cell->layout())
                continue;
            const QMargins margins = cell->layout()->contentsMargins();
            if (margins.left() != side)
                cell->layout()->setContentsMargins(side, margins.top(), side, margins.bottom());
        }
    }

    std::optional<double> fixedFirstColumn_;
    std::vector<HelpLongestWords> longestWords_;
};

QWidget* makeTable(const HelpTable& table, const HelpBlockContext& context)
{
    auto* box = new HelpBox({std::nullopt, toQColor(helpBorder), std::nullopt, 6});
    const bool fixedFirstColumn = table.headers.size() == 2;
    auto* grid = new TableGridLayout(box, fixedFirstColumn ? std::optional(helpTableFixedColumnWidth(context.scale))
                                                           : std::nullopt);
    grid->setContentsMargins(1, 1, 1, 1);
    grid->setSpacing(0);
    std::vector<HelpLongestWords> longestWords(table.headers.size());
    // Places a cell and keeps the largest word widths of its column, header included: 40, 90 and
    // 60 points leave 90. A row with more cells than headers extends the list, so the extra
    // columns are measured too. The cell must contain a HelpTextView, as those of makeTableCell
    // do, because the result of findChild is used directly.
    auto place = [&](QWidget* cell, int row, std::size_t column) {
        if (column >= longestWords.size())
            longestWords.resize(column + 1);
        const HelpLongestWords cellWords = cell->findChild<HelpTextView*>()->longestWords();
        longestWords[column].word = std::max(longestWords[column].word, cellWords.word);
        longestWords[column].fileName = std::max(longestWords[column].fileName, cellWords.fileName);
        grid->addWidget(cell, row, static_cast<int>(column));
    };
    for (std::size_t column = 0; column < table.headers.size(); ++column)
        place(makeTableCell(table.headers[column], true, 0, context), 0, column);
    // Grid row 0 is the header, then rows and lines alternate: three body rows land in grid rows
    // 1, 3 and 5, with lines in 2 and 4. Stripes follow the body index, since these grid rows are
    // all odd.
    int gridRow = 1;
    for (std::size_t row = 0; row < table.rows.size(); ++row, ++gridRow) {
        const auto& cells = table.rows[row];
        for (std::size_t column = 0; column < cells.size(); ++column)
            place(makeTableCell(cells[column], false, static_cast<int>(row), context), gridRow, column);
        // No line follows the last row, where the box's border closes the table. The span is at
        // least 1 for a table without headers.
        if (row + 1 < table.rows.size())
            grid->addWidget(makeLine(helpTableLineName), ++gridRow, 0, 1,
                            std::max(1, static_cast<int>(table.headers.size())));
    }
    // The list is moved away here, so place must not be called after this.
    grid->setLongestWords(std::move(longestWords));
    return box;
}

QWidget* makeRule()
{
    return padded(makeLine("help-rule"), 0, 10, 0, 10);
}

QWidget* leading(QWidget* child)
{
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    layout->addStretch(1);
    return holder;
}

// For a reference that yields no file; a file that then fails to load is reported by
// HelpArticleImage.
QWidget* makeMissingImage(const HelpImage& image, const HelpBlockContext& context)
{
    auto* label = new QLabel(QStringLiteral("[missing image: ") + image.reference + u']');
    label->setTextFormat(Qt::PlainText);
    label->setFont(fontOfLogicalSize(QFont(), helpMissingImageFontSize(context.scale)));
    setColours(*label, toQColor(helpErrorText));
    auto* box = new HelpBox({toQColor(helpErrorBackground), std::nullopt, std::nullopt, 4});
    box->setObjectName(QString::fromLatin1(helpMissingImageName));
    box->setAccessibleName(QStringLiteral("Missing Help image ") + image.reference);
    padded(label, 8, 2, 8, 2, box);
    return leading(box);
}

QWidget* makeImage(const HelpImage& image, const QString& file, const HelpBlockContext& context)
{
    if (context.runtime) {
        std::optional<double> ratio;
        // Ratios are keyed by the reference in the article, not by the file path. Without an entry
        // ratio stays empty, and helpArticleImageExtent falls back to its default.
        if (context.aspectRatios) {
            auto found = context.aspectRatios->find(image.reference);
            if (found != context.aspectRatios->end())
                ratio = found->second;
        }
        // Copies what the click needs, since the widget can outlive the block and the context it
        // was made from.
        auto open = [openPreview = context.openImagePreview, file, alt = image.alt, caption = image.caption] {
            if (openPreview)
                openPreview(file, alt, caption);
        };
        return new HelpArticleImage(*context.runtime, file, image.alt, image.caption, context.scale, ratio,
                                    std::move(open));
    }
    // Without a runtime to load on, the image's description stands in a plain box.
    auto* label = new QLabel(image.alt);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(fontOfLogicalSize(QFont(), helpMissingImageFontSize(context.scale)));
    setColours(*label, toQColor(helpSecondaryText));
    auto* box = new HelpBox({toQColor(helpCalloutBackground), toQColor(helpBorder), std::nullopt, 6});
    box->setObjectName(QString::fromLatin1(helpImagePlaceholderName));
    box->setAccessibleName(image.alt);
    return padded(label, 12, 10, 12, 10, box);
}

}  // namespace

HelpTextView* makeHelpArticleText(const HelpAttributedText& text, HelpArticleTextUse use,
                                  const HelpBlockContext& context)
{
    const bool linked = containsHelpLink(text);
    auto* view = new HelpTextView(linked ? HelpRunsDrawing::linked : HelpRunsDrawing::plain);
    view->setContent(text, helpArticleTextStyle(use, context.scale));
    // The view is also the receiver, so the connection ends with it. An empty handler is not
    // connected, because calling an empty std::function throws.
    if (linked && context.openArticleLink)
        QObject::connect(view, &HelpTextView::linkClicked, view, context.openArticleLink);
    return view;
}

QWidget* makeHelpArticleBlock(const HelpBlock& block, const HelpBlockContext& context)
{
    if (const auto* heading = std::get_if<HelpHeading>(&block))
        return makeHeading(*heading, context);
    if (const auto* paragraph = std::get_if<HelpParagraph>(&block))
        return makeHelpArticleText(paragraph->text, HelpArticleTextUse::paragraph, context);
    if (const auto* quote = std::get_if<HelpBlockquote>(&block))
        return makeQuote(*quote, context);
    if (const auto* list = std::get_if<HelpUnorderedList>(&block))
        return makeList(list->items, false, context);
    if (const auto* list = std::get_if<HelpOrderedList>(&block))
        return makeList(list->items, true, context);
    if (const auto* code = std::get_if<HelpCodeBlock>(&block))
        return new CodeBlockView(code->code, context.scale);
    if (const auto* table = std::get_if<HelpTable>(&block))
        return makeTable(*table, context);
    if (const auto* image = std::get_if<HelpImage>(&block)) {
        const std::optional<QString> file = helpImageURL(context.contentRoot, image->reference);
        return file ? makeImage(*image, *file, context) : makeMissingImage(*image, context);
    }
    // Whatever has not matched by now is drawn as a rule, so a type newly added to HelpBlock needs
    // its own branch above or it appears as a line.
    return makeRule();
}

}  // namespace quessel
