/*
 * Turns a stretch of Markdown text into a flat list of runs, and such a list into a plain string.
 * Text without special characters becomes a single run at once; other text goes through the parser
 * class, whose node tree is then flattened so that each run carries the formatting of the nodes
 * around it. During the scan, literal characters gather in a pending buffer that has to be flushed
 * before a node is appended, or the text would change order. Colours and the code font are set
 * last, on runs that have already been merged.
 */
#include "app/help/core/HelpInlineParser.h"

#include "app/help/core/HelpPalette.h"
#include "app/help/core/HelpText.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <list>
#include <map>
#include <optional>
#include <vector>

// A small inline Markdown parser in the manner of CommonMark's: one left-to-right scan makes a
// list of nodes (text, code spans, autolinks) with a stack of emphasis delimiters and a stack of
// link openers; a "]" followed by a link tail wraps the nodes since its opener into a link, and
// emphasis is resolved by the delimiter algorithm (flanking runs, the rule of three), first
// inside each link, then over the whole text. The node tree is finally flattened into runs.

namespace quessel {

namespace {

enum class NodeKind { text, code, emphasis, strong, strikethrough, link, image };

// Nodes live in a std::list because delimiters and brackets keep iterators to them while other
// nodes are inserted, erased or spliced into a child list; a vector would invalidate those
// iterators.
struct Node;
using Nodes = std::list<Node>;

struct Node {
    NodeKind kind = NodeKind::text;
    QString text;         // text and code
    QString destination;  // link
    Nodes children;       // emphasis, strong, strikethrough, link and image
};

// The remaining count shrinks as pairs use up characters, while the original count keeps the run's
// length in the text, which the rule of three needs. A "***" that has given two characters to a
// strong pair has 1 remaining and 3 original.
struct Delimiter {
    Nodes::iterator node;  // the text node holding the run's characters not yet used
    char16_t character;
    int remaining;
    int original;
    bool canOpen;
    bool canClose;
    std::uint64_t serial;  // increases along the text
};

struct Bracket {
    Nodes::iterator node;  // the "[" or "![" text node
    bool image;
    bool active;
    // A number rather than an iterator, because that delimiter may already be erased: in "[*a*](b)
    // [c](d)" the second "[" stores 2, although the first link has removed both of its delimiters.
    // Later ones still compare greater.
    std::uint64_t delimiterBottom;  // serial of the last delimiter before the bracket
};

struct LinkTail {
    QString destination;
    qsizetype end;  // just after the closing parenthesis
};

char32_t codePointAt(QStringView text, qsizetype index)
{
    qsizetype length = 1;
    return helpCodePointAt(text, index, &length);
}

// Needs an index of at least 1. A surrogate pair is joined so that the whole character gets
// classified; a lone low surrogate is returned as it is.
char32_t codePointBefore(QStringView text, qsizetype index)
{
    if (text[index - 1].isLowSurrogate() && index >= 2 && text[index - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[index - 2], text[index - 1]);
    return text[index - 1].unicode();
}

bool isAsciiPunctuation(char32_t character)
{
    return (character >= u'!' && character <= u'/') || (character >= u':' && character <= u'@')
           || (character >= u'[' && character <= u'`') || (character >= u'{' && character <= u'~');
}

bool isUnicodeWhitespace(char32_t character)
{
    return character == u'\t' || character == u'\n' || character == u'\f' || character == u'\r'
           || QChar::category(character) == QChar::Separator_Space;
}

// Symbols count as well, so "€" beside a delimiter run affects flanking just as "." does.
bool isPunctuation(char32_t character)
{
    return isAsciiPunctuation(character) || QChar::isPunct(character) || QChar::isSymbol(character);
}

// Covers ASCII only, so a no-break space may stand inside a bare destination or a URI autolink.
bool isSpaceOrControl(QChar character)
{
    return character.unicode() <= u' ' || character.unicode() == 0x7f;
}

// Has to list every character that scanAt gives a case of its own. One missing here would be
// swallowed by scanPlainText, and a text with no other special character would skip the parser
// altogether.
bool isSpecialCharacter(QChar character)
{
    switch (character.unicode()) {
    case u'\\':
    case u'`':
    case u'<':
    case u'*':
    case u'_':
    case u'~':
    case u'[':
    case u'!':
    case u']':
        return true;
    default:
        return false;
    }
}

bool skipWhitespace(QStringView text, qsizetype& position)
{
    const qsizetype start = position;
    while (position < text.size() && (text[position] == u' ' || text[position] == u'\t' || text[position] == u'\n'))
        ++position;
    return position > start;
}

qsizetype runLength(QStringView text, qsizetype start, QChar character)
{
    qsizetype end = start;
    while (end < text.size() && text[end] == character)
        ++end;
    return end - start;
}

// The text of a code span: line breaks as spaces, and one space stripped from each end when
// both ends have one and the text is not only spaces.
QString codeSpanText(QStringView content)
{
    QString code = content.toString();
    code.replace(u'\n', u' ');
    const bool onlySpaces = std::all_of(code.cbegin(), code.cend(), [](QChar c) { return c == u' '; });
    // Stripping a space lets a span begin or end with a backtick: the content of "`` `a` ``" is "
    // `a` " and becomes "`a`".
    if (code.size() >= 2 && code.startsWith(u' ') && code.endsWith(u' ') && !onlySpaces)
        code = code.sliced(1, code.size() - 2);
    return code;
}

// Good for one parse() call, which moves the node list out. The text is held as a view, so its
// characters must outlive the object.
class InlineParser {
public:
    explicit InlineParser(QStringView text) : text_(text) {}

    Nodes parse()
    {
        qsizetype position = 0;
        while (position < text_.size())
            position = scanAt(position);
        flushText();
        // Serials start at 1, so a bottom of 0 takes in every delimiter still on the stack.
        // Brackets never closed need no clean-up, as their nodes already hold the literal "[" or
        // "![".
        processEmphasis(nodes_, 0);
        return std::move(nodes_);
    }

private:
    // Handles what starts at the position and returns where to go on. Each branch returns a larger
    // position than it was given, which is what ends the loop in parse().
    qsizetype scanAt(qsizetype position)
    {
        switch (text_[position].unicode()) {
        case u'\\':
            return scanBackslash(position);
        case u'`':
            return scanCodeSpan(position);
        case u'<':
            return scanAutolink(position);
        case u'*':
        case u'_':
        case u'~':
            return scanDelimiterRun(position);
        case u'[':
            openBracket(position, false);
            return position + 1;
        case u'!':
            if (position + 1 < text_.size() && text_[position + 1] == u'[') {
                openBracket(position, true);
                return position + 2;
            }
            pending_.append(u'!');
            return position + 1;
        case u']':
            return closeBracket(position);
        default:
            return scanPlainText(position);
        }
    }

    qsizetype scanPlainText(qsizetype position)
    {
        qsizetype end = position + 1;
        while (end < text_.size() && !isSpecialCharacter(text_[end]))
            ++end;
        pending_.append(text_.sliced(position, end - position));
        return end;
    }

    // An escaped character goes straight to the pending text, so it cannot start any markup: "\*"
    // gives "*". Before anything but ASCII punctuation the backslash itself stays, so "\a" gives
    // "\a".
    qsizetype scanBackslash(qsizetype position)
    {
        if (position + 1 < text_.size() && isAsciiPunctuation(text_[position + 1].unicode())) {
            pending_.append(text_[position + 1]);
            return position + 2;
        }
        pending_.append(u'\\');
        return position + 1;
    }

    qsizetype scanCodeSpan(qsizetype position)
    {
        const qsizetype length = runLength(text_, position, u'`');
        const std::optional<qsizetype> closing = closingBacktickRun(position + length, length);
        if (!closing) {
            // The whole run becomes text at once; going on after its first backtick would let the
            // rest be tried as a shorter opener.
            pending_.append(text_.sliced(position, length));
            return position + length;
        }
        pushNode(Node{NodeKind::code, codeSpanText(text_.sliced(position + length, *closing - position - length)), {}, {}});
        return *closing + length;
    }

    // The start of the first run of exactly `length` backticks at or after `from`. The runs of
    // the whole text are listed once, so unclosed runs cost no rescans.
    std::optional<qsizetype> closingBacktickRun(qsizetype from, qsizetype length)
    {
        if (!backtickRunsListed_) {
            for (qsizetype index = 0; index < text_.size();) {
                if (text_[index] != u'`') {
                    ++index;
                    continue;
                }
                const qsizetype run = runLength(text_, index, u'`');
                backtickRuns_[run].push_back(index);
                index += run;
            }
            backtickRunsListed_ = true;
        }
        const auto runs = backtickRuns_.find(length);
        if (runs == backtickRuns_.end())
            return std::nullopt;
        // The positions were added in increasing order, as the binary search requires. In
        // "``a`b``" the runs of length 2 start at 0 and 5; searching from 2 finds 5, which makes
        // the content "a`b".
        const auto next = std::lower_bound(runs->second.begin(), runs->second.end(), from);
        if (next == runs->second.end())
            return std::nullopt;
        return *next;
    }

    qsizetype scanAutolink(qsizetype position)
    {
        if (const std::optional<qsizetype> end = uriAutolinkEnd(position)) {
            // The end lies just after ">", so two is taken off for the angle brackets: "<ab:c>" at
            // 0 ends at 6, and the address is the 4 characters from 1.
            const QString address = text_.sliced(position + 1, *end - position - 2).toString();
            pushLink(address, address);
            return *end;
        }
        if (const std::optional<qsizetype> end = emailAutolinkEnd(position)) {
            const QString address = text_.sliced(position + 1, *end - position - 2).toString();
            pushLink(address, QStringLiteral("mailto:") + address);
            return *end;
        }
        pending_.append(u'<');
        return position + 1;
    }

    // "<scheme:rest>": a scheme of 2 to 32 characters, then anything but controls, spaces and
    // angle brackets.
    std::optional<qsizetype> uriAutolinkEnd(qsizetype position) const
    {
        qsizetype index = position + 1;
        auto isSchemeCharacter = [](QChar c, bool first) {
            const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
            return first ? letter
                         : letter || (c >= u'0' && c <= u'9') || c == u'+' || c == u'.' || c == u'-';
        };
        while (index < text_.size() && isSchemeCharacter(text_[index], index == position + 1))
            ++index;
        const qsizetype schemeLength = index - position - 1;
        // The two-character minimum keeps "<a:b>" as text. The bounds test comes before the
        // character is read, since the scheme may run to the end of the text.
        if (schemeLength < 2 || schemeLength > 32 || index >= text_.size() || text_[index] != u':')
            return std::nullopt;
        for (++index; index < text_.size(); ++index) {
            const QChar c = text_[index];
            if (c == u'>')
                return index + 1;
            if (isSpaceOrControl(c) || c == u'<')
                return std::nullopt;
        }
        return std::nullopt;
    }

    // "<local@domain>": the local part of the characters mail addresses allow, then dot-separated
    // labels of letters, digits and inner hyphens, 63 characters at most.
    std::optional<qsizetype> emailAutolinkEnd(qsizetype position) const
    {
        auto isAsciiAlphanumeric = [](QChar c) {
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        };
        auto isLocalCharacter = [&](QChar c) {
            return isAsciiAlphanumeric(c) || QStringView(u".!#$%&'*+/=?^_`{|}~-").contains(c);
        };
        qsizetype index = position + 1;
        while (index < text_.size() && isLocalCharacter(text_[index]))
            ++index;
        if (index == position + 1 || index >= text_.size() || text_[index] != u'@')
            return std::nullopt;
        while (true) {
            // Steps over the "@" the first time and over a "." after that, so the label starts on
            // the character behind it.
            const qsizetype labelStart = ++index;
            while (index < text_.size() && (isAsciiAlphanumeric(text_[index]) || text_[index] == u'-'))
                ++index;
            const qsizetype length = index - labelStart;
            // The length test must come first: with an empty label, the index reads after it could
            // hit the separator or run past the end of the text.
            if (length < 1 || length > 63 || !isAsciiAlphanumeric(text_[labelStart])
                || !isAsciiAlphanumeric(text_[index - 1]))
                return std::nullopt;
            if (index >= text_.size() || text_[index] != u'.')
                break;
        }
        if (index >= text_.size() || text_[index] != u'>')
            return std::nullopt;
        return index + 1;
    }

    // The address becomes a finished text child and is not scanned again, so a "_" or "*" in it
    // cannot turn into emphasis.
    void pushLink(const QString& text, const QString& destination)
    {
        Node link{NodeKind::link, {}, destination, {}};
        link.children.push_back(Node{NodeKind::text, text, {}, {}});
        pushNode(std::move(link));
    }

    // Pushes the run as a text node of its own, so that pairing can later cut characters off it,
    // and records a delimiter if the run can open or close. The edges of the text count as line
    // breaks and therefore as white space. In "a *b*" the first "*" has a space before and a
    // letter after, so it can only open; the last can only close.
    qsizetype scanDelimiterRun(qsizetype position)
    {
        const QChar character = text_[position];
        const qsizetype length = runLength(text_, position, character);
        const char32_t before = position > 0 ? codePointBefore(text_, position) : u'\n';
        const char32_t after = position + length < text_.size() ? codePointAt(text_, position + length) : u'\n';
        const bool leftFlanking = !isUnicodeWhitespace(after)
                                  && (!isPunctuation(after) || isUnicodeWhitespace(before) || isPunctuation(before));
        const bool rightFlanking = !isUnicodeWhitespace(before)
                                   && (!isPunctuation(before) || isUnicodeWhitespace(after) || isPunctuation(after));
        bool canOpen = leftFlanking;
        bool canClose = rightFlanking;
        // An underscore inside a word does neither: in "snake_case" the run flanks on both sides
        // with no punctuation next to it, so both flags become false and it stays literal. A "*"
        // in the same place could open and close.
        if (character == u'_') {
            canOpen = leftFlanking && (!rightFlanking || isPunctuation(before));
            canClose = rightFlanking && (!leftFlanking || isPunctuation(after));
        }
        // Three or more tildes stay text, because no delimiter is recorded for them.
        const bool tooLongForStrikethrough = character == u'~' && length > 2;
        const Nodes::iterator node = pushNode(Node{NodeKind::text, text_.sliced(position, length).toString(), {}, {}});
        if ((canOpen || canClose) && !tooLongForStrikethrough) {
            delimiters_.push_back(Delimiter{node, character.unicode(), int(length), int(length), canOpen, canClose,
                                            ++lastDelimiterSerial_});
        }
        return position + length;
    }

    void openBracket(qsizetype position, bool image)
    {
        const Nodes::iterator node =
            pushNode(Node{NodeKind::text, text_.sliced(position, image ? 2 : 1).toString(), {}, {}});
        brackets_.push_back(Bracket{node, image, true, lastDelimiterSerial_});
    }

    // Uses up the latest open bracket whether or not a link comes of it. Without a valid tail, or
    // with a deactivated opener, the "]" is literal and the opener's node stays in the list as
    // ordinary text.
    qsizetype closeBracket(qsizetype position)
    {
        if (brackets_.empty()) {
            pending_.append(u']');
            return position + 1;
        }
        const Bracket opener = brackets_.back();
        const std::optional<LinkTail> tail = opener.active ? linkTail(position + 1) : std::nullopt;
        brackets_.pop_back();
        if (!tail) {
            pending_.append(u']');
            return position + 1;
        }
        // Text still pending belongs inside the link, so it must be in the node list before the
        // nodes after the opener are moved. For "[a](b)" the "a" is added here, spliced into the
        // link, and the "[" node is then erased.
        flushText();
        Node link{opener.image ? NodeKind::image : NodeKind::link, {}, tail->destination, {}};
        link.children.splice(link.children.begin(), nodes_, std::next(opener.node), nodes_.end());
        // Emphasis inside the link is settled now, and its delimiters leave the stack. Otherwise
        // an outer pair could later use iterators to nodes that have moved into the link's own
        // list.
        processEmphasis(link.children, opener.delimiterBottom);
        nodes_.erase(opener.node);
        nodes_.push_back(std::move(link));
        if (!opener.image) {
            // No links inside links: an earlier "[" can no longer make one around this.
            for (Bracket& earlier : brackets_) {
                // In "[a [b](c) d](e)" the inner link switches off the first "[", so the outer
                // brackets stay text. Image openers stay active, because an image description may
                // contain a link.
                if (!earlier.image)
                    earlier.active = false;
            }
        }
        return tail->end;
    }

    // "(destination "title")" right after a "]": the destination in angle brackets or bare with
    // balanced parentheses, an optional title in double or single quotes or parentheses.
    std::optional<LinkTail> linkTail(qsizetype position) const
    {
        if (position >= text_.size() || text_[position] != u'(')
            return std::nullopt;
        ++position;
        skipWhitespace(text_, position);
        QString destination;
        if (position < text_.size() && text_[position] == u'<') {
            if (!readAngledDestination(position, destination))
                return std::nullopt;
        } else if (!readBareDestination(position, destination)) {
            return std::nullopt;
        }
        // A title counts only after white space, and its text is checked but not kept. In
        // `(<a>"b")` the quote directly follows ">", so the closing parenthesis is not found and
        // there is no link.
        const bool spaceBeforeTitle = skipWhitespace(text_, position);
        if (spaceBeforeTitle && position < text_.size()
            && (text_[position] == u'"' || text_[position] == u'\'' || text_[position] == u'(')) {
            if (!skipTitle(position))
                return std::nullopt;
            skipWhitespace(text_, position);
        }
        if (position >= text_.size() || text_[position] != u')')
            return std::nullopt;
        return LinkTail{destination, position + 1};
    }

    // Expects the position on "<" and moves it past ">" only on success. On failure the
    // destination may be partly filled, so the caller must drop it.
    bool readAngledDestination(qsizetype& position, QString& destination) const
    {
        for (qsizetype index = position + 1; index < text_.size(); ++index) {
            const QChar c = text_[index];
            if (c == u'>') {
                position = index + 1;
                return true;
            }
            if (c == u'\n' || c == u'<')
                return false;
            if (c == u'\\' && index + 1 < text_.size() && isAsciiPunctuation(text_[index + 1].unicode()))
                ++index;
            destination.append(text_[index]);
        }
        return false;
    }

    // Stops in front of the first space, control character or unmatched ")", leaving linkTail to
    // check what follows. For "(a(b))" the inner pair takes the depth to 1 and back to 0, and the
    // last ")" ends the destination "a(b)". Escaped parentheses are added without being counted.
    // Nothing before the ")" is accepted too, as an empty destination.
    bool readBareDestination(qsizetype& position, QString& destination) const
    {
        constexpr int maximumNesting = 32;
        int depth = 0;
        qsizetype index = position;
        for (; index < text_.size(); ++index) {
            const QChar c = text_[index];
            if (c == u'\\' && index + 1 < text_.size() && isAsciiPunctuation(text_[index + 1].unicode())) {
                destination.append(text_[++index]);
                continue;
            }
            if (isSpaceOrControl(c))
                break;
            // The 33rd parenthesis open at once makes the whole tail invalid.
            if (c == u'(' && ++depth > maximumNesting)
                return false;
            if (c == u')') {
                if (depth == 0)
                    break;
                --depth;
            }
            destination.append(c);
        }
        position = index;
        // A parenthesis still open at a space or at the end of the text means there is no link.
        return depth == 0;
    }

    bool skipTitle(qsizetype& position) const
    {
        const QChar opening = text_[position];
        const QChar closing = opening == u'(' ? QChar(u')') : opening;
        for (qsizetype index = position + 1; index < text_.size(); ++index) {
            const QChar c = text_[index];
            if (c == u'\\' && index + 1 < text_.size() && isAsciiPunctuation(text_[index + 1].unicode())) {
                ++index;
                continue;
            }
            if (c == closing) {
                position = index + 1;
                return true;
            }
            // A title in parentheses may not hold another "(" unless it is escaped; quoted titles
            // have no such limit.
            if (opening == u'(' && c == u'(')
                return false;
        }
        return false;
    }

    // Matches closers with openers among the delimiters after `bottom`, wrapping the nodes
    // between each pair; the delimiters after `bottom` are all gone afterwards.
    void processEmphasis(Nodes& container, std::uint64_t bottom)
    {
        // Where the search for an opener may stop, per kind of closer: below it no opener of
        // that kind was found before, so none will be.
        std::array<std::uint64_t, 3 * 2 * 3> openersBottom;
        openersBottom.fill(bottom);
        auto current = std::find_if(delimiters_.begin(), delimiters_.end(),
                                    [bottom](const Delimiter& delimiter) { return delimiter.serial > bottom; });
        while (current != delimiters_.end()) {
            if (!current->canClose) {
                ++current;
                continue;
            }
            // Taken before pairing starts, from values that do not change while the closer is on
            // the stack, so a closer tried again keeps its kind.
            const std::size_t kind = closerKind(*current);
            auto opener = current;
            bool found = false;
            while (opener != delimiters_.begin()) {
                --opener;
                if (opener->serial <= openersBottom[kind])
                    break;
                if (opener->character == current->character && opener->canOpen && canPair(*opener, *current)) {
                    found = true;
                    break;
                }
            }
            if (found) {
                current = pair(container, opener, current);
                continue;
            }
            // Remembers that nothing up to the delimiter before this one can open for this kind,
            // which keeps long rows of unmatched closers from searching the same stretch again.
            // The current delimiter is left out of the bound, as it may itself open for a later
            // closer.
            openersBottom[kind] = current == delimiters_.begin() ? bottom : std::max(bottom, std::prev(current)->serial);
            // A closer that found no opener stays only if it can open; otherwise it leaves the
            // stack and its node remains as text.
            current = current->canOpen ? std::next(current) : delimiters_.erase(current);
        }
        // Openers left without a closer go as well, so that the enclosing text never sees
        // delimiters from inside a link.
        while (!delimiters_.empty() && delimiters_.back().serial > bottom)
            delimiters_.pop_back();
    }

    static std::size_t closerKind(const Delimiter& closer)
    {
        const std::size_t character = closer.character == u'*' ? 0 : closer.character == u'_' ? 1 : 2;
        // Gives 0 to 17, one slot for each entry of openersBottom. A "**" that can both open and
        // close is 0 * 6 + 3 + 2 = 5. These are the closer's properties that canPair looks at; for
        // "~" the remainder also keeps runs of 1 and 2 apart.
        return character * 6 + (closer.canOpen ? 3 : 0) + std::size_t(closer.original % 3);
    }

    static bool canPair(const Delimiter& opener, const Delimiter& closer)
    {
        // Tildes pair only with a run of equal length, so "~~a~" stays text.
        if (closer.character == u'~')
            return opener.remaining == closer.remaining;
        // The rule of three: "*foo**bar*" stays one emphasis rather than pairing across the "**".
        const bool eitherBoth = (opener.canOpen && opener.canClose) || (closer.canOpen && closer.canClose);
        // In "*foo**bar*" the "**" can do both, and 1 + 2 = 3 is divisible by three while neither
        // length is, so it is refused as closer and later as opener. The outer two can each do
        // only one thing and pair freely.
        return !eitherBoth || (opener.original + closer.original) % 3 != 0
               || (opener.original % 3 == 0 && closer.original % 3 == 0);
    }

    // Wraps the nodes between opener and closer; returns where the closer search goes on.
    std::list<Delimiter>::iterator pair(Nodes& container, std::list<Delimiter>::iterator opener,
                                        std::list<Delimiter>::iterator closer)
    {
        // Takes two characters from each side when both have them, otherwise one. "***a***" is
        // thus paired twice: first a strong node with one "*" left on each side, then an emphasis
        // node around it.
        int used = 1;
        NodeKind kind = NodeKind::emphasis;
        if (closer->character == u'~') {
            used = closer->remaining;
            kind = NodeKind::strikethrough;
        } else if (opener->remaining >= 2 && closer->remaining >= 2) {
            used = 2;
            kind = NodeKind::strong;
        }
        opener->remaining -= used;
        opener->node->text.chop(used);
        closer->remaining -= used;
        closer->node->text.remove(0, used);
        // Delimiters between the two would cross the new node if they paired with anything
        // outside, so they are dropped and their characters stay as text inside it.
        delimiters_.erase(std::next(opener), closer);

        Node wrapper{kind, {}, {}, {}};
        wrapper.children.splice(wrapper.children.begin(), container, std::next(opener->node), closer->node);
        container.insert(closer->node, std::move(wrapper));

        // A used-up run loses both its node and its delimiter. A closer with characters left is
        // returned to look for another opener; a used-up one gives way to the delimiter after it.
        if (opener->remaining == 0) {
            container.erase(opener->node);
            delimiters_.erase(opener);
        }
        if (closer->remaining == 0) {
            container.erase(closer->node);
            return delimiters_.erase(closer);
        }
        return closer;
    }

    // Flushing first keeps earlier literal text in front of the new node. The returned iterator
    // stays valid until that node is erased.
    Nodes::iterator pushNode(Node node)
    {
        flushText();
        nodes_.push_back(std::move(node));
        return std::prev(nodes_.end());
    }

    void flushText()
    {
        if (pending_.isEmpty())
            return;
        nodes_.push_back(Node{NodeKind::text, pending_, {}, {}});
        pending_.clear();
    }

    QStringView text_;
    QString pending_;
    Nodes nodes_;
    std::list<Delimiter> delimiters_;
    std::vector<Bracket> brackets_;
    std::uint64_t lastDelimiterSerial_ = 0;
    bool backtickRunsListed_ = false;
    std::map<qsizetype, std::vector<qsizetype>> backtickRuns_;
};

// Font size and colours are not compared because parseHelpInline sets them only after the merging.
bool samePresentation(const HelpTextRun& first, const HelpTextRun& second)
{
    return first.link == second.link && first.emphasis == second.emphasis && first.strong == second.strong
           && first.code == second.code && first.strikethrough == second.strikethrough;
}

// Joins text that the scan had split: "a_b" arrives as three text nodes and leaves as one run.
void appendRun(std::vector<HelpTextRun>& runs, const HelpTextRun& presentation, const QString& text)
{
    if (text.isEmpty())
        return;
    if (!runs.empty() && samePresentation(runs.back(), presentation)) {
        runs.back().text += text;
        return;
    }
    HelpTextRun run = presentation;
    run.text = text;
    runs.push_back(std::move(run));
}

// Walks the tree depth first and hands each child list a copy of the formatting so far, so nested
// marks add up: strong inside emphasis sets both flags, and siblings are unaffected.
void flatten(const Nodes& nodes, const HelpTextRun& presentation, std::vector<HelpTextRun>& runs)
{
    for (const Node& node : nodes) {
        HelpTextRun inner = presentation;
        switch (node.kind) {
        case NodeKind::text:
            appendRun(runs, presentation, node.text);
            continue;
        case NodeKind::code:
            inner.code = true;
            appendRun(runs, inner, node.text);
            continue;
        case NodeKind::emphasis:
            inner.emphasis = true;
            break;
        case NodeKind::strong:
            inner.strong = true;
            break;
        case NodeKind::strikethrough:
            inner.strikethrough = true;
            break;
        case NodeKind::link:
            inner.link = node.destination;
            break;
        // Its children keep the surrounding formatting, including the link when the image stands
        // inside one; the image's own destination is not used.
        case NodeKind::image:  // an image inside text shows its description
            break;
        }
        flatten(node.children, inner, runs);
    }
}

}  // namespace

HelpAttributedText parseHelpInlineMarkdown(QStringView text)
{
    HelpAttributedText result;
    if (std::none_of(text.begin(), text.end(), isSpecialCharacter)) {
        if (!text.isEmpty()) {
            HelpTextRun run;
            run.text = text.toString();
            result.runs.push_back(std::move(run));
        }
        return result;
    }
    flatten(InlineParser(text).parse(), HelpTextRun{}, result.runs);
    return result;
}

HelpAttributedText parseHelpInline(QStringView text, double scale)
{
    HelpAttributedText result = parseHelpInlineMarkdown(text);
    for (HelpTextRun& run : result.runs) {
        if (!run.link.isEmpty())
            run.foreground = helpAccent;
        // Comes after the link test on purpose: code inside a link keeps its link but takes the
        // code colour over the accent. At a scale of 1.5 the font size is 19.5.
        if (run.code) {
            run.monospacedFontSize = 13 * scale;
            run.foreground = helpInlineCodeText;
            run.background = helpInlineCodeBackground;
        }
    }
    return result;
}

// Joins the visible text only; link destinations and formatting are lost.
QString helpPlainString(const HelpAttributedText& text)
{
    QString plain;
    for (const HelpTextRun& run : text.runs)
        plain += run.text;
    return plain;
}

}  // namespace quessel
