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
