#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace quessel {

// The text helpers of Help content: trimming, folding for anchors and search, word runs.

// The Unicode code point at an index of UTF-16 text, and its length there (2 for a surrogate
// pair, else 1; a lone surrogate counts as itself).
char32_t helpCodePointAt(QStringView text, qsizetype index, qsizetype* length);

// Horizontal white space: the tab and the Unicode space separators; never a line break.
bool isHelpHorizontalSpace(QChar character);

// The text without horizontal white space at either end. Unlike QString::trimmed(), a line
// break stays.
QStringView trimHelpHorizontalSpace(QStringView text);

// Case- and diacritic-insensitive folding for anchors and search: canonical decomposition, the
// non-spacing marks dropped, Unicode case folding, then lower case. It does not depend on the
// user's locale: a capital I always folds to i, also for a Turkish reader, whose own folding
// would give the dotless ı (and the dotted capital İ loses its dot as a mark and becomes i).
QString foldHelpText(QStringView text);

// The maximal runs of letters and numbers (by their Unicode properties) of a text, in order;
// every other character separates. A combining mark that follows a letter or number stays with
// it, as it belongs to the same user-perceived character.
QStringList helpWordRuns(QStringView text);

}  // namespace quessel
