#include "Brisane/io/TiffPicturePage.h"

#include <algorithm>
#include <vector>

#include <tiffio.h>

namespace brisane {

namespace {

// DNG's linear raw data (not named by libtiff).
constexpr std::uint16_t photometricLinearRaw = 34892;

// A chain of thousands of thumbnails is no file a writer makes: so many pages at most are read.
constexpr std::uint32_t directoriesLookedAt = 64;
constexpr std::uint16_t subDirectoriesLookedAt = 16;

bool isReducedResolution(TIFF* tiff)
{
    std::uint32_t type = 0;
    return TIFFGetField(tiff, TIFFTAG_SUBFILETYPE, &type) == 1 && (type & FILETYPE_REDUCEDIMAGE) != 0;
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
    return {offsets, offsets + std::min(count, subDirectoriesLookedAt)};
}

// A directory of the chain that is no picture, and its SubIFDs.
struct PassedDirectory {
    std::uint32_t directory = 0;
    std::vector<std::uint64_t> subDirectories;
};

}  // namespace

std::optional<TiffPicturePage> findPicturePage(TIFF* tiff)
{
    if (isPicture(tiff))
        return TiffPicturePage{};
    // The chain up to its first picture; the SubIFDs of the pages before it come first.
    std::vector<PassedDirectory> passed{{0, subDirectories(tiff)}};
    std::optional<std::uint32_t> chainPicture;
    for (std::uint32_t directory = 1; directory < directoriesLookedAt; ++directory) {
        if (TIFFLastDirectory(tiff) || TIFFReadDirectory(tiff) != 1)
            break;
        if (isPicture(tiff)) {
            chainPicture = directory;
            break;
        }
        passed.push_back({directory, subDirectories(tiff)});
    }
    for (const PassedDirectory& page : passed)
        for (std::uint64_t offset : page.subDirectories)
            if (TIFFSetSubDirectory(tiff, offset) == 1 && isPicture(tiff))
                return TiffPicturePage{page.directory, offset};
    const TiffPicturePage page{chainPicture.value_or(0), 0};
    if (TIFFSetDirectory(tiff, page.directory) != 1)
        return std::nullopt;
    return page;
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
