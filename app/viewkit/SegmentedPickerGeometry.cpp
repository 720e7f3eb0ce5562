#include "app/viewkit/SegmentedPickerGeometry.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <optional>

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

namespace {

// The common width w of the segments that need less: the needs above w kept, the rest w each,
// all of them together `room`; when even the needs leave no room, none (every segment its need).
std::optional<double> sharedWidth(std::vector<double> needs, double room)
{
    std::sort(needs.begin(), needs.end(), std::greater<>());
    double kept = 0;
    for (std::size_t taken = 0; taken < needs.size(); ++taken) {
        const double share = (room - kept) / double(needs.size() - taken);
        if (share >= needs[taken])
            return share;
        kept += needs[taken];
    }
    return std::nullopt;
}

}  // namespace

std::vector<SegmentSpan> sharedSegmentSpans(const std::vector<double>& needs, double width, double spacing,
                                            double start)
{
    std::vector<SegmentSpan> spans;
    if (needs.empty())
        return spans;
    const double room = width - spacing * double(needs.size() - 1);
    const std::optional<double> share = sharedWidth(needs, room);
    spans.reserve(needs.size());
    double left = start;
    for (std::size_t at = 0; at < needs.size(); ++at) {
        const double right = left + (share ? std::max(*share, needs[at]) : needs[at]);
        const bool last = at + 1 == needs.size();
        const int x = int(std::lround(left));
        const int end = last && share ? int(std::lround(start + width)) : int(std::lround(right));
        spans.push_back({x, std::max(0, end - x)});
        left = right + spacing;
    }
    return spans;
}

}  // namespace quessel
