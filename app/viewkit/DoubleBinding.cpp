/*
 * Wraps both functions of a binding in a reflection: about centre 50, a stored 30 reads as 70.
 */
#include "app/viewkit/DoubleBinding.h"

#include <utility>

namespace quessel {

DoubleBinding mirrored(DoubleBinding binding, double centre)
{
    return {[read = binding.read, centre] { return 2 * centre - read(); },
            [write = std::move(binding.write), centre](double value) { write(2 * centre - value); }};
}

}  // namespace quessel
