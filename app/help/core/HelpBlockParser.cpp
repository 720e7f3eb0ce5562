/*
 * Turns the Markdown body of a Help article into a flat list of display blocks. The parser splits
 * the body into lines once, then looks at the first line of each block to choose a block method,
 * which consumes its lines and returns the index of the next unread one. The free functions below
 * recognise single lines and are shared by that choice and by the tests that end a list item or a
 * paragraph, so changing one moves block boundaries as well. Inline markup is left to
 * parseHelpInline, which gets the joined text of a block and the scale.
 */
#include "app/help/core/HelpBlockParser.h"

#include "app/help/core/HelpInlineParser.h"
#include "app/help/core/HelpText.h"

#include <QHash>

#include <algorithm>

namespace quessel {

namespace {

constexpr QStringView fenceMarker = u"```";

bool startsWithFence(QStringView line)
{
    return line.startsWith(fenceMarker);
}

bool startsUnorderedItem(QStringView line)
{
    // The space is part of the marker: "-x" is ordinary text, and "* * *" is a list item because a
    // rule allows no spaces.
    return line.startsWith(u"- ") || line.startsWith(u"* ") || line.startsWith(u"+ ");
}

bool isOrderedItemLine(QStringView line)
{
    // helpOrderedItemText returns the line unchanged when it is no item, and otherwise drops at
    // least a number, a dot and a space, so a different size means an item.
    return helpOrderedItemText(line).size() != line.size();
}

// A line that ends a list item's continuation: it starts something else.
bool interruptsListItem(QStringView line)
{
    return line.isEmpty() || startsUnorderedItem(line) || isOrderedItemLine(line) || startsWithFence(line)
           || line.startsWith(u'>') || parseHelpHeading(line) || isHelpRule(line);
}

bool endsParagraph(QStringView line)
{
    // Images end a paragraph but not a list item, whose text takes them in. A table header ends
    // neither, so a table directly below paragraph text is read as part of that paragraph.
    return interruptsListItem(line) || parseHelpImageLine(line);
}

// Holds views into the body and not copies, so the body must outlive the parser. lines_ and
// trimmed_ share their indices: code blocks copy from the untouched lines, and everything else
// reads the trimmed ones.
class BlockParser {
public:
    BlockParser(const QString& body, double scale) : scale_(scale)
    {
        const QStringView text(body);
        qsizetype lineStart = 0;
        // Splits at line feeds and keeps empty lines: "a", a line feed and "b" give two lines, a
        // trailing line feed adds an empty one, and an empty body gives one empty line.
        while (true) {
            const qsizetype lineEnd = text.indexOf(u'\n', lineStart);
            const QStringView line = text.sliced(lineStart, (lineEnd < 0 ? text.size() : lineEnd) - lineStart);
            lines_.push_back(line);
            trimmed_.push_back(trimHelpHorizontalSpace(line));
            if (lineEnd < 0)
                break;
            lineStart = lineEnd + 1;
        }
    }

    std::vector<HelpBlock> parse()
    {
        blocks_.reserve(lines_.size() / 3 + 1);  // typical articles: a block every two or three lines
        std::size_t index = 0;
        // Ends because each block method returns an index beyond the one it was given. The blocks
        // are moved out afterwards, so a parser is good for one call.
        while (index < lines_.size())
            index = parseBlockAt(index);
        return std::move(blocks_);
    }

private:
    // The order of the tests decides lines that fit several kinds. A heading or an image
    // containing "|" stays what it is even above a separator, while "- a | b" above a separator
    // becomes a table header and not a list item.
    std::size_t parseBlockAt(std::size_t index)
    {
        const QStringView line = trimmed_[index];
        if (line.isEmpty())
            return index + 1;
        if (startsWithFence(line))
            return parseCodeBlock(index);
        if (isHelpRule(line)) {
            blocks_.push_back(HelpRule{});
            return index + 1;
        }
        if (const std::optional<HelpHeadingLine> heading = parseHelpHeading(line)) {
            // The anchor is made from the heading as written, inline markup included, while the
            // shown text is parsed.
            blocks_.push_back(HelpHeading{heading->level, inline_(heading->text), uniqueAnchor(heading->text)});
            return index + 1;
        }
        if (const std::optional<HelpImageLine> image = parseHelpImageLine(line)) {
            std::optional<HelpAttributedText> caption;
            if (image->caption)
                caption = inline_(*image->caption);
            blocks_.push_back(HelpImage{image->alt, image->reference, caption});
            return index + 1;
        }
        // A "|" alone proves nothing, as prose can contain one; the separator on the next line
        // makes it a table.
        if (line.contains(u'|') && index + 1 < lines_.size() && isHelpTableSeparator(trimmed_[index + 1]))
            return parseTable(index);
        if (line.startsWith(u'>'))
            return parseBlockquote(index);
        if (startsUnorderedItem(line))
            return parseList(index, false);
        if (isOrderedItemLine(line))
            return parseList(index, true);
        return parseParagraph(index);
    }

    // Lines are kept verbatim up to a line that starts with the fence marker, or to the end of
    // the body when the fence is never closed.
    std::size_t parseCodeBlock(std::size_t index)
    {
        QStringList code;
        // Starts after the opening fence, so whatever follows the marker on that line is dropped.
        std::size_t next = index + 1;
        for (; next < lines_.size() && !startsWithFence(trimmed_[next]); ++next)
            code.append(lines_[next].toString());
        blocks_.push_back(HelpCodeBlock{code.join(u'\n')});
        // Steps over the closing fence. Without one, next is already the line count, and the min
        // keeps the result from passing it: with 10 lines, 10 and not 11.
        return std::min(next + 1, lines_.size());
    }

    std::size_t parseTable(std::size_t headerIndex)
    {
        HelpTable table;
        table.headers = inlineCells(trimmed_[headerIndex]);
        std::size_t next = headerIndex + 2;  // past the separator
        // Rows run to the first line without "|", whatever else a line looks like, so a list item
        // containing one directly below the table becomes a row.
        for (; next < lines_.size() && trimmed_[next].contains(u'|'); ++next)
            table.rows.push_back(inlineCells(trimmed_[next]));
        blocks_.push_back(std::move(table));
        return next;
    }

    std::vector<HelpAttributedText> inlineCells(QStringView line)
    {
        std::vector<HelpAttributedText> cells;
        for (const QString& cell : helpTableCells(line))
            cells.push_back(inline_(trimHelpHorizontalSpace(cell)));
        return cells;
    }

    std::size_t parseBlockquote(std::size_t index)
    {
        QStringList pieces;
        std::size_t next = index;
        // Each line needs its own ">"; a line without it ends the quote. A bare ">" adds an empty
        // piece and starts no new paragraph.
        for (; next < lines_.size() && trimmed_[next].startsWith(u'>'); ++next)
            pieces.append(trimHelpHorizontalSpace(trimmed_[next].sliced(1)).toString());
        blocks_.push_back(HelpBlockquote{inline_(pieces.join(u' '))});
        return next;
    }

    std::size_t parseList(std::size_t index, bool ordered)
    {
        std::vector<HelpAttributedText> items;
        std::size_t next = index;
        // The caller has checked that the line at index is an item of this kind, so each pass
        // starts by taking one. Unmarked lines below are joined to the item with single spaces. A
        // blank line or an item of the other kind ends the list, so "1. a", a blank line and "2.
        // b" give two lists of one item.
        while (true) {
            const QStringView first = trimmed_[next];
            // Both unordered markers and the space after them are one character each, hence 2.
            QString text = (ordered ? helpOrderedItemText(first) : first.sliced(2)).toString();
            for (++next; next < lines_.size() && !interruptsListItem(trimmed_[next]); ++next) {
                text += u' ';
                text += trimmed_[next];
            }
            items.push_back(inline_(text));
            const bool anotherItem = next < lines_.size()
                                     && (ordered ? isOrderedItemLine(trimmed_[next]) : startsUnorderedItem(trimmed_[next]));
            if (!anotherItem)
                break;
        }
        if (ordered)
            blocks_.push_back(HelpOrderedList{std::move(items)});
        else
            blocks_.push_back(HelpUnorderedList{std::move(items)});
        return next;
    }

    std::size_t parseParagraph(std::size_t index)
    {
        // The first line is taken untested, since parseBlockAt has ruled out the other kinds; this
        // also guarantees progress.
        QString text = trimmed_[index].toString();
        std::size_t next = index + 1;
        for (; next < lines_.size() && !endsParagraph(trimmed_[next]); ++next) {
            text += u' ';
            text += trimmed_[next];
        }
        blocks_.push_back(HelpParagraph{inline_(text)});
        return next;
    }

    // The first heading with a base anchor keeps it; the n-th gets "-n" appended. Counted by
    // base only, so a heading whose own text ends in "-2" can meet another's suffixed anchor.
    QString uniqueAnchor(const QString& headingText)
    {
        const QString base = helpHeadingAnchor(headingText);
        // QHash creates a missing count as 0, so the first use gives 1 and the bare anchor; a
        // second heading with base "intro" gets "intro-2".
        const int count = ++anchorCounts_[base];
        return count == 1 ? base : base + u'-' + QString::number(count);
    }

    HelpAttributedText inline_(QStringView text) const { return parseHelpInline(text, scale_); }

    double scale_;
    std::vector<QStringView> lines_;
    std::vector<QStringView> trimmed_;
    std::vector<HelpBlock> blocks_;
    QHash<QString, int> anchorCounts_;
};

}  // namespace

std::vector<HelpBlock> parseHelpBlocks(const QString& body, double scale)
{
    // The parser lives within this expression, so its views into the body can't outlast it.
    return BlockParser(body, scale).parse();
}

QString helpHeadingAnchor(QStringView headingText)
{
    // Link fragments have to match this result, so a change to the folding or the joining breaks
    // existing links. Text without words would give an empty anchor, hence the fixed fallback,
    // which uniqueAnchor numbers like any other base.
    const QString anchor = helpWordRuns(foldHelpText(headingText)).join(u'-');
    return anchor.isEmpty() ? QStringLiteral("section") : anchor;
}

bool isHelpRule(QStringView line)
{
    if (line.size() < 3)
        return false;
    const QChar first = line.front();
    if (first != u'-' && first != u'*' && first != u'_')
        return false;
    // One character must fill the whole line: "---" and "*****" are rules, "--" and "-*-" are not.
    return std::all_of(line.begin(), line.end(), [first](QChar c) { return c == first; });
}

std::optional<HelpHeadingLine> parseHelpHeading(QStringView line)
{
    qsizetype signs = 0;
    while (signs < line.size() && line[signs] == u'#')
        ++signs;
    // "## Setup" is level 2. "#Setup" lacks the space, "##" ends before it, and seven signs are
    // too many, so these remain ordinary text.
    if (signs < 1 || signs > 6 || signs >= line.size() || line[signs] != u' ')
        return std::nullopt;
    return HelpHeadingLine{int(signs), trimHelpHorizontalSpace(line.sliced(signs + 1)).toString()};
}

// The image must fill the whole line. For ![Map](map.png "The map") the "](" is at 5, the alt text
// is "Map", and the inner part map.png "The map" splits at its last space and quote into the
// reference "map.png" and the caption "The map".
std::optional<HelpImageLine> parseHelpImageLine(QStringView line)
{
    if (!line.startsWith(u"![") || !line.endsWith(u')'))
        return std::nullopt;
    const qsizetype bracketParenthesis = line.indexOf(u"](", 2);
    if (bracketParenthesis < 0)
        return std::nullopt;
    const QStringView alt = line.sliced(2, bracketParenthesis - 2);
    if (alt.contains(u']'))
        return std::nullopt;
    const qsizetype innerStart = bracketParenthesis + 2;
    // The length can't be negative: the closing parenthesis is the last character and lies at or
    // after innerStart.
    QStringView inner = line.sliced(innerStart, line.size() - 1 - innerStart);

    QStringView reference = inner;
    std::optional<QString> caption;
    if (inner.endsWith(u'"')) {
        const QStringView withoutQuote = inner.chopped(1);
        const qsizetype captionStart = withoutQuote.lastIndexOf(u" \"");
        if (captionStart >= 0) {
            caption = withoutQuote.sliced(captionStart + 2).toString();
            reference = withoutQuote.first(captionStart);
        }
    }
    reference = trimHelpHorizontalSpace(reference);
    // A "(" in the reference means the line holds more than one image or link, as in ![a](b) and
    // ![c](d), where the inner part runs to the last parenthesis. Such a line is left to the
    // inline parser. A caption may contain one.
    if (reference.isEmpty() || reference.contains(u'('))
        return std::nullopt;
    return HelpImageLine{alt.toString(), reference.toString(), caption};
}

bool isHelpTableSeparator(QStringView line)
{
    // Requiring "|" keeps "---" a rule, so a table of one column has to write "|---|".
    if (!line.contains(u'-') || !line.contains(u'|'))
        return false;
    const QStringList cells = helpTableCells(line);
    return std::all_of(cells.begin(), cells.end(), [](const QString& cell) {
        const QStringView trimmed = trimHelpHorizontalSpace(cell);
        const bool onlyDashesAndColons =
            std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c == u'-' || c == u':'; });
        // Each cell needs a dash: "|:--|--:|" passes, "|:|--|" and "|--||--|" do not. The colons
        // are accepted, but no alignment is stored.
        return !trimmed.isEmpty() && onlyDashesAndColons && trimmed.contains(u'-');
    });
}

QStringView helpOrderedItemText(QStringView line)
{
    qsizetype index = 0;
    while (index < line.size()) {
        qsizetype length = 1;
        // Works by code point, since a number outside the basic plane takes two QChars, and
        // accepts whatever Unicode counts as a number, not just 0 to 9.
        if (!QChar::isNumber(helpCodePointAt(line, index, &length)))
            break;
        index += length;
    }
    // "12. Save" gives "Save". "3.5 mm" has no space after the dot and comes back whole, which
    // callers read as no item.
    if (index == 0 || !line.sliced(index).startsWith(u". "))
        return line;
    return line.sliced(index + 2);
}

QStringList helpTableCells(QStringView line)
{
    // The outer bars are optional and one is removed at each end, so "| a | b |" and "a | b" both
    // give two cells. Cells keep their surrounding spaces, which the callers trim, and a lone "|"
    // gives one empty cell.
    if (line.startsWith(u'|'))
        line = line.sliced(1);
    if (line.endsWith(u'|'))
        line = line.chopped(1);
    QStringList cells;
    for (const QStringView cell : line.split(u'|'))
        cells.append(cell.toString());
    return cells;
}

}  // namespace quessel
