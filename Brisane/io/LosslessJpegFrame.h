#pragma once

namespace brisane {

// A lossless JPEG frame's size as its header gives it.
struct LosslessJpegFrame {
    int width = 0;       // pixels a row
    int height = 0;      // rows
    int components = 0;  // samples a pixel
};

}  // namespace brisane
