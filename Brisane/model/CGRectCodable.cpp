#include "Brisane/model/CGRectCodable.h"

#include <functional>

std::size_t std::hash<brisane::CGRectCodable>::operator()(const brisane::CGRectCodable& rect) const noexcept
{
    std::size_t seed = 0;
    for (double value : {rect.x, rect.y, rect.width, rect.height}) {
        double normalised = value == 0 ? 0.0 : value;  // -0 == 0, so they must hash alike
        seed ^= std::hash<double>{}(normalised) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
    }
    return seed;
}
