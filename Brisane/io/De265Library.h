#pragma once

#include <libde265/de265.h>

namespace brisane {

class SystemLibrary;

// The HEVC decoder's functions, each under its own name, as the checked HEVC decoding calls them.
#define BRISANE_DE265_FUNCTIONS(F)                                                                  \
    F(de265_new_decoder)                                                                            \
    F(de265_free_decoder)                                                                           \
    F(de265_start_worker_threads)                                                                   \
    F(de265_set_parameter_bool)                                                                     \
    F(de265_push_NAL)                                                                               \
    F(de265_flush_data)                                                                             \
    F(de265_decode)                                                                                 \
    F(de265_get_next_picture)                                                                       \
    F(de265_release_next_picture)                                                                   \
    F(de265_get_warning)                                                                            \
    F(de265_get_image_width)                                                                        \
    F(de265_get_image_height)                                                                       \
    F(de265_get_chroma_format)                                                                      \
    F(de265_get_bits_per_pixel)                                                                     \
    F(de265_get_image_plane)                                                                        \
    F(de265_get_image_full_range_flag)                                                              \
    F(de265_get_image_colour_primaries)                                                             \
    F(de265_get_image_transfer_characteristics)                                                     \
    F(de265_get_image_matrix_coefficients)

// libde265, the HEVC decoder libheif decodes HEIC images with, loaded together with the HEIF
// library (HeifLibrary): libheif has already brought it into the process by then.
struct De265Library {
#define BRISANE_DE265_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
    BRISANE_DE265_FUNCTIONS(BRISANE_DE265_FUNCTION_POINTER)
#undef BRISANE_DE265_FUNCTION_POINTER

    // The library with every function found, loaded on the first call; null when it cannot be
    // loaded or lacks one of them.
    static const De265Library* shared();

    // Looks each function up in `library`: whether every one is there.
    bool findIn(const SystemLibrary& library);
};

}  // namespace brisane
