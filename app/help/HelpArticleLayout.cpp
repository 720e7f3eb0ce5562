/*
 * Works out the numbers and names the Help pages are laid out with, from font sizes and table
 * columns to image sizes and scroll targets. The functions keep no state and touch no widgets. The
 * two table functions belong together: helpTableColumnWidths counts in the padding of
 * helpTableCellPadding, so a table must apply both for the same width and words.
 */
#include "app/help/HelpArticleLayout.h"

#include <algorithm>
#include <cmath>

namespace quessel {

HelpTextStyle helpArticleTextStyle(HelpArticleTextUse use, double scale)
{
    switch (use) {
    case HelpArticleTextUse::paragraph:
    case HelpArticleTextUse::listItem: return {15 * scale, QFont::Normal, helpBodyTextNSColor, 6 * scale};
    case HelpArticleTextUse::blockquote: return {15 * scale, QFont::Normal, helpSecondaryTextNSColor, 6 * scale};
    case HelpArticleTextUse::tableHeader: return {14 * scale, QFont::DemiBold, HelpColor{255, 255, 255}, 3 * scale};
    case HelpArticleTextUse::tableBody: return {14 * scale, QFont::Normal, helpBodyTextNSColor, 3 * scale};
    }
    return {};
}

double helpHeadingFontSize(int level, double scale)
{
    if (level == 1)
        return 26 * scale;
    if (level == 2)
        return 20 * scale;
    // Levels other than 1 and 2 share this size.
    return 16 * scale;
}

double helpCodeBlockFontSize(double scale)
{
    return 13 * scale;
}

double helpListMarkerFontSize(double scale)
{
    return 15 * scale;
}

double helpMissingImageFontSize(double scale)
{
    return 13 * scale;
}

double helpTableFixedColumnWidth(double scale)
{
    // Kept between 120 and 170 points: scale 1.0 gives 120, 1.3 gives 135.2 and 2.0 gives 170.
    return std::min(std::max(104 * scale, 120.0), 170.0);
}

namespace {

// Splits `width` in proportion to `parts` (not all zero) in whole points that add up to it.
std::vector<int> proportionalWidths(int width, const std::vector<int>& parts)
{
    double total = 0;
    for (int part : parts)
        total += part;
    std::vector<int> widths;
    double reached = 0;
    int edge = 0;
    for (int part : parts) {
        reached += part;
        // Rounds the running edge rather than each width, so rounding errors do not pile up: 100
        // in parts 1, 1, 1 has edges 33, 67 and 100, giving 33, 34 and 33.
        const int next = static_cast<int>(std::lround(width * reached / total));
        widths.push_back(next - edge);
        edge = next;
    }
    return widths;
}

// Shares `space` among `columns` alike, none below what it needs (their needs fit in it). The
// points left over after equal whole shares go one each to the columns from the left.
void shareAmong(std::vector<int>& widths, std::vector<std::size_t> columns, const std::vector<int>& needs, int space)
{
    bool settled = false;
    while (!settled && !columns.empty()) {
        settled = true;
        const double share = static_cast<double>(space) / static_cast<double>(columns.size());
        for (auto column = columns.begin(); column != columns.end(); ++column) {
            // A column needing more than the equal share gets its need and leaves the sharing.
            // That shrinks the share, so the search starts over. With 300 points and needs of 150,
            // 60 and 40, the first takes 150 and the others get 75 each.
            if (needs[*column] > share) {
                widths[*column] = needs[*column];
                space -= needs[*column];
                columns.erase(column);
                settled = false;
                break;
            }
        }
    }
    if (columns.empty())
        return;
    const int count = static_cast<int>(columns.size());
    for (int index = 0; index < count; ++index)
        widths[columns[static_cast<std::size_t>(index)]] = space / count + (index < space % count ? 1 : 0);
}

// A word's width in whole points.
int wholePoints(double word)
{
    const double text = std::isfinite(word) ? std::max(word, 0.0) : 0.0;
    // The small allowance stops a width like 40.0000001 from becoming 41. Infinite, NaN and
    // negative widths count as 0.
    return static_cast<int>(std::ceil(text - 1e-6));
}

int sum(const std::vector<int>& values)
{
    int total = 0;
    for (int value : values)
        total += value;
    return total;
}

}  // namespace

std::vector<int> helpTableColumnWidths(int tableWidth, const std::vector<HelpLongestWords>& longestWords,
                                       std::optional<double> fixedFirstColumn)
{
    const std::size_t count = longestWords.size();
    if (count == 0)
        return {};
    tableWidth = std::max(tableWidth, 0);
    // A column needs room for its longest word of either kind, padded; its floor is its
    // ordinary words.
    const int padding = 2 * helpTableCellPadding(tableWidth, longestWords);
    std::vector<int> needs;
    std::vector<int> floors;
    for (const HelpLongestWords& words : longestWords) {
        floors.push_back(wholePoints(words.word) + padding);
        needs.push_back(std::max(floors.back(), wholePoints(words.fileName) + padding));
    }
    int needed = sum(needs);
    if (needed > tableWidth) {
        const int floorsNeed = sum(floors);
        // When not even the floors fit, they set the proportions and the fixed first column is
        // ignored: floors of 200 and 400 in 300 points give 100 and 200.
        if (floorsNeed > tableWidth)
            return proportionalWidths(tableWidth, floors);
        // The file names cannot all keep their room: their columns need no more than their
        // ordinary words, and the table is shared as usual.
        needs = floors;
        needed = floorsNeed;
    }

    std::vector<int> widths(count, 0);
    std::vector<std::size_t> sharing;
    int space = tableWidth;
    const bool fixed = fixedFirstColumn && count > 1;
    if (fixed) {
        // Never so wide that the other columns' words no longer fit.
        const int othersNeed = needed - needs[0];
        const int fixedWidth = static_cast<int>(std::lround(*fixedFirstColumn));
        // As needed fits in the table, the upper limit is never below needs[0]. A wish of 135, a
        // need of 100 and 200 for the others in 300 points give 100.
        widths[0] = std::min(std::max(fixedWidth, needs[0]), tableWidth - othersNeed);
        space -= widths[0];
    }
    for (std::size_t column = fixed ? 1 : 0; column < count; ++column)
        sharing.push_back(column);
    shareAmong(widths, std::move(sharing), needs, space);
    return widths;
}

int helpTableCellPadding(int tableWidth, const std::vector<HelpLongestWords>& longestWords)
{
    if (longestWords.empty())
        return helpTableCellSidePadding;
    int words = 0;
    for (const HelpLongestWords& column : longestWords)
        words += wholePoints(column.word);
    const int sides = 2 * static_cast<int>(longestWords.size());
    const int room = std::max(tableWidth, 0) - words;
    // Between the two limits the padding shrinks to what the words leave: two columns have four
    // sides, so 30 points of room, if within the limits, give 7 each. Below the lower limit the
    // full padding returns, as narrowing it could not make the words fit. File names are not
    // counted.
    if (room >= sides * helpTableCellSidePadding || room < sides * helpTableCellNarrowestSidePadding)
        return helpTableCellSidePadding;
    return room / sides;
}

// Block targets end in a number after the @, so this one cannot equal any of them.
QString helpTopScrollTarget(const QString& topicId)
{
    return topicId + QStringLiteral("@top");
}

QString helpHeadingScrollTarget(const QString& topicId, const QString& anchor)
{
    return topicId + u'#' + anchor;
}

QString helpBlockScrollTarget(const QString& topicId, int blockIndex)
{
    return topicId + u'@' + QString::number(blockIndex);
}

// Picks the last edge at or above the reading line, else the nearest below it. With the line at
// 100, edges of -300, 40 and 500 give the one at 40. The first of equal edges wins, and an empty
// list gives nullopt.
std::optional<QString> helpReadingPosition(const std::vector<std::pair<QString, double>>& topEdges)
{
    const std::pair<QString, double>* reached = nullptr;
    const std::pair<QString, double>* below = nullptr;
    for (const auto& edge : topEdges) {
        if (edge.second <= helpReadingLine) {
            if (!reached || edge.second > reached->second)
                reached = &edge;
        } else if (!below || edge.second < below->second) {
            below = &edge;
        }
    }
    if (reached)
        return reached->first;
    if (below)
        return below->first;
    return std::nullopt;
}

HelpImageExtent helpArticleImageExtent(double columnWidth, std::optional<double> recordedRatio,
                                       std::optional<double> imageRatio)
{
    const bool recorded = recordedRatio && std::isfinite(*recordedRatio) && *recordedRatio > 0;
    const double ratio = recorded ? *recordedRatio : helpDefaultImageAspectRatio;
    // The width does not use the image's own ratio, so loading changes just the height. Taking a
    // height limit of 440, a recorded ratio of 1.5 in a 720 point column gives 660 by 440; an
    // image ratio of 1.6 makes the height 412.5.
    const double width = std::max(0.0, std::min(columnWidth, helpArticleImageHeightLimit * ratio));
    const bool ownRatio = imageRatio && std::isfinite(*imageRatio) && *imageRatio > 0;
    return {width, width / (ownRatio ? *imageRatio : ratio)};
}

int helpHomeGridColumns(double gridWidth)
{
    // The second column appears at 432 points, where (432 + 12) / 222 is 2, and each further one
    // takes 222 more. Narrower widths, even negative ones, give 1.
    return std::max(1, static_cast<int>(std::floor((gridWidth + 12) / 222)));
}

}  // namespace quessel
