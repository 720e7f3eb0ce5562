#pragma once

// How wide a wrapped label's lines are as it shows them: for tests that check no line runs past
// the label's edge.

#include <algorithm>

#include <QFontMetricsF>
#include <QString>

#include "app/viewkit/WrappedLabel.h"

namespace quessel::test {

// The widest of `label`'s shown lines, in its font.
inline double widestShownLine(const WrappedLabel& label)
{
    double widest = 0;
    for (const QString& line : label.shownLines())
        widest = std::max(widest, QFontMetricsF(label.font()).horizontalAdvance(line));
    return widest;
}

}  // namespace quessel::test
