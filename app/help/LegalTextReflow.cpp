#include "app/help/LegalTextReflow.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace quessel {

namespace {

// Lines shorter than this are not filled text: a paragraph of only such lines keeps its breaks.
constexpr qsizetype shortestFilledWidth = 60;
// How far short of a paragraph's longest line a filled line may end: fill programs leave a
// few columns free.
constexpr qsizetype fillSlack = 4;

qsizetype indentationOf(const QString& line)
{
    qsizetype spaces = 0;
    while (spaces < line.size() && line[spaces] == u' ')
        ++spaces;
    return spaces;
}

qsizetype trimmedLength(const QString& line)
{
    qsizetype end = line.size();
    while (end > 0 && line[end - 1].isSpace())
        --end;
    return end;
}

bool isBlank(const QString& line)
{
    return line.trimmed().isEmpty();
}

QString firstWordOf(const QString& line)
{
    return line.trimmed().section(u' ', 0, 0);
}

// A list item's marker and the spaces after it ("  * ", "1. ", "(a) "): the column its text
// starts at, where its wrapped lines hang.
std::optional<qsizetype> hangingIndentationOf(const QString& line)
{
    static const QRegularExpression marker(QStringLiteral(R"(^\s*(\*|-|\d+\.|[a-z]\)|\([a-z0-9]+\))\s+)"));
    const QRegularExpressionMatch match = marker.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return match.capturedLength(0);
}

bool endsAClause(const QString& line)
{
    const qsizetype end = trimmedLength(line);
    return end > 0 && QStringLiteral(".!?:;>").contains(line[end - 1]);
}

// Joins the wrapped lines of one paragraph (consecutive non-blank lines) into `out`.
void reflowParagraph(const QStringList& lines, QStringList& out)
{
    qsizetype width = 0;
    for (const QString& line : lines)
        width = std::max(width, trimmedLength(line));
    QString joined = lines.front();
    std::optional<qsizetype> continuation;  // the indentation of the lines joined so far
    for (qsizetype index = 1; index < lines.size(); ++index) {
        const QString& previous = lines[index - 1];
        const QString& line = lines[index];
        const qsizetype indentation = indentationOf(line);
        const bool continues = continuation ? indentation == *continuation
                                            : indentation <= indentationOf(previous)
                                                  || indentation == hangingIndentationOf(previous);
        const bool wrapped = trimmedLength(previous) + 1 + firstWordOf(line).size() > width - fillSlack;
        if (width >= shortestFilledWidth && continues && wrapped && !endsAClause(previous)) {
            joined = joined.left(trimmedLength(joined)) + u' ' + line.trimmed();
            continuation = indentation;
        } else {
            out.push_back(joined);
            joined = line;
            continuation.reset();
        }
    }
    out.push_back(joined);
}

}  // namespace

QString reflowedLegalText(const QString& text)
{
    const QStringList lines = text.split(u'\n');
    QStringList out;
    for (qsizetype start = 0; start < lines.size();) {
        if (isBlank(lines[start])) {
            out.push_back(lines[start++]);
            continue;
        }
        qsizetype end = start;
        while (end < lines.size() && !isBlank(lines[end]))
            ++end;
        reflowParagraph(lines.mid(start, end - start), out);
        start = end;
    }
    return out.join(u'\n');
}

}  // namespace quessel
