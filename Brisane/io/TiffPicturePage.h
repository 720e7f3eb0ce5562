#pragma once

#include <cstdint>
#include <optional>

typedef struct tiff TIFF;

namespace brisane {

// Where a TIFF file keeps its picture: a directory of the file's chain, or a SubIFD.
struct TiffPicturePage {
    std::uint32_t directory = 0;           // its index in the chain (the SubIFD's parent for a SubIFD)
    std::uint64_t subDirectoryOffset = 0;  // a SubIFD's offset in the file; 0 for the chain's directory

    bool isFirstDirectory() const { return directory == 0 && subDirectoryOffset == 0; }
};

// The page of the file open in `tiff` that holds its picture, the handle left on it. The
// picture is the first full-resolution page: a directory marked reduced-resolution neither by
// NewSubfileType's first bit nor by the old SubfileType (2), in the chain's order, the SubIFDs of
// a directory that is no picture looked at before the directories after it (a thumbnail first
// and the picture in a SubIFD is the layout of TIFF/EP). A camera's raw photosites (a colour
// filter array or linear raw data, as a DNG stores them) are not a picture this loader reads:
// such pages are passed over. A file whose every page is a reduced-resolution image, or a
// camera's raw data, has its first directory as its picture, as it always had. When the first
// directory is a full-resolution one, as in nearly every file, nothing more is read, and damage
// past the picture is never seen.
// Nothing when a page met before the picture cannot be read (a link or SubIFD offset past the
// file's end, a directory libtiff refuses, a link or SubIFD leading back to a page already read)
// or lies past the pages read (64 in the chain, 16 SubIFDs of a directory): the picture may be
// that page, and a thumbnail is no picture to give in its place. Nothing too when the handle
// cannot be turned back to the page.
std::optional<TiffPicturePage> findPicturePage(TIFF* tiff);

// Turns a handle newly opened on the same file (on its first directory) to `page`; false when it
// cannot be read.
bool turnToPicturePage(TIFF* tiff, const TiffPicturePage& page);

}  // namespace brisane
