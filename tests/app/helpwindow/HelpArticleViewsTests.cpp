// Help articles under Qt Test offscreen: the text view's runs, links and published height; each
// kind of block; the page's scroll targets, scroll requests and reading position; the welcome
// card of the home topic. Sizes come from the widgets' fonts and geometry.
#include "helpwindow/HelpWindowTestBench.h"
#include "help/HelpTestSupport.h"

#include "app/help/HelpArticleBlocks.h"
#include "app/help/HelpArticleLayout.h"
#include "app/help/HelpBox.h"
#include "app/help/HelpContentView.h"
#include "app/help/HelpHomeHero.h"
#include "app/help/HelpLinkOpening.h"
#include "app/help/HelpQtColor.h"
#include "app/help/HelpTextView.h"
#include "app/help/HelpTopicView.h"
#include "app/help/HelpWindow.h"
#include "app/help/HelpWindowController.h"
#include "app/help/core/HelpBlockParser.h"
#include "app/help/core/HelpInlineParser.h"
#include "app/help/core/HelpWindowModel.h"
#include "support/ScreenshotFile.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QAbstractTextDocumentLayout>

#include <gtest/gtest.h>

#include <memory>

namespace quessel {
namespace {

using test::HelpWindowTestBench;

// Lets zero-delay steps (published heights, scroll requests) and layouts run; nothing waits.
void settleArticleViews()
{
    // One handled event can post the next: a published height resizes a view, which asks for
    // another layout. Several rounds let such a chain run out, and the fixed number means the
    // helper returns even if a view keeps posting.
    for (int round = 0; round < 12; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

double pixelSizeOf(const QFont& font, const QWidget& widget)
{
    // Turns points into pixels at the widget's resolution, so that 11.25 points at 96 dots per
    // inch are 15. The font must have been sized in points: for one sized in pixels pointSizeF()
    // returns -1 and the result is negative.
    return font.pointSizeF() * widget.logicalDpiY() / 72.0;
}

// The character formats of a document's fragments, in order, with their text.
std::vector<std::pair<QString, QTextCharFormat>> fragmentsOf(const QTextDocument& document)
{
    std::vector<std::pair<QString, QTextCharFormat>> fragments;
    // Neighbouring characters with the same format form one fragment, so a plain run comes with
    // the spaces around it, as in "Plain ". Callers that look for plain text therefore search
    // within a fragment and do not compare the whole of it.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            fragments.emplace_back(it.fragment().text(), it.fragment().charFormat());
    }
    return fragments;
}

// The scale goes to the parser, which is apart from the base style a caller hands to the document
// later. The tests use two different sizes to see which of the two a drawing mode follows.
HelpAttributedText inlineText(const char* markdown, double scale = 1.3)
{
    return parseHelpInline(QString::fromUtf8(markdown), scale);
}

TEST(HelpTextDocument, LinkedTextStylesLinksCodeAndStrongOverItsBase)
{
    QWidget host;
    QTextDocument document;
    // The text was parsed at scale 1.3 but the base is 15 points. In linked drawing the base
    // decides, so code comes out at 15 - 2 = 13 and not at the 13 × 1.3 = 16.9 of its own run.
    const HelpTextStyle base{15, QFont::Normal, helpBodyTextNSColor, 6};
    fillHelpTextDocument(document, inlineText("Plain **strong** *soft* `code` [go](help:crop) <b>x</b>"), base,
                         HelpRunsDrawing::linked);
    // The angle brackets must come through as characters: the text is inserted as plain runs, and
    // reading it as HTML would swallow the tags.
    EXPECT_EQ(document.toPlainText(), QStringLiteral("Plain strong soft code go <b>x</b>")) << "no markup is read";
    for (const auto& [text, format] : fragmentsOf(document)) {
        const QFont font = format.font();
        if (text == u"strong") {
            EXPECT_EQ(font.weight(), QFont::DemiBold);
            EXPECT_NEAR(pixelSizeOf(font, host), 15, 0.01);
        } else if (text == u"soft") {
            EXPECT_FALSE(font.italic()) << "emphasis keeps the base font in linked text";
        } else if (text == u"code") {
            EXPECT_NEAR(pixelSizeOf(font, host), 13, 0.01);
            EXPECT_EQ(font.weight(), QFont::Normal);
            EXPECT_EQ(format.foreground().color(), toQColor(helpInlineCodeText));
            EXPECT_EQ(format.background().color(), toQColor(helpInlineCodeBackground));
        } else if (text == u"go") {
            EXPECT_TRUE(format.isAnchor());
            EXPECT_EQ(format.anchorHref(), QStringLiteral("help:crop"));
            EXPECT_EQ(format.foreground().color(), toQColor(helpAccent));
            EXPECT_TRUE(font.underline());
        } else if (text.contains(u"Plain")) {
            EXPECT_EQ(format.foreground().color(), toQColor(helpBodyTextNSColor));
            EXPECT_NEAR(pixelSizeOf(font, host), 15, 0.01);
        }
    }
    EXPECT_DOUBLE_EQ(document.begin().blockFormat().lineHeight(), 6);
    // With this type the 6 is extra distance between lines. Under a fixed or minimum height the
    // same number would mean the height of the line itself.
    EXPECT_EQ(document.begin().blockFormat().lineHeightType(), QTextBlockFormat::LineDistanceHeight);

    // A small base: code never below 9 points; strong code is code.
    fillHelpTextDocument(document, inlineText("**`both`**"), {10, QFont::Normal, helpBodyText, 0},
                         HelpRunsDrawing::linked);
    // The first fragment is the new text only because filling a document replaces what it held.
    // The format is copied, since the list of fragments is a temporary that ends with this
    // statement. A base of 10 would give code of 8 points, and the floor raises it to 9.
    const QTextCharFormat both = fragmentsOf(document).front().second;
    EXPECT_NEAR(pixelSizeOf(both.font(), host), 9, 0.01);
    EXPECT_EQ(both.font().weight(), QFont::Normal);
    EXPECT_EQ(both.foreground().color(), toQColor(helpInlineCodeText));
}

TEST(HelpTextDocument, PlainTextKeepsTheRunsOwnStyling)
{
    QWidget host;
    QTextDocument document;
    fillHelpTextDocument(document, inlineText("*soft* `code`", 1.3), {19.5, QFont::Normal, helpBodyText, 7.8},
                         HelpRunsDrawing::plain);
    for (const auto& [text, format] : fragmentsOf(document)) {
        if (text == u"soft") {
            EXPECT_TRUE(format.font().italic());
        }
        if (text == u"code") {
            // The base here is 19.5, so the rule for linked text would give 17.5. Getting 16.9
            // shows that plain drawing keeps the size the parser gave the run.
            EXPECT_NEAR(pixelSizeOf(format.font(), host), 16.9, 0.01) << "13 × s in plain text views";
        }
        EXPECT_FALSE(format.isAnchor());
    }
}

TEST(HelpTextView, PublishesItsHeightForItsWidthAndKeepsUnchangedContent)
{
    HelpTextView view(HelpRunsDrawing::linked);
    EXPECT_EQ(view.height(), 1) << "one point until measured";
    const HelpAttributedText text = inlineText(
        "A long paragraph of Help text that goes on and on, with [a link](help:crop) in it, and still more words "
        "after it so that it wraps when the view is narrow.");
    view.setContent(text, {15, QFont::Normal, helpBodyText, 6});
    // Only the width is set and the height is handed back as it was. The height found after
    // settling is therefore the one the view published for itself.
    view.resize(600, view.height());
    view.show();
    settleArticleViews();
    const int wide = view.height();
    EXPECT_GT(wide, 10);
    // The published height is the document's height rounded up to whole points; rounding down
    // could cut off the last line's bottom.
    EXPECT_EQ(wide, static_cast<int>(std::ceil(view.document()->size().height())));

    view.resize(200, view.height());
    settleArticleViews();
    EXPECT_GT(view.height(), wide) << "narrower: taller";

    QTextCursor all(view.document());
    all.select(QTextCursor::Document);
    view.setTextCursor(all);
    // Three things are watched while equal content is set again: the address shows a document
    // swapped for another, the revision shows the same document filled anew, and the selection is
    // what the reader would lose in either case.
    const QTextDocument* document = view.document();
    const int revision = document->revision();
    view.setContent(text, {15, QFont::Normal, helpBodyText, 6});
    EXPECT_EQ(view.document(), document);
    EXPECT_EQ(view.document()->revision(), revision);
    EXPECT_TRUE(view.textCursor().hasSelection()) << "the reader's selection stays";
}

TEST(HelpTextView, AClickOnALinkIsReportedOnce)
{
    HelpTextView view(HelpRunsDrawing::linked);
    view.setContent(inlineText("Read [the crop article](help:crop-tool#edges) now."), {15, QFont::Normal, helpBodyText, 0});
    view.resize(500, 40);
    view.show();
    settleArticleViews();
    QStringList clicked;
    QObject::connect(&view, &HelpTextView::linkClicked, [&clicked](const QString& link) { clicked.append(link); });
    QTextCursor inLink(view.document());
    // "Read " takes the first five positions and the link the sixteen after it, so position 8 is
    // well clear of the link's edges.
    inLink.setPosition(8);  // inside "the crop article"
    const QPoint point = view.cursorRect(inLink).center();
    // cursorRect() answers in viewport coordinates, so the click goes to the viewport. The list
    // must then hold exactly one entry, with the part after # still in the link, so a signal sent
    // on both press and release would fail here.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, point);
    EXPECT_EQ(clicked, QStringList({"help:crop-tool#edges"}));
}

TEST(HelpTextView, TheReaderSelectsAndCopiesTextAndReachesLinksWithTheKeyboard)
{
    HelpTextView view(HelpRunsDrawing::linked);
    view.setContent(inlineText("Read [the crop article](help:crop-tool) or [export](help:export) now."),
                    {15, QFont::Normal, helpBodyText, 0});
    view.resize(500, 40);
    view.show();
    settleArticleViews();
    QStringList clicked;
    QObject::connect(&view, &HelpTextView::linkClicked, [&clicked](const QString& link) { clicked.append(link); });
    const auto pointAt = [&view](int position) {
        QTextCursor cursor(view.document());
        cursor.setPosition(position);
        return view.cursorRect(cursor).center();
    };

    // A drag selects; ending on a link after a drag opens nothing.
    QTest::mousePress(&view, Qt::LeftButton, {}, pointAt(0));
    // The move is built by hand so that it carries the left button among the buttons held down.
    // Without that it is a plain hover and selects nothing. The button that caused the event is
    // none, as for other moves.
    QMouseEvent drag(QEvent::MouseMove, pointAt(8), view.mapToGlobal(pointAt(8)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&view, &drag);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, pointAt(8));
    // Position 8 lies inside the link, so the mouse is released on it. The selection made on the
    // way is what tells this drag from a click, and the link stays unopened.
    EXPECT_EQ(view.textCursor().selectedText(), QStringLiteral("Read the"));
    EXPECT_TRUE(clicked.isEmpty());
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Read the"));
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.textCursor().selectedText(), view.toPlainText());

    // Shift with the arrows and Home/End extends the selection from the caret.
    view.setTextCursor(QTextCursor(view.document()));
    // The cursor was just replaced by a new one at the start of the document. This drops the
    // selection left by Ctrl+A, so that the extension is counted from position 0.
    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(view.textCursor().selectedText(), QStringLiteral("Re"));
    // A step by word goes to the start of the next word and so takes in the space after "Read";
    // the single step left then gives that space back.
    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(view.textCursor().selectedText(), QStringLiteral("Read "));
    QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(view.textCursor().selectedText(), QStringLiteral("Read"));
    // End goes to the end of the line. It selects the whole text here because the text stands on
    // one line at a width of 500.
    QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(view.textCursor().selectedText(), view.toPlainText());

    // Tab and Shift+Tab move between the links; Enter opens the one selected.
    view.setTextCursor(QTextCursor(view.document()));
    // The caret is back at the start with nothing selected, so the first Tab finds the first link.
    // The selection itself marks the current link, which is how the later Tab, Shift+Tab and
    // Return know where they are.
    QTest::keyClick(&view, Qt::Key_Tab);
    EXPECT_EQ(view.textCursor().selectedText(), QStringLiteral("the crop article"));
    QTest::keyClick(&view, Qt::Key_Tab);
    EXPECT_EQ(view.textCursor().selectedText(), QStringLiteral("export"));
    QTest::keyClick(&view, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(view.textCursor().selectedText(), QStringLiteral("the crop article"));
    QTest::keyClick(&view, Qt::Key_Return);
    // One entry only: moving over the links with Tab opened none of them, and Return opened the
    // selected one once.
    EXPECT_EQ(clicked, QStringList({"help:crop-tool"}));
}

// The lines of a document's first block, as text.
QStringList helpViewLines(const QTextDocument& document)
{
    QStringList lines;
    const QTextBlock block = document.begin();
    const QTextLayout* layout = block.layout();
    // Each line is cut out of the block's own text by its start and length, so the result shows
    // where lines break without adding a character. The document must have been laid out before;
    // until then the block has no lines and the list is empty.
    for (int index = 0; index < layout->lineCount(); ++index)
        lines.append(block.text().mid(layout->lineAt(index).textStart(), layout->lineAt(index).textLength()));
    return lines;
}

// A file name wider than the line breaks after a dot or before a part of its name, not at the
// last character that fits; the text the reader copies is the name as written.
TEST(HelpTextView, AFileNameTooWideForALineBreaksAtItsOwnPlacesAndCopiesWhole)
{
    HelpTextView view(HelpRunsDrawing::plain);
    view.setContent(inlineText("`ForegroundInstanceSegmentation.onnx`, the same file"), {18.2, QFont::Normal, helpBodyText, 3.9});
    view.resize(1000, view.height());
    view.show();
    settleArticleViews();
    // As wide as "ForegroundInstanceSegmen": the name's last break that fits is after "Instance".
    QTextCursor cursor(view.document());
    // "Foreground" has 10 letters and "Instance" 8, so position 24 is six letters into
    // "Segmentation". A break at the last character that fits would come there; the view has to go
    // back to 18.
    cursor.setPosition(24);
    view.resize(view.cursorRect(cursor).left() + 1, view.height());
    settleArticleViews();
    const QStringList lines = helpViewLines(*view.document());
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("ForegroundInstance")) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Segmentation."))) << lines.join(u'|').toStdString();

    // Narrower than "ForegroundInstance": after "Foreground".
    cursor.setPosition(15);
    // Position 15 is still on the first line, which now ends at 18, so its left edge measures the
    // width of "ForegroundInsta" from the start of the line. Had it wrapped to the second line,
    // the width would come out far too small.
    view.resize(view.cursorRect(cursor).left() + 1, view.height());
    settleArticleViews();
    // Only the first three lines are compared. The dot stays at the end of "Segmentation.", and
    // how the ending and the words after it share the lines below is left open.
    EXPECT_EQ(helpViewLines(*view.document()).mid(0, 3),
              QStringList({"Foreground", "Instance", "Segmentation."}));

    // The breaks belong to the layout alone. Break characters put into the text, even invisible
    // ones, would turn up in the clipboard and in toPlainText().
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ForegroundInstanceSegmentation.onnx, the same file"));
    EXPECT_EQ(view.toPlainText(), QStringLiteral("ForegroundInstanceSegmentation.onnx, the same file"));
}

// Text without a file name to break is laid out line for line as Qt's own document layout does
// it, at the same heights, and a point finds the same place in it.
TEST(HelpTextView, OtherTextIsLaidOutAndHitAsQtsOwnLayoutDoes)
{
    const char* texts[] = {
        "A long paragraph of Help text that goes on and on, with [a link](help:crop) in it, **strong** words, "
        "`code` and still more words after it so that it wraps when the view is narrow.",
        "Unbreakablewordthatisfartoowideforanynarrowcolumn and more",
        "Short",
    };
    for (const char* markdown : texts) {
        for (const HelpRunsDrawing drawing : {HelpRunsDrawing::linked, HelpRunsDrawing::plain}) {
            // At 90 points the long word of the second text is wider than the line and has to be
            // broken inside; at 600 the short text leaves most of its line empty. Each text runs
            // through both drawings and all three widths, 18 views in all.
            for (const int width : {90, 240, 600}) {
                HelpTextView view(drawing);
                view.setContent(inlineText(markdown), {19.5, QFont::Normal, helpBodyText, 7.8});
                view.resize(width, 40);
                view.show();
                settleArticleViews();
                // The clone takes over the text and its formats but not the layout object, so Qt's
                // default layout arranges it. It has no parent, and the pointer deletes it at the
                // end of each round.
                std::unique_ptr<QTextDocument> qts(view.document()->clone());
                qts->setTextWidth(width);
                const std::string name = std::string(markdown).substr(0, 12) + " at " + std::to_string(width);
                EXPECT_DOUBLE_EQ(view.document()->size().height(), qts->size().height()) << name;
                EXPECT_EQ(helpViewLines(*view.document()), helpViewLines(*qts)) << name;
                const QTextLayout* ours = view.document()->begin().layout();
                const QTextLayout* theirs = qts->begin().layout();
                // This one ends the test when it fails, because the loop below asks both layouts
                // for the same line numbers and a line beyond the count is not valid.
                ASSERT_EQ(ours->lineCount(), theirs->lineCount()) << name;
                for (int index = 0; index < ours->lineCount(); ++index)
                    EXPECT_DOUBLE_EQ(ours->lineAt(index).y(), theirs->lineAt(index).y()) << name << " line " << index;
                // The grid starts 5 points outside the text and runs up to 10 beyond it, so points
                // over the margins and past the end of lines are asked for too. There the two
                // accuracies differ: a fuzzy hit gives the nearest position, an exact one gives
                // -1.
                for (int y = -5; y < qts->size().height() + 10; y += 7) {
                    for (int x = -5; x < width + 10; x += 11) {
                        for (const Qt::HitTestAccuracy accuracy : {Qt::FuzzyHit, Qt::ExactHit})
                            EXPECT_EQ(view.document()->documentLayout()->hitTest(QPointF(x, y), accuracy),
                                      qts->documentLayout()->hitTest(QPointF(x, y), accuracy))
                                << name << " at " << x << "," << y;
                    }
                }
            }
        }
    }
}

class HelpArticleBlocksTest : public ::testing::Test {
protected:
    // The widget of the one block a Markdown text makes, shown in a column 600 points wide.
    QWidget& block(const char* markdown, double scale = 1.3)
    {
        const std::vector<HelpBlock> blocks = parseHelpBlocks(QString::fromUtf8(markdown), scale);
        // An ASSERT cannot be used in a function that returns a value, so this only records the
        // failure. The Markdown given must make one block, since front() is taken right after.
        EXPECT_EQ(blocks.size(), 1u);
        context.scale = scale;
        context.contentRoot = root.path();
        context.openArticleLink = [this](const QString& link) { opened.append(link); };
        // Replacing the holder deletes the previous block with it. A reference or pointer from an
        // earlier call is dead from here on, so a test that compares two blocks must copy what it
        // needs before it asks for the second.
        holder = std::make_unique<QWidget>();
        QWidget* widget = makeHelpArticleBlock(blocks.front(), context);
        widget->setParent(holder.get());
        widget->resize(600, widget->sizeHint().height());
        holder->resize(600, 400);
        holder->show();
        // setParent() leaves a widget hidden, so the block is shown explicitly before the events
        // run; layouts and published heights need it visible.
        widget->show();
        settleArticleViews();
        return *widget;
    }

    // Members are destroyed from the last to the first, so the holder and its widgets go before
    // the context and the list that their link callback writes to. Keep the holder last. The
    // folder stays empty, which makes any image in it missing.
    QTemporaryDir root;
    HelpBlockContext context;
    QStringList opened;
    std::unique_ptr<QWidget> holder;
};

TEST_F(HelpArticleBlocksTest, AParagraphIsLinkedTextOnlyWhenItHasALink)
{
    auto* linked = qobject_cast<HelpTextView*>(&block("See [Crop](help:crop)."));
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->drawing(), HelpRunsDrawing::linked);
    EXPECT_DOUBLE_EQ(linked->style().size, 19.5);
    EXPECT_DOUBLE_EQ(linked->style().lineSpacing, 7.8);
    // Copied because the next call of block() deletes this view.
    const HelpTextStyle linkedStyle = linked->style();
    // The signal is sent by hand, so this covers only the way from the text view through the
    // context's callback. Turning a mouse click into the signal is tested on the text view alone.
    Q_EMIT linked->linkClicked(QStringLiteral("help:crop"));
    EXPECT_EQ(opened, QStringList({"help:crop"})) << "clicks go to the page's link policy";

    auto* plain = qobject_cast<HelpTextView*>(&block("See Crop."));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->drawing(), HelpRunsDrawing::plain);
    EXPECT_EQ(plain->style(), linkedStyle) << "same font, colour and spacing";
}

TEST_F(HelpArticleBlocksTest, HeadingsAreNeverLinkedAndOnlyLevelTwoHasItsLine)
{
    const struct {
        const char* markdown;
        double size;
        bool line;
    } cases[] = {
        {"# Top [link](help:x)", 33.8, false},
        {"## Section", 26, true},
        {"### Small", 20.8, false},
        {"###### Smallest", 20.8, false},
    };
    // The sizes are 26, 20 and 16 times 1.3, and level six stays at the size of level three. The
    // first heading contains a link and is still drawn plain.
    for (const auto& each : cases) {
        QWidget& heading = block(each.markdown);
        const auto texts = heading.findChildren<HelpTextView*>();
        ASSERT_EQ(texts.size(), 1) << each.markdown;
        EXPECT_EQ(texts.front()->drawing(), HelpRunsDrawing::plain) << each.markdown;
        EXPECT_DOUBLE_EQ(texts.front()->style().size, each.size) << each.markdown;
        EXPECT_EQ(texts.front()->style().weight, QFont::DemiBold);
        EXPECT_EQ(heading.findChild<QWidget*>(QString::fromLatin1(helpHeadingLineName)) != nullptr, each.line);
    }
    // The level-2 text stands 14 points below its line, which stands 14 below the block's top.
    QWidget& section = block("## Section");
    QWidget* line = section.findChild<QWidget*>(QString::fromLatin1(helpHeadingLineName));
    HelpTextView* text = section.findChild<HelpTextView*>();
    EXPECT_EQ(line->geometry().top(), 14);
    // QRect::bottom() is the last row inside the rectangle, top + height - 1, so one more is taken
    // off to get the free space. With a line one point high at 14, bottom is 14 and text starting
    // at 29 gives 29 - 14 - 1 = 14.
    EXPECT_EQ(text->geometry().top() - line->geometry().bottom() - 1, 14);
}

TEST_F(HelpArticleBlocksTest, ListsNumberFromOneAndBulletEveryItem)
{
    const struct {
        const char* markdown;
        QStringList markers;
    } cases[] = {
        {"5. five\n6. six\n7. seven", {"1.", "2.", "3."}},
        {"- dash\n* star\n+ plus", {"\u2022", "\u2022", "\u2022"}},
    };
    // The numbers 5 to 7 in the source are dropped and counting starts at 1. The three different
    // bullet signs make one list, because block() expects a single block from the text.
    for (const auto& each : cases) {
        QStringList markers;
        for (const QLabel* marker : block(each.markdown).findChildren<QLabel*>(QString::fromLatin1(helpListMarkerName)))
            markers.append(marker->text());
        EXPECT_EQ(markers, each.markers) << each.markdown;
    }
}

TEST_F(HelpArticleBlocksTest, ATwoColumnTableHasAFixedFirstColumnStripesAndLinesBetweenBodyRows)
{
    QWidget& table = block("| Key | Action |\n|---|---|\n| A | one |\n| B | two |\n| C | three |\n| D | four |");
    const auto cells = table.findChildren<QWidget*>(QString::fromLatin1(helpTableCellName));
    // A header and four body rows of two cells make ten, listed row by row. Even indices are
    // therefore the first column, cell 0 is the header's, and cells 2, 4, 6 and 8 open the body
    // rows.
    ASSERT_EQ(cells.size(), 10);
    const int w = static_cast<int>(std::lround(helpTableFixedColumnWidth(1.3)));
    EXPECT_EQ(w, 135);
    for (int index = 0; index < cells.size(); ++index) {
        if (index % 2 == 0)
            EXPECT_EQ(cells[index]->width(), w) << index;
        else
            EXPECT_GT(cells[index]->width(), w) << "the second column takes the rest";
    }
    // A palette has a window colour even when the widget does not paint it, so the fill flag is
    // asked first. An unfilled cell gives an invalid QColor, which equals no real colour.
    auto filled = [](const QWidget* cell) { return cell->autoFillBackground() ? cell->palette().color(QPalette::Window) : QColor(); };
    EXPECT_EQ(filled(cells[0]), toQColor(helpTableHeaderBackground));
    EXPECT_EQ(filled(cells[2]), QColor()) << "first body row unfilled";
    EXPECT_EQ(filled(cells[4]), toQColor(helpTableStripe)) << "second body row striped";
    EXPECT_EQ(filled(cells[6]), QColor());
    EXPECT_EQ(filled(cells[8]), toQColor(helpTableStripe));
    // Four body rows have three gaps; a line under the header or after the last row would make the
    // count larger.
    EXPECT_EQ(table.findChildren<QWidget*>(QString::fromLatin1(helpTableLineName)).size(), 3)
        << "between body rows only";
    EXPECT_EQ(cells[0]->findChild<HelpTextView*>()->style().colour, (HelpColor{255, 255, 255}));
}

TEST_F(HelpArticleBlocksTest, OtherTablesShareTheirWidthAndRowsKeepTheirCells)
{
    QWidget& table = block("| A | B | C |\n|---|---|---|\n| 1 | 2 | 3 |\n| only |");
    const auto cells = table.findChildren<QWidget*>(QString::fromLatin1(helpTableCellName));
    ASSERT_EQ(cells.size(), 7) << "the short row has one cell";
    // Three columns share 600 points, about 200 each. With a fixed first column it would be 135
    // against some 230, far outside the tolerance of 2.
    EXPECT_NEAR(cells[0]->width(), cells[1]->width(), 2) << "no fixed column";
    const auto lines = table.findChildren<QWidget*>(QString::fromLatin1(helpTableLineName));
    ASSERT_EQ(lines.size(), 1);
    // The row below the line has one cell, yet the line goes on to the table's edge. The 3 points
    // allow for columns that differ by a rounding point.
    EXPECT_GE(lines.front()->width(), cells[0]->width() * 3 - 3) << "the line spans every header column";
}

TEST_F(HelpArticleBlocksTest, AnImageThatIsNotThereSaysSo)
{
    QWidget& missing = block("![A frame](images/nowhere.png)");
    auto* box = missing.findChild<QWidget*>(QString::fromLatin1(helpMissingImageName));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->accessibleName(), QStringLiteral("Missing Help image images/nowhere.png"));
    EXPECT_EQ(box->findChild<QLabel*>()->text(), QStringLiteral("[missing image: images/nowhere.png]"));
    // The column is 600 wide, so a box stretched to fill it would fail here.
    EXPECT_LT(box->width(), 500) << "as wide as its text";
    EXPECT_NEAR(pixelSizeOf(box->findChild<QLabel*>()->font(), *box), 16.9, 0.01);
}

TEST_F(HelpArticleBlocksTest, CodeNeverWrapsAndScrollsSideways)
{
    QWidget& code = block("```\nshort\nA line far too long for the column it stands in, much longer than six hundred "
                          "points of monospaced text could ever hold without wrapping it somewhere\n```");
    auto* scroller = code.findChild<QScrollArea*>();
    ASSERT_NE(scroller, nullptr);
    EXPECT_EQ(code.width(), 600);
    // The long line has about 150 characters and would need less than 4 points for each to fit in
    // 600. The block keeps the column's width, its label grows past it, and the scroll bar's range
    // covers the difference.
    EXPECT_GT(scroller->horizontalScrollBar()->maximum(), 0);
    auto* label = scroller->widget();
    EXPECT_GT(label->width(), 600);
    EXPECT_NEAR(pixelSizeOf(label->font(), *label), 16.9, 0.01);
}

TEST_F(HelpArticleBlocksTest, AQuoteIsOneBoxWithItsBar)
{
    auto* quote = dynamic_cast<HelpBox*>(&block("> first line\n> second line"));
    ASSERT_NE(quote, nullptr);
    EXPECT_EQ(quote->look().bar, toQColor(helpQuoteBar));
    EXPECT_DOUBLE_EQ(quote->look().barWidth, 3);
    // Both source lines join in one text view, so the bar beside them is a single piece.
    EXPECT_EQ(quote->findChildren<HelpTextView*>().size(), 1);
    EXPECT_EQ(quote->findChild<HelpTextView*>()->style().colour, helpSecondaryTextNSColor);
}

// An article in the Help window over fixture topics.
class HelpArticlePageTest : public ::testing::Test {
protected:
    // The file has to exist before open() loads the topics. The bench, a member, is already built
    // when this body runs, so its folder can be written to. The title is block 0 and the
    // introduction block 1, so paragraph 0 is "@2"; the heading put in before paragraph 25 shifts
    // the later ones by one more.
    HelpArticlePageTest()
    {
        QString body = QStringLiteral("# Long Article\n\nIntro with [a jump](help:long-article#far-away).\n\n");
        for (int index = 0; index < 60; ++index) {
            if (index == 25)
                body += QStringLiteral("## Far Away\n\n");
            body += QStringLiteral("Paragraph %1 of the long article, with enough words to take a line.\n\n").arg(index);
        }
        test::writeFile(bench.root.path(), "Help/Topics/long-article.md",
                        ("<!-- title: Long Article -->\n<!-- order: 50 -->\n" + body).toUtf8());
    }

    // The order matters: the window is shown, then the topics are loaded, then the page's delayed
    // steps run. Only after that are the elements in place and a reading position recorded. The
    // tests reach content() and model() only after this call.
    HelpTopicView& open(const QString& topicId)
    {
        HelpWindowController::show(topicId);
        bench.finishLoading();
        settleArticleViews();
        HelpTopicView* page = content().articlePage();
        EXPECT_NE(page, nullptr);
        return *page;
    }
    HelpContentView& content() { return HelpWindowController::shared()->contentView(); }
    HelpWindowModel& model() { return HelpWindowController::shared()->model(); }

    HelpWindowTestBench bench;
};

TEST_F(HelpArticlePageTest, EveryElementCarriesItsScrollTargetInAColumnAtMost720Wide)
{
    HelpTopicView& page = open(QStringLiteral("tone-curve"));
    QStringList targets;
    for (const auto& [element, target] : page.elements())
        targets.append(target);
    // Headings use their own anchor but still count as blocks, which is why the paragraphs have
    // the odd numbers 1, 3, 5 and 7. The marker at the top comes before block 0 and has no number.
    EXPECT_EQ(targets, QStringList({"tone-curve@top", "tone-curve#tone-curve", "tone-curve@1", "tone-curve#moving-points",
                                    "tone-curve@3", "tone-curve#removing-points", "tone-curve@5",
                                    "tone-curve#reset-undo", "tone-curve@7"}));
    EXPECT_LE(page.column().width(), 720);
    EXPECT_EQ(page.homeHero(), nullptr) << "the card is the home topic's";
    EXPECT_EQ(page.elements().front().first->height(), 1);
    // At the top: the marker is below the 24-point line, and is what is read.
    EXPECT_DOUBLE_EQ(page.topEdgeOf(*page.elements().front().first), 28);
    EXPECT_EQ(model().readingPositions().at(QStringLiteral("tone-curve")), QStringLiteral("tone-curve@top"));
}

TEST_F(HelpArticlePageTest, AHelpLinkScrollsToItsHeadingAndBackReturnsToTheRecordedPlace)
{
    HelpTopicView& page = open(QStringLiteral("long-article"));
    QWidget* heading = page.elementWithTarget(QStringLiteral("long-article#far-away"));
    ASSERT_NE(heading, nullptr);
    openLinkFromHelp(&model(), QStringLiteral("help:long-article#far-away"));
    settleArticleViews();
    EXPECT_EQ(content().articlePage(), &page) << "the same topic keeps its page";
    EXPECT_GT(page.verticalScrollBar()->value(), 0);
    // The heading is brought exactly to the top edge. That is above the reading line, while the
    // next paragraph is still below it, so the heading becomes the recorded position.
    EXPECT_DOUBLE_EQ(page.topEdgeOf(*heading), 0);
    EXPECT_EQ(model().readingPositions().at(QStringLiteral("long-article")), QStringLiteral("long-article#far-away"));

    // Read elsewhere, go to another topic and come back.
    QWidget* middle = page.elementWithTarget(QStringLiteral("long-article@14"));
    ASSERT_NE(middle, nullptr);
    // The reader drags the scroll bar.
    page.verticalScrollBar()->setSliderPosition(middle->mapTo(page.widget(), QPoint()).y() - 10);
    // A drag reaches the bar as a slider action, and this call emits actionTriggered as a drag
    // does; setValue() would not. The target was set 10 points above the element, which puts the
    // element's top at 10, within the reading line at 24.
    page.verticalScrollBar()->triggerAction(QAbstractSlider::SliderMove);
    EXPECT_EQ(model().readingPositions().at(QStringLiteral("long-article")), QStringLiteral("long-article@14"));
    model().openTopic(QStringLiteral("crop-tool"));
    settleArticleViews();
    model().goBack();
    settleArticleViews();
    // The page is asked for again because another topic was shown in between, and the earlier
    // reference may no longer be the page on show.
    HelpTopicView* back = content().articlePage();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->topic().id, QStringLiteral("long-article"));
    // What is recorded is the element and not the scroll offset, so it returns to the top edge at
    // 0 although it stood at 10 when the reader left.
    EXPECT_DOUBLE_EQ(back->topEdgeOf(*back->elementWithTarget(QStringLiteral("long-article@14"))), 0);
}

TEST_F(HelpArticlePageTest, ANewTextScaleDrawsThePageAgainInPlace)
{
    HelpTopicView& page = open(QStringLiteral("long-article"));
    model().navigate(QStringLiteral("long-article"), QStringLiteral("long-article@40"), false);
    settleArticleViews();
    // An element may be the text view itself or a widget around one, and findChild() does not look
    // at the widget it is called on, so both cases are tried. The element is looked up anew on
    // each call, since drawing the page again may replace it.
    const auto sizeOfFirstParagraph = [&page] {
        return page.elementWithTarget(QStringLiteral("long-article@1"))->findChild<HelpTextView*>() ?
                   page.elementWithTarget(QStringLiteral("long-article@1"))->findChild<HelpTextView*>()->style().size :
                   qobject_cast<HelpTextView*>(page.elementWithTarget(QStringLiteral("long-article@1")))->style().size;
    };
    EXPECT_DOUBLE_EQ(sizeOfFirstParagraph(), 19.5);
    // The slider counts in percent, so 200 is a scale of 2.0 and the paragraph grows from 19.5 to
    // 30 points. The blocks above grow as well, so keeping the old scroll offset would leave
    // another paragraph at the top.
    content().textScaleSlider().setValue(200);
    settleArticleViews();
    EXPECT_EQ(content().articlePage(), &page);
    EXPECT_DOUBLE_EQ(page.textScale(), 2.0);
    EXPECT_DOUBLE_EQ(sizeOfFirstParagraph(), 30);
    EXPECT_DOUBLE_EQ(page.topEdgeOf(*page.elementWithTarget(QStringLiteral("long-article@40"))), 0)
        << "the reader's place is kept";
}

TEST_F(HelpArticlePageTest, TheHomeCardGreetsOffersTheCategoriesAndOpensTopicsFromTheirTop)
{
    HelpTopicView& page = open(QStringLiteral("help-home"));
    HelpHomeHero* hero = page.homeHero();
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->welcomeTitle().text(), QStringLiteral("Welcome to Quessel"));
    EXPECT_NEAR(pixelSizeOf(hero->welcomeTitle().font(), *hero), 39, 0.01);
    EXPECT_EQ(hero->introduction().toPlainText(), QStringLiteral("Everything about turning negatives into pictures."));
    EXPECT_EQ(hero->featuredLesson(), nullptr) << "no featured lesson topic";
    // The hero stands between the marker and the first block, 14 points from each.
    const QWidget* marker = page.elements()[0].first;
    const QWidget* firstBlock = page.elements()[1].first;
    EXPECT_EQ(hero->geometry().top() - marker->geometry().bottom() - 1, 14);
    EXPECT_EQ(firstBlock->geometry().top() - hero->geometry().bottom() - 1, 14);

    // Name and tooltip are joined with a bar, so that one comparison covers both texts, the number
    // of cards and their order.
    QStringList cards;
    for (const HelpCardButton* card : hero->categoryCards())
        cards.append(card->accessibleName() + u'|' + card->toolTip());
    EXPECT_EQ(cards, QStringList({"Getting Started: Getting Started|Open Getting Started",
                                  "Tools and Controls: Tone Curve|Open Tone Curve",
                                  "Shortcuts and Glossary: Keyboard Shortcuts|Open Keyboard Shortcuts"}));
    // 44 points of the hero's width are not available to the grid; the rest decides the number of
    // columns.
    EXPECT_EQ(hero->gridColumns(), helpHomeGridColumns(hero->width() - 44));
    for (const HelpCardButton* card : hero->categoryCards())
        EXPECT_GE(card->height(), 78);

    // A place recorded in that topic would be used if the card opened it the way going back does.
    // The empty anchor below shows that the card ignores it. Card 1 is the one for this topic.
    model().recordReadingPosition(QStringLiteral("tone-curve"), QStringLiteral("tone-curve#reset-undo"));
    hero->categoryCards()[1]->click();
    EXPECT_EQ(model().selectedTopicId(), QStringLiteral("tone-curve"));
    // Stops the test when there is no request, because reading the anchor through an empty
    // optional is undefined.
    ASSERT_TRUE(model().scrollRequest());
    EXPECT_EQ(model().scrollRequest()->anchor, std::nullopt) << "opened from its top";
    model().goBack();
    EXPECT_EQ(model().selectedTopicId(), QStringLiteral("help-home"));
}

// Pictures of the home page and of an article with every kind of block, for a reviewer.
TEST_F(HelpArticlePageTest, SavesPicturesOfTheHomePageAndAnArticle)
{
    // Written before open(), which loads the topics. The list that starts at 3 and the picture
    // that is not in the folder also bring the renumbering and the missing image box into the
    // picture.
    test::writeFile(bench.root.path(), "Help/Topics/every-block.md",
                    "<!-- title: Every Block -->\n<!-- order: 5 -->\n<!-- category: troubleshooting -->\n"
                    "# Every Block\n\nA paragraph with **strong**, *soft* and `code` text and "
                    "[a link to the crop tool](help:crop-tool).\n\n## A Section\n\n> A quote that runs over "
                    "more than one line of the column, so that its bar spans both.\n\n- one\n- two\n\n"
                    "3. first\n4. second\n\n```\nquessel --export tiff\n```\n\n| Key | Action |\n|---|---|\n"
                    "| Ctrl+Z | Undo |\n| Ctrl+Shift+Z | Redo |\n| Ctrl+F | Search Help |\n\n---\n\n"
                    "![A missing picture](nowhere.png)\n");
    open(QStringLiteral("help-home"));
    const test::ScreenshotFile home("help-home.png");
    // grab() paints the window into a pixmap without needing a visible screen. Only the saving is
    // tested; what the pictures show is left to the eye.
    EXPECT_TRUE(HelpWindowController::shared()->window().grab().save(home.path()));
    model().openTopic(QStringLiteral("every-block"));
    settleArticleViews();
    const test::ScreenshotFile article("help-article.png");
    EXPECT_TRUE(HelpWindowController::shared()->window().grab().save(article.path()));
}

TEST(HelpHomeHero, TheFeaturedLessonAndTheDefaultIntroduction)
{
    HelpWindowTestBench bench;
    // The summary is there but empty, and the hero then falls back on its built-in introduction.
    // Order 0 puts this topic first, which the front() below relies on.
    test::writeFile(bench.root.path(), "Help/Topics/help-home.md",
                    "<!-- title: Quessel Help -->\n<!-- order: 0 -->\n<!-- summary: -->\n# Quessel Help\n");
    test::writeFile(bench.root.path(), "Help/Topics/portrait-subject-and-healing.md",
                    "<!-- title: Portrait Lesson -->\n<!-- category: reference -->\n<!-- summary: Heal a portrait. -->\n"
                    "# Portrait\n");
    // This test builds its own model and hero, with no window or controller, so the hero's clicks
    // have to act on the model directly.
    HelpWindowModel model(bench.runtime, bench.source(), std::nullopt);
    bench.finishLoading(model);
    HelpHomeHero hero(model.topics().front(), 1.3, model);
    // 676 + 44 is the full column of 720. The grid gets 676, room for three columns (654) but not
    // for four (876). At a width of 300 it gets 256, which is one column.
    hero.resize(676 + 44, 600);
    hero.show();
    settleArticleViews();
    EXPECT_EQ(hero.introduction().toPlainText(),
              QStringLiteral("Learn a dependable workflow, then go deeper when the photograph asks for it."));
    ASSERT_NE(hero.featuredLesson(), nullptr) << "featured whatever its category";
    EXPECT_EQ(hero.featuredLesson()->toolTip(), QStringLiteral("Open Portrait Lesson"));
    EXPECT_EQ(hero.featuredLesson()->accessibleName(), QStringLiteral("Featured lesson: Portrait Lesson"));
    EXPECT_EQ(hero.gridColumns(), 3);
    hero.resize(300, 600);
    settleArticleViews();
    EXPECT_EQ(hero.gridColumns(), 1) << "narrower: fewer columns";
    hero.featuredLesson()->click();
    EXPECT_EQ(model.selectedTopicId(), QStringLiteral("portrait-subject-and-healing"));
}

}  // namespace
}  // namespace quessel
