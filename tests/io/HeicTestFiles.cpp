/*
 * Makes HEIC files in two ways. writeHeic hands pixels to libheif, whose HEVC encoder and writer
 * produce the whole file. The other way works on bytes: readCodedHeicPicture takes the decoder
 * configuration and the coded data out of a finished file, and singleImageHeic or gridHeic wraps
 * them, changed or not, in new boxes without encoding again. Boxes are strings built from the
 * inside out, since each states its size before its content. heicFile joins them last, when the
 * sizes that decide the data's offsets are known.
 */
#include "io/HeicTestFiles.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <libheif/heif.h>

namespace quessel::test {

namespace heic_test_files {

// Takes the bytes from the highest down, so bigEndian(320, 2) gives 01 40. Bits above the field
// are dropped without an error, so callers must keep values within its width.
std::string bigEndian(std::uint64_t value, int bytes)
{
    std::string encoded;
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        encoded.push_back(static_cast<char>((value >> shift) & 0xFF));
    return encoded;
}

std::uint32_t readBigEndian32(const std::string& bytes, std::size_t at)
{
    if (at + 4 > bytes.size())
        throw std::runtime_error("HEIC test file: a box runs past the data");
    std::uint32_t value = 0;
    // The cast keeps bytes of 0x80 and above from being sign-extended where char is signed, which
    // would overwrite the higher bytes already read.
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

std::string box(const char* type, const std::string& content)
{
    // The size counts the 8 header bytes too: an 'ispe' with 12 bytes of content states 20. `type`
    // must have four characters, as it is appended up to its terminating zero.
    return bigEndian(8 + content.size(), 4) + type + content;
}

std::string fullBox(const char* type, int version, int flags, const std::string& content)
{
    return box(type, bigEndian(version, 1) + bigEndian(flags, 3) + content);
}

// Where a box's content starts and the box ends in the file.
struct FoundBox {
    std::size_t contentBegin = 0;
    std::size_t end = 0;
};
// The first box of `type` among the boxes of bytes [begin, end).
FoundBox findBox(const std::string& bytes, std::size_t begin, std::size_t end, const std::string& type)
{
    for (std::size_t at = begin; at + 8 <= end;) {
        const std::uint32_t size = readBigEndian32(bytes, at);
        // The format gives sizes 0 (up to the end of the file) and 1 (a 64-bit size follows)
        // special meanings, which are refused here. The minimum of 8 also ensures that each step
        // moves forward.
        if (size < 8 || at + size > end)
            throw std::runtime_error("HEIC test file: a box of a size this reader does not take");
        if (bytes.compare(at + 4, 4, type) == 0)
            return {at + 8, at + size};
        at += size;
    }
    throw std::runtime_error("HEIC test file without a '" + type + "' box");
}

std::string itemInfo(int id, const char* type, bool hidden)
{
    // Flag 1 marks the item hidden. The last byte is an empty name, just its terminating zero; it
    // needs a string of length 1, as appending an empty literal would add nothing.
    return fullBox("infe", 2, hidden ? 1 : 0, bigEndian(id, 2) + bigEndian(0, 2) + type + std::string(1, '\0'));
}

std::string imageSpatialExtents(int width, int height)
{
    return fullBox("ispe", 0, 0, bigEndian(width, 4) + bigEndian(height, 4));
}

// One item's data in the 'mdat' box: its id and its bytes.
struct StoredItem {
    int id;
    std::string data;
};

// ftyp, meta (with `boxes` and the item locations) and mdat holding the items' data in order.
std::string heicFile(const std::string& boxes, const std::vector<StoredItem>& items)
{
    const std::string fileType = box("ftyp", std::string("heic") + bigEndian(0, 4) + "mif1heic");
    auto locations = [&](std::size_t dataStart) {
        // 0x44 makes offsets and lengths four bytes each, and the zero after it leaves out base
        // offsets. Each entry then takes 14 bytes: id, data reference 0 (this file), one extent,
        // its offset and its length.
        std::string entries = bigEndian(0x44, 1) + bigEndian(0, 1) + bigEndian(items.size(), 2);
        std::size_t offset = dataStart;
        for (const StoredItem& item : items) {
            entries += bigEndian(item.id, 2) + bigEndian(0, 2) + bigEndian(1, 2) + bigEndian(offset, 4)
                + bigEndian(item.data.size(), 4);
            offset += item.data.size();
        }
        return fullBox("iloc", 0, 0, entries);
    };
    const std::string handler = fullBox("hdlr", 0, 0, bigEndian(0, 4) + "pict" + std::string(12, '\0') + '\0');
    auto meta = [&](std::size_t dataStart) { return fullBox("meta", 0, 0, handler + boxes + locations(dataStart)); };
    // The offsets count from the start of the file and lie in 'meta', whose size they depend on.
    // Their width is fixed, so a trial 'meta' with offset 0 already has the final size. The 8 is
    // the header of 'mdat'.
    const std::size_t dataStart = fileType.size() + meta(0).size() + 8;
    std::string payload;
    // Must keep the order used in `locations`, which sums the sizes to get each offset.
    for (const StoredItem& item : items)
        payload += item.data;
    return fileType + meta(dataStart) + box("mdat", payload);
}

void require(heif_error error, const char* what)
{
    if (error.code != heif_error_Ok)
        throw std::runtime_error(std::string("HEIC test file: ") + what + ": " + error.message);
}

}  // namespace heic_test_files

using namespace heic_test_files;

void writeHeic(const std::filesystem::path& path, const cv::Mat& pixels, const HeicOptions& options)
{
    const bool monochrome = pixels.channels() == 1;
    const bool alpha = pixels.channels() == 4;
    const bool deep = pixels.depth() == CV_16U;
    std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(), heif_context_free);
    heif_encoder* rawEncoder = nullptr;
    require(heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder), "no HEVC encoder");
    // Owned as soon as it exists, so that a later `require` that throws still releases it.
    std::unique_ptr<heif_encoder, void (*)(heif_encoder*)> encoder(rawEncoder, heif_encoder_release);
    require(options.lossless ? heif_encoder_set_lossless(encoder.get(), 1)
                             : heif_encoder_set_lossy_quality(encoder.get(), options.quality),
            "quality");
    if (!monochrome)
        require(heif_encoder_set_parameter_string(encoder.get(), "chroma", options.chroma), "chroma");
    // Set after the options above, so that a parameter given by name can replace them.
    for (const auto& [name, value] : options.parameters)
        require(heif_encoder_set_parameter_string(encoder.get(), name.c_str(), value.c_str()), name.c_str());
    // The 16-bit layouts are little-endian because rows are copied byte for byte, which expects a
    // little-endian host. Nothing swaps channels, so the pixels must already be in RGB order.
    const heif_chroma layout = monochrome ? heif_chroma_monochrome
        : deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
               : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image* rawImage = nullptr;
    require(heif_image_create(pixels.cols, pixels.rows, monochrome ? heif_colorspace_monochrome : heif_colorspace_RGB,
                              layout, &rawImage),
            "image");
    std::unique_ptr<heif_image, void (*)(const heif_image*)> image(rawImage, heif_image_release);
    if (options.rgbCoded) {
        // libheif codes the picture in the matrix of the colour description it is given.
        std::unique_ptr<heif_color_profile_nclx, void (*)(heif_color_profile_nclx*)> nclx(
            heif_nclx_color_profile_alloc(), heif_nclx_color_profile_free);
        nclx->matrix_coefficients = heif_matrix_coefficients_RGB_GBR;
        nclx->full_range_flag = 1;
        require(heif_image_set_nclx_color_profile(image.get(), nclx.get()), "colour description");
    }
    const heif_channel channel = monochrome ? heif_channel_Y : heif_channel_interleaved;
    require(heif_image_add_plane(image.get(), channel, pixels.cols, pixels.rows, deep ? options.bitDepth : 8), "plane");
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image.get(), channel, &stride);
    // Copied by rows, since libheif may pad its own: 97 RGB pixels of 8 bits take 291 bytes, but
    // the stride can be larger.
    for (int y = 0; y < pixels.rows; ++y)
        std::memcpy(plane + static_cast<std::size_t>(y) * stride, pixels.ptr(y), pixels.cols * pixels.elemSize());
    require(heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, nullptr), "encoding");
    require(heif_context_write_to_file(context.get(), path.c_str()), "writing");
}

CodedHeicPicture readCodedHeicPicture(const std::string& heic, int width, int height)
{
    const FoundBox meta = findBox(heic, 0, heic.size(), "meta");
    // 'meta' is a full box, so its child boxes start after 4 bytes of version and flags; 'iprp'
    // and 'ipco' have none.
    const FoundBox properties = findBox(heic, meta.contentBegin + 4, meta.end, "iprp");
    const FoundBox container = findBox(heic, properties.contentBegin, properties.end, "ipco");
    const FoundBox configuration = findBox(heic, container.contentBegin, container.end, "hvcC");
    const FoundBox data = findBox(heic, 0, heic.size(), "mdat");
    // Stepping back 8 bytes keeps the header of 'hvcC', so the box can go into a new 'ipco' as it
    // is.
    return {heic.substr(configuration.contentBegin - 8, configuration.end - configuration.contentBegin + 8),
            heic.substr(data.contentBegin, data.end - data.contentBegin), width, height};
}

std::string withSliceCutTo(const std::string& data, std::size_t length)
{
    // The first unit's length plus its own 4 bytes must make up the whole data. A slice of 18,652
    // bytes can be cut to 9,326, giving 9,330 with the new length.
    if (readBigEndian32(data, 0) + 4 != data.size() || length > data.size() - 4)
        throw std::runtime_error("HEIC test file: the picture's data is not one NAL unit");
    return bigEndian(length, 4) + data.substr(4, length);
}

std::string singleImageHeic(const CodedHeicPicture& picture, const std::string& data)
{
    return singleImageHeic(picture, data, 0, 0);
}

std::string singleImageHeic(const CodedHeicPicture& picture, const std::string& data, int width, int height)
{
    // The one item gets two properties, numbered from 1 by their order in 'ipco'. 0x81 is property
    // 1 with the high bit marking it essential; 2 is the extents, not essential.
    const std::string properties =
        box("iprp", box("ipco", picture.configuration
                                    + imageSpatialExtents(width ? width : picture.width, height ? height : picture.height))
                        + fullBox("ipma", 0, 0, bigEndian(1, 4) + bigEndian(1, 2) + bigEndian(2, 1) + bigEndian(0x81, 1)
                                                    + bigEndian(2, 1)));
    return heicFile(fullBox("pitm", 0, 0, bigEndian(1, 2))
                        + fullBox("iinf", 0, 0, bigEndian(1, 2) + itemInfo(1, "hvc1", false)) + properties,
                    {{1, data}});
}

std::string gridHeic(const CodedHeicPicture& picture, const std::vector<std::string>& tileData, int columns,
                     const GridSizes& sizes)
{
    // `columns` must be above zero and divide the number of tiles, as the division drops a
    // remainder.
    const int rows = static_cast<int>(tileData.size()) / columns;
    const int tileWidth = sizes.tileWidth ? sizes.tileWidth : picture.width;
    const int tileHeight = sizes.tileHeight ? sizes.tileHeight : picture.height;
    const int canvasWidth = sizes.canvasWidth ? sizes.canvasWidth : columns * tileWidth;
    const int canvasHeight = sizes.canvasHeight ? sizes.canvasHeight : rows * tileHeight;
    const int grid = 1;
    std::string infos = itemInfo(grid, "grid", false);
    std::string references = bigEndian(grid, 2) + bigEndian(tileData.size(), 2);
    // Properties: 1 the configuration, 2 a tile's extents, 3 the grid's.
    std::string associations = bigEndian(grid, 2) + bigEndian(1, 1) + bigEndian(3, 1);
    // The grid's data is version 0, flags 0 (16-bit sizes), rows and columns each less one, then
    // the canvas. 2 × 2 tiles of 320 × 240 give 00 00 01 01 02 80 01 E0.
    std::vector<StoredItem> items{
        {grid, bigEndian(0, 1) + bigEndian(0, 1) + bigEndian(rows - 1, 1) + bigEndian(columns - 1, 1)
                   + bigEndian(canvasWidth, 2) + bigEndian(canvasHeight, 2)}};
    for (std::size_t tile = 0; tile < tileData.size(); ++tile) {
        const int id = 2 + static_cast<int>(tile);
        infos += itemInfo(id, "hvc1", true);
        // The order of these references places the tiles, row by row from the top left.
        references += bigEndian(id, 2);
        associations += bigEndian(id, 2) + bigEndian(2, 1) + bigEndian(0x81, 1) + bigEndian(2, 1);
        items.push_back({id, tileData[tile]});
    }
    // The order here sets the property numbers used in `associations`, so the two must change
    // together.
    const std::string properties =
        box("iprp", box("ipco", picture.configuration + imageSpatialExtents(tileWidth, tileHeight)
                                    + imageSpatialExtents(canvasWidth, canvasHeight))
                        + fullBox("ipma", 0, 0, bigEndian(1 + tileData.size(), 4) + associations));
    return heicFile(fullBox("pitm", 0, 0, bigEndian(grid, 2))
                        + fullBox("iinf", 0, 0, bigEndian(1 + tileData.size(), 2) + infos)
                        + fullBox("iref", 0, 0, box("dimg", references)) + properties,
                    items);
}

std::vector<DataUnit> dataUnits(const std::string& data)
{
    std::vector<DataUnit> units;
    for (std::size_t at = 0; at < data.size();) {
        const std::size_t length = readBigEndian32(data, at);
        // A length of 0 is refused because the type is read from the unit's first byte.
        if (length == 0 || at + 4 + length > data.size())
            throw std::runtime_error("HEIC test file: an HEVC unit runs past the data");
        // The type is the six bits below the top one: 0x50 gives 40.
        units.push_back({at + 4, length, static_cast<std::uint8_t>(data[at + 4]) >> 1 & 0x3F});
        at += 4 + length;
    }
    return units;
}

}  // namespace quessel::test
