#include "Brisane/io/RawDataClaim.h"

#include <algorithm>
#include <climits>
#include <string_view>

#include <libraw/libraw.h>

namespace brisane {

namespace {

std::string_view loadingName(LibRaw& opened)
{
    libraw_decoder_info_t decoder{};
    if (opened.get_decoder_info(&decoder) != LIBRAW_SUCCESS || decoder.decoder_name == nullptr)
        return {};
    return decoder.decoder_name;
}

// LibRaw's bit reader yields up to 25 bits a value and reads nothing for a wider one; the packed
// loadings take 16 bits at most.
bool isPackedWidth(unsigned bits)
{
    return bits >= 1 && bits <= 16;
}

}  // namespace

std::optional<std::uint64_t> leastPhotositeBytes(LibRaw& opened)
{
    const std::string_view loading = loadingName(opened);
    const auto& sizes = opened.imgdata.sizes;
    const auto& unpacker = opened.get_internal_data_pointer()->unpacker_data;
    const std::uint64_t width = sizes.raw_width, height = sizes.raw_height;
    const std::uint64_t photosites = width * height;
    const std::uint64_t bits = unpacker.tiff_bps;
    if (loading == "nikon_load_raw()")
        // Row by row over the visible rows, every photosite of the row.
        return std::min<std::uint64_t>(sizes.height, height) * width / 8;
    if (loading == "lossless_jpeg_load_raw()")
        return photosites / 8;
    if (loading == "unpacked_load_raw()")
        return photosites * 2;
    if (loading == "eight_bit_load_raw()")
        return photosites;
    // Two halves of the rows, the second found from the file's size, are read when load_flags
    // has bit 1: not from the data offset alone.
    if (loading == "packed_load_raw()" && isPackedWidth(unpacker.tiff_bps) && (unpacker.load_flags & 2) == 0)
        return photosites * bits / 8;
    // Tiled DNGs are read through their table of tile offsets.
    if (loading == "packed_dng_load_raw()" && unpacker.tile_length >= unsigned(INT_MAX) && isPackedWidth(unpacker.tiff_bps))
        return photosites * unpacker.tiff_samples * bits / 8;
    return std::nullopt;
}

bool fileHoldsClaimedPhotosites(LibRaw& opened)
{
    const std::optional<std::uint64_t> least = leastPhotositeBytes(opened);
    LibRaw_abstract_datastream* input = opened.get_internal_data_pointer()->internal_data.input;
    if (!least || input == nullptr)
        return true;
    const INT64 size = input->size(), offset = opened.get_internal_data_pointer()->unpacker_data.data_offset;
    const std::uint64_t held = offset >= 0 && offset < size ? static_cast<std::uint64_t>(size - offset) : 0;
    return *least <= held;
}

}  // namespace brisane
