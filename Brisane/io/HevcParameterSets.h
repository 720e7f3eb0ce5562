#pragma once

// What an HEVC sequence parameter set (SPS) says of the pictures it codes: their size, the part
// of it that is shown, their chroma format and bit depth, and the block sizes whose limits the
// standard sets (H.265 7.3.2.2 and 7.4.3.2). Read from the NAL unit's bytes, as far as the
// transform block sizes; the rest of the set is the decoders' to read.

#include <cstdint>
#include <optional>
#include <span>

namespace brisane {

struct HevcSequenceParameters {
    int chromaFormat = 1;            // chroma_format_idc: 0 monochrome, 1 4:2:0, 2 4:2:2, 3 4:4:4
    bool separateColourPlanes = false;
    int codedWidth = 0;              // pic_width_in_luma_samples
    int codedHeight = 0;             // pic_height_in_luma_samples
    int shownWidth = 0;              // inside the conformance window
    int shownHeight = 0;
    int lumaBitDepth = 8;
    int chromaBitDepth = 8;
};

// The parameters of an SPS NAL unit (its two-byte header first), or nothing when it is no SPS, is
// cut short or states what the standard does not allow: a size that is not a whole number of the
// smallest coding blocks, a conformance window as large as the picture, bit depths outside 8…16,
// transform blocks larger than 32 or than the coding tree block or smaller than the smallest
// coding block, or a transform hierarchy deeper than the blocks allow. libde265 prints the latter
// on the standard error rather than reporting them: such a set is refused before it reaches it.
std::optional<HevcSequenceParameters> readHevcSequenceParameters(std::span<const std::uint8_t> unit);

// The NAL unit type in a unit's two-byte header.
inline int hevcUnitType(std::span<const std::uint8_t> unit)
{
    return unit.empty() ? -1 : (unit[0] >> 1) & 0x3F;
}
inline constexpr int hevcSequenceParameterSetType = 33;

}  // namespace brisane
