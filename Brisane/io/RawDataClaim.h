#pragma once

#include <cstdint>
#include <optional>

class LibRaw;

namespace brisane {

// The fewest bytes of the file, from LibRaw's data offset on, that the loading LibRaw chose for
// an opened file reads for the photosites its header claims; nothing for a loading whose least
// is not known here. A loading reads the photosites from that offset on and fails with a data
// error when the file ends first, so a file shorter than this cannot develop: it is refused
// before the photosites and the developed frame, both sized by the claim, are allocated (a 6 KB
// file may claim 367 million photosites, some 3.6 GB of memory).
// - Packed or plain photosites: every photosite at the bits the file states (16 for LibRaw's
//   unpacked loading, 8 for its eight-bit one).
// - Nikon's Huffman-coded NEF, and Canon's lossless JPEG (whose frame covers the photosites):
//   one bit for each photosite, as no Huffman code is shorter (Nikon's own tables have none
//   shorter than two bits; real files take eight to twelve).
// Other loadings (lossy or wavelet codings, tiles or strips found through tables of offsets)
// keep LibRaw's own handling.
std::optional<std::uint64_t> leastPhotositeBytes(LibRaw& opened);

// Whether the bytes from LibRaw's data offset to the end of the file can hold the photosites the
// opened file claims: false when leastPhotositeBytes is more than they are.
bool fileHoldsClaimedPhotosites(LibRaw& opened);

}  // namespace brisane
