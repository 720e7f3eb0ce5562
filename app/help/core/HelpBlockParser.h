#pragma once

#include "app/help/core/HelpBlock.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

namespace quessel {

// The blocks of a Help article body: one pass over its lines, each line classified by the first
// rule that fits (blank, code fence, rule, heading, image, table, quote, unordered list, ordered
// list, paragraph). Inline text is parsed and styled for the given text scale (1 for normal
// size). Never fails: what fits no rule ends up in a paragraph.
std::vector<HelpBlock> parseHelpBlocks(const QString& body, double scale);

// The anchor of a heading before it is made unique in its article: the folded letters and
// digits of its raw text, each run of other characters as one "-", "section" when none is left.
QString helpHeadingAnchor(QStringView headingText);

// The line tests of the block loop; each takes a line trimmed of horizontal white space.
bool isHelpRule(QStringView line);

struct HelpHeadingLine {
    int level = 1;
    QString text;
};
std::optional<HelpHeadingLine> parseHelpHeading(QStringView line);

struct HelpImageLine {
    QString alt;
    QString reference;
    std::optional<QString> caption;
};
std::optional<HelpImageLine> parseHelpImageLine(QStringView line);

bool isHelpTableSeparator(QStringView line);

// The line without its ordered-list marker ("12. "), or the line unchanged when it has none.
QStringView helpOrderedItemText(QStringView line);

// The cells of a table line, not trimmed: one leading and one trailing "|" removed, then split at
// every "|".
QStringList helpTableCells(QStringView line);

}  // namespace quessel
