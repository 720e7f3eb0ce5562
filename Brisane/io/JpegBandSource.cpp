/*
 * Feeds libjpeg one band as a stream joined from separate pieces, through a source manager of its
 * own. serveJpegBand installs it with an empty buffer, so libjpeg's first need of data calls
 * fillBandBuffer, which hands over one buffer per call and moves `piece` on. servedWholeJpegBand
 * reads that same state, so it must be asked before the decompress object is destroyed.
 */
#include "Brisane/io/JpegBandSource.h"

#include <algorithm>

#include <jerror.h>
#include <unistd.h>

namespace brisane {

namespace {

// The pieces of the stream, in order.
enum Piece { headerBeforeHeight, height, headerAfterHeight, entropyCodedData, endMarker, pastTheEnd };

constexpr std::size_t fileChunkBytes = 64 * 1024;
const JOCTET endOfImage[2] = {0xFF, JPEG_EOI};

struct BandSource {
    jpeg_source_mgr base;  // first, so that libjpeg's pointer is ours
    JpegBandBytes bytes;
    JOCTET heightBytes[2];
    // The piece the next fill starts from; the buffer may still hold the one before it.
    int piece;
    std::uint64_t filePosition;
    JOCTET* fileChunk;
};

void serve(BandSource* source, const JOCTET* data, std::size_t size)
{
    source->base.next_input_byte = data;
    source->base.bytes_in_buffer = size;
}

void noOperation(j_decompress_ptr) {}

boolean fillBandBuffer(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<BandSource*>(info->src);
    const JpegBandBytes& bytes = source->bytes;
    for (;;) {
        switch (source->piece) {
        case headerBeforeHeight:
            source->piece = height;
            serve(source, bytes.header, bytes.heightOffset);
            return TRUE;
        case height:
            source->piece = headerAfterHeight;
            serve(source, source->heightBytes, 2);
            return TRUE;
        case headerAfterHeight:
            source->piece = entropyCodedData;
            // When the height bytes end the header, nothing is left to serve: the loop goes
            // straight on to the next piece instead of returning an empty buffer.
            if (bytes.heightOffset + 2 < bytes.headerSize) {
                serve(source, bytes.header + bytes.heightOffset + 2, bytes.headerSize - bytes.heightOffset - 2);
                return TRUE;
            }
            break;
        case entropyCodedData: {
            std::uint64_t left = bytes.end - source->filePosition;
            if (left == 0) {
                source->piece = endMarker;
                break;
            }
            std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(left, fileChunkBytes));
            // A short read is fine: filePosition advances by what came, and the next fill goes on
            // from there. A band of 150000 bytes takes at least three fills, 65536, 65536 and
            // 18928. Zero means the file ends before the band does, an error like a failed read.
            ssize_t read = ::pread(bytes.file, source->fileChunk, wanted, static_cast<off_t>(source->filePosition));
            if (read <= 0)
                ERREXIT(info, JERR_FILE_READ);
            source->filePosition += static_cast<std::uint64_t>(read);
            serve(source, source->fileChunk, static_cast<std::size_t>(read));
            return TRUE;
        }
        case endMarker:
            source->piece = pastTheEnd;
            serve(source, endOfImage, 2);
            return TRUE;
        default:
            // As libjpeg's own sources do: warn and make up an end marker.
            WARNMS(info, JWRN_JPEG_EOF);
            serve(source, endOfImage, 2);
            return TRUE;
        }
    }
}

void skipBandBytes(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = info->src;
    auto skip = static_cast<std::size_t>(count);
    // A skip may cross pieces: with 2 bytes buffered, skipping 10 drops those and takes 8 from the
    // next fills.
    while (skip > source->bytes_in_buffer) {
        skip -= source->bytes_in_buffer;
        (*source->fill_input_buffer)(info);
    }
    source->next_input_byte += skip;
    source->bytes_in_buffer -= skip;
}

}  // namespace

void serveJpegBand(jpeg_decompress_struct* info, const JpegBandBytes& bytes)
{
    auto common = reinterpret_cast<j_common_ptr>(info);
    // The permanent pool lasts until the object is destroyed, so the source can still be queried
    // after jpeg_finish_decompress.
    auto* source = static_cast<BandSource*>((*info->mem->alloc_small)(common, JPOOL_PERMANENT, sizeof(BandSource)));
    source->fileChunk = static_cast<JOCTET*>((*info->mem->alloc_small)(common, JPOOL_PERMANENT, fileChunkBytes));
    source->bytes = bytes;
    // JPEG stores the high byte first: 600 rows become 0x02, 0x58.
    source->heightBytes[0] = static_cast<JOCTET>(bytes.height >> 8);
    source->heightBytes[1] = static_cast<JOCTET>(bytes.height & 0xFF);
    source->piece = headerBeforeHeight;
    source->filePosition = bytes.begin;
    source->base.init_source = noOperation;
    source->base.fill_input_buffer = fillBandBuffer;
    source->base.skip_input_data = skipBandBytes;
    source->base.resync_to_restart = jpeg_resync_to_restart;
    source->base.term_source = noOperation;
    source->base.next_input_byte = nullptr;
    source->base.bytes_in_buffer = 0;
    info->src = &source->base;
}

bool servedWholeJpegBand(const jpeg_decompress_struct& info)
{
    const auto* source = reinterpret_cast<const BandSource*>(info.src);
    // The piece moves on when the end marker is handed over, not when it is read, so the buffer
    // must be empty too.
    return source->piece == pastTheEnd && source->base.bytes_in_buffer == 0;
}

}  // namespace brisane
