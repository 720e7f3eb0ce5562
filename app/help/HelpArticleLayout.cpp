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

// The width a column needs for a word: the word in whole points and the cell's padding.
int columnNeed(double word)
{
    const double text = std::isfinite(word) ? std::max(word, 0.0) : 0.0;
    return static_cast<int>(std::ceil(text - 1e-6)) + 2 * helpTableCellSidePadding;
}

int sum(const std::vector<int>& values)
{
    int total = 0;
    for (int value : values)
        total += value;
    return total;
}

// Narrows the columns that need more than their floor until their needs add up to `width`, each
// by its part of the excess in proportion to what it could give (which covers the excess).
std::vector<int> givenWay(int width, std::vector<int> needs, const std::vector<int>& floors)
{
    std::vector<int> giveable;
    for (std::size_t column = 0; column < needs.size(); ++column)
        giveable.push_back(needs[column] - floors[column]);
    const std::vector<int> given = proportionalWidths(sum(needs) - width, giveable);
    for (std::size_t column = 0; column < needs.size(); ++column)
        needs[column] -= given[column];
    return needs;
}

}  // namespace

std::vector<int> helpTableColumnWidths(int tableWidth, const std::vector<HelpLongestWords>& longestWords,
                                       std::optional<double> fixedFirstColumn)
{
    const std::size_t count = longestWords.size();
    if (count == 0)
        return {};
    tableWidth = std::max(tableWidth, 0);
    // A column needs room for its longest word of either kind; its floor is its ordinary words.
    std::vector<int> needs;
    std::vector<int> floors;
    for (const HelpLongestWords& words : longestWords) {
        floors.push_back(columnNeed(words.word));
        needs.push_back(std::max(floors.back(), columnNeed(words.fileName)));
    }
    const int needed = sum(needs);
    const bool fixed = fixedFirstColumn && count > 1;
    const int fixedWidth = fixed ? static_cast<int>(std::lround(*fixedFirstColumn)) : 0;
    if (needed > tableWidth) {
        const int floorsNeed = sum(floors);
        if (floorsNeed > tableWidth)
            return proportionalWidths(tableWidth, floors);
        if (fixed) {
            // The first column keeps its fixed width as long as the others' words still fit.
            floors[0] = std::max(floors[0], std::min(fixedWidth, tableWidth - (floorsNeed - floors[0])));
            needs[0] = std::max(needs[0], floors[0]);
        }
        return givenWay(tableWidth, needs, floors);
    }

    std::vector<int> widths(count, 0);
    std::vector<std::size_t> sharing;
    int space = tableWidth;
    if (fixed) {
        // Never so wide that the other columns' words no longer fit.
        const int othersNeed = needed - needs[0];
        widths[0] = std::min(std::max(fixedWidth, needs[0]), tableWidth - othersNeed);
        space -= widths[0];
    }
    for (std::size_t column = fixed ? 1 : 0; column < count; ++column)
        sharing.push_back(column);
    shareAmong(widths, std::move(sharing), needs, space);
    return widths;
}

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
    const double width = std::max(0.0, std::min(columnWidth, helpArticleImageHeightLimit * ratio));
    const bool ownRatio = imageRatio && std::isfinite(*imageRatio) && *imageRatio > 0;
    return {width, width / (ownRatio ? *imageRatio : ratio)};
}

int helpHomeGridColumns(double gridWidth)
{
    return std::max(1, static_cast<int>(std::floor((gridWidth + 12) / 222)));
}

}  // namespace quessel
