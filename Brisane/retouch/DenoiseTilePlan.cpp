/*
 * Splits an image axis into overlapping tile origins and gives each tile the axis weights that let
 * neighbouring outputs fade into each other.
 */
#include "Brisane/retouch/DenoisePass.h"

#include <algorithm>

namespace brisane {

std::vector<int> DenoisePass::tilePositions(int imageLength, int side)
{
    if (side >= imageLength)
        return {0};
    const int stride = side - overlap;
    std::vector<int> positions{0};
    int position = 0;
    // For length 1000 and side 512 the stride is 448: 0 + 448 + 512 = 960 leaves room, so 448 is
    // added; the next step would not fit, and 488 ends the axis.
    while (position + stride + side < imageLength) {
        position += stride;
        positions.push_back(position);
    }
    positions.push_back(imageLength - side);
    return positions;
}

std::vector<float> DenoisePass::featherProfile(int position, int side, int imageLength)
{
    std::vector<float> weights(std::size_t(std::max(side, 0)), 1.0f);
    const int ramp = side >= 2 * overlap ? overlap : side / 2;
    if (position > 0)
        for (int k = 0; k < ramp; ++k)
            weights[std::size_t(k)] = std::min(weights[std::size_t(k)], (float(k) + 0.5f) / float(ramp));
    if (position + side < imageLength)
        for (int j = 0; j < ramp; ++j) {
            float& weight = weights[std::size_t(side - 1 - j)];
            weight = std::min(weight, (float(j) + 0.5f) / float(ramp));
        }
    return weights;
}

}  // namespace brisane
