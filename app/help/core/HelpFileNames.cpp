#include "app/help/core/HelpFileNames.h"

namespace quessel {

namespace {

// Punctuation that may follow a name in running text without being part of it.
bool isClosingPunctuation(QChar character)
{
    return QStringView(u",.;:!?)]}\"'\u2019\u201D\u2026").contains(character);
}

// The word without its closing punctuation and surrounding spaces.
QStringView nameOf(QStringView word)
{
    word = word.trimmed();
    while (!word.isEmpty() && isClosingPunctuation(word.back()))
        word.chop(1);
    return word;
}

bool endsInFileExtension(QStringView name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return false;
    const QStringView extension = name.mid(dot + 1);
    if (extension.size() < 2 || extension.size() > 5 || !extension.front().isLetter())
        return false;
    for (QChar character : extension) {
        if (!character.isLetterOrNumber())
            return false;
    }
    return true;
}

}  // namespace

bool isHelpFileName(QStringView word, bool setAsCode)
{
    const QStringView name = nameOf(word);
    if (name.isEmpty())
        return false;
    return setAsCode || endsInFileExtension(name);
}

std::vector<qsizetype> helpFileNameBreaks(QStringView word)
{
    const QStringView trimmed = word.trimmed();
    const qsizetype start = trimmed.isEmpty() ? 0 : trimmed.data() - word.data();
    const qsizetype end = start + nameOf(trimmed).size();
    std::vector<qsizetype> breaks;
    for (qsizetype index = start + 1; index < end; ++index) {
        const QChar before = word[index - 1];
        const QChar at = word[index];
        // A dot that starts a hidden name (".local") stays with it.
        const bool afterDot = before == u'.' && index - 1 > start && word[index - 2] != u'/';
        const bool afterSeparator = afterDot || before == u'/';
        const bool beforeJoiner = at == u'_' || at == u'-';
        // A capital after a small letter or a digit starts a part ("Instance", "F16"); so does
        // the last capital of an acronym when a small letter follows ("Resnet" after "DETR").
        const bool partStart = at.isUpper()
                               && (before.isLower() || before.isDigit()
                                   || (before.isUpper() && index + 1 < end && word[index + 1].isLower()));
        if (afterSeparator || beforeJoiner || partStart)
            breaks.push_back(index);
    }
    return breaks;
}

}  // namespace quessel
