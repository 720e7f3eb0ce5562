// Help search: tokens, query terms, match strengths, exact scores, the order of the hits, and
// the kept token index against the plain computation.
#include "HelpTestSupport.h"

#include "app/help/core/HelpSearch.h"
#include "app/help/core/HelpTopicFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace quessel {
namespace {

// Converts to UTF-8 strings so that lists compare directly with the tables' literals and print
// readably on failure.
std::vector<std::string> strings(const QStringList& list)
{
    std::vector<std::string> result;
    for (const QString& item : list)
        result.push_back(item.toStdString());
    return result;
}

// Follows a search from its smallest step to its whole result: text to tokens, query to terms,
// term to match strength, topic to score, and topics to an ordered list of hits. Exact scores are
// pinned on purpose, so a change of weights shows up here. Topics can be searched from their text
// or from a token index kept with them, and the last test holds both ways to the same answers.
struct TokensCase {
    const char* name;
    const char* text;
    std::vector<std::string> tokens;
};

class HelpSearchTokensTable : public ::testing::TestWithParam<TokensCase> {};

TEST_P(HelpSearchTokensTable, SplitsFoldedText)
{
    EXPECT_EQ(strings(helpSearchTokens(QString::fromUtf8(GetParam().text))), GetParam().tokens);
}

// Anything that is neither letter nor digit separates, including hyphens and both kinds of
// apostrophe, so "can't" gives "can" and "t". Markdown is not parsed first, which is why the words
// of a link target become tokens.
const TokensCase tokensCases[] = {
    {"Empty", "", {}},
    {"Separators", " ,.;-- !", {}},
    {"WordsLowerCased", "Hello, World!", {"hello", "world"}},
    {"AccentsDropped", "Crème BRÛLÉE", {"creme", "brulee"}},
    {"HyphenatedWordSplits", "film-base", {"film", "base"}},
    {"ContractionSplits", "don’t can't", {"don", "t", "can", "t"}},
    {"DigitsAreWordCharacters", "ISO 400, f/2.8", {"iso", "400", "f", "2", "8"}},
    {"MarkdownMarksSeparate", "**bold** `code` [link](help:tone-curve#points)",
     {"bold", "code", "link", "help", "tone", "curve", "points"}},
    {"NonLatinLetters", "日本語のフィルム Ελληνικά", {"日本語のフィルム", "ελληνικα"}},
    {"SharpSIsOneLetterOfItsOwn", "Straße", {"straße"}},  // simple case folding, no "ss"
};

INSTANTIATE_TEST_SUITE_P(Texts, HelpSearchTokensTable, ::testing::ValuesIn(tokensCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct TermsCase {
    const char* name;
    const char* query;
    std::vector<std::string> terms;
};

// Terms are what remains of a query's tokens once words that say little are removed; an empty list
// means that there is nothing to search for.
class HelpQueryTermsTable : public ::testing::TestWithParam<TermsCase> {};

TEST_P(HelpQueryTermsTable, DropsStopAndPictureWords)
{
    EXPECT_EQ(strings(helpQueryTerms(QString::fromUtf8(GetParam().query))), GetParam().terms);
}

// Picture words such as "photo" go only when another term is left: "crop a photo" keeps just
// "crop", but "the photo or picture" keeps both picture words, since dropping them would leave
// nothing. Repeats stay, and each one counts in the score.
const TermsCase termsCases[] = {
    {"Empty", "", {}},
    {"OnlySeparators", "  ?! -- ", {}},
    {"OnlyStopWords", "How do I", {}},
    {"StopWordsDropped", "How do I crop the scan", {"crop", "scan"}},
    {"PictureWordDroppedBesideOthers", "crop a photo", {"crop"}},
    {"OnlyPictureWordsKept", "the photo or picture", {"photo", "picture"}},
    {"RepeatsKept", "dust dust", {"dust", "dust"}},
    {"QueryOrderKept", "scratches Dust", {"scratches", "dust"}},
};

INSTANTIATE_TEST_SUITE_P(Queries, HelpQueryTermsTable, ::testing::ValuesIn(termsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Strength 2 is a whole word, 1 the beginning of a word and 0 no match.
TEST(HelpTermMatchStrength, WholeWordsPrefixesAndPictureWords)
{
    struct Case {
        const char* term;
        QStringList tokens;
        int strength;
    };
    // Three letters are too few for a prefix match, so "iso" doesn't find "isolate", while the
    // four of "curv" find "curves". A match inside a word, as in "stardust", doesn't count.
    // Picture words stand for each other at full strength, so "photo" matches "picture"; "images"
    // is not among them and matches "image" only as a prefix.
    const Case cases[] = {
        {"dust", {"the", "dust"}, 2},
        {"dust", {"dusty"}, 1},
        {"dust", {"stardust"}, 0},
        {"iso", {"isolate"}, 0},
        {"iso", {"iso"}, 2},
        {"curv", {"curves"}, 1},
        {"photo", {"picture"}, 2},
        {"image", {"images"}, 1},
        {"image", {}, 0},
        {"ñame", {"ñames"}, 1},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.term);
        EXPECT_EQ(helpTermMatchStrength(QString::fromUtf8(row.term), row.tokens), row.strength);
    }
}

// Keywords are split at commas without trimming, so a space after a comma would become part of the
// next keyword. No searchIndex is set, which makes a topic from here suitable for the computation
// from plain text.
HelpTopic topicOf(const char* id, const char* title, const char* keywords, const char* summary, const char* body,
                  std::int64_t order = 1000)
{
    HelpTopic topic;
    topic.id = QString::fromUtf8(id);
    topic.title = QString::fromUtf8(title);
    // Skipping empty parts makes "" give no keywords at all instead of one empty keyword.
    topic.keywords = QString::fromUtf8(keywords).split(u',', Qt::SkipEmptyParts);
    topic.summary = QString::fromUtf8(summary);
    topic.body = QString::fromUtf8(body);
    topic.order = order;
    return topic;
}

struct ScoreCase {
    const char* name;
    HelpTopic topic;
    const char* query;
    // Empty when the topic must not be a hit at all, which is not the same as a score of zero.
    std::optional<std::int64_t> score;
};

class HelpSearchScores : public ::testing::TestWithParam<ScoreCase> {};

// Scores each row twice, once from the topic's text and once through helpSearchResults with an
// index, so that the two ways can't drift apart unnoticed.
TEST_P(HelpSearchScores, ScoresTopicExactly)
{
    const ScoreCase& row = GetParam();
    const QStringList terms = helpQueryTerms(QString::fromUtf8(row.query));
    if (!terms.isEmpty()) {  // a query without terms is not scored at all
        const std::optional<HelpSearchResult> plain = helpSearchResult(row.topic, terms);
        // Stops here if only one side has a score, because the comparison below reads both
        // optionals.
        ASSERT_EQ(plain.has_value(), row.score.has_value());
        if (plain) {
            EXPECT_EQ(plain->score, *row.score);
        }
    }

    // The index goes on a copy, as the row itself is const and has to stay without one.
    HelpTopic indexed = row.topic;
    indexed.searchIndex = makeHelpSearchIndex(indexed);
    const std::vector<HelpSearchResult> hits = helpSearchResults({indexed}, QString::fromUtf8(row.query));
    // One topic gives one hit or none. The assertion also keeps hits[0] from being read when the
    // list is empty.
    ASSERT_EQ(hits.size(), row.score ? 1u : 0u);
    if (row.score) {
        EXPECT_EQ(hits[0].score, *row.score);
    }
}

// A whole word gives 1000 in the title, 500 in the keywords, 200 in the summary and 40 in the
// body, so "dust" in all four makes 1740. A prefix gives half, as 250 for a keyword and 20 for the
// body show: "Dust removal" with "Dusting" in its body scores 1000 + 20. Scores of several terms
// add up, but one term without a match rules the topic out.
const ScoreCase scoreCases[] = {
    {"WholeWordInTitlePrefixInBody", topicOf("t", "Dust removal", "", "", "Dusting the film."), "dust", 1020},
    {"EveryField", topicOf("t", "Dust", "dust", "Dust", "dust"), "dust", 1740},
    {"KeywordPrefix", topicOf("t", "Cleaning", "Dust,Scratches", "", ""), "scratch", 250},
    {"SummaryOnly", topicOf("t", "Cleaning", "", "Remove dust spots", ""), "spots", 200},
    {"AccentedQueryFindsPlainText", topicOf("t", "Creme tones", "", "", ""), "crème", 1000},
    {"PlainQueryFindsAccentedText", topicOf("t", "Crème tones", "", "", ""), "CREME", 1000},
    {"ShortTermNeedsWholeWord", topicOf("t", "Isolate", "", "", ""), "iso", std::nullopt},
    {"ShortTermWholeWord", topicOf("t", "ISO speed", "", "", ""), "iso", 1000},
    {"EveryTermMustMatch", topicOf("t", "Dust", "", "", ""), "dust scratches", std::nullopt},
    {"TwoTermsAdd", topicOf("t", "Dust and scratches", "", "", ""), "dust scratches", 2000},
    {"RepeatedTermCountsTwice", topicOf("t", "Dust", "", "", ""), "dust dust", 2000},
    {"PictureWordBesideOtherWordIsDropped", topicOf("t", "Crop", "", "", ""), "crop photo", 1000},
    {"OnlyPictureWordsMatchAnyPictureWord", topicOf("t", "Scans", "", "", "Each image is inverted."), "photo", 40},
    {"PictureWordsInSeveralFields", topicOf("t", "Picture", "frame", "", "photograph"), "photo", 1540},
    {"OnlyPictureWordsWithoutAnyInTopic", topicOf("t", "Scans", "", "", ""), "picture", std::nullopt},
    {"WordOnlyInLinkTarget", topicOf("t", "Scans", "", "", "See [this](help:tone-curve)."), "curve", 40},
    {"WordOnlyInImageReference", topicOf("t", "Scans", "", "", "![Strip](Images/negative-strip.png)"), "negative", 40},
    {"OnlyStopWordsFindNothing", topicOf("t", "How do I", "", "", "how do i"), "how do I", std::nullopt},
    {"EmptyQueryFindsNothing", topicOf("t", "Scans", "", "", ""), "", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Topics, HelpSearchScores, ::testing::ValuesIn(scoreCases),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<std::string> idsOf(const std::vector<HelpSearchResult>& hits)
{
    std::vector<std::string> ids;
    for (const HelpSearchResult& hit : hits)
        ids.push_back(hit.topic.id.toStdString());
    return ids;
}

TEST(HelpSearchOrder, ScoreThenOrderThenTitleIgnoringCaseThenTopicOrder)
{
    // Each topic settles one sort key. "body" has order 1 but scores only 40, so it comes last;
    // "later" scores 1000 like the others but has order 2. "banana dust" precedes "Same dust" only
    // if case is ignored, since a capital S sorts before a small b by character code. The titles
    // of same1 and same2 then tie and keep their given order. "none" has the lowest order value
    // but no match.
    const std::vector<HelpTopic> topics = {
        topicOf("body", "Zeta", "", "", "dust", 1),
        topicOf("later", "Dust B", "", "", "", 2),
        topicOf("banana", "banana dust", "", "", "", 1),
        topicOf("apple", "Apple dust", "", "", "", 1),
        topicOf("same1", "Same dust", "", "", "", 1),
        topicOf("same2", "same DUST", "", "", "", 1),
        topicOf("none", "Nothing", "", "", "", 0),
    };
    EXPECT_EQ(idsOf(helpSearchResults(topics, u"dust")),
              (std::vector<std::string>{"apple", "banana", "same1", "same2", "later", "body"}));
}

// Loads real files, so the index under test is the one that loadHelpTopics builds and not one made
// by the test.
TEST(HelpSearchIndex, KeptTokensGiveTheResultsOfThePlainComputation)
{
    QTemporaryDir root;
    test::writeFile(root.path(), "a.md", "<!-- keywords: dust, scratches, ISO -->\n# Cleaning scans\nRemove dust from each frame.");
    test::writeFile(root.path(), "b.md", "<!-- summary: Curves and tones -->\n## Tone curve\nDrag the points; ISO 400 film.");
    test::writeFile(root.path(), "c.md", "# Crème\nA picture of [curves](help:b#tone-curve) and dusty photographs.");
    const std::vector<HelpTopic> indexed = loadHelpTopics(HelpContentSource{root.path(), {}});
    std::vector<HelpTopic> plain = indexed;
    for (HelpTopic& topic : plain) {
        // Without this check a loader that built no index would let the test pass by comparing the
        // plain computation with itself.
        ASSERT_TRUE(topic.searchIndex);
        topic.searchIndex.reset();
    }

    // Every prefix of a few queries, as they are typed, and random words from the topics.
    QStringList queries;
    for (const QString& query : {QStringLiteral("dust scratches"), QStringLiteral("curve photo"), QStringLiteral("creme iso"),
                                 QStringLiteral("the picture"), QStringLiteral("tone-curve 400")}) {
        // Starts at length 0 and includes the full length, so the empty query and each unfinished
        // word are covered; "dust scratches" alone gives 15 queries.
        for (qsizetype length = 0; length <= query.size(); ++length)
            queries.append(query.first(length));
    }
    std::mt19937 random(55);
    QStringList words;
    // The spaces between the fields keep the last word of one from merging with the first word of
    // the next.
    for (const HelpTopic& topic : indexed)
        words += helpSearchTokens(topic.title + u' ' + topic.body + u' ' + topic.keywords.join(u' ') + u' ' + topic.summary);
    for (int count = 0; count < 200; ++count) {
        const QString word = words[std::uniform_int_distribution<qsizetype>(0, words.size() - 1)(random)];
        // Joins the beginning of one word, at least one letter long, to a whole second word, so
        // partial and full matches meet in the same query.
        queries.append(word.first(std::uniform_int_distribution<qsizetype>(1, word.size())(random)) + u' '
                       + words[std::uniform_int_distribution<qsizetype>(0, words.size() - 1)(random)]);
    }

    for (const QString& query : queries) {
        SCOPED_TRACE(query.toStdString());
        const std::vector<HelpSearchResult> fromIndex = helpSearchResults(indexed, query);
        const std::vector<HelpSearchResult> fromText = helpSearchResults(plain, query);
        // Equal id lists have equal lengths, so the loop below can index both results by the size
        // of one.
        ASSERT_EQ(idsOf(fromIndex), idsOf(fromText));
        for (std::size_t index = 0; index < fromIndex.size(); ++index)
            EXPECT_EQ(fromIndex[index].score, fromText[index].score);
    }
}

}  // namespace
}  // namespace quessel
