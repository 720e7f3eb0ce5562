#include "Brisane/io/JpegFrameReader.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>
#include <unistd.h>

namespace brisane {

namespace {

struct FrameErrors {
    jpeg_error_mgr base;  // first, so that libjpeg's pointer is ours
    std::jmp_buf jump;
};

[[noreturn]] void leaveJpeg(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<FrameErrors*>(info->err)->jump, 1);
}

void ignoreJpegMessage(j_common_ptr, int) {}

// Serves the bytes [next, end) of the file in chunks; running out of them is an error, as a
// header that does not reach its first scan within the stream's bytes is no frame.
struct ByteRangeSource {
    jpeg_source_mgr base;  // first, so that libjpeg's pointer is ours
    int file = -1;
    std::uint64_t next = 0;
    std::uint64_t end = 0;
    JOCTET chunk[4096];
};

void noOperation(j_decompress_ptr) {}

boolean fillFromRange(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<ByteRangeSource*>(info->src);
    if (source->next >= source->end)
        ERREXIT(info, JERR_INPUT_EOF);
    auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(source->end - source->next, sizeof source->chunk));
    ssize_t read = ::pread(source->file, source->chunk, wanted, static_cast<off_t>(source->next));
    if (read <= 0)
        ERREXIT(info, JERR_FILE_READ);
    source->next += static_cast<std::uint64_t>(read);
    source->base.next_input_byte = source->chunk;
    source->base.bytes_in_buffer = static_cast<std::size_t>(read);
    return TRUE;
}

// Skipped segments (application data, comments) are not read at all.
void skipInRange(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    auto* source = reinterpret_cast<ByteRangeSource*>(info->src);
    auto skip = static_cast<std::uint64_t>(count);
    if (skip <= source->base.bytes_in_buffer) {
        source->base.next_input_byte += skip;
        source->base.bytes_in_buffer -= static_cast<std::size_t>(skip);
        return;
    }
    skip -= source->base.bytes_in_buffer;
    source->base.bytes_in_buffer = 0;
    source->next += std::min(skip, source->end - source->next);
}

// What libjpeg fills lives in State, so a longjmp out of these leaves nothing half-built in them.
bool createDecompressor(jpeg_decompress_struct& info, FrameErrors& errors)
{
    if (setjmp(errors.jump))
        return false;
    jpeg_create_decompress(&info);
    return true;
}

bool readHeader(jpeg_decompress_struct& info, FrameErrors& errors)
{
    if (setjmp(errors.jump))
        return false;
    return jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
}

std::uint32_t mcuHeight(const jpeg_decompress_struct& info)
{
    int sampling = 1;
    if (info.num_components > 1)
        for (int c = 0; c < info.num_components; ++c)
            sampling = std::max(sampling, info.comp_info[c].v_samp_factor);
    return static_cast<std::uint32_t>(sampling * DCTSIZE);
}

}  // namespace

struct JpegFrameReader::State {
    jpeg_decompress_struct info{};
    FrameErrors errors;
    ByteRangeSource source;
    bool created = false;
};

JpegFrameReader::JpegFrameReader(int file)
    : state_(std::make_unique<State>())
{
    State& state = *state_;
    state.info.err = jpeg_std_error(&state.errors.base);
    state.errors.base.error_exit = leaveJpeg;
    state.errors.base.emit_message = ignoreJpegMessage;
    state.created = createDecompressor(state.info, state.errors);
    state.source.file = file;
    state.source.base.init_source = noOperation;
    state.source.base.fill_input_buffer = fillFromRange;
    state.source.base.skip_input_data = skipInRange;
    state.source.base.resync_to_restart = jpeg_resync_to_restart;
    state.source.base.term_source = noOperation;
    state.info.src = &state.source.base;
}

JpegFrameReader::~JpegFrameReader()
{
    jpeg_destroy_decompress(&state_->info);  // also after a failed creation: it frees what there is
}

std::optional<JpegFrameSize> JpegFrameReader::frameAt(std::uint64_t offset, std::uint64_t length)
{
    State& state = *state_;
    if (!state.created)
        return std::nullopt;
    state.source.next = offset;
    state.source.end = offset + length;
    state.source.base.next_input_byte = nullptr;
    state.source.base.bytes_in_buffer = 0;
    const bool read = readHeader(state.info, state.errors);
    const JpegFrameSize frame{state.info.image_width, state.info.image_height, read ? mcuHeight(state.info) : 0};
    jpeg_abort_decompress(&state.info);  // ready for the next stream
    if (!read)
        return std::nullopt;
    return frame;
}

}  // namespace brisane
