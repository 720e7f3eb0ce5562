#include "Brisane/io/LosslessDngTileCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <optional>
#include <vector>

#include <libraw/libraw.h>
#include <tbb/parallel_for.h>

#include "Brisane/io/LibRawLosslessJpegStages.h"
#include "Brisane/io/LosslessJpegHuffmanTables.h"
#include "Brisane/io/LosslessJpegRowDecoder.h"
#include "Brisane/io/SlicedJpegRawProcessor.h"

namespace brisane {

namespace {

// A tile's data is read this many bytes at a time: a tile of 256 × 256 photosites takes some 50 to
// 150 kilobytes, and what is read past its end is read for nothing.
constexpr std::size_t readChunkBytes = std::size_t(32) << 10;

// Tile headers held at once. LibRaw keeps every table and row buffer a header allocates in a pool
// of 512 pointers (past that it loses track of them), and a header holds up to nine.
constexpr std::size_t tilesAtOnce = 32;

// A tile found damaged: ends the check.
struct DamagedTile {};

[[noreturn]] void refuseAsDamaged()
{
    throw DamagedTile{};
}

// The file LibRaw reads, opened once more for reads at any offset from any thread. Not open when
// the stream names no file, or when what that name now holds is not a file of the stream's size.
class PositionalFile {
public:
    explicit PositionalFile(LibRaw_abstract_datastream& input)
    {
        const char* name = input.fname();
        if (name == nullptr)
            return;
        descriptor_ = ::open(name, O_RDONLY | O_CLOEXEC);
        struct stat status {};
        if (descriptor_ >= 0
            && (::fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != input.size())) {
            ::close(descriptor_);
            descriptor_ = -1;
        }
    }
    ~PositionalFile()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    PositionalFile(const PositionalFile&) = delete;
    PositionalFile& operator=(const PositionalFile&) = delete;

    bool isOpen() const { return descriptor_ >= 0; }

    // The file's bytes from `offset` on.
    JpegEntropyBits::Read readerFrom(std::int64_t offset) const
    {
        return [descriptor = descriptor_, at = static_cast<off_t>(offset)](std::uint8_t* into,
                                                                            std::size_t most) mutable {
            std::size_t got = 0;
            while (got < most) {
                const ssize_t count = ::pread(descriptor, into + got, most - got, at);
                if (count < 0 && errno == EINTR)
                    continue;
                if (count <= 0)
                    break;
                got += static_cast<std::size_t>(count);
                at += count;
            }
            return got;
        };
    }

private:
    int descriptor_ = -1;
};

// Headers LibRaw read for a run of tiles, each ended (its tables freed) with the run.
class StartedHeaders {
public:
    explicit StartedHeaders(LibRaw& processor) : processor_(processor) { headers_.reserve(tilesAtOnce); }
    ~StartedHeaders()
    {
        for (jhead& header : headers_)
            libRawJpegEnd(&processor_, &header);
    }
    StartedHeaders(const StartedHeaders&) = delete;
    StartedHeaders& operator=(const StartedHeaders&) = delete;

    // LibRaw's reading of the header where its stream stands; nothing when it cannot read it.
    const jhead* start()
    {
        jhead& header = headers_.emplace_back();
        return libRawJpegStart(&processor_, &header, 0) != 0 ? &header : nullptr;
    }
    std::size_t count() const { return headers_.size(); }

private:
    LibRaw& processor_;
    std::vector<jhead> headers_;
};

// A tile's scan for the row decoder: its header as LibRaw read it, and where its data begins.
struct TileScan {
    LosslessJpegScan scan;
    int height = 0;
    std::int64_t dataStart = 0;
};

// Where the frame of the walk's tile `index` begins: the offset LibRaw reads for it (in the
// file's byte order, four bytes a tile from the data offset on), or for a frame without tiles the
// place LibRaw's stream stands at, four bytes further for each frame before. Negative when the
// offset cannot be read.
std::int64_t frameOffset(LibRaw_abstract_datastream& input, const LosslessDngTileSource& source, std::uint64_t index)
{
    const std::int64_t at = source.dataOffset + static_cast<std::int64_t>(4 * index);
    if (!source.layout.tiled())
        return at;
    std::array<std::uint8_t, 4> bytes{};
    if (input.seek(at, SEEK_SET) != 0 || input.read(bytes.data(), 1, bytes.size()) != static_cast<int>(bytes.size()))
        return -1;
    if (!source.bigEndian)
        std::swap(bytes[0], bytes[3]), std::swap(bytes[1], bytes[2]);
    return std::int64_t(bytes[0]) << 24 | std::int64_t(bytes[1]) << 16 | std::int64_t(bytes[2]) << 8 | bytes[3];
}

// The tile's header checked as LibRaw will read it: the scan the row decoder is to read, nothing
// when its scan is left to LibRaw. Throws DamagedTile for a damaged header.
std::optional<TileScan> checkedTileHeader(LibRaw_abstract_datastream& input, const LosslessDngTileSource& source,
                                          const LosslessDngTile& tile, std::uint64_t index, StartedHeaders& headers)
{
    const std::int64_t offset = frameOffset(input, source, index);
    if (offset < 0 || offset >= input.size())
        refuseAsDamaged();
    input.seek(offset, SEEK_SET);
    if (!headerDefinesPrefixCodes(libRawStreamReader(input), source.dngVersion == 0))
        refuseAsDamaged();
    input.seek(offset, SEEK_SET);
    const jhead* header = headers.start();
    if (header == nullptr)
        refuseAsDamaged();
    constexpr int sequentialDct = 0xC1, lossless = 0xC3;
    const LosslessJpegFrame frame{header->wide, header->high, header->clrs};
    if (header->algo == sequentialDct) {
        // LibRaw's own decoding, of blocks placed otherwise; the DC coefficients scaled by the
        // quantisation table's first entry, which no table leaves at zero.
        if (header->quant[0] == 0 || !dctFrameFillsTile(frame, source.layout, tile))
            refuseAsDamaged();
        return std::nullopt;
    }
    if (header->algo != lossless || static_cast<unsigned>(header->bits) != source.bitsPerSample
        || !frameFillsTile(frame, source.layout, tile))
        refuseAsDamaged();
    const LosslessJpegScan scan = losslessJpegScan(*header, source.dngVersion);
    if (!LosslessJpegRowDecoder::decodes(scan))
        return std::nullopt;
    return TileScan{scan, header->high, input.tell()};
}

// Whether the scan's rows, read as LibRaw reads them, hold no code their table lacks, up to the
// first row the row decoder declines for another reason (which LibRaw reports itself).
bool holdsOnlyCodesOfItsTables(const TileScan& tile, JpegEntropyBits::Read read)
{
    LosslessJpegRowDecoder decoder(tile.scan, std::move(read), readChunkBytes);
    std::vector<std::uint16_t> row(static_cast<std::size_t>(tile.scan.width)
                                   * static_cast<std::size_t>(tile.scan.components));
    for (int index = 0; index < tile.height; ++index)
        if (!decoder.decodeRow(row.data()))
            return !decoder.metCodeNoTableHolds();
    return true;
}

bool scansHoldOnlyCodesOfTheirTables(const std::vector<TileScan>& scans, const PositionalFile& file,
                                      LibRaw_abstract_datastream& input)
{
    if (!file.isOpen()) {
        for (const TileScan& tile : scans) {
            input.seek(tile.dataStart, SEEK_SET);
            if (!holdsOnlyCodesOfItsTables(tile, libRawStreamReader(input)))
                return false;
        }
        return true;
    }
    std::atomic<bool> damaged{false};
    tbb::parallel_for(std::size_t(0), scans.size(), [&](std::size_t index) {
        const TileScan& tile = scans[index];
        if (!damaged.load(std::memory_order_relaxed) && !holdsOnlyCodesOfItsTables(tile, file.readerFrom(tile.dataStart)))
            damaged.store(true, std::memory_order_relaxed);
    });
    return !damaged.load();
}

}  // namespace

bool everyLosslessDngTileIsWhole(LibRaw& processor, LibRaw_abstract_datastream& input,
                                 const LosslessDngTileSource& source)
{
    const PositionalFile file(input);
    LosslessDngTileWalk walk(source.layout);
    std::uint64_t index = 0;
    try {
        for (bool tilesLeft = true; tilesLeft;) {
            // A run of tiles' headers read one after another through LibRaw, then their scans side
            // by side.
            StartedHeaders headers(processor);
            std::vector<TileScan> scans;
            while (tilesLeft && headers.count() < tilesAtOnce) {
                const std::optional<LosslessDngTile> tile = walk.next();
                tilesLeft = tile.has_value();
                if (tile) {
                    if (std::optional<TileScan> scan = checkedTileHeader(input, source, *tile, index++, headers))
                        scans.push_back(*scan);
                }
            }
            if (walk.endless() || !scansHoldOnlyCodesOfTheirTables(scans, file, input))
                return false;
        }
    } catch (const DamagedTile&) {
        return false;
    }
    return true;
}

}  // namespace brisane
