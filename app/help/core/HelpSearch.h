#pragma once

#include "app/help/core/HelpTopic.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quessel {

// One topic found by the Help search. Identified by its topic's id.
struct HelpSearchResult {
    HelpTopic topic;
    std::int64_t score = 0;  // the weighted match strengths of all query terms; higher is better

    bool operator==(const HelpSearchResult& other) const { return topic.id == other.topic.id; }
};

// Words dropped from every query.
inline constexpr std::array<QStringView, 21> helpSearchStopWords{
    u"a",  u"an", u"and", u"do",     u"does", u"for", u"how",  u"i",  u"in",  u"is",   u"it",
    u"my", u"of", u"on",  u"or",     u"please", u"the", u"this", u"to", u"too", u"with"};

// Words that mean a picture: any of them matches any other at full strength.
inline constexpr std::array<QStringView, 5> helpPictureWords{u"frame", u"image", u"photo", u"photograph",
                                                             u"picture"};

// How much a match in each field of a topic counts.
inline constexpr std::int64_t helpTitleWeight = 500;
inline constexpr std::int64_t helpKeywordsWeight = 250;
inline constexpr std::int64_t helpSummaryWeight = 100;
inline constexpr std::int64_t helpBodyWeight = 20;

// The words of a text, folded (case and accents ignored, the locale-free folding of anchors):
// the maximal runs of letters and numbers. Hyphens, apostrophes and Markdown marks separate.
QStringList helpSearchTokens(QStringView text);

// The words of a query less the stop words, and less the picture words unless only picture
// words are left; in query order, repeats kept.
QStringList helpQueryTerms(QStringView query);

// 2 for a whole-word match (or a picture word meeting another), 1 for a token that begins with
// a term of four characters or more, else 0.
int helpTermMatchStrength(const QString& term, const QStringList& tokens);

// The topic's score for the terms, tokenising its title, keywords, summary and body; none when
// some term occurs nowhere in the topic.
std::optional<HelpSearchResult> helpSearchResult(const HelpTopic& topic, const QStringList& terms);

// One searchable field of a topic: its distinct tokens in sorted order, so a whole word and a
// prefix are each found by one binary search.
struct HelpSearchField {
    std::vector<QString> sortedTokens;
    bool hasPictureWord = false;
};

// A topic's four fields, tokenised once.
struct HelpSearchIndex {
    HelpSearchField title;
    HelpSearchField keywords;
    HelpSearchField summary;
    HelpSearchField body;
};

std::shared_ptr<const HelpSearchIndex> makeHelpSearchIndex(const HelpTopic& topic);

// The hits of a search over the topics, best first: higher score, then lower order, then the
// title in the user's order; equal hits keep the order of the topics. Empty when the query has
// no terms. Topics with a search index are scored from it, others from their text.
std::vector<HelpSearchResult> helpSearchResults(const std::vector<HelpTopic>& topics, QStringView searchText);

}  // namespace quessel
