// The Help search runs on every keystroke of the search field, over every topic. With 200
// synthetic topics of 20 KB each (standing in for the shipped topics and many more), a query
// typed one character at a time should take 10 ms or less per keystroke on one core.
#include "app/help/core/HelpSearch.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <random>
#include <vector>

namespace {

// Words of 3 to 10 letters, with the query's words among them.
QStringList vocabulary(std::mt19937& random)
{
    QStringList words = {"remove", "dust", "from", "negative", "scans", "curve", "exposure", "photo", "film", "base"};
    std::uniform_int_distribution<int> length(3, 10);
    std::uniform_int_distribution<int> letter('a', 'z');
    while (words.size() < 3000) {
        QString word;
        for (int count = length(random); count > 0; --count)
            word += QChar(letter(random));
        words.append(word);
    }
    return words;
}

// About 20 KB of Markdown: headings, paragraphs with emphasis, code and links, list items.
QString syntheticBody(const QStringList& words, std::mt19937& random)
{
    std::uniform_int_distribution<qsizetype> pick(0, words.size() - 1);
    std::uniform_int_distribution<int> decoration(0, 19);
    QString body;
    while (body.size() < 20 * 1024) {
        body += QStringLiteral("## ") + words[pick(random)] + u' ' + words[pick(random)] + QStringLiteral("\n\n");
        for (int word = 0; word < 60; ++word) {
            const QString& text = words[pick(random)];
            switch (decoration(random)) {
            case 0: body += u'*' + text + QStringLiteral("* "); break;
            case 1: body += u'`' + text + QStringLiteral("` "); break;
            case 2: body += u'[' + text + QStringLiteral("](help:") + words[pick(random)] + QStringLiteral(") "); break;
            default: body += text + u' ';
            }
        }
        body += QStringLiteral("\n\n- ") + words[pick(random)] + QStringLiteral(" item\n- another ") + words[pick(random)]
                + QStringLiteral("\n\n");
    }
    return body;
}

std::vector<quessel::HelpTopic> syntheticTopics(bool indexed)
{
    std::mt19937 random(2026);
    const QStringList words = vocabulary(random);
    std::uniform_int_distribution<qsizetype> pick(0, words.size() - 1);
    std::vector<quessel::HelpTopic> topics;
    for (int index = 0; index < 200; ++index) {
        quessel::HelpTopic topic;
        topic.id = QStringLiteral("topic-%1").arg(index);
        topic.title = words[pick(random)] + u' ' + words[pick(random)];
        topic.order = index % 7;
        topic.summary = words[pick(random)] + u' ' + words[pick(random)] + u' ' + words[pick(random)];
        topic.keywords = QStringList{words[pick(random)], words[pick(random)]};
        topic.body = syntheticBody(words, random);
        if (indexed)
            topic.searchIndex = quessel::makeHelpSearchIndex(topic);
        topics.push_back(std::move(topic));
    }
    return topics;
}

const QString typedQuery = QStringLiteral("remove dust from negative scans");

// One iteration is one keystroke; the keystrokes cycle through the query as it is typed.
void typeQuery(benchmark::State& state, bool indexed)
{
    const std::vector<quessel::HelpTopic> topics = syntheticTopics(indexed);
    qsizetype typed = 0;
    for (auto _ : state) {
        typed = typed % typedQuery.size() + 1;
        benchmark::DoNotOptimize(quessel::helpSearchResults(topics, typedQuery.first(typed)));
    }
}

void typeQueryOverIndexedTopics(benchmark::State& state)
{
    typeQuery(state, true);
}
BENCHMARK(typeQueryOverIndexedTopics)->Unit(benchmark::kMillisecond);

// The same keystrokes tokenising every topic each time, as without the kept index.
void typeQueryTokenisingEveryTopic(benchmark::State& state)
{
    typeQuery(state, false);
}
BENCHMARK(typeQueryTokenisingEveryTopic)->Unit(benchmark::kMillisecond)->Iterations(31);

// What the index costs when the topics are loaded (on the Help content queue).
void indexOneTopic(benchmark::State& state)
{
    const std::vector<quessel::HelpTopic> topics = syntheticTopics(false);
    std::size_t index = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(quessel::makeHelpSearchIndex(topics[index++ % topics.size()]));
}
BENCHMARK(indexOneTopic)->Unit(benchmark::kMillisecond);

}  // namespace
