/*
 * Cuts a list of spots into consecutive groups in a single pass, without reordering. The pending
 * spots and their running extent grow together, and closing a group turns both into a crop and
 * resets both. A spot joins only if the enlarged extent still fits the tile, so a group needing
 * more than 512 pixels holds a single spot.
 */
#include "Brisane/retouch/HealTileGroups.h"

#include <algorithm>
#include <cmath>

#include "Brisane/retouch/HealSpotGeometry.h"

namespace brisane {

namespace {

constexpr double tileSide = 512;
constexpr double largestCrop = 2048;
constexpr double smallestMargin = 96;

// What a list of spots needs: the square side and the midpoint of the spot centres.
struct Extent {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;              // of the discs
    double centreMinX = 0, centreMinY = 0, centreMaxX = 0, centreMaxY = 0;
    double margin = smallestMargin;
    bool empty = true;

    void add(const HealSpot& spot, double width, double height)
    {
        const double cx = spot.x * width, cy = spot.y * height;
        const double radius = healgeometry::spotRadius(spot.radius, width);
        // The first disc sets the bounds outright; merging it with the initial zeros would stretch
        // the box to the image origin.
        if (empty) {
            minX = cx - radius, maxX = cx + radius, minY = cy - radius, maxY = cy + radius;
            centreMinX = centreMaxX = cx, centreMinY = centreMaxY = cy;
            empty = false;
        } else {
            minX = std::min(minX, cx - radius), maxX = std::max(maxX, cx + radius);
            minY = std::min(minY, cy - radius), maxY = std::max(maxY, cy + radius);
            centreMinX = std::min(centreMinX, cx), centreMaxX = std::max(centreMaxX, cx);
            centreMinY = std::min(centreMinY, cy), centreMaxY = std::max(centreMaxY, cy);
        }
        // The minimum holds up to radius 64; a lone disc of radius 100 gets margin 150 and needs
        // 200 + 300 = 500.
        margin = std::max(margin, 1.5 * radius);
    }
    double requiredSide() const { return std::max(maxX - minX, maxY - minY) + 2 * margin; }
};

// A crop origin along one axis: centred on `middle`, moved inside [0, length − side].
int cropOrigin(double middle, double side, int length)
{
    const double centred = std::max(0.0, std::round(middle - side / 2));
    // When the side exceeds the length, the upper limit becomes 0 and so does the origin.
    return int(std::min(std::max(0.0, length - side), centred));
}

HealTileGroup closedGroup(std::vector<HealSpot> spots, const Extent& extent, int width, int height)
{
    const double required = extent.requiredSide();
    const double side = required <= tileSide ? tileSide : std::min(largestCrop, std::ceil(required));
    HealTileGroup group;
    group.spots = std::move(spots);
    group.cropX = cropOrigin((extent.centreMinX + extent.centreMaxX) / 2, side, width);
    group.cropY = cropOrigin((extent.centreMinY + extent.centreMaxY) / 2, side, height);
    group.cropSide = int(std::min({side, double(width), double(height)}));
    return group;
}

}  // namespace

std::vector<HealTileGroup> makeTileGroups(const std::vector<HealSpot>& spots, int width, int height)
{
    std::vector<HealTileGroup> groups;
    std::vector<HealSpot> pending;
    Extent extent;
    const auto close = [&] {
        groups.push_back(closedGroup(std::move(pending), extent, width, height));
        // A moved-from vector has unspecified contents, so it is cleared before reuse.
        pending.clear();
        extent = Extent();
    };
    for (const HealSpot& spot : spots) {
        if (!pending.empty() && spot.stroke != pending.back().stroke)
            close();
        if (!pending.empty()) {
            // Tried on a copy, because closing needs the extent without this spot. Two discs of
            // radius 10 with centres 300 apart need 320 + 192 = 512 and still share a group.
            Extent grown = extent;
            grown.add(spot, width, height);
            if (grown.requiredSide() > tileSide)
                close();
        }
        pending.push_back(spot);
        extent.add(spot, width, height);
    }
    if (!pending.empty())
        close();
    return groups;
}

}  // namespace brisane
