#include "app/viewkit/SegmentedPickerGeometry.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quessel {

double segmentedPickerPadding(const std::vector<double>& titleWidths, double idealPadding, double width)
{
    if (titleWidths.empty())
        return idealPadding;
    const double titles = std::accumulate(titleWidths.begin(), titleWidths.end(), 0.0);
    const double room = (width - titles) / (2.0 * double(titleWidths.size()));
    return std::clamp(room, 0.0, idealPadding);
}

std::vector<SegmentSpan> segmentedPickerSpans(const std::vector<double>& titleWidths, double padding)
{
    std::vector<SegmentSpan> spans;
    spans.reserve(titleWidths.size());
    // A hair below a whole pixel still ends on it: sums of measured widths are rarely exact.
    const auto rightEdge = [](double end) { return int(std::ceil(end - 1e-6)); };
    double end = 0;
    int x = 0;
    for (std::size_t at = 0; at < titleWidths.size(); ++at) {
        end += titleWidths[at] + 2 * padding;
        const bool last = at + 1 == titleWidths.size();
        const int right = std::max(x, last ? rightEdge(end) : int(std::lround(end)));
        spans.push_back({x, right - x});
        x = right;
    }
    return spans;
}

}  // namespace quessel
