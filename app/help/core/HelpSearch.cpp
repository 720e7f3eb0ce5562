/*
 * Ranks Help topics against a typed query. The query and the topic fields go through the same
 * folding and word splitting, so their tokens can be compared directly. A topic must match every
 * term in at least one field, and its score sums the weighted strengths over terms and fields.
 * Scoring has two routes, one over the sorted tokens of a prepared index and one over freshly
 * split text; both must give equal strengths, because helpSearchResults sorts their scores
 * together.
 */
#include "app/help/core/HelpSearch.h"

#include "app/help/core/HelpText.h"
#include "app/help/core/HelpTitleOrder.h"

#include <QChar>

#include <algorithm>

namespace quessel {

namespace {

bool isStopWord(const QString& word)
{
    return std::find(helpSearchStopWords.begin(), helpSearchStopWords.end(), word) != helpSearchStopWords.end();
}

bool isPictureWord(const QString& word)
{
    return std::find(helpPictureWords.begin(), helpPictureWords.end(), word) != helpPictureWords.end();
}

// Characters as a reader counts them: a combining mark belongs to the letter before it.
qsizetype characterCount(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype index = 0; index < text.size();) {
        qsizetype length = 1;
        // The call also sets length, so a character stored as a surrogate pair is stepped over
        // whole.
        const QChar::Category category = QChar::category(helpCodePointAt(text, index, &length));
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining
            && category != QChar::Mark_Enclosing)
            ++count;
        index += length;
    }
    return count;
}

// Short terms would be the beginning of too many words. Three letters with one combining mark
// still count as three here, though the string holds four units.
bool matchesOnlyWholeWords(const QString& term)
{
    return characterCount(term) < 4;
}

// Sorting has to come before unique, which removes only neighbouring duplicates. The order is that
// of QString's own "<", which the binary search in matchStrength relies on.
HelpSearchField makeField(const QStringList& tokens)
{
    HelpSearchField field;
    field.sortedTokens.assign(tokens.begin(), tokens.end());
    std::sort(field.sortedTokens.begin(), field.sortedTokens.end());
    field.sortedTokens.erase(std::unique(field.sortedTokens.begin(), field.sortedTokens.end()), field.sortedTokens.end());
    field.hasPictureWord = std::any_of(tokens.begin(), tokens.end(), isPictureWord);
    return field;
}

// The indexed counterpart of helpTermMatchStrength; a change to the rules of one belongs in the
// other as well. A picture word that meets no picture word in the field falls through to the
// ordinary rules, so "frame" still matches "frames" with strength 1.
int matchStrength(const QString& term, const HelpSearchField& field)
{
    if (field.hasPictureWord && isPictureWord(term))
        return 2;
    // Finds the term itself or, when it is missing, the first greater token, which is the only
    // place where a prefix match needs to be looked for.
    const auto first = std::lower_bound(field.sortedTokens.begin(), field.sortedTokens.end(), term);
    if (first != field.sortedTokens.end() && *first == term)
        return 2;
    if (matchesOnlyWholeWords(term))
        return 0;
    // The tokens that begin with the term sort right after it.
    return first != field.sortedTokens.end() && first->startsWith(term) ? 1 : 0;
}

// The four token lists of a topic, as search reads them.
struct TopicTokens {
    QStringList title;
    QStringList keywords;
    QStringList summary;
    QStringList body;
};

TopicTokens tokensOf(const HelpTopic& topic)
{
    return TopicTokens{helpSearchTokens(topic.title), helpSearchTokens(topic.keywords.join(u' ')),
                       helpSearchTokens(topic.summary), helpSearchTokens(topic.body)};
}

// A whole word in the title and a prefix in the body give 500 * 2 + 20 * 1 = 1020. A prefix in the
// title weighs as much as a whole word in the keywords, 500 each.
std::int64_t weighted(int title, int keywords, int summary, int body)
{
    return helpTitleWeight * title + helpKeywordsWeight * keywords + helpSummaryWeight * summary + helpBodyWeight * body;
}

std::optional<HelpSearchResult> indexedSearchResult(const HelpTopic& topic, const HelpSearchIndex& index,
                                                    const QStringList& terms)
{
    std::int64_t score = 0;
    for (const QString& term : terms) {
        const int title = matchStrength(term, index.title);
        const int keywords = matchStrength(term, index.keywords);
        const int summary = matchStrength(term, index.summary);
        const int body = matchStrength(term, index.body);
        // Strengths are never negative, so a zero sum means that no field has the term, and one
        // such term rules out the topic.
        if (title + keywords + summary + body == 0)
            return std::nullopt;
        score += weighted(title, keywords, summary, body);
    }
    return HelpSearchResult{topic, score};
}

}  // namespace

QStringList helpSearchTokens(QStringView text)
{
    return helpWordRuns(foldHelpText(text));
}

QStringList helpQueryTerms(QStringView query)
{
    QStringList words = helpSearchTokens(query);
    words.removeIf(isStopWord);
    // "photo of cat" searches for "cat" alone, while "the picture" keeps "picture", since
    // otherwise no term would be left.
    QStringList withoutPictureWords = words;
    withoutPictureWords.removeIf(isPictureWord);
    return withoutPictureWords.isEmpty() ? words : withoutPictureWords;
}

int helpTermMatchStrength(const QString& term, const QStringList& tokens)
{
    if (isPictureWord(term) && std::any_of(tokens.begin(), tokens.end(), isPictureWord))
        return 2;
    if (tokens.contains(term))
        return 2;
    if (matchesOnlyWholeWords(term))
        return 0;
    return std::any_of(tokens.begin(), tokens.end(), [&term](const QString& token) { return token.startsWith(term); })
               ? 1
               : 0;
}

std::optional<HelpSearchResult> helpSearchResult(const HelpTopic& topic, const QStringList& terms)
{
    const TopicTokens tokens = tokensOf(topic);
    // Joining the fields lets one call decide whether the term occurs at all, before the fields
    // are weighed one by one.
    const QStringList everywhere = tokens.title + tokens.keywords + tokens.summary + tokens.body;
    std::int64_t score = 0;
    for (const QString& term : terms) {
        if (helpTermMatchStrength(term, everywhere) == 0)
            return std::nullopt;
        score += weighted(helpTermMatchStrength(term, tokens.title), helpTermMatchStrength(term, tokens.keywords),
                          helpTermMatchStrength(term, tokens.summary), helpTermMatchStrength(term, tokens.body));
    }
    return HelpSearchResult{topic, score};
}

std::shared_ptr<const HelpSearchIndex> makeHelpSearchIndex(const HelpTopic& topic)
{
    const TopicTokens tokens = tokensOf(topic);
    return std::make_shared<const HelpSearchIndex>(HelpSearchIndex{
        makeField(tokens.title), makeField(tokens.keywords), makeField(tokens.summary), makeField(tokens.body)});
}

std::vector<HelpSearchResult> helpSearchResults(const std::vector<HelpTopic>& topics, QStringView searchText)
{
    const QStringList terms = helpQueryTerms(searchText);
    // Without this return every topic would be a hit with score 0, as the scoring loops reject a
    // topic only on a missing term.
    if (terms.isEmpty())
        return {};
    std::vector<HelpSearchResult> hits;
    for (const HelpTopic& topic : topics) {
        // An index takes precedence and the topic's text is then not read, so a topic whose text
        // changes needs a new index to be found by its new words.
        std::optional<HelpSearchResult> hit =
            topic.searchIndex ? indexedSearchResult(topic, *topic.searchIndex, terms) : helpSearchResult(topic, terms);
        if (hit)
            hits.push_back(std::move(*hit));
    }
    // Built once and shared by all comparisons of the sort.
    const QCollator collator = helpTitleCollator();
    std::stable_sort(hits.begin(), hits.end(), [&collator](const HelpSearchResult& first, const HelpSearchResult& second) {
        if (first.score != second.score)
            return first.score > second.score;
        if (first.topic.order != second.topic.order)
            return first.topic.order < second.topic.order;
        return collator.compare(first.topic.title, second.topic.title) < 0;
    });
    return hits;
}

}  // namespace quessel
