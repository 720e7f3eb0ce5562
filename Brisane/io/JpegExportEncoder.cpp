#include "Brisane/io/JpegExportEncoder.h"

#include <csetjmp>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include <jpeglib.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_pipeline.h>
#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <optional>
#include <span>
#include <utility>
#include <opencv2/core.hpp>
#include <stdexcept>

#include "Brisane/io/ByteDigest.h"
#include "Brisane/io/ExportMetadata.h"
#include "Brisane/platform/AtomicFile.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/ProgressiveWriteBack.h"
#include "Brisane/platform/SerialQueue.h"

namespace brisane {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// At these qualities chroma is kept at full resolution (4:4:4); below, it is halved both
// ways (4:2:0), as common encoders do for lossy exports.
constexpr double fullChromaQuality = 0.9;
// Rows per band (rounded to whole MCU rows): enough bands to spread a large image over the
// processors, few enough that the restart markers cost nothing measurable.
constexpr int targetBandRows = 256;

// MARK: Bands

// How the image is cut into restart intervals. Every band but the last is a whole number of
// MCU rows; the restart interval (in MCUs) covers exactly one band.
struct Bands {
    int bandRows = 0;
    int count = 0;
    unsigned restartInterval = 0;

    Bands(int width, int height, int mcuWidth, int mcuHeight)
    {
        const int mcusPerRow = (width + mcuWidth - 1) / mcuWidth;
        const int mcuRows = std::clamp(targetBandRows / mcuHeight, 1, std::max(1, 65535 / mcusPerRow));
        bandRows = mcuRows * mcuHeight;
        count = (height + bandRows - 1) / bandRows;
        restartInterval = static_cast<unsigned>(mcusPerRow * mcuRows);
    }
    int firstRow(int band) const { return band * bandRows; }
    int rows(int band, int height) const { return std::min(bandRows, height - band * bandRows); }
};

// Where the parts of a JPEG stream are: the frame header (SOF), a restart-interval definition
// (DRI, if any), the scan header (SOS) and the entropy-coded data up to the final EOI.
struct StreamLayout {
    std::size_t sof = 0;
    std::optional<std::size_t> dri;
    std::size_t sos = 0;
    std::size_t entropyBegin = 0;
    std::size_t entropyEnd = 0;  // the position of the EOI marker
};

std::uint16_t bigEndian16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

void putBigEndian16(std::uint8_t* p, unsigned value)
{
    p[0] = static_cast<std::uint8_t>(value >> 8);
    p[1] = static_cast<std::uint8_t>(value & 0xff);
}

std::optional<StreamLayout> layoutOf(std::span<const std::uint8_t> bytes)
{
    const std::size_t size = bytes.size();
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[size - 2] != 0xFF || bytes[size - 1] != 0xD9)
        return std::nullopt;
    StreamLayout layout;
    bool sawFrame = false;
    std::size_t position = 2;
    while (position + 4 <= size) {
        if (bytes[position] != 0xFF)
            return std::nullopt;
        const std::uint8_t marker = bytes[position + 1];
        if (marker == 0xFF) {  // fill byte
            ++position;
            continue;
        }
        const std::size_t length = bigEndian16(&bytes[position + 2]);
        if (length < 2 || position + 2 + length > size)
            return std::nullopt;
        if (marker == 0xC0 || marker == 0xC1) {  // baseline or extended sequential frame
            layout.sof = position;
            sawFrame = true;
        } else if (marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            return std::nullopt;  // progressive, lossless, arithmetic: never written here
        } else if (marker == 0xDD) {
            layout.dri = position;
        } else if (marker == 0xDA) {
            if (!sawFrame || length < 7)
                return std::nullopt;
            layout.sos = position;
            layout.entropyBegin = position + 2 + length;
            layout.entropyEnd = size - 2;
            return layout.entropyBegin <= layout.entropyEnd ? std::optional(layout) : std::nullopt;
        }
        position += 2 + length;
    }
    return std::nullopt;
}

// MARK: libjpeg

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void exitWithJump(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void silence(j_common_ptr) {}

// The 8-bit samples JPEG can hold of rows `first` … `first + count − 1` of `pixels`: 1 (gray),
// 3 (RGB) or 4 (RGBA, alpha ignored) channels. Converted band by band as the bands are encoded,
// so no 8-bit copy of the whole image is made (a 24-megapixel RGBA positive's was 96 MB of
// fresh memory).
cv::Mat eightBitRows(const cv::Mat& pixels, int first, int count)
{
    const cv::Mat rows = pixels.rowRange(first, first + count);
    cv::Mat samples;
    switch (rows.depth()) {
    case CV_8U: samples = rows; break;
    case CV_16U: rows.convertTo(samples, CV_8U, 1.0 / 257.0); break;
    default: rows.convertTo(samples, CV_8U, 255.0); break;
    }
    if (samples.channels() == 2)
        cv::extractChannel(samples, samples, 0);
    return samples;
}

// The channels `eightBitRows` gives for `pixels`.
int eightBitChannels(const cv::Mat& pixels)
{
    return pixels.channels() == 2 ? 1 : pixels.channels();
}

// A band as libjpeg wrote it, in memory it allocated.
struct Encoded {
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    Encoded() = default;
    Encoded(Encoded&& other) noexcept : bytes(std::exchange(other.bytes, nullptr)), size(std::exchange(other.size, 0)) {}
    Encoded& operator=(Encoded&& other) noexcept
    {
        std::swap(bytes, other.bytes);
        std::swap(size, other.size);
        return *this;
    }
    ~Encoded() { std::free(bytes); }
    std::span<const std::uint8_t> span() const { return {bytes, size}; }
};

struct BandSettings {
    int quality = 100;
    bool fullChroma = true;
    const Bytes* iccProfile = nullptr;   // written only into the first band's header
    const Bytes* exifSegment = nullptr;
};

// Encodes rows of `samples` as a complete baseline JPEG with the standard Huffman tables,
// so that every band shares the same tables. No C++ object with a destructor may live
// across the setjmp.
bool compress(const cv::Mat& samples, const BandSettings& settings, Encoded& encoded)
{
    jpeg_compress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = exitWithJump;
    errors.base.output_message = silence;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &encoded.bytes, &encoded.size);
    info.image_width = static_cast<JDIMENSION>(samples.cols);
    info.image_height = static_cast<JDIMENSION>(samples.rows);
    const int channels = samples.channels();
    info.input_components = channels;
    info.in_color_space = channels == 1 ? JCS_GRAYSCALE : channels == 3 ? JCS_RGB : JCS_EXT_RGBA;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, settings.quality, TRUE);
    info.optimize_coding = FALSE;
    if (channels != 1) {
        int factor = settings.fullChroma ? 1 : 2;
        info.comp_info[0].h_samp_factor = factor;
        info.comp_info[0].v_samp_factor = factor;
    }
    jpeg_start_compress(&info, TRUE);
    if (settings.exifSegment && !settings.exifSegment->empty())
        jpeg_write_marker(&info, JPEG_APP0 + 1, settings.exifSegment->data(),
                          static_cast<unsigned int>(settings.exifSegment->size()));
    if (settings.iccProfile && !settings.iccProfile->empty())
        jpeg_write_icc_profile(&info, settings.iccProfile->data(), static_cast<unsigned int>(settings.iccProfile->size()));
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.ptr<JSAMPLE>(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

Encoded compressBand(const cv::Mat& pixels, const Bands& bands, int band, const BandSettings& settings)
{
    const cv::Mat rows = eightBitRows(pixels, bands.firstRow(band), bands.rows(band, pixels.rows));
    BandSettings own = settings;
    if (band != 0)
        own.iccProfile = own.exifSegment = nullptr;
    Encoded encoded;
    if (!compress(rows, own, encoded))
        throw std::runtime_error("could not encode the JPEG");
    return encoded;
}

// One stream from the bands, as the pieces to write one after the other, band by band in
// order: the first band's headers with the full height and a restart interval of one band,
// then each band's entropy-coded data, separated by RST0…RST7 in turn, and the end of the
// image. This is exactly what one encoder pass with that restart interval writes. The bands'
// data is not copied (a 24-megapixel export's stream is tens of megabytes, and this machine
// pays dearly for fresh memory).
class BandStream {
public:
    BandStream(const Bands& bands, int height) : bands_(bands), height_(height) {}

    // The pieces `band`'s data adds to the stream (the stream's headers with the first band's);
    // they point into `encoded` and into the stream itself.
    std::vector<std::span<const std::uint8_t>> piecesOf(int band, const Encoded& encoded)
    {
        if (bands_.count == 1)
            return {encoded.span()};
        const std::optional<StreamLayout> layout = layoutOf(encoded.span());
        if (!layout || (band == 0 && layout->dri))
            throw std::runtime_error("unexpected JPEG stream");
        const std::span<const std::uint8_t> entropy =
            encoded.span().subspan(layout->entropyBegin, layout->entropyEnd - layout->entropyBegin);
        if (band != 0)
            return {std::span(restartMarkers[(band - 1) % 8]), entropy};
        const std::span<const std::uint8_t> head = encoded.span();
        header_.assign(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(layout->sos));
        putBigEndian16(&header_[layout->sof + 5], static_cast<unsigned>(height_));
        const std::uint8_t dri[6] = {0xFF, 0xDD, 0x00, 0x04, static_cast<std::uint8_t>(bands_.restartInterval >> 8),
                                     static_cast<std::uint8_t>(bands_.restartInterval & 0xff)};
        header_.insert(header_.end(), dri, dri + 6);
        header_.insert(header_.end(), head.begin() + static_cast<std::ptrdiff_t>(layout->sos),
                       head.begin() + static_cast<std::ptrdiff_t>(layout->entropyBegin));
        return {std::span<const std::uint8_t>(header_), entropy};
    }

    // The pieces after the last band's.
    std::vector<std::span<const std::uint8_t>> end() const
    {
        if (bands_.count == 1)
            return {};
        return {std::span(endOfImage)};
    }

private:
    static constexpr std::uint8_t restartMarkers[8][2] = {{0xFF, 0xD0}, {0xFF, 0xD1}, {0xFF, 0xD2}, {0xFF, 0xD3},
                                                          {0xFF, 0xD4}, {0xFF, 0xD5}, {0xFF, 0xD6}, {0xFF, 0xD7}};
    static constexpr std::uint8_t endOfImage[2] = {0xFF, 0xD9};
    Bands bands_;
    int height_;
    Bytes header_;
};

// The stream's pieces written to the open file in order and digested, its write-back started
// as it grows.
class StreamFileWriter {
public:
    StreamFileWriter(int descriptor, const fs::path& file) : descriptor_(descriptor), file_(file), writeBack_(descriptor) {}

    void write(const std::vector<std::span<const std::uint8_t>>& pieces)
    {
        for (const std::span<const std::uint8_t> piece : pieces) {
            atomicfile::writeAll(descriptor_, std::as_bytes(piece), file_);
            digest_.update(piece.data(), piece.size());
            size_ += piece.size();
            writeBack_.writtenUpTo(size_);
        }
    }

    WrittenJpeg written() const { return {size_, digest_.finish()}; }

private:
    int descriptor_;
    const fs::path& file_;
    ProgressiveWriteBack writeBack_;
    ByteDigester digest_;
    std::uint64_t size_ = 0;
};

// MARK: Reading back

struct DecoderCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};

bool decodes(tjhandle decoder, const Bytes& bytes, int width, int height)
{
    int decodedWidth = 0, decodedHeight = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(decoder, bytes.data(), bytes.size(), &decodedWidth, &decodedHeight, &subsampling, &colorspace)
            != 0
        || decodedWidth != width || decodedHeight != height)
        return false;
    const int format = colorspace == TJCS_GRAY ? TJPF_GRAY : TJPF_RGB;
    Bytes pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)
                 * static_cast<std::size_t>(tjPixelSize[format]));
    return tjDecompress2(decoder, bytes.data(), bytes.size(), pixels.data(), width, 0, height, format,
                         TJFLAG_STOPONWARNING)
        == 0;
}

// The restart intervals of a stream's entropy-coded data: the ranges between RSTn markers
// (in a baseline stream an 0xFF data byte is always followed by 0x00, so 0xFF 0xD0…0xD7 are
// markers). Nothing if the markers are out of their RST0…RST7 order.
std::optional<std::vector<std::pair<std::size_t, std::size_t>>> restartIntervals(const Bytes& bytes,
                                                                                 const StreamLayout& layout)
{
    std::vector<std::pair<std::size_t, std::size_t>> intervals;
    std::size_t begin = layout.entropyBegin;
    for (std::size_t i = layout.entropyBegin; i + 1 < layout.entropyEnd; ++i) {
        if (bytes[i] != 0xFF || bytes[i + 1] < 0xD0 || bytes[i + 1] > 0xD7)
            continue;
        if (bytes[i + 1] != 0xD0 + intervals.size() % 8)
            return std::nullopt;
        intervals.emplace_back(begin, i);
        begin = i + 2;
        ++i;
    }
    intervals.emplace_back(begin, layout.entropyEnd);
    return intervals;
}

}  // namespace

WrittenJpeg writeJpeg(const Image& image, double quality, const std::vector<std::uint8_t>& iccProfile,
                      const ExportMetadata& metadata, const fs::path& file, StripScheduling scheduling)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0 || image.width() > JPEG_MAX_DIMENSION
        || image.height() > JPEG_MAX_DIMENSION)
        throw std::runtime_error("the image cannot be written as JPEG");
    const cv::Mat& pixels = imagePixels(image);
    const double clamped = std::isfinite(quality) ? std::clamp(quality, 0.0, 1.0) : 1.0;
    const Bytes exifSegment = metadata.jpegExifSegment(image);
    BandSettings settings;
    settings.quality = std::max(1, static_cast<int>(std::lround(clamped * 100.0)));
    settings.fullChroma = eightBitChannels(pixels) == 1 || clamped >= fullChromaQuality;
    settings.iccProfile = &iccProfile;
    settings.exifSegment = &exifSegment;
    const int mcuSize = settings.fullChroma ? 8 : 16;
    const Bands bands(pixels.cols, pixels.rows, mcuSize, mcuSize);

    // The file may already exist, empty: an export's unnamed temporary file is opened by its /proc link.
    int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0)
        throw std::runtime_error("could not create the file");
    std::vector<Encoded> encoded(static_cast<std::size_t>(bands.count));
    BandStream stream(bands, pixels.rows);
    auto encodeBand = [&](int band) { encoded[static_cast<std::size_t>(band)] = compressBand(pixels, bands, band, settings); };
    WrittenJpeg written;
    try {
        // The writer is gone, and the write-back it asked for done, before the file is closed.
        StreamFileWriter writer(descriptor, file);
        // A band's compressed bytes are let go of once written: the file is never held whole.
        auto writeBand = [&](int band) {
            Encoded& bytes = encoded[static_cast<std::size_t>(band)];
            writer.write(stream.piecesOf(band, bytes));
            bytes = Encoded();
        };
        if (scheduling == StripScheduling::parallel) {
            // Bands are compressed on the processors and written in order as soon as those before
            // them are.
            int next = 0;
            tbb::parallel_pipeline(static_cast<std::size_t>(activeProcessorCount()) * 2,
                                   tbb::make_filter<void, int>(tbb::filter_mode::serial_in_order,
                                                               [&](tbb::flow_control& control) {
                                                                   if (next == bands.count)
                                                                       control.stop();
                                                                   return next++;
                                                               })
                                       & tbb::make_filter<int, int>(tbb::filter_mode::parallel,
                                                                    [&](int band) {
                                                                        encodeBand(band);
                                                                        return band;
                                                                    })
                                       & tbb::make_filter<int, void>(tbb::filter_mode::serial_in_order, writeBand));
        } else {
            for (int band = 0; band < bands.count; ++band) {
                encodeBand(band);
                writeBand(band);
            }
        }
        writer.write(stream.end());
        written = writer.written();
    } catch (...) {
        ::close(descriptor);
        throw;
    }
    if (::close(descriptor) != 0)
        throw std::runtime_error("could not close the file");
    return written;
}

bool verifyJpeg(const fs::path& file, int width, int height, StripScheduling scheduling)
{
    try {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(file, error);
        if (error || size < 4)
            return false;
        Bytes bytes(static_cast<std::size_t>(size));
        std::ifstream in(file, std::ios::binary);
        if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
            return false;
        std::optional<StreamLayout> layout = layoutOf(bytes);
        if (!layout)
            return false;
        std::unique_ptr<void, DecoderCloser> decoder(tjInitDecompress());
        if (!decoder)
            return false;
        if (!layout->dri)  // one interval: decode the stream as it is
            return decodes(decoder.get(), bytes, width, height);

        // Each restart interval is a band: decode it as a stream of its own (the file's headers
        // without the restart definition and with the band's height, then its data).
        const std::uint8_t* frame = &bytes[layout->sof];
        if (bigEndian16(frame + 5) != height || bigEndian16(frame + 7) != width)
            return false;
        int maxHorizontal = 1, maxVertical = 1;
        const int components = frame[9];
        for (int c = 0; c < components; ++c) {
            maxHorizontal = std::max(maxHorizontal, frame[11 + 3 * c] >> 4);
            maxVertical = std::max(maxVertical, frame[11 + 3 * c] & 0x0f);
        }
        const unsigned interval = bigEndian16(&bytes[*layout->dri + 4]);
        const int mcuWidth = 8 * (components == 1 ? 1 : maxHorizontal);
        const int mcuHeight = 8 * (components == 1 ? 1 : maxVertical);
        const unsigned mcusPerRow = static_cast<unsigned>((width + mcuWidth - 1) / mcuWidth);
        if (interval == 0 || interval % mcusPerRow != 0)
            return decodes(decoder.get(), bytes, width, height);
        const int bandRows = static_cast<int>(interval / mcusPerRow) * mcuHeight;
        auto intervals = restartIntervals(bytes, *layout);
        if (!intervals || static_cast<int>(intervals->size()) != (height + bandRows - 1) / bandRows)
            return false;

        Bytes header(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(*layout->dri));
        header.insert(header.end(), bytes.begin() + static_cast<std::ptrdiff_t>(*layout->dri + 6),
                      bytes.begin() + static_cast<std::ptrdiff_t>(layout->entropyBegin));
        const std::size_t heightField = *layout->dri < layout->sof ? layout->sof - 6 + 5 : layout->sof + 5;
        std::atomic<bool> good = true;
        auto checkBand = [&](int band) {
            const int rows = std::min(bandRows, height - band * bandRows);
            Bytes stream = header;
            putBigEndian16(&stream[heightField], static_cast<unsigned>(rows));
            const auto [begin, end] = (*intervals)[static_cast<std::size_t>(band)];
            stream.insert(stream.end(), bytes.begin() + static_cast<std::ptrdiff_t>(begin),
                          bytes.begin() + static_cast<std::ptrdiff_t>(end));
            stream.push_back(0xFF);
            stream.push_back(0xD9);
            std::unique_ptr<void, DecoderCloser> own(tjInitDecompress());
            if (!own || !decodes(own.get(), stream, width, rows))
                good = false;
        };
        const int count = static_cast<int>(intervals->size());
        if (scheduling == StripScheduling::parallel)
            tbb::parallel_for(0, count, checkBand);
        else
            for (int band = 0; band < count && good; ++band)
                checkBand(band);
        return good;
    } catch (...) {
        return false;
    }
}

bool verifyWrittenJpeg(const fs::path& file, int width, int height, const WrittenJpeg& written)
{
    try {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(file, error);
        if (error || size != written.byteCount || size < 4)
            return false;
        // Read in chunks: the bytes are digested as they come, and only the first chunk, which
        // holds the headers, is kept for them to be read.
        constexpr std::size_t chunkBytes = 1 << 20;
        std::ifstream in(file, std::ios::binary);
        Bytes head(static_cast<std::size_t>(std::min<std::uintmax_t>(size, chunkBytes)));
        if (!in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size())))
            return false;
        ByteDigester digest;
        digest.update(head.data(), head.size());
        Bytes chunk(std::min<std::uintmax_t>(size - head.size(), chunkBytes));
        for (std::uintmax_t left = size - head.size(); left > 0;) {
            const auto n = static_cast<std::size_t>(std::min<std::uintmax_t>(left, chunk.size()));
            if (!in.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(n)))
                return false;
            digest.update(chunk.data(), n);
            left -= n;
        }
        if (digest.finish() != written.digest)
            return false;
        std::unique_ptr<void, DecoderCloser> decoder(tjInitDecompress());
        int decodedWidth = 0, decodedHeight = 0, subsampling = 0, colorspace = 0;
        auto headerReads = [&](const Bytes& bytes) {
            return tjDecompressHeader3(decoder.get(), bytes.data(), bytes.size(), &decodedWidth, &decodedHeight,
                                       &subsampling, &colorspace)
                == 0;
        };
        bool read = decoder && headerReads(head);
        if (decoder && !read && size > head.size()) {
            // Headers longer than the first chunk: read them from the whole file, read again (and
            // digested again, as it may have changed since).
            Bytes whole(static_cast<std::size_t>(size));
            std::ifstream again(file, std::ios::binary);
            read = again.read(reinterpret_cast<char*>(whole.data()), static_cast<std::streamsize>(whole.size()))
                && byteDigest(whole.data(), whole.size()) == written.digest && headerReads(whole);
        }
        return read && decodedWidth == width && decodedHeight == height;
    } catch (...) {
        return false;
    }
}

}  // namespace brisane
