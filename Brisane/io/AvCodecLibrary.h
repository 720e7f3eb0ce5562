#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

namespace brisane {

class SystemLibrary;

// FFmpeg's codec library's functions, each under its own name, as the HEVC decoding
// (FfmpegHevcDecoding.h) calls them.
#define BRISANE_AVCODEC_FUNCTIONS(F)                                                                \
    F(avcodec_find_decoder)                                                                         \
    F(avcodec_alloc_context3)                                                                       \
    F(avcodec_open2)                                                                                \
    F(avcodec_free_context)                                                                         \
    F(avcodec_send_packet)                                                                          \
    F(avcodec_receive_frame)                                                                        \
    F(avcodec_default_get_buffer2)                                                                  \
    F(av_packet_alloc)                                                                              \
    F(av_packet_free)                                                                               \
    F(av_new_packet)

// …and those of its utility library.
#define BRISANE_AVUTIL_FUNCTIONS(F)                                                                 \
    F(av_frame_alloc)                                                                               \
    F(av_frame_free)                                                                                \
    F(av_frame_unref)                                                                               \
    F(av_frame_move_ref)                                                                            \
    F(av_pix_fmt_desc_get)                                                                          \
    F(av_log_set_callback)                                                                          \
    F(av_log_format_line2)

// FFmpeg's libavcodec and libavutil of the major versions the headers are of, loaded when the
// first HEIF file is read, like the HEIF library (HeifLibrary.h): loading libavcodec brings in
// the libraries of all its codecs. What FFmpeg says of the data it decodes (a damaged file's
// errors, which the program reports in one line of its own) goes to the program's log, at debug
// level, instead of the standard error.
struct AvCodecLibrary {
#define BRISANE_AVCODEC_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
    BRISANE_AVCODEC_FUNCTIONS(BRISANE_AVCODEC_FUNCTION_POINTER)
    BRISANE_AVUTIL_FUNCTIONS(BRISANE_AVCODEC_FUNCTION_POINTER)
#undef BRISANE_AVCODEC_FUNCTION_POINTER

    // The libraries with every function found, loaded on the first call; null when one cannot be
    // loaded or lacks one of them.
    static const AvCodecLibrary* shared();

    // Looks each function up in the two libraries: whether every one is there.
    bool findIn(const SystemLibrary& codecLibrary, const SystemLibrary& utilityLibrary);
};

}  // namespace brisane
