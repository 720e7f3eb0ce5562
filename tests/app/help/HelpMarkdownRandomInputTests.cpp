// The Markdown parsers take any text: random lines of Markdown punctuation and random bytes read
// as UTF-8 never crash them, every non-blank body gives blocks, and inline parsing only ever
// removes characters.
#include "app/help/core/HelpBlockParser.h"
#include "app/help/core/HelpFrontMatter.h"
#include "app/help/core/HelpInlineParser.h"
#include "app/help/core/HelpSummaries.h"
#include "app/help/core/HelpText.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <random>

namespace quessel {
namespace {

// Draws up to 12 lines of up to 24 characters, each ended by a line feed, so a text has at most 12
// * 25 = 300 characters and may be empty. Few kinds of character make it likely that markers meet
// and form half-finished constructs.
QString randomMarkdownPunctuation(std::mt19937& random)
{
    static const QString alphabet = QStringLiteral("#*-_+>|`[]()!<>\\~:. 1a\"'\t@/h\u00e9\u00a0");
    std::uniform_int_distribution<int> lineCount(0, 12);
    std::uniform_int_distribution<int> lineLength(0, 24);
    // Both bounds of the distribution are inclusive, hence the size minus one.
    std::uniform_int_distribution<qsizetype> character(0, alphabet.size() - 1);
    QString text;
    for (int line = lineCount(random); line > 0; --line) {
        for (int length = lineLength(random); length > 0; --length)
            text += alphabet[character(random)];
        text += u'\n';
    }
    return text;
}

// Up to 200 bytes of any value. Sequences that are not valid UTF-8 turn into replacement
// characters, and zero bytes and other control characters reach the parsers as well.
QString randomBytesAsUtf8(std::mt19937& random)
{
    std::uniform_int_distribution<int> length(0, 200);
    // Drawn as int because the standard doesn't allow character types for
    // uniform_int_distribution; the value is narrowed when it is appended.
    std::uniform_int_distribution<int> byte(0, 255);
    QByteArray bytes;
    for (int count = length(random); count > 0; --count)
        bytes.append(char(byte(random)));
    return QString::fromUtf8(bytes);
}

// An independent answer to whether a body should give blocks. It trims with the Help code's own
// trimHelpHorizontalSpace, since another idea of white space could judge a line differently from
// the code under test.
bool hasNonBlankLine(const QString& text)
{
    for (const QStringView line : QStringView(text).split(u'\n')) {
        if (!trimHelpHorizontalSpace(line).isEmpty())
            return true;
    }
    return false;
}

void parseEverything(const QString& text)
{
    // Adds the generated text to a failure message, which otherwise wouldn't show the input that
    // caused it.
    SCOPED_TRACE(text.toStdString());
    const std::vector<HelpBlock> blocks = parseHelpBlocks(text, 1.3);
    // Holds both ways: a body with a non-blank line gives at least one block, and a blank one
    // gives none.
    EXPECT_EQ(!blocks.empty(), hasNonBlankLine(text));
    // Sizes are in UTF-16 code units. Equality is allowed because text without markup comes back
    // whole.
    EXPECT_LE(helpPlainString(parseHelpInline(text, 1.0)).size(), text.size());
    // The results of this and the following calls are dropped; they only have to return without
    // crashing or throwing.
    splitHelpFrontMatter(text);
    plainHelpSummary(text);
    firstHelpHeadingTitle(text);
    firstHelpSummaryLine(text);
    helpHeadingAnchor(text);
}

TEST(HelpMarkdownRandomInput, PunctuationLinesNeverBreakTheParsers)
{
    // A fixed seed repeats the same documents on each run with the same standard library, so a
    // failure can be reproduced. Another library may draw different ones, as the standard doesn't
    // fix the algorithm of the distributions.
    std::mt19937 random(20261214);
    for (int document = 0; document < 2000; ++document)
        parseEverything(randomMarkdownPunctuation(random));
}

TEST(HelpMarkdownRandomInput, RandomBytesNeverBreakTheParsers)
{
    std::mt19937 random(552);
    for (int document = 0; document < 2000; ++document)
        parseEverything(randomBytesAsUtf8(random));
}

// Guards against nesting that runs too deep and pairing that becomes too slow as openers pile up.
TEST(HelpMarkdownRandomInput, ThousandsOfUnmatchedOpenersStayText)
{
    // Thousands of unmatched openers and brackets in one paragraph.
    QString text;
    // Each piece has 16 characters and 5 openers, which makes 64,000 characters and 20,000
    // openers. A space before and a letter after each emphasis marker let it open but not close,
    // so nothing pairs.
    for (int index = 0; index < 4000; ++index)
        text += QStringLiteral("*a _b [c ~e ![d ");
    const std::vector<HelpBlock> blocks = parseHelpBlocks(text, 1.0);
    ASSERT_EQ(blocks.size(), 1u);
    // The paragraph drops the space after the last piece, so the expected text is trimmed as well.
    EXPECT_EQ(helpPlainString(std::get<HelpParagraph>(blocks[0]).text).toStdString(), text.trimmed().toStdString());
}

}  // namespace
}  // namespace quessel
