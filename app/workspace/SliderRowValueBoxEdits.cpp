/*
 * Keeps one process-wide counter, without locking, that an unmatched end cannot push below 0.
 */
#include "app/workspace/SliderRowValueBoxEdits.h"

namespace quessel::sliderRow {

namespace {
int openEdits = 0;
}

int valueBoxEditCount()
{
    return openEdits;
}

void valueBoxEditBegan()
{
    ++openEdits;
}

void valueBoxEditEnded()
{
    if (openEdits > 0)
        --openEdits;
}

}  // namespace quessel::sliderRow
