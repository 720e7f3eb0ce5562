#pragma once

// Brings a two-valued label map of a coarse grid (the scene proxy's, or a seed grid) up to the
// pixels of a larger RGBA image so that label edges follow the image:
//   - label cells that differ from a 4-neighbour, with their 3 × 3 surroundings, form the band;
//   - every second pixel in each direction whose cell lies outside the band is a colour sample of
//     its label, gathered per 64 × 64 tile (and over the whole image);
//   - a band pixel takes the label whose tile mean colour it is closer to, and leaves its cell's
//     label only when it is more than 1.2 times closer (in distance) to the other one; a tile with
//     fewer than 24 samples of a label uses that label's mean over the image;
//   - outside the band the cell's label is copied, except that pixels of a labelled cell much
//     darker than their tile's labelled mean are cut out when they form thin components (nowhere
//     more than about one cell from their edge); thicker dark components stay labelled.

#include <cstdint>
#include <span>
#include <vector>

namespace quessel {

// `labels`: w × h bytes, 0 background, anything else labelled. `rgba`: 4 × W × H bytes of
// premultiplied sRGB RGBA (rgbaBytes). Returns W × H bytes of 0 or 255; returns the labels
// unchanged when either array has another length, a side is below 1, or the image holds no
// sample of one of the two labels — callers recognise that by the length.
std::vector<std::uint8_t> upsampleLabelMapColorGuided(std::span<const std::uint8_t> labels, std::int64_t w,
                                                      std::int64_t h, std::span<const std::uint8_t> rgba,
                                                      std::int64_t W, std::int64_t H);

}  // namespace quessel
