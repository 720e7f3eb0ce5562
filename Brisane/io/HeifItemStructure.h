#pragma once

// What the item boxes of a HEIF file say about its primary image, read straight from the
// file's 'meta' box. libheif answers for the canvas a derived image claims, but not for the
// images it is made of: a grid or an overlay whose canvas is far larger than all of them
// would be filled at full size before anything else could fail, and a grid whose tiles leave
// part of its canvas uncovered is composed with the rest left at zero.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace brisane {

struct HeifPrimaryItem {
    std::string itemType;            // "hvc1", "grid", "iovl" …
    std::uint64_t inputArea = 0;     // width × height summed over the images it is derived from
    int inputCount = 0;              // how many it references ('dimg'); 0 for a coded image
    // Why the coded pictures it is made of cannot fill it, or null: a grid whose tiles do not
    // cover its canvas (libheif leaves the rest of the canvas as it allocated it), or a coded
    // picture whose sequence parameters show less than its item's stated size (a grid tile's
    // place would be left partly unwritten). Its alpha image is held to the same. The checked
    // HEVC decoder makes each picture of the size its sequence parameters state, which are those
    // of the item's configuration (CheckedHevcDecoder.h).
    const char* uncovered = nullptr;

    // Grids and overlays are composed on a canvas of their own.
    bool isComposed() const { return itemType == "grid" || itemType == "iovl"; }
};

// Reads the primary item of a HEIF file from its bytes. nothing when the box structure cannot
// be walked (a box running past its parent, no 'meta' box, no primary item or no type for it).
std::optional<HeifPrimaryItem> readHeifPrimaryItem(std::span<const std::uint8_t> file);

// A composed canvas may exceed the area of its inputs (an overlay on a larger background), but
// not by more than this factor.
inline constexpr std::uint64_t maximumCanvasToInputAreaRatio = 16;

}  // namespace brisane
