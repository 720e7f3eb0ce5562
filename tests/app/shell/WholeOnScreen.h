#pragma once

// For a test that a control is not cut: whether the widget shows and no edge of a widget it lies
// in cuts it.
//
//   EXPECT_TRUE(test::wholeOnScreen(picker.segment(4)));

#include <QRegion>
#include <QWidget>

namespace quessel::test {

inline bool wholeOnScreen(const QWidget& widget)
{
    return widget.isVisible() && widget.visibleRegion() == QRegion(widget.rect());
}

}  // namespace quessel::test
