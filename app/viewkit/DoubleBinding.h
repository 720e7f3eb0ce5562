#pragma once

#include <functional>

namespace quessel {

// A number a control shows and edits: read from its owner, written back through it.
struct DoubleBinding {
    std::function<double()> read;
    std::function<void(double)> write;
};

// The binding seen the other way round about `centre`: it reads 2·centre − stored and writes
// 2·centre − written, for sliders that run opposite to the stored number (centre 0 negates).
DoubleBinding mirrored(DoubleBinding binding, double centre);

}  // namespace quessel
