#pragma once

// How a one-line label that is too wide for its place shrinks, down to a smallest scale, before it
// is cut short. Qt-free: the caller measures its text at a scale.

#include <functional>

namespace quessel {

// The scale a one-line label is drawn at (1 when it fits, down to the minimum), and whether it
// must still be cut short at that scale.
struct ShrunkLabel {
    double scale = 1;
    bool elided = false;
    friend bool operator==(const ShrunkLabel&, const ShrunkLabel&) = default;
};

// A scale from 1 down to `minimumScale` at which the label fits in `available` points, where
// `widthAt(scale)` is its width drawn at that scale of its size: 1 when it fits, else the
// proportional share, and smaller while the width measured there is still too wide (text is drawn
// at whole sizes, so its width does not follow the scale exactly). Cut short at `minimumScale`
// when even that is too wide.
ShrunkLabel shrinkToFit(const std::function<double(double scale)>& widthAt, double available, double minimumScale);

}  // namespace quessel
