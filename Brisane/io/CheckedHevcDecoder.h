#pragma once

// libheif's HEVC images decoded with libde265 as libheif's own decoder does, sample for sample,
// but checked: libheif hands on whatever picture libde265 outputs, and libde265 outputs a picture
// whose slice data broke off early with the blocks it never reached left as they were allocated
// (the green of zeroed planes, or whatever the memory held), and reports the damage it went on
// past only in warnings that libheif never reads. This decoder lays a pattern over every picture
// before libde265 writes into it (UndecodedSamplePattern.h) and fails the image when a block
// still holds it, or when libde265 warned of damage. It serves every HEVC image libheif decodes:
// a grid's tiles and an alpha or other auxiliary image as well as a primary image.

namespace brisane {

struct HeifLibrary;

// Gives libheif the checked decoder, ahead of its own HEVC decoder; false (logged) when libheif
// refuses it or libde265 cannot be loaded.
bool installCheckedHevcDecoder(const HeifLibrary& heif);

}  // namespace brisane
