/*
 * Picks a title or a summary line out of a Markdown body and strips inline Markdown from a text.
 * Both pickers share one scan, which hands each trimmed line to a test and stops at the first
 * result.
 */
#include "app/help/core/HelpSummaries.h"

#include "app/help/core/HelpInlineParser.h"
#include "app/help/core/HelpText.h"

#include <QStringView>

namespace quessel {

namespace {

template <typename Accepts>
std::optional<QString> firstLineWhere(const QString& body, Accepts accepts)
{
    for (const QStringView line : QStringView(body).split(u'\n')) {
        const QStringView trimmed = trimHelpHorizontalSpace(line);
        if (std::optional<QString> result = accepts(trimmed))
            return result;
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> firstHelpHeadingTitle(const QString& body)
{
    return firstLineWhere(body, [](QStringView line) -> std::optional<QString> {
        // Trailing spaces are already gone, so a bare "# " arrives as "#" and is passed over; "##
        // Part" fails too, its second character being no space.
        if (!line.startsWith(u"# "))
            return std::nullopt;
        return trimHelpHorizontalSpace(line.sliced(2)).toString();
    });
}

std::optional<QString> firstHelpSummaryLine(const QString& body)
{
    return firstLineWhere(body, [](QStringView line) -> std::optional<QString> {
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u"<!--") || line.startsWith(u'>')
            || line.startsWith(u"!["))
            return std::nullopt;
        return line.toString();
    });
}

QString plainHelpSummary(const QString& text)
{
    return helpPlainString(parseHelpInlineMarkdown(text));
}

}  // namespace quessel
