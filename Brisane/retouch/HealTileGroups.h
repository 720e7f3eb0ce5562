#pragma once

#include <vector>

#include "Brisane/model/HealSpot.h"

namespace brisane {

// Consecutive spots of one inpainting run that share a square crop of the image, which is scaled
// to the model's 512 × 512 tile: one model call per group.
struct HealTileGroup {
    std::vector<HealSpot> spots;  // list order kept
    int cropX = 0, cropY = 0;     // top-left corner of the crop, source pixels
    int cropSide = 0;             // side of the square crop, source pixels

    friend bool operator==(const HealTileGroup&, const HealTileGroup&) = default;
};

// The groups of a run on a W × H image (spots already sanitised). Each spot counts as a disc of
// radius max(1.5, radius · W); a list of spots needs a square of its discs' bounding box plus
// twice a margin (the largest of 96 and 1.5 × each disc radius). Walking the spots in order, a
// change of stroke closes the pending group, and so does a spot that would make the pending
// group need more than 512. A group's side is 512 when it needs at most 512, else
// min(2048, ceil(need)) (a spot larger than that is not covered whole); its crop is centred on the
// midpoint of the spot centres' bounding box, moved inside the image, and never larger than the
// image (cropSide = min(side, W, H)).
std::vector<HealTileGroup> makeTileGroups(const std::vector<HealSpot>& spots, int width, int height);

}  // namespace brisane
