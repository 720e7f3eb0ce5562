#include "Brisane/io/TiffPicturePage.h"

#include <algorithm>
#include <vector>

#include <tiffio.h>

#include "Brisane/io/TiffIgnoredTag.h"

namespace brisane {

namespace {

// DNG's linear raw data (not named by libtiff).
constexpr std::uint16_t photometricLinearRaw = 34892;

// A chain of thousands of thumbnails is no file a writer makes: so many pages at most are read.
constexpr std::uint32_t directoriesLookedAt = 64;
constexpr std::size_t subDirectoriesLookedAt = 16;

// Marked reduced-resolution by NewSubfileType's first bit, or by the SubfileType of TIFF 5
// (value 2), which some writers still give alone and which libtiff does not keep.
bool isReducedResolution(TIFF* tiff)
{
    std::uint32_t type = 0;
    if (TIFFGetField(tiff, TIFFTAG_SUBFILETYPE, &type) == 1 && (type & FILETYPE_REDUCEDIMAGE) != 0)
        return true;
    return readIgnoredIntegerTag(tiff, TIFFTAG_OSUBFILETYPE) == OFILETYPE_REDUCEDIMAGE;
}

bool holdsCameraRawData(TIFF* tiff)
{
    std::uint16_t photometric = 0;
    return TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) == 1
        && (photometric == PHOTOMETRIC_CFA || photometric == photometricLinearRaw);
}

bool isPicture(TIFF* tiff)
{
    return !isReducedResolution(tiff) && !holdsCameraRawData(tiff);
}

// The offsets of the current directory's SubIFDs, copied: they belong to the directory.
std::vector<std::uint64_t> subDirectories(TIFF* tiff)
{
    std::uint16_t count = 0;
    std::uint64_t* offsets = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_SUBIFD, &count, &offsets) != 1 || offsets == nullptr)
        return {};
    return {offsets, offsets + count};
}

// What looking at a directory's SubIFDs found: the picture, or none; or that the walk cannot go
// on (a SubIFD cannot be read, leads back to a page already read, or lies past the SubIFDs read:
// the picture may be that one).
struct SubDirectoryWalk {
    bool broken = false;
    std::optional<TiffPicturePage> picture;
};

bool contains(const std::vector<std::uint64_t>& offsets, std::uint64_t offset)
{
    return std::find(offsets.begin(), offsets.end(), offset) != offsets.end();
}

// Looks at the SubIFDs of the chain's directory `directory` (the handle on it, no picture), in
// their order; the handle is left on the picture, or back on the directory. `read` holds the
// offsets of the pages read so far, these SubIFDs added.
SubDirectoryWalk walkSubDirectories(TIFF* tiff, std::uint32_t directory, std::vector<std::uint64_t>& read)
{
    const std::vector<std::uint64_t> offsets = subDirectories(tiff);
    if (offsets.size() > subDirectoriesLookedAt)
        return {true, std::nullopt};
    for (std::uint64_t offset : offsets) {
        if (contains(read, offset) || TIFFSetSubDirectory(tiff, offset) != 1)
            return {true, std::nullopt};
        read.push_back(offset);
        if (isPicture(tiff))
            return {false, TiffPicturePage{directory, offset}};
    }
    if (!offsets.empty() && TIFFSetDirectory(tiff, directory) != 1)
        return {true, std::nullopt};
    return {};
}

}  // namespace

std::optional<TiffPicturePage> findPicturePage(TIFF* tiff)
{
    if (isPicture(tiff))
        return TiffPicturePage{};
    // Each page that is no picture, then its SubIFDs, then the next page of the chain (libtiff
    // refuses a chain that leads back to a page of its own).
    std::vector<std::uint64_t> read{TIFFCurrentDirOffset(tiff)};
    for (std::uint32_t directory = 0;; ++directory) {
        const SubDirectoryWalk subWalk = walkSubDirectories(tiff, directory, read);
        if (subWalk.broken || subWalk.picture)
            return subWalk.picture;
        if (TIFFLastDirectory(tiff))
            break;
        if (directory + 1 == directoriesLookedAt || TIFFReadDirectory(tiff) != 1)
            return std::nullopt;
        read.push_back(TIFFCurrentDirOffset(tiff));
        if (isPicture(tiff))
            return TiffPicturePage{directory + 1, 0};
    }
    // Every page was read, and none is a picture this loader reads: the first page.
    if (TIFFSetDirectory(tiff, 0) != 1)
        return std::nullopt;
    return TiffPicturePage{};
}

bool turnToPicturePage(TIFF* tiff, const TiffPicturePage& page)
{
    if (page.isFirstDirectory())
        return true;
    if (page.subDirectoryOffset != 0)
        return TIFFSetSubDirectory(tiff, page.subDirectoryOffset) == 1;
    return TIFFSetDirectory(tiff, page.directory) == 1;
}

}  // namespace brisane
