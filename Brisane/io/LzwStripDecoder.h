#pragma once

#include <cstddef>
#include <cstdint>

namespace brisane {

// Decodes one strip of TIFF's LZW (MSB-first codes of 9 to 12 bits, the width raised one code
// early, a Clear code first) into exactly `size` bytes at `out`, as libtiff does: what is left
// after `size` bytes is ignored. Each new string is copied from where its prefix was written
// before, instead of being walked back through the table byte by byte. False when the data is
// not such a stream or ends early (old-style LZW, a code out of range, too few codes): the
// caller then hands the strip to libtiff, which decodes or reports it as it always has.
bool decodeLzwStrip(const std::uint8_t* data, std::size_t count, std::uint8_t* out, std::size_t size);

// Undoes TIFF's horizontal predictor in place: each sample becomes the sum of its difference
// and the same channel of the pixel before it in its row (modulo 2^8 or 2^16), for `rows` rows
// of `width` pixels of `channels` samples.
void undoHorizontalPredictor(std::uint8_t* samples, int width, int channels, int rows);
void undoHorizontalPredictor(std::uint16_t* samples, int width, int channels, int rows);

}  // namespace brisane
