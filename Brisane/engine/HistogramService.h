#pragma once

#include <optional>

#include "Brisane/engine/HistogramData.h"
#include "Brisane/platform/Image.h"

namespace brisane {

// Turns a rendered positive into the inspector's histogram. Independent of the engines: it
// reads a finished bitmap and nothing else. Never throws: a failure is no histogram.
class HistogramService {
public:
    HistogramService() = delete;
    static constexpr const char* queueLabel = "com.orvel.Quessel.histogram";

    // Runs `computeNow` as one work item on the process-wide histogram queue (made at first use);
    // histograms of the whole process are computed one at a time. The caller waits: call from a
    // background task, never from the histogram queue itself.
    static std::optional<HistogramData> compute(const Image& image);

    // The work item. The image is sampled at w × h with scale = min(1024 / max(W, H), 1),
    // w = max(trunc(scale W), 8), h = max(trunc(scale H), 8), nearest pixel (destination pixel
    // (i, j) shows source pixel (floor((i + 0.5) W / w), floor((j + 0.5) H / h)), top row first),
    // drawn as 8-bit premultiplied sRGB: colour-matched from a named space, straight alpha
    // premultiplied (a fully transparent pixel counts as black), deeper samples rounded to 8 bits.
    // Then per pixel: red[R], green[G], blue[B] and luminance[min(round(0.2126 R + 0.7152 G +
    // 0.0722 B), 255)] (halves away from zero) each count one; any channel at 0 counts in
    // clippedShadows, any at 255 in clippedHighlights. sampleCount = w · h.
    // An image carrying an ICC profile is read as sRGB. A null or empty image gives nothing.
    static std::optional<HistogramData> computeNow(const Image& image);
};

}  // namespace brisane
