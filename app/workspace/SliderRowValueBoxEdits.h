#pragma once

namespace quessel::sliderRow {

// How many slider value boxes are being typed into now, across the process: the slider row
// counts an edit in when a value box starts being typed into and out when that edit ends
// (never below 0). A count of 1 or more means an edit is open, which quitting and saving ask
// about. Main thread only.
int valueBoxEditCount();
void valueBoxEditBegan();
void valueBoxEditEnded();

}  // namespace quessel::sliderRow
