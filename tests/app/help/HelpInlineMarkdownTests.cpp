// Inline Markdown of Help text: emphasis, code spans, links, autolinks, escapes and what stays
// literal text.
#include "HelpTestSupport.h"

#include "app/help/core/HelpInlineParser.h"
#include "app/help/core/HelpSummaries.h"

#include <gtest/gtest.h>

#include <string>

namespace quessel {
namespace {

// Feeds one Markdown text at a time through a parser and pins the outcome as a single string. The
// rows of inlineCases reach the one TEST_P body of HelpInlineMarkdown through GetParam, so a new
// syntax rule needs a new row and no new test code. The second table works the same way for
// plainHelpSummary, whose result has no runs or styles to describe.
struct InlineCase {
    // Ends up in the test's name, so it must be unique within the table and made of ASCII letters,
    // digits or underscores; GoogleTest rejects other names.
    const char* name;
    // UTF-8 text. C++ escapes are resolved first, so two backslashes in a row here are one
    // backslash for the parser.
    const char* text;
    // A bar separates runs, and braces before a run hold its styles: "a |{em}b| c" is three runs
    // with the middle one emphasised. Neighbouring text of equal styling shows as one run, as in
    // "a the alt b" for an image between words.
    const char* runs;  // in the notation of describeRuns
};

class HelpInlineMarkdown : public ::testing::TestWithParam<InlineCase> {};

TEST_P(HelpInlineMarkdown, ParsesRuns)
{
    const InlineCase& row = GetParam();
    // Compares run boundaries, styles and link targets. Fonts and colours depend on the text scale
    // and palette and are checked by the HelpMarkdownStyling tests.
    EXPECT_EQ(test::describeRuns(parseHelpInlineMarkdown(QString::fromUtf8(row.text))), row.runs);
}

// Several rows turn on how delimiters pair. In "*foo**bar*" the inner two asterisks could open or
// close, but 1 + 2 is a multiple of three, so they stay text and the outer ones match. In "**a*"
// the closer uses up one asterisk of the opener and the other remains as text. Code spans are
// settled before links, and an inner link keeps the brackets around it from forming a second one.
// "[a]()" loses its markup but gets no link, while the unclosed "[a](b" stays as written.
const InlineCase inlineCases[] = {
    {"PlainText", "Just words.", "Just words."},
    {"Empty", "", ""},

    // Emphasis
    {"AsteriskEmphasis", "a *b* c", "a |{em}b| c"},
    {"UnderscoreEmphasis", "a _b_ c", "a |{em}b| c"},
    {"StrongEmphasis", "**bold** and __bold__", "{strong}bold| and |{strong}bold"},
    {"StrongInsideEmphasis", "***both***", "{em,strong}both"},
    {"EmphasisAcrossStrong", "*a **b** c*", "{em}a |{em,strong}b|{em} c"},
    {"IntrawordAsteriskEmphasises", "un*frigging*believable", "un|{em}frigging|believable"},
    {"IntrawordUnderscoreStaysText", "snake_case_name", "snake_case_name"},
    {"SpaceAfterOpenerIsText", "a * b * c", "a * b * c"},
    {"UnclosedEmphasisIsText", "*open", "*open"},
    {"RuleOfThree", "*foo**bar*", "{em}foo**bar"},
    {"UnevenRunsLeaveMarker", "**a*", "*|{em}a"},
    {"PunctuationFlanking", "*(a)*", "{em}(a)"},
    {"MismatchedCharactersDoNotPair", "*a_", "*a_"},

    // Strikethrough
    {"DoubleTildeStrikethrough", "~~gone~~", "{strike}gone"},
    {"SingleTildeStrikethrough", "~gone~", "{strike}gone"},
    {"TripleTildeIsText", "~~~no~~~", "~~~no~~~"},
    {"UnequalTildesAreText", "~~no~", "~~no~"},

    // Code spans
    {"CodeSpan", "Use `Ctrl+Z` now", "Use |{code}Ctrl+Z| now"},
    {"CodeSpanKeepsMarkers", "`*not em*`", "{code}*not em*"},
    {"DoubleBacktickCodeHoldsBacktick", "``a ` b``", "{code}a ` b"},
    {"CodeSpanStripsOneSpaceEachSide", "`` `tick` ``", "{code}`tick`"},
    {"CodeSpanOfSpacesKept", "` `", "{code} "},
    {"CodeSpanLineBreakBecomesSpace", "`a\nb`", "{code}a b"},
    {"UnmatchedBackticksAreText", "``a`", "``a`"},
    {"BackslashInsideCodeIsLiteral", "`a\\`", "{code}a\\"},
    {"CodeSpanBeatsLink", "[not a `link](/foo`)", "[not a |{code}link](/foo|)"},

    // Backslash escapes
    {"EscapedAsterisks", "\\*not em\\*", "*not em*"},
    {"EscapedBracketIsNoLink", "\\[a](b)", "[a](b)"},
    {"BackslashBeforeLetterKept", "C:\\path", "C:\\path"},
    {"TrailingBackslashKept", "end\\", "end\\"},

    // Links
    {"Link", "See [Curves](help:tone-curve#points).", "See |{link=help:tone-curve#points}Curves|."},
    {"LinkWithTitle", "[a](https://example.org \"The title\")", "{link=https://example.org}a"},
    {"LinkWithSingleQuotedTitle", "[a](b 'title')", "{link=b}a"},
    {"LinkWithParenthesisedTitle", "[a](b (title))", "{link=b}a"},
    {"LinkWithAngledDestination", "[a](<my file.md>)", "{link=my file.md}a"},
    {"LinkDestinationWithBalancedParentheses", "[a](b(c)d)", "{link=b(c)d}a"},
    {"LinkDestinationWithEscapes", "[a](b\\)c)", "{link=b)c}a"},
    {"LinkWithEmphasis", "[*a* b](c)", "{em,link=c}a|{link=c} b"},
    {"EmphasisAroundLink", "*[a](b)*", "{em,link=b}a"},
    {"EmptyDestinationIsNoLink", "[a]()", "a"},
    {"BracketsWithoutDestinationAreText", "[a] (b)", "[a] (b)"},
    {"UnclosedDestinationIsText", "[a](b", "[a](b"},
    {"QuoteWithoutSpaceBelongsToDestination", "[a](b\"t\")", "{link=b\"t\"}a"},
    {"NoLinkInsideLink", "[a [b](c) d](e)", "[a |{link=c}b| d](e)"},
    {"BalancedBracketsInLinkText", "[a [b] c](d)", "{link=d}a [b] c"},
    {"EmphasisCannotCrossLinkBoundary", "*a [b* c](d)", "*a |{link=d}b* c"},
    {"InlineImageShowsItsDescription", "a ![the alt](x.png) b", "a the alt b"},
    {"BangWithoutBracketIsText", "Wow! [a](b)", "Wow! |{link=b}a"},

    // Autolinks
    {"UriAutolink", "<https://example.org/a?b=c>", "{link=https://example.org/a?b=c}https://example.org/a?b=c"},
    {"HelpAutolink", "<help:shortcuts>", "{link=help:shortcuts}help:shortcuts"},
    {"EmailAutolink", "<team@example.org>", "{link=mailto:team@example.org}team@example.org"},
    {"SpaceInAutolinkIsText", "<https://a b>", "<https://a b>"},
    {"OneLetterSchemeIsText", "<a:b>", "<a:b>"},
    {"AngleBracketsAreText", "a < b > c", "a < b > c"},

    // White space stays as written
    {"LineBreakKept", "one\ntwo", "one\ntwo"},
    {"SpacesKept", "  a   b  ", "  a   b  "},
};

// Builds names such as Syntax/HelpInlineMarkdown.ParsesRuns/PlainText, so a failure or a test
// filter points to a row by name instead of by index.
INSTANTIATE_TEST_SUITE_P(Syntax, HelpInlineMarkdown, ::testing::ValuesIn(inlineCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SummaryCase {
    const char* name;
    const char* text;
    const char* plain;
};

class PlainHelpSummary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(PlainHelpSummary, DropsInlineMarkdown)
{
    const SummaryCase& row = GetParam();
    // toStdString gives UTF-8, the same encoding in which the row's text is read.
    EXPECT_EQ(plainHelpSummary(QString::fromUtf8(row.text)).toStdString(), row.plain);
}

// Only inline marks go. "- first item" keeps its hyphen because a list marker belongs to the block
// rules, and a link leaves its text but not its target.
const SummaryCase summaryCases[] = {
    {"Emphasis", "Make *better* scans", "Make better scans"},
    {"Strong", "**Always** clean the film", "Always clean the film"},
    {"Code", "Press `Space` to compare", "Press Space to compare"},
    {"LinkKeepsItsText", "See [Curves](help:tone-curve) first", "See Curves first"},
    {"ListMarkerKept", "- first item", "- first item"},
    {"Unchanged", "Plain text: 100% & more", "Plain text: 100% & more"},
};

INSTANTIATE_TEST_SUITE_P(Texts, PlainHelpSummary, ::testing::ValuesIn(summaryCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quessel
