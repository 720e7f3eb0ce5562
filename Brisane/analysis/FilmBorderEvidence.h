#pragma once

#include <optional>
#include <vector>

#include "Brisane/analysis/AnalysisRaster.h"

namespace brisane {

// One accepted tile of unexposed film rebate at the edge of a raster.
struct QSFilmBorderTile {
    int side = 0;  // 0 top, 1 bottom, 2 left, 3 right
    int perimeterPosition = 0;
    int perimeterCount = 0;
    double red = 0.0;  // linear medians
    double green = 0.0;
    double blue = 0.0;
    double luminance = 0.0;
    double logRedGreen = 0.0;  // of the medians
    double logBlueGreen = 0.0;
    double insideContrast = 0.0;  // tile luminance over the luminance further inside
    int transitionDepth = 0;      // pixels from the edge to the strip it was compared with

    friend bool operator==(const QSFilmBorderTile&, const QSFilmBorderTile&) = default;
};

// The colour of the film rebate found around the picture.
struct QSFilmBorderEvidence {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double channelRatio = 0.0;  // largest over smallest channel
    int tileCount = 0;
    int sideCount = 0;
    std::optional<double> minimumInsideContrast;  // always present in a found border

    friend bool operator==(const QSFilmBorderEvidence&, const QSFilmBorderEvidence&) = default;
};

// The geometry of the border scan of a width × height raster.
struct FilmBorderGeometry {
    int unit = 0;                 // thickness of tiles and strips, pixels
    int sideSegmentCount = 0;     // segments of the left and right edges (top and bottom have 24)
    int perimeterCount = 0;       // 48 + 2 · sideSegmentCount
    std::vector<int> depths;      // strip distances, in units
};
FilmBorderGeometry filmBorderGeometry(int width, int height);

// How far the border scan of a width × height raster reaches in from the edges: every pixel it
// reads is less than this many pixels from an edge (the deepest strip's far side).
int filmBorderReach(int width, int height);

// Looks for thin, bright, even, colour-consistent tiles along the edges that are clearly
// brighter than the picture a little further inside, keeps the largest consistent run of
// them around the perimeter and reports their median colour; nothing when no border is found.
// `referenceLuminance` is the luminance of the negative's clear end.
std::optional<QSFilmBorderEvidence> detectFilmBorder(const AnalysisRaster& raster, double referenceLuminance);

// The tiles accepted on the way (in scanning order: top, right, bottom, left).
std::vector<QSFilmBorderTile> scanFilmBorderTiles(const AnalysisRaster& raster, double referenceLuminance);

// The clustering of accepted tiles into a border.
std::optional<QSFilmBorderEvidence> filmBorderFromTiles(const std::vector<QSFilmBorderTile>& tiles);

}  // namespace brisane
