/*
 * Recognises links of the "help" scheme and turns them into a topic id with an optional fragment.
 * parseHelpLink first asks linkScheme for the scheme, then passes the rest to
 * removingPercentEncoding, and splits the outcome at "#". A wrong scheme ends the parse with no
 * target, while a failed decoding only means that the raw text is used.
 */
#include "app/help/core/HelpLink.h"

#include <QByteArray>
#include <QStringDecoder>

namespace quessel {

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The scheme of a link: a letter, then letters, digits, "+", "-" or ".", up to the first ":".
std::optional<QStringView> linkScheme(QStringView link)
{
    if (link.isEmpty() || !isAsciiLetter(link.front()))
        return std::nullopt;
    for (qsizetype index = 1; index < link.size(); ++index) {
        const QChar c = link[index];
        if (c == u':')
            return link.first(index);
        if (!isAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
            return std::nullopt;
    }
    return std::nullopt;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// None when a "%" is not followed by two hexadecimal digits or the decoded bytes are not UTF-8.
std::optional<QString> removingPercentEncoding(QStringView text)
{
    const QByteArray encoded = text.toUtf8();
    QByteArray decoded;
    decoded.reserve(encoded.size());
    for (qsizetype index = 0; index < encoded.size(); ++index) {
        if (encoded[index] != '%') {
            decoded.append(encoded[index]);
            continue;
        }
        // Both digits must lie inside the text. "%4" has size 2, so 0 + 2 >= 2 gives none, while
        // "%41" yields 4 * 16 + 1 = 65, the letter A.
        if (index + 2 >= encoded.size())
            return std::nullopt;
        const int high = hexValue(encoded[index + 1]);
        const int low = hexValue(encoded[index + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        decoded.append(char(high * 16 + low));
        index += 2;
    }
    // Stateless makes a sequence cut off at the end an error instead of being held back for a next
    // call. Decoding runs on conversion to QString, so hasError must be asked after it.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString result = decoder(decoded);
    if (decoder.hasError())
        return std::nullopt;
    return result;
}

}  // namespace

std::optional<HelpLinkTarget> parseHelpLink(QStringView link)
{
    const std::optional<QStringView> scheme = linkScheme(link);
    if (!scheme || scheme->compare(u"help", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // A fixed length fits every letter case, as the matched scheme is plain ASCII.
    const QStringView rest = link.sliced(QStringView(u"help:").size());
    const QString decoded = removingPercentEncoding(rest).value_or(rest.toString());
    // The split follows the decoding, so an encoded "#" separates too: "help:a%23b" gives topic
    // "a" and fragment "b".
    const qsizetype hash = decoded.indexOf(u'#');
    if (hash < 0)
        return HelpLinkTarget{decoded, std::nullopt};
    return HelpLinkTarget{decoded.first(hash), decoded.sliced(hash + 1)};
}

}  // namespace quessel
