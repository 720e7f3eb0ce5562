/*
 * Separates the leading comment lines of a topic text from its body. A single loop walks the lines
 * as views on the input, hands each comment to a reader that fills the value table, and copies the
 * rest at the first line that is neither blank nor a comment.
 */
#include "app/help/core/HelpFrontMatter.h"

#include "app/help/core/HelpText.h"

#include <QStringView>

namespace quessel {

namespace {

constexpr QStringView commentOpening = u"<!--";
constexpr QStringView commentClosing = u"-->";

bool isFrontMatterComment(QStringView trimmedLine)
{
    return trimmedLine.startsWith(commentOpening) && trimmedLine.endsWith(commentClosing);
}

// The text between the markers. In "<!-->" the markers overlap and nothing lies between them.
QStringView commentText(QStringView comment)
{
    // For "<!-->" this is 5 - 4 - 3 = -2, so the test below must come before slicing.
    const qsizetype innerLength = comment.size() - commentOpening.size() - commentClosing.size();
    if (innerLength <= 0)
        return {};
    return trimHelpHorizontalSpace(comment.sliced(commentOpening.size(), innerLength));
}

void readFrontMatterComment(QStringView comment, QHash<QString, QString>& values)
{
    const QStringView text = commentText(comment);
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0)
        return;
    const QString key = trimHelpHorizontalSpace(text.first(colon)).toString().toLower();
    if (key.isEmpty())
        return;
    values.insert(key, trimHelpHorizontalSpace(text.sliced(colon + 1)).toString());
}

}  // namespace

HelpFrontMatter splitHelpFrontMatter(const QString& fileText)
{
    HelpFrontMatter result;
    const QStringView text(fileText);
    qsizetype lineStart = 0;
    // A start equal to the size is still allowed: it is the empty line after a final line break.
    // The next step goes past the size and ends the loop.
    while (lineStart <= text.size()) {
        qsizetype lineEnd = text.indexOf(u'\n', lineStart);
        if (lineEnd < 0)
            lineEnd = text.size();
        const QStringView line = trimHelpHorizontalSpace(text.sliced(lineStart, lineEnd - lineStart));
        if (!line.isEmpty() && !isFrontMatterComment(line)) {
            // Cut from the untrimmed line start, so the first body line keeps its indentation.
            result.body = text.sliced(lineStart).toString();
            return result;
        }
        if (!line.isEmpty())
            readFrontMatterComment(line, result.values);
        lineStart = lineEnd + 1;
    }
    return result;
}

}  // namespace quessel
