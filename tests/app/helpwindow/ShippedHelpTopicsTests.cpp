// The Help topics the program ships, read from its compiled-in resources (":/help") with the
// loader the Help window uses: every topic the program opens or prefers exists, each declares a
// category, its images and Help links lead somewhere, no stray Markdown file becomes a topic, and
// Help home opens on the shipped home topic with its welcome card.
#include "helpwindow/HelpWindowTestBench.h"

#include "app/help/HelpArticleBlocks.h"
#include "app/help/HelpContentRules.h"
#include "app/help/HelpContentView.h"
#include "app/help/HelpHomeHero.h"
#include "app/help/HelpTextLayout.h"
#include "app/help/HelpTextView.h"
#include "app/help/HelpTopicView.h"
#include "app/help/HelpWindow.h"
#include "app/help/HelpWindowController.h"
#include "app/help/core/HelpBlockParser.h"
#include "app/help/core/HelpCategory.h"
#include "app/help/core/HelpFileNames.h"
#include "app/help/core/HelpFrontMatter.h"
#include "app/help/core/HelpImages.h"
#include "app/help/core/HelpLink.h"
#include "app/help/core/HelpTopicFiles.h"
#include "app/help/core/HelpWindowModel.h"
#include "app/viewkit/QuesselStyle.h"
#include "support/ScreenshotFile.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QSlider>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace quessel {
namespace {

// Lets the window come to rest: handling one posted event often posts another, as a resize leads
// to a layout request and that to a repaint. Call it after a change to the window and before
// reading geometry or grabbing a picture, or the result may show the old state.
void settleShippedTopics()
{
    // The number of rounds is fixed and nothing checks that the queue is empty, so a chain of
    // events that needs more than twelve rounds would still be under way on return.
    for (int round = 0; round < 12; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// A function-local static, made on the first call and kept until the program ends, so the tests
// here share one content source and may hold references to it.
const HelpContentSource& shippedContent()
{
    static const HelpContentSource content = HelpWindowController::applicationContent();
    return content;
}

// Loads the topics once and shares them. The vector is const and never reloaded, which is what
// keeps the pointers handed out by shippedTopic() valid for the whole run.
const std::vector<HelpTopic>& shippedTopics()
{
    static const std::vector<HelpTopic> topics = loadHelpTopics(shippedContent());
    return topics;
}

// Searches in the loader's order and returns the first match, or null when no topic has the id.
// Test the result before using it unless the id is already known to ship.
const HelpTopic* shippedTopic(const QString& id)
{
    for (const HelpTopic& topic : shippedTopics()) {
        if (topic.id == id)
            return &topic;
    }
    return nullptr;
}

// Works for resource paths (":/...") and for files on disk alike. The check is an EXPECT because
// an ASSERT needs a function returning void; after a failed open the test is marked failed and
// goes on with whatever readAll() gives.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// The texts of a block that can hold links: headings, paragraphs, quotes, list items, table
// cells and image captions.
std::vector<const HelpAttributedText*> linkableTexts(const HelpBlock& block)
{
    // The pointers lead into the block itself, so they hold only while the caller keeps that block
    // alive. The loops over parseHelpBlocks() do so, since the temporary vector lives as long as
    // the loop.
    std::vector<const HelpAttributedText*> texts;
    if (const auto* heading = std::get_if<HelpHeading>(&block))
        texts.push_back(&heading->text);
    else if (const auto* paragraph = std::get_if<HelpParagraph>(&block))
        texts.push_back(&paragraph->text);
    else if (const auto* quote = std::get_if<HelpBlockquote>(&block))
        texts.push_back(&quote->text);
    else if (const auto* list = std::get_if<HelpUnorderedList>(&block))
        for (const HelpAttributedText& item : list->items)
            texts.push_back(&item);
    else if (const auto* ordered = std::get_if<HelpOrderedList>(&block))
        for (const HelpAttributedText& item : ordered->items)
            texts.push_back(&item);
    else if (const auto* table = std::get_if<HelpTable>(&block)) {
        // Header cells are stored apart from the rows, so both have to be walked or the links in
        // one of them would go unchecked.
        for (const HelpAttributedText& header : table->headers)
            texts.push_back(&header);
        for (const auto& row : table->rows)
            for (const HelpAttributedText& cell : row)
                texts.push_back(&cell);
    } else if (const auto* image = std::get_if<HelpImage>(&block)) {
        // The caption is optional; an image without one adds nothing, and its picture is checked
        // separately by the test that walks the blocks.
        if (image->caption)
            texts.push_back(&*image->caption);
    }
    // A block of any other kind falls through the chain and yields an empty list, so callers can
    // loop over the result without asking what kind it was.
    return texts;
}

// Topic ids the sources hand to a help button, an inline tool block or the Help window.
std::set<QString> topicIdsNamedInTheSources()
{
    // Finds a call followed by a string literal, bare or wrapped in QStringLiteral( or QString(.
    // For InlineToolBlock the first argument is skipped up to its comma, so the literal must come
    // second. HelpWindowController::show("every-control") yields every-control, while an id passed
    // in a variable is not found. The raw strings need the delimiter "re" because the pattern
    // itself contains a closing parenthesis followed by a quote.
    const QRegularExpression named(QStringLiteral(
        R"re((?:ContextualHelpButton\(|InlineToolBlock\([^,;]+,|HelpWindowController::show\()\s*)re"
        R"re((?:QStringLiteral\(|QString\()?\s*"([^"]+)")re"));
    // A set, because the same topic may be opened from several places and needs looking up once.
    std::set<QString> ids;
    // The sources are read from disk while the test runs, so the source tree has to be present at
    // the path compiled in through QUESSEL_SOURCE_DIR.
    QDirIterator files(QStringLiteral(QUESSEL_SOURCE_DIR "/app"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString text = QString::fromUtf8(fileBytes(files.next()));
        // Matching runs over the whole file rather than line by line, so a call whose arguments
        // are wrapped onto the next line is found too. Group 1 is the id without its quotes.
        auto matches = named.globalMatch(text);
        while (matches.hasNext())
            ids.insert(matches.next().captured(1));
    }
    return ids;
}

// Checks the topics from two sides: a fixed table of ids with their categories, and the ids
// scanned from the program's own sources. The scan catches a newly added help button whose topic
// was forgotten; the table also catches a topic that moved to another category.
TEST(ShippedHelpTopics, EveryTopicTheProgramOpensOrPrefersIsShippedInItsCategory)
{
    using enum HelpCategory;
    // The ids with a default category, the featured topic of each category and the help
    // buttons' topics.
    const std::map<QString, HelpCategory> expected = {
        {"help-home", gettingStarted},
        {"getting-started", gettingStarted},
        {"converting-negatives", gettingStarted},
        {"film-types-and-profiles", reference},
        {"tone-color-denoise", reference},
        {"tone-curve", reference},
        {"acknowledgments", resources},
        {"editing-shortcuts-glossary", resources},
        {"portrait-troubleshooting", troubleshooting},
        {"portrait-subject-and-healing", lessons},
        {"every-control", reference},
        {"shortcuts", resources},
        {"subject-mask-controls", reference},
        {"straighten-crop-dock", reference},
        {"healing-controls", reference},
        {"reduce-noise-preserve-detail", reference},
        {"local-tone-controls", reference},
    };
    // Stops at once when nothing was loaded, so that an absent resource is reported as such and
    // not as the first missing id of the table.
    ASSERT_FALSE(shippedTopics().empty()) << "no topics under :/help";
    for (const auto& [id, category] : expected) {
        const HelpTopic* topic = shippedTopic(id);
        // An ASSERT, since the lines below read through the pointer.
        ASSERT_NE(topic, nullptr) << id.toStdString() << " is not shipped";
        EXPECT_EQ(topic->category, category) << id.toStdString();
        EXPECT_FALSE(topic->title.isEmpty()) << id.toStdString();
        EXPECT_FALSE(topic->summary.isEmpty()) << id.toStdString();
    }
    const std::set<QString> named = topicIdsNamedInTheSources();
    // Without a known id to look for, a wrong path or a pattern that matches nothing would give an
    // empty set, and the loop below would pass without checking anything.
    EXPECT_TRUE(named.count(QStringLiteral("subject-mask-controls"))) << "the sources were read";
    for (const QString& id : named)
        EXPECT_NE(shippedTopic(id), nullptr) << id.toStdString() << " is opened by the program but not shipped";

    // insert() reports false in second when the id is already there. Ids must be unique because a
    // search such as shippedTopic() stops at the first match and would never reach the second
    // topic.
    std::set<QString> ids;
    for (const HelpTopic& topic : shippedTopics())
        EXPECT_TRUE(ids.insert(topic.id).second) << "two topics share the id " << topic.id.toStdString();
}

// Reads the raw files next to the loaded topics, since what is checked here, line endings and
// front matter keys, is a matter of the file and not of the finished topic.
TEST(ShippedHelpTopics, EveryTopicFileDeclaresACategoryThatParsesAndUsesLineFeedsOnly)
{
    const QStringList files = helpTopicFileURLs(shippedContent().root);
    ASSERT_FALSE(files.isEmpty());
    // A file that the loader dropped would make the topic list shorter than the file list, so
    // equal counts show that none was lost on the way.
    EXPECT_EQ(shippedTopics().size(), std::size_t(files.size())) << "every file parses as UTF-8";
    for (const QString& file : files) {
        const QByteArray bytes = fileBytes(file);
        // Looked for in the bytes as stored, before any decoding or parsing could alter the line
        // endings.
        EXPECT_FALSE(bytes.contains('\r')) << file.toStdString() << " has a carriage return";
        const HelpFrontMatter frontMatter = splitHelpFrontMatter(QString::fromUtf8(bytes));
        const QString category = frontMatter.values.value(QStringLiteral("category"));
        // The value is put in lower case first, so a file may write Reference or reference; the
        // test is about the word, not its capitals.
        EXPECT_TRUE(helpCategoryFromString(category.toLower()))
            << file.toStdString() << " declares the category \"" << category.toStdString() << '"';
        // A topic-id key would be a second source for the id beside the file name, and the two
        // could come to disagree.
        EXPECT_FALSE(frontMatter.values.contains(QStringLiteral("topic-id")))
            << file.toStdString() << ": the file name is the topic's id";
    }
}

TEST(ShippedHelpTopics, EveryImageResolvesAndEveryHelpLinkReachesATopicAndItsHeading)
{
    // The anchors of all topics are gathered before any link is checked, because a link may point
    // to a topic that comes later in the list. A topic gets an entry here with its first heading,
    // so a link to a topic without headings counts as leading nowhere.
    std::map<QString, std::set<QString>> anchors;
    for (const HelpTopic& topic : shippedTopics()) {
        // Both passes parse with the same second argument, so that the anchors collected here come
        // from the same reading of the body as the links checked below.
        for (const HelpBlock& block : parseHelpBlocks(topic.body, 1)) {
            if (const auto* heading = std::get_if<HelpHeading>(&block))
                anchors[topic.id].insert(heading->anchor);
        }
    }
    int helpLinks = 0;
    for (const HelpTopic& topic : shippedTopics()) {
        const std::string where = topic.id.toStdString();
        for (const HelpBlock& block : parseHelpBlocks(topic.body, 1)) {
            if (const auto* image = std::get_if<HelpImage>(&block)) {
                EXPECT_TRUE(helpImageURL(shippedContent().root, image->reference))
                    << where << ": no picture " << image->reference.toStdString();
                // The sizes are keyed by the reference exactly as it is written in the Markdown,
                // so a picture can resolve above and still fail here when its size is not stated
                // under that same reference.
                EXPECT_TRUE(topic.imageAspectRatios.count(image->reference))
                    << where << ": " << image->reference.toStdString() << " states no size";
            }
            for (const HelpAttributedText* text : linkableTexts(block)) {
                for (const HelpTextRun& run : text->runs) {
                    // A text is cut into runs, and those without a link are plain words.
                    if (run.link.isEmpty())
                        continue;
                    const std::optional<HelpLinkTarget> target = parseHelpLink(run.link);
                    // A link that does not parse as a Help link is accepted as a web address, but
                    // only over https. A misspelt Help link lands here as well and fails for the
                    // same reason.
                    if (!target) {
                        EXPECT_TRUE(run.link.startsWith(QStringLiteral("https://")))
                            << where << ": a link Help cannot follow: " << run.link.toStdString();
                        continue;
                    }
                    ++helpLinks;
                    // Has to come before the use of operator[] below, which would quietly add an
                    // empty entry for an unknown topic. Being an ASSERT, it ends the test at the
                    // first link to a topic that is not there.
                    ASSERT_TRUE(anchors.count(target->topicId)) << where << ": " << run.link.toStdString();
                    // A link without a fragment opens the topic at its top, so there is no heading
                    // to look for.
                    if (target->fragment) {
                        EXPECT_TRUE(anchors[target->topicId].count(*target->fragment))
                            << where << ": no heading " << run.link.toStdString();
                    }
                }
            }
        }
    }
    // Guards against a parser that stops producing links, in which case the loops above would have
    // nothing to check and would pass.
    EXPECT_GT(helpLinks, 0) << "the links were read";
}

// The loader reads ".md" files at the top of ":/help" and in Help/Topics, Topics and Help: every
// one it finds becomes a topic. The shipped topics live in Topics/ alone, all of them compiled in.
TEST(ShippedHelpTopics, NoStrayMarkdownFileLiesWhereTheLoaderLooks)
{
    // Compares two listings, the Markdown files in the source tree and the topic files the loader
    // finds in the resources. A file missing from the resource list shows up in the first alone;
    // one read from elsewhere shows up in the second.
    const QString sourceRoot = QStringLiteral(QUESSEL_SOURCE_DIR "/resources/help");
    QStringList inSources;
    QDirIterator sources(sourceRoot, {QStringLiteral("*.md")}, QDir::Files, QDirIterator::Subdirectories);
    while (sources.hasNext()) {
        const QString relative = QDir(sourceRoot).relativeFilePath(sources.next());
        // "Topics/" is seven characters long, so mid(7) is the path below it.
        // "Topics/shortcuts.md" leaves "shortcuts.md" and passes; "Topics/old/notes.md" leaves
        // "old/notes.md", whose slash shows a deeper folder.
        EXPECT_TRUE(relative.startsWith(QStringLiteral("Topics/")) && !relative.mid(7).contains(u'/'))
            << relative.toStdString() << " is not in Topics/";
        inSources.append(QFileInfo(relative).fileName());
    }
    QStringList loaded;
    for (const QString& file : helpTopicFileURLs(shippedContent().root)) {
        EXPECT_TRUE(file.startsWith(QStringLiteral(":/help/Topics/"))) << file.toStdString();
        loaded.append(QFileInfo(file).fileName());
    }
    // The two listings come in orders of their own, so they are sorted before they are compared.
    // They stay lists rather than sets, so a name that occurs twice on one side still makes them
    // differ.
    inSources.sort();
    loaded.sort();
    EXPECT_EQ(loaded, inSources) << "every topic file is compiled in, and nothing else is read";
}

// Topics speak of this computer, its File Manager and Ctrl shortcuts.
TEST(ShippedHelpTopics, TopicsUseThisSystemsWords)
{
    // The two code points are the Command and Shift key signs. The word boundaries and the
    // matching of case keep ordinary words out: "Macro" does not match Mac, and "command" passes,
    // since the last two forms need a capital and a following hyphen or plus sign.
    const QRegularExpression foreign(QStringLiteral(R"(\x{2318}|\x{21E7}|\bFinder\b|\bmacOS\b|\bMac\b|\bCmd\b|Command-|Command\+)"));
    for (const QString& file : helpTopicFileURLs(shippedContent().root)) {
        // The whole file is searched, so the title and summary in the front matter are held to the
        // same rule as the body.
        const QRegularExpressionMatch match = foreign.match(QString::fromUtf8(fileBytes(file)));
        EXPECT_FALSE(match.hasMatch()) << file.toStdString() << ": " << match.captured().toStdString();
    }
}

// Runs the real Help window on the shipped content and follows it from opening to the home page,
// then on to an article, saving a picture of both.
TEST(ShippedHelpTopics, HelpHomeOpensOnTheShippedHomeTopicWithItsWelcomeCard)
{
    test::HelpWindowTestBench bench(false);
    // The environment takes pointers to the bench's members, so it must be set before the window
    // is shown and the bench must outlive its use. The content is the shipped one, while runtime,
    // preferences and settings stay those of the bench.
    HelpWindowController::setEnvironment({&bench.runtime, shippedContent(), &bench.preferences, &bench.settings});
    // No topic is asked for, so the choice of help-home checked below is the window's own.
    HelpWindowController::show(std::nullopt);
    bench.finishLoading();
    settleShippedTopics();
    HelpWindowController* controller = HelpWindowController::shared();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->model().selectedTopicId(), QStringLiteral("help-home"));
    HelpTopicView* page = controller->contentView().articlePage();
    ASSERT_NE(page, nullptr);
    HelpHomeHero* hero = page->homeHero();
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(hero->featuredLesson(), nullptr) << "the featured lesson ships";
    // The card is recognised by its tool tip, "Open " followed by the topic's title. The title is
    // taken from the loaded topic, so rewording it in the Markdown does not break the test.
    EXPECT_EQ(hero->featuredLesson()->toolTip(),
              QStringLiteral("Open ") + shippedTopic(QStringLiteral("portrait-subject-and-healing"))->title);
    QStringList cards;
    for (const HelpCardButton* card : hero->categoryCards())
        cards.append(card->toolTip());
    // The ids stand in the order in which the home page lists its categories: getting started,
    // lessons, reference, troubleshooting, resources. The comparison below includes that order, so
    // moving a category means moving its id here.
    QStringList featured;
    for (const char* id : {"getting-started", "portrait-subject-and-healing", "every-control",
                           "portrait-troubleshooting", "shortcuts"})
        featured.append(QStringLiteral("Open ") + shippedTopic(QString::fromLatin1(id))->title);
    EXPECT_EQ(cards, featured) << "each category's card opens its preferred topic";

    const test::ScreenshotFile home("help-home-shipped.png");
    EXPECT_TRUE(controller->window().grab().save(home.path()));
    // Goes through the model instead of a click; the events have to be settled again before the
    // grab, or the picture could still show the home page.
    controller->model().openTopic(QStringLiteral("every-control"));
    settleShippedTopics();
    const test::ScreenshotFile article("help-article-shipped.png");
    EXPECT_TRUE(controller->window().grab().save(article.path()));
}

// The lines of a table cell's text that end inside a word, where no line may break, unless the
// word is a file name (which breaks where its column is too narrow for it) and the line ends at
// one of the name's own breaks, or none of them lies on the line.
QStringList shippedCellLinesEndingInsideAWord(const HelpTextView& text)
{
    // Walks the laid-out lines, not the plain text, so the document must already have its final
    // width. For each line end the question is whether the text may break there, and if not,
    // whether the word being cut is a file name.
    QStringList broken;
    for (QTextBlock block = text.document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, block.text());
        // Stops one short of the last line, which ends because the text does and not because of a
        // break. A block of a single line is skipped altogether.
        for (int index = 0; index + 1 < layout->lineCount(); ++index) {
            const QTextLine line = layout->lineAt(index);
            // Counted from the start of the block and one past the line's last character: a line
            // starting at 12 with 9 characters ends at 21, and its last character is at 20.
            const int end = line.textStart() + line.textLength();
            breaks.setPosition(end);
            // A line that ends in a space ends between words (after "[ " too, where the
            // Unicode rules would keep the bracket with the next word).
            if (breaks.isAtBoundary() || block.text().at(end - 1).isSpace())
                continue;
            const int wordStart = static_cast<int>(breaks.toPreviousBoundary());
            // Each search moves the finder, so it is set back to the line's end for both searches
            // to start from the same place.
            breaks.setPosition(end);
            const int wordEnd = static_cast<int>(breaks.toNextBoundary());
            const QString lineText = block.text().mid(line.textStart(), line.textLength());
            if (!isHelpFileNameInBlock(block, wordStart, wordEnd)) {
                broken.append(lineText);
                continue;
            }
            // The name's breaks are counted from the start of the name, the line's ends from the
            // start of the block; wordStart converts between them. Say a name starts at 10 and may
            // break at 6 and 11, which is 16 and 21 in the block. A line ending at 21 is accepted.
            // One ending at 19 is reported when 16 lies on it. If 11 were the only break, ending
            // at 19 would be accepted, as no better place was on the line.
            const std::vector<qsizetype> nameBreaks =
                helpFileNameBreaks(QStringView(block.text()).mid(wordStart, wordEnd - wordStart));
            const auto onTheLine = [&](qsizetype nameBreak) {
                // A break exactly at the line's start does not count: that is where the line
                // before ended, so it could not have ended this one.
                return wordStart + nameBreak > line.textStart() && wordStart + nameBreak <= end;
            };
            const bool atItsOwnBreak = std::find(nameBreaks.begin(), nameBreaks.end(), end - wordStart) != nameBreaks.end();
            if (!atItsOwnBreak && std::any_of(nameBreaks.begin(), nameBreaks.end(), onTheLine))
                broken.append(lineText + QStringLiteral(" (not at the name's last break on the line)"));
        }
    }
    return broken;
}

// The shipped topics that hold a table.
QStringList shippedTopicsWithTables()
{
    QStringList ids;
    for (const HelpTopic& topic : shippedTopics()) {
        const std::vector<HelpBlock> blocks = parseHelpBlocks(topic.body, 1);
        // Parsed again from the body, so a topic gains or loses its place in the table test simply
        // by what its Markdown holds.
        if (std::any_of(blocks.begin(), blocks.end(),
                        [](const HelpBlock& block) { return std::holds_alternative<HelpTable>(block); }))
            ids.append(topic.id);
    }
    return ids;
}

// Whether a table's ordinary words fit side by side: each column's widest ordinary word, with its
// cells' narrowest padding, together no wider than the table. Where they do not (the largest Help text in
// the narrowest window), some word has to break.
bool shippedTableWordsFit(const QWidget& table, const QList<QWidget*>& cells)
{
    std::map<int, double> widestByColumn;
    for (const QWidget* cell : cells) {
        // The list holds the cells of the whole page, and a page may have several tables; the
        // parent tells which cells belong to this one. Cells of one column share their left edge,
        // so x() serves as the column's key. A new map entry starts at zero, ready for the
        // maximum.
        if (cell->parentWidget() == &table) {
            double& widest = widestByColumn[cell->x()];
            widest = std::max(widest, cell->findChild<HelpTextView*>()->longestWords().word);
        }
    }
    double needed = 0;
    // Widths are rounded up per column before they are added. Two columns whose widest words
    // measure 80.3 and 120 need 81 + 120 = 201 plus four side paddings.
    for (const auto& [column, widest] : widestByColumn)
        needed += std::ceil(widest) + 2 * helpTableCellNarrowestSidePadding;
    return needed <= table.width() - 2;
}

// Every table of every shipped topic breaks no word but a file name, at every text size of the
// program, at the smallest and largest Help text, and at the window's first size and at its
// narrowest, wherever its ordinary words fit side by side.
TEST(ShippedHelpTopics, TablesBreakNoWordButAFileName)
{
    const QStringList ids = shippedTopicsWithTables();
    // Makes sure that the topic with the long file names is among those tested, since it is the
    // case that the file name exception exists for.
    ASSERT_TRUE(ids.contains(QStringLiteral("portrait-troubleshooting"))) << "the table of model files";
    test::HelpWindowTestBench bench(false);
    HelpWindowController::setEnvironment({&bench.runtime, shippedContent(), &bench.preferences, &bench.settings});
    QuesselStyle* style = QuesselStyle::ofApplication();
    // The style belongs to the application and is shared with other tests, so its size is
    // remembered here and put back at the end. Where the application runs under another style the
    // pointer is null and the settings alone are changed.
    const TextSizeStep styleSize = style ? style->textSize() : TextSizeStep::small;
    int checked = 0;
    int tooNarrow = 0;
    for (const TextSizeStep step : {TextSizeStep::small, TextSizeStep::medium, TextSizeStep::large,
                                    TextSizeStep::extraLarge}) {
        bench.settings.setTextSize(step);
        if (style)
            style->setTextSize(step);
        for (const QString& id : ids) {
            // Each topic is shown in a window opened afresh, because the loop closes it at its
            // end; the size checks below depend on that, as the loop resizes the window.
            HelpWindowController::show(id);
            bench.finishLoading();
            HelpWindowController& controller = *HelpWindowController::shared();
            // Its first size, no wider where the test screen is narrower than the window.
            ASSERT_EQ(controller.window().height(), HelpWindow::initialHeight) << "the window's first size";
            ASSERT_LE(controller.window().width(), HelpWindow::initialWidth) << "the window's first size";
            for (const int width : {HelpWindow::initialWidth, HelpWindow::minimumWidth}) {
                controller.window().resize(width, HelpWindow::initialHeight);
                for (const int scale : {helpTextScaleSliderMinimum, helpTextScaleSliderMaximum}) {
                    // The slider counts in hundredths, which is why the messages divide by 100: a
                    // value of 150 stands for a scale of 1.5.
                    controller.contentView().textScaleSlider().setValue(scale);
                    settleShippedTopics();
                    // The page and its cells are looked up after the events have settled, so no
                    // pointer from before the resize or the change of scale is used.
                    HelpTopicView* page = controller.contentView().articlePage();
                    ASSERT_NE(page, nullptr);
                    const auto cells = page->findChildren<QWidget*>(QString::fromLatin1(helpTableCellName));
                    ASSERT_FALSE(cells.isEmpty()) << id.toStdString();
                    for (const QWidget* cell : cells) {
                        // Judged for the table the cell sits in, so one wide table on a page does
                        // not excuse the cells of another.
                        if (!shippedTableWordsFit(*cell->parentWidget(), cells)) {
                            // Only the largest Help text in the narrowest window is too wide.
                            EXPECT_TRUE(width == HelpWindow::minimumWidth && scale == helpTextScaleSliderMaximum)
                                << id.toStdString() << " at Help text " << scale / 100.0 << ", window " << width;
                            // Counts cells, as checked does, so the two can be compared at the
                            // end.
                            ++tooNarrow;
                            continue;
                        }
                        ++checked;
                        const HelpTextView& text = *cell->findChild<HelpTextView*>();
                        const QStringList broken = shippedCellLinesEndingInsideAWord(text);
                        EXPECT_TRUE(broken.isEmpty())
                            << broken.join(QStringLiteral(" | ")).toStdString() << " in " << id.toStdString()
                            << " at text size " << static_cast<int>(step) << ", Help text " << scale / 100.0
                            << ", window " << controller.window().width() << " wide: "
                            << text.toPlainText().toStdString();
                    }
                }
            }
            // Closes the window while it still has its last test size, so that the next topic
            // starts again from the first size.
            HelpWindowController::closeWindow();
        }
    }
    if (style)
        style->setTextSize(styleSize);
    // Keeps the exception from swallowing the test. Of the four pairs of width and scale, one may
    // be too narrow; if every cell failed to fit there, the counts would stand at 3 to 1 and this
    // would fail. With 10 cells excused, at least 41 must have been checked.
    EXPECT_GT(checked, 4 * tooNarrow) << "most cells are held to whole words";
}

}  // namespace
}  // namespace quessel
