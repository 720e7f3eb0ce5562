/*
 * Turns the Markdown files of a content source into a sorted topic list. For each file found,
 * parseHelpTopic reads the text, splits off the front matter and fills a topic from it, falling
 * back on the body, the file name or defaults. loadHelpTopics then adds the search index and
 * sorts; a file that fails to read or decode is left out and the rest still load.
 */
#include "app/help/core/HelpTopicFiles.h"

#include "app/help/core/HelpFrontMatter.h"
#include "app/help/core/HelpImages.h"
#include "app/help/core/HelpSearch.h"
#include "app/help/core/HelpSummaries.h"
#include "app/help/core/HelpTitleOrder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <string>

namespace quessel {

namespace {

// Used both for a topic without an order and for one whose order does not parse; it equals the
// initial value of HelpTopic::order.
constexpr std::int64_t defaultHelpOrder = 1000;

std::optional<QString> readUtf8File(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll has no failure result of its own, so a read that broke off partway shows only in
    // error().
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);  // a cut-off last character is an error too
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString fileNameWithoutExtension(const QString& filePath)
{
    const QString name = QFileInfo(filePath).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // The dot must come after the first character: "zoom.tips.md" gives "zoom.tips", while ".md"
    // is kept whole.
    return dot > 0 ? name.first(dot) : name;
}

// An optional sign and one or more ASCII digits, nothing else, within 64 bits.
std::optional<std::int64_t> parseHelpOrder(const QString& value)
{
    QStringView digits(value);
    if (digits.startsWith(u'+') || digits.startsWith(u'-'))
        digits = digits.sliced(1);
    const bool onlyDigits =
        std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    // all_of is true for no characters, so an empty value and a lone "-" need the emptiness test.
    if (digits.isEmpty() || !onlyDigits)
        return std::nullopt;
    // std::from_chars takes a minus sign but no plus: "+5" is passed on as "5", "-3" unchanged. A
    // number beyond 64 bits sets the error.
    const std::string text = (value.startsWith(u'+') ? value.sliced(1) : value).toStdString();
    std::int64_t order = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), order);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return order;
}

QStringList parseHelpKeywords(const QString& value)
{
    QStringList keywords;
    for (const QString& piece : value.split(u',', Qt::SkipEmptyParts)) {
        const QString keyword = piece.trimmed();  // spaces and line breaks alike
        // SkipEmptyParts drops only pieces of no length; in "mask, ,crop" the middle piece is a
        // space and is dropped here.
        if (!keyword.isEmpty())
            keywords.append(keyword);
    }
    return keywords;
}

HelpTopic topicFromText(const QString& fileText, const QString& fileName, const HelpContentSource& source)
{
    const HelpFrontMatter frontMatter = splitHelpFrontMatter(fileText);
    const QHash<QString, QString>& values = frontMatter.values;
    auto value = [&values](const char* key) -> std::optional<QString> {
        const auto found = values.constFind(QString::fromLatin1(key));
        if (found == values.cend())
            return std::nullopt;
        return *found;
    };

    HelpTopic topic;
    topic.id = value("topic-id").value_or(fileName);
    topic.title = value("title").value_or(firstHelpHeadingTitle(frontMatter.body).value_or(fileName));
    const std::optional<QString> order = value("order");
    topic.order = order ? parseHelpOrder(*order).value_or(defaultHelpOrder) : defaultHelpOrder;
    const std::optional<QString> category = value("category");
    // The id must be set before this, because the default category depends on it. A missing
    // category and an unknown one both take that default.
    topic.category = (category ? helpCategoryFromString(category->toLower()) : std::nullopt)
                         .value_or(defaultHelpCategory(topic.id));
    // Inline Markdown is removed from a summary of either origin, whereas the title above keeps
    // it.
    topic.summary = plainHelpSummary(value("summary").value_or(firstHelpSummaryLine(frontMatter.body).value_or(QString())));
    if (const std::optional<QString> keywords = value("keywords"))
        topic.keywords = parseHelpKeywords(*keywords);
    topic.body = frontMatter.body;
    topic.imageAspectRatios = helpImageAspectRatios(source, topic.body);
    return topic;
}

QStringList markdownFilesSortedByName(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files, QDir::NoSort);
    // The match is case-sensitive, so "A.MD" is not taken. A folder that does not exist gives no
    // names.
    names.removeIf([](const QString& name) { return !name.endsWith(QLatin1String(".md")); });
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

QStringList helpTopicFileURLs(const QString& root)
{
    QStringList files;
    QSet<QString> namesTaken;
    const QDir rootFolder(root);
    for (const QString& place : {QString(), QStringLiteral("Help/Topics"), QStringLiteral("Topics"), QStringLiteral("Help")}) {
        const QString folder = place.isEmpty() ? root : rootFolder.filePath(place);
        for (const QString& name : markdownFilesSortedByName(folder)) {
            // Only file names are compared, so two differently named files that declare the same
            // topic-id both stay in the list.
            if (namesTaken.contains(name))
                continue;
            namesTaken.insert(name);
            files.append(QDir(folder).filePath(name));
        }
    }
    return files;
}

std::optional<HelpTopic> parseHelpTopic(const QString& filePath, const HelpContentSource& source)
{
    const std::optional<QString> text = readUtf8File(filePath);
    if (!text)
        return std::nullopt;
    return topicFromText(*text, fileNameWithoutExtension(filePath), source);
}

std::vector<HelpTopic> loadHelpTopics(const HelpContentSource& source)
{
    std::vector<HelpTopic> topics;
    for (const QString& file : helpTopicFileURLs(source.root)) {
        if (std::optional<HelpTopic> topic = parseHelpTopic(file, source)) {
            topic->searchIndex = makeHelpSearchIndex(*topic);
            topics.push_back(std::move(*topic));
        }
    }
    const QCollator collator = helpTitleCollator();
    // A topic of order 10 precedes one of order 1000 whatever their titles.
    std::stable_sort(topics.begin(), topics.end(), [&collator](const HelpTopic& first, const HelpTopic& second) {
        if (first.order != second.order)
            return first.order < second.order;
        return collator.compare(first.title, second.title) < 0;
    });
    return topics;
}

}  // namespace quessel
