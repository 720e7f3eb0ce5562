#pragma once

#include <vector>

namespace quessel {

// One segment's place along a segmented picker, in whole pixels from its left edge.
struct SegmentSpan {
    int x;
    int width;
    friend bool operator==(const SegmentSpan&, const SegmentSpan&) = default;
};

// The padding on each side of every title that fits a picker of `titleWidths` into `width`:
// `idealPadding` when there is room for it; given less, every segment gives up the same padding,
// down to none, so a title is never cut while any padding is left. Qt-free.
double segmentedPickerPadding(const std::vector<double>& titleWidths, double idealPadding, double width);

// The segments side by side from 0, each its title's width plus `padding` on both sides. Their
// edges are rounded to whole pixels so that each segment begins where the one before ends; the
// last one ends at the picker's width rounded up.
std::vector<SegmentSpan> segmentedPickerSpans(const std::vector<double>& titleWidths, double padding);

// Segments that share out a row of `width` from `start`, `spacing` apart: every segment is as
// wide as the others where the room allows, one that needs more than that share keeps its
// `need` and the others share what is left; with less room than all the needs together each has
// its need. Edges are rounded to whole pixels as above, the last one ends at the row's end.
std::vector<SegmentSpan> sharedSegmentSpans(const std::vector<double>& needs, double width, double spacing,
                                            double start = 0);

}  // namespace quessel
