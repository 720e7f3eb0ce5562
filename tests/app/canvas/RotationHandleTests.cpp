// The round rotate button: its size follows the text size; it highlights on hover only while
// enabled.
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QTest>

#include "app/canvas/RotationHandle.h"

namespace quessel {
namespace {

TEST(RotationHandle, HighlightsOnHoverOnlyWhileEnabled)
{
    RotationHandle handle(":/icons/arrow-turn-left-up.svg");
    handle.setTextScale(1.5);
    EXPECT_EQ(handle.size(), QSize(57, 57));
    handle.show();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&handle, &enter);
    EXPECT_TRUE(handle.isHighlighted());
    handle.setEnabled(false);
    EXPECT_FALSE(handle.isHighlighted()) << "a disabled button does not highlight";
    handle.setEnabled(true);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&handle, &leave);
    EXPECT_FALSE(handle.isHighlighted());
    EXPECT_FALSE(handle.grab().isNull());
}

}  // namespace
}  // namespace quessel
