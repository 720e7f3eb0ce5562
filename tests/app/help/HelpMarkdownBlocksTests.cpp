// The blocks of a Help article body: each line rule, the precedence between rules, anchors and
// the styling of inline text.
#include "HelpTestSupport.h"

#include "app/help/core/HelpBlockParser.h"
#include "app/help/core/HelpInlineParser.h"
#include "app/help/core/HelpPalette.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quessel {
namespace {

using test::describeBlocks;

// Turns article bodies into blocks and compares them with short descriptions, one string per
// block. The table covers block structure, where the order in which line rules are tried decides
// the result. Separate tests after it look into the runs of a block for fonts and colours, which
// the descriptions leave out, and check that heading anchors start afresh with each parse.
struct BlocksCase {
    const char* name;
    const char* body;
    // One entry per block in document order, beginning with its kind. Headings add their level and
    // anchor, as in "h2#notes Notes"; list items and table cells stand in brackets, with " / "
    // between table rows. An empty vector means that the body has no blocks.
    std::vector<std::string> blocks;
};

class HelpMarkdownBlocks : public ::testing::TestWithParam<BlocksCase> {};

TEST_P(HelpMarkdownBlocks, ParsesBodyIntoBlocks)
{
    const BlocksCase& row = GetParam();
    // Inline markup is parsed too, but its styles don't show in the descriptions: the cells "*a*"
    // and "`b`" both appear as bare letters. The scale of 1.0 therefore has no visible effect on
    // these rows.
    EXPECT_EQ(describeBlocks(parseHelpBlocks(QString::fromUtf8(row.body), 1.0)), row.blocks);
}

// Rows that fix an order of rules matter most when the parser changes. A heading or an image line
// wins over a table, and a table wins over a quote or list marker, so "> a | b" above a separator
// line is a table whose first cell is "> a". A table can't interrupt a paragraph, though a rule,
// fence, heading, image, quote or list can. Quote lines are joined with spaces, so the bare marker
// in "> First", ">", "> Third" leaves two spaces. Anchors are numbered per base: a third "notes"
// becomes notes-3.
const BlocksCase blocksCases[] = {
    {"EmptyBody", "", {}},
    {"BlankLinesOnly", "\n  \n\t\n", {}},

    // Headings
    {"LevelOneHeading", "# Getting Started", {"h1#getting-started Getting Started"}},
    {"LevelSixHeading", "###### Six", {"h6#six Six"}},
    {"SevenSignsAreParagraph", "####### Seven", {"p ####### Seven"}},
    {"SignWithoutSpaceIsParagraph", "#Title", {"p #Title"}},
    {"SignsAloneAreParagraph", "##", {"p ##"}},
    {"HeadingTextTrimmedAndTrailingSignsKept", "##   Curves ##  ", {"h2#curves Curves ##"}},
    {"IndentedHeading", "   ## Indented", {"h2#indented Indented"}},

    // Anchors
    {"RepeatedHeadingsNumbered", "## Notes\n## Notes\n# notes",
     {"h2#notes Notes", "h2#notes-2 Notes", "h1#notes-3 notes"}},
    {"PunctuationHeadingIsSection", "## ?!\n## ...", {"h2#section ?!", "h2#section-2 ..."}},
    {"AccentsFolded", "## Café Crème", {"h2#cafe-creme Café Crème"}},
    {"InlineCodeHeadingKeepsLettersAndDigits", "## The `exposure` Slider (v2)",
     {"h2#the-exposure-slider-v2 The exposure Slider (v2)"}},
    {"NonLatinLettersKept", "## Плёнка 35 мм", {"h2#пленка-35-мм Плёнка 35 мм"}},
    {"LeadingAndTrailingSeparatorsDropped", "## -- Dust & Scratches! --", {"h2#dust-scratches -- Dust & Scratches! --"}},
    {"SuffixedBaseCanMeetCounter", "## A\n## A\n## A 2",
     {"h2#a A", "h2#a-2 A", "h2#a-2 A 2"}},

    // Rules
    {"ThreeHyphensRule", "---", {"rule"}},
    {"ThreeAsterisksRule", "***", {"rule"}},
    {"UnderscoresRule", "_____", {"rule"}},
    {"TwoHyphensParagraph", "--", {"p --"}},
    {"MixedCharactersParagraph", "-*-", {"p -*-"}},
    {"SpacedHyphensAreListItem", "- - -", {"ul [- -]"}},
    {"ParagraphThenRule", "Some text\n---", {"p Some text", "rule"}},

    // Code fences
    {"FenceWithLanguageKeepsIndentation", "```swift\n  let a = 1\n\tb\n```", {"code   let a = 1\n\tb"}},
    {"UnclosedFenceTakesRest", "```\none\n\n# not a heading", {"code one\n\n# not a heading"}},
    {"FirstFenceLineCloses", "```\ninside\n```trailing words\nafter", {"code inside", "p after"}},
    {"EmptyFence", "```\n```", {"code "}},
    {"FenceOnLastLine", "text\n\n```", {"p text", "code "}},
    {"IndentedFenceCloses", "```\na\n   ```", {"code a"}},
    {"FenceEndsParagraph", "text\n```\ncode\n```", {"p text", "code code"}},

    // Images
    {"ImageLine", "![A scan](images/scan.png)", {"img alt=A scan ref=images/scan.png"}},
    {"ImageWithCaption", "![Alt](shot.png \"The *finished* print\")",
     {"img alt=Alt ref=shot.png caption=The finished print"}},
    {"ImageWithEmptyCaption", "![Alt](shot.png \"\")", {"img alt=Alt ref=shot.png caption="}},
    {"ImageWithEmptyAlt", "![](shot.png)", {"img alt= ref=shot.png"}},
    {"ImageQuoteWithoutSpaceStaysInReference", "![a](shot.png\")", {"img alt=a ref=shot.png\""}},
    {"ImageReferenceWithParenthesisIsParagraph", "![a](shot(1).png)", {"p a"}},
    {"ImageWithTextAfterIsParagraph", "![a](shot.png) more", {"p a more"}},
    {"ImageWithEmptyReferenceIsParagraph", "![a]( )", {"p a"}},
    {"ImageAltWithBracketIsParagraph", "![a]b](c.png)", {"p ![a]b](c.png)"}},
    {"ImageEndsParagraph", "Look:\n![a](b.png)", {"p Look:", "img alt=a ref=b.png"}},

    // Tables
    {"Table", "| Key | Action |\n|---|:--:|\n| Ctrl+Z | Undo |\n| Ctrl+Shift+Z | Redo |",
     {"table [Key][Action] / [Ctrl+Z][Undo] / [Ctrl+Shift+Z][Redo]"}},
    {"LineWithoutPipeEndsTable", "a | b\n--|--\n1\n| 1 | 2 | 3 |", {"table [a][b]", "p 1 | 1 | 2 | 3 |"}},
    {"TableEndsAtLineWithoutPipe", "a | b\n--|--\n1 | 2\nafter", {"table [a][b] / [1][2]", "p after"}},
    {"TableFewerAndMoreCells", "| a | b |\n|---|---|\n| 1 |\n| 1 | 2 | 3 |",
     {"table [a][b] / [1] / [1][2][3]"}},
    {"NextLineWithoutPipeIsNoTable", "a | b\n---", {"p a | b", "rule"}},
    {"SeparatorWithEmptyCellIsNoTable", "| a | b |\n|---||\n", {"p | a | b | |---||"}},
    {"SeparatorWithLettersIsNoTable", "| a | b |\n|---|-x-|", {"p | a | b | |---|-x-|"}},
    {"TableUnderParagraphStaysInParagraph", "Intro\n| a | b |\n|---|---|", {"p Intro | a | b | |---|---|"}},
    {"EscapedPipeStillSplits", "| a \\| b |\n|---|---|", {"table [a \\][b]"}},
    {"InlineMarkdownInCells", "| *a* | `b` |\n|---|---|", {"table [a][b]"}},

    // Block quotes
    {"QuoteOfThreeLinesWithBareMarker", "> First\n>\n> Third", {"quote First  Third"}},
    {"QuoteEndsAtBlankLine", "> a\n\n> b", {"quote a", "quote b"}},
    {"NestedMarkerStaysText", ">> deep", {"quote > deep"}},
    {"QuoteEndsAtPlainLine", "> a\nb", {"quote a", "p b"}},

    // Lists
    {"UnorderedMarkersMixed", "- one\n* two\n+ three", {"ul [one] [two] [three]"}},
    {"ContinuationJoined", "- one\n    continues here", {"ul [one continues here]"}},
    {"BlankLineSplitsLists", "- one\n\n- two", {"ul [one]", "ul [two]"}},
    {"ImageLineContinuesItem", "- one\n![a](b.png)", {"ul [one a]"}},
    {"IndentedSubItemJoinsList", "- one\n  - sub", {"ul [one] [sub]"}},
    {"ItemTextNotTrimmedAgain", "-  spaced", {"ul [ spaced]"}},
    {"OrderedFromThree", "3. third\n4. fourth", {"ol [third] [fourth]"}},
    {"ParenthesisMarkerIsParagraph", "1) first", {"p 1) first"}},
    {"OrderedAfterUnorderedIsNewList", "- a\n1. b", {"ul [a]", "ol [b]"}},
    {"UnorderedAfterOrderedIsNewList", "1. a\n- b", {"ol [a]", "ul [b]"}},
    {"NonAsciiDigitsMarkOrderedItem", "٣. three", {"ol [three]"}},
    {"HeadingEndsList", "- a\n# B", {"ul [a]", "h1#b B"}},
    {"QuoteEndsList", "- a\n> b", {"ul [a]", "quote b"}},
    {"FenceEndsList", "- a\n```\nx\n```", {"ul [a]", "code x"}},

    // Paragraphs
    {"ParagraphLinesJoinedWithSpaces", "one\n  two  \nthree", {"p one two three"}},
    {"ListLineEndsParagraph", "text\n- item", {"p text", "ul [item]"}},
    {"OrderedLineEndsParagraph", "text\n2. item", {"p text", "ol [item]"}},
    {"QuoteLineEndsParagraph", "text\n> quote", {"p text", "quote quote"}},
    {"HeadingEndsParagraph", "text\n## Next", {"p text", "h2#next Next"}},

    // Precedence
    {"HeadingWithPipesBeatsTable", "# a | b\n|---|---|", {"h1#a-b a | b", "p |---|---|"}},
    {"QuoteWithPipesStartsTable", "> a | b\n|---|---|\n| 1 | 2 |", {"table [> a][b] / [1][2]"}},
    {"ListLineWithPipesStartsTable", "- a | b\n|---|---|", {"table [- a][b]"}},
    {"RuleBeatsListInsideList", "- a\n***\n- b", {"ul [a]", "rule", "ul [b]"}},
    {"RuleBeatsHeadingLikeHyphens", "----", {"rule"}},
    {"ImageBeatsTable", "![a|b](c.png)\n|---|", {"img alt=a|b ref=c.png", "p |---|"}},
};

// Each row runs as a test of its own, so one broken rule doesn't hide the results of the others.
INSTANTIATE_TEST_SUITE_P(Rules, HelpMarkdownBlocks, ::testing::ValuesIn(blocksCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Follows one paragraph from parseHelpBlocks down to its runs, to show that the text scale and the
// palette colours arrive there.
TEST(HelpMarkdownStyling, InlineCodeFollowsTheTextScaleAndLinksTakeTheAccent)
{
    // The scale differs from 1.0 so that a parser that ignored it would fail the font size check
    // below.
    const std::vector<HelpBlock> blocks =
        parseHelpBlocks(QStringLiteral("Press `Ctrl+Z` or read [Curves](help:tone-curve)."), 1.25);
    // An assertion and not an expectation, since blocks[0] is read next and an empty vector has no
    // such element.
    ASSERT_EQ(blocks.size(), 1u);
    // std::get throws if the block is not a paragraph, which fails the test. The reference points
    // into blocks, which must therefore outlive it.
    const HelpAttributedText& text = std::get<HelpParagraph>(blocks[0]).text;
    // Pins the five runs before they are indexed: 0 is "Press ", 1 the code, 2 the words between,
    // 3 the link and 4 the full stop. A change to the sentence above may shift the indexes used
    // below.
    ASSERT_EQ(test::describeRuns(text), "Press |{code}Ctrl+Z| or read |{link=help:tone-curve}Curves|.");
    const HelpTextRun& code = text.runs[1];
    // 13 points at scale 1.0, as the next test shows, times 1.25 gives 16.25.
    EXPECT_DOUBLE_EQ(code.monospacedFontSize, 16.25);
    EXPECT_EQ(code.foreground, helpInlineCodeText);
    EXPECT_EQ(code.background, helpInlineCodeBackground);
    const HelpTextRun& link = text.runs[3];
    EXPECT_EQ(link.foreground, helpAccent);
    EXPECT_EQ(link.background, std::nullopt);
    // Zero marks a run that sets no monospaced font, so the link keeps the font of the text around
    // it.
    EXPECT_EQ(link.monospacedFontSize, 0);
    // Plain text carries no colour of its own; the empty optional leaves the choice to whatever
    // draws the run.
    EXPECT_EQ(text.runs[0].foreground, std::nullopt);
}

// A run that is both code and link has two candidate colours. The code colour wins, while the link
// target stays on the run.
TEST(HelpMarkdownStyling, CodeInsideALinkShowsTheCodeColours)
{
    const HelpAttributedText text = parseHelpInline(u"[`help`](help:x)", 1.0);
    // Both styles must land on one run; the checks of runs[0] also need it to exist.
    ASSERT_EQ(text.runs.size(), 1u);
    EXPECT_EQ(text.runs[0].link, "help:x");
    EXPECT_EQ(text.runs[0].foreground, helpInlineCodeText);
    EXPECT_DOUBLE_EQ(text.runs[0].monospacedFontSize, 13.0);
}

// Numbering of repeated headings must restart with each call, or an article's anchors would change
// when it is parsed again and links to them would stop matching.
TEST(HelpMarkdownStyling, AnchorCountersLastOneCallOnly)
{
    const QString body = QStringLiteral("## Notes\n## Notes");
    // With counters kept between calls, one side would hold notes and notes-2 and the other
    // notes-3 and notes-4.
    EXPECT_EQ(describeBlocks(parseHelpBlocks(body, 1.0)), describeBlocks(parseHelpBlocks(body, 1.0)));
    // Equal results alone don't show where the numbering starts, so a further parse checks that
    // the first heading still has no suffix.
    EXPECT_EQ(std::get<HelpHeading>(parseHelpBlocks(body, 1.0)[0]).anchor, "notes");
}

}  // namespace
}  // namespace quessel
