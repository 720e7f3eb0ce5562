#pragma once

// The measures of a Help article that depend on the text scale s or on the space at hand, free
// of widgets so that tests read them as tables. Sizes are points (logical pixels).

#include "app/help/HelpTextStyle.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace quessel {

// The running text of each kind of block.
enum class HelpArticleTextUse { paragraph, blockquote, listItem, tableHeader, tableBody };
HelpTextStyle helpArticleTextStyle(HelpArticleTextUse use, double scale);

// Headings: level 1, level 2, and the small style of levels 3 to 6.
double helpHeadingFontSize(int level, double scale);
// Code blocks, list markers and the missing-image box.
double helpCodeBlockFontSize(double scale);
double helpListMarkerFontSize(double scale);
double helpMissingImageFontSize(double scale);

// The fixed first column of a two-column table: min(max(104 × s, 120), 170).
double helpTableFixedColumnWidth(double scale);

// The widest words of a stretch of text or of a table column (the widest stretches of text that
// have no place to break a line): the widest ordinary word and the widest file name (see
// isHelpFileName), 0 where there is none.
struct HelpLongestWords {
    double word = 0;
    double fileName = 0;
    bool operator==(const HelpLongestWords&) const = default;
};

// The whole-point widths of a table's columns across `tableWidth` (inside its outline), from each
// column's longest words. A cell pads its text 12 points left and right. The columns fill the
// table: a two-column table's first column is `fixedFirstColumn` wide and the others share the
// rest alike. While every column's longest word fits, no column is narrower than it: a column is
// widened as far as its word needs, and the space comes from the columns that share the table.
// A cell's side padding narrows (see helpTableCellPadding) before an ordinary word breaks.
// When the longest words together are wider than the table, the file names give way first: a
// column needs no more than its ordinary words, so the table is shared as above, the file names
// break at their own places (HelpTextLayout) and no other word breaks. Only when the ordinary
// words alone are too wide does each column get the part of the width its ordinary words ask
// for, and words break.
inline constexpr int helpTableCellSidePadding = 12;
std::vector<int> helpTableColumnWidths(int tableWidth, const std::vector<HelpLongestWords>& longestWords,
                                       std::optional<double> fixedFirstColumn);

// The side padding of a table's cells: 12 points, or less, down to 6, where the columns' ordinary
// words fit side by side only with less; 12 again where they do not fit even with 6 (words break
// then whatever the padding).
inline constexpr int helpTableCellNarrowestSidePadding = 6;
int helpTableCellPadding(int tableWidth, const std::vector<HelpLongestWords>& longestWords);

// The article column.
inline constexpr double helpArticleMaximumWidth = 720;
inline constexpr double helpArticleSpacing = 14;
inline constexpr double helpArticleSidePadding = 36;
inline constexpr double helpArticleTopPadding = 28;
inline constexpr double helpArticleBottomPadding = 64;

// The scroll target of each element of an article page.
QString helpTopScrollTarget(const QString& topicId);
QString helpHeadingScrollTarget(const QString& topicId, const QString& anchor);
QString helpBlockScrollTarget(const QString& topicId, int blockIndex);

// The element being read, from the top edges of the page's elements relative to the top of the
// visible area: the last one at or above the line 24 points down, else the first one below
// it; none without elements.
std::optional<QString> helpReadingPosition(const std::vector<std::pair<QString, double>>& topEdges);
inline constexpr double helpReadingLine = 24;

// An article image: at most 440 × r points wide (r the recorded ratio, else 16 : 9), so a fitted
// image is at most 440 points tall, and never wider than the column; the placeholders keep r,
// a loaded image its own proportions.
inline constexpr double helpDefaultImageAspectRatio = 16.0 / 9.0;
inline constexpr double helpArticleImageHeightLimit = 440;
struct HelpImageExtent {
    double width = 0;
    double height = 0;
    bool operator==(const HelpImageExtent&) const = default;
};
HelpImageExtent helpArticleImageExtent(double columnWidth, std::optional<double> recordedRatio,
                                       std::optional<double> imageRatio = std::nullopt);

// The columns of the home page's category grid for its width: max(1, ⌊(W + 12) / 222⌋).
int helpHomeGridColumns(double gridWidth);

}  // namespace quessel
