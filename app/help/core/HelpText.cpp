/*
 * Classifies and cuts UTF-16 text by Unicode properties. Folding and word splitting both walk the
 * text through helpCodePointAt and advance by the length it reports, so a surrogate pair is judged
 * and copied as one character.
 */
#include "app/help/core/HelpText.h"

#include <QChar>

namespace quessel {

bool isHelpHorizontalSpace(QChar character)
{
    if (character.unicode() < 0x80)
        return character == u' ' || character == u'\t';
    return character == u'\t' || character.category() == QChar::Separator_Space;
}

QStringView trimHelpHorizontalSpace(QStringView text)
{
    // The result is a view into the caller's characters and must not outlive them. Text of spaces
    // alone moves begin up to end and gives an empty view.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHelpHorizontalSpace(text[begin]))
        ++begin;
    while (end > begin && isHelpHorizontalSpace(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

char32_t helpCodePointAt(QStringView text, qsizetype index, qsizetype* length)
{
    // The index must lie inside the text; only the second half of a pair is checked against the
    // end.
    if (text[index].isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(text[index], text[index + 1]);
    }
    *length = 1;
    return text[index].unicode();
}

namespace {

bool isMark(char32_t codePoint)
{
    const QChar::Category category = QChar::category(codePoint);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
           || category == QChar::Mark_Enclosing;
}

}  // namespace

QString foldHelpText(QStringView text)
{
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_D);
    QString withoutMarks;
    withoutMarks.reserve(decomposed.size());
    for (qsizetype index = 0; index < decomposed.size();) {
        qsizetype length = 1;
        const char32_t codePoint = helpCodePointAt(decomposed, index, &length);
        // "É" decomposes to E and U+0301; the accent is dropped here and the result becomes "e".
        // Spacing and enclosing marks stay.
        if (QChar::category(codePoint) != QChar::Mark_NonSpacing)
            withoutMarks.append(QStringView(decomposed).sliced(index, length));
        index += length;
    }
    return withoutMarks.toCaseFolded().toLower();
}

QStringList helpWordRuns(QStringView text)
{
    QStringList runs;
    qsizetype runStart = -1;
    for (qsizetype index = 0; index < text.size();) {
        qsizetype length = 1;
        const char32_t codePoint = helpCodePointAt(text, index, &length);
        // A mark extends an open run but cannot start one. "a-b2" gives "a" and "b2"; the last run
        // meets no separator and is added after the loop.
        const bool inWord = QChar::isLetterOrNumber(codePoint) || (runStart >= 0 && isMark(codePoint));
        if (inWord && runStart < 0)
            runStart = index;
        else if (!inWord && runStart >= 0) {
            runs.append(text.sliced(runStart, index - runStart).toString());
            runStart = -1;
        }
        index += length;
    }
    if (runStart >= 0)
        runs.append(text.sliced(runStart).toString());
    return runs;
}

}  // namespace quessel
