#pragma once

#include <libheif/heif.h>

namespace brisane {

class SystemLibrary;

// The HEIF library's functions, each under its own name, as the decoding calls them.
#define BRISANE_HEIF_FUNCTIONS(F)                                                                   \
    F(heif_context_alloc)                                                                           \
    F(heif_context_free)                                                                            \
    F(heif_context_read_from_file)                                                                  \
    F(heif_context_read_from_memory_without_copy)                                                   \
    F(heif_context_get_primary_image_handle)                                                        \
    F(heif_image_handle_release)                                                                    \
    F(heif_image_handle_get_width)                                                                  \
    F(heif_image_handle_get_height)                                                                 \
    F(heif_image_handle_has_alpha_channel)                                                          \
    F(heif_image_handle_is_premultiplied_alpha)                                                     \
    F(heif_image_handle_get_luma_bits_per_pixel)                                                    \
    F(heif_image_handle_get_color_profile_type)                                                     \
    F(heif_image_handle_get_raw_color_profile_size)                                                 \
    F(heif_image_handle_get_raw_color_profile)                                                      \
    F(heif_image_handle_get_nclx_color_profile)                                                     \
    F(heif_nclx_color_profile_free)                                                                 \
    F(heif_decoding_options_alloc)                                                                  \
    F(heif_decoding_options_free)                                                                   \
    F(heif_decode_image)                                                                            \
    F(heif_image_release)                                                                           \
    F(heif_image_get_width)                                                                         \
    F(heif_image_get_height)                                                                        \
    F(heif_image_get_plane_readonly)                                                                \
    F(heif_image_get_chroma_format)                                                                 \
    F(heif_image_get_bits_per_pixel_range)                                                         \
    F(heif_init)                                                                                    \
    F(heif_register_decoder_plugin)                                                                 \
    F(heif_image_create)                                                                            \
    F(heif_image_add_plane)                                                                         \
    F(heif_image_get_plane)                                                                         \
    F(heif_image_add_decoding_warning)                                                              \
    F(heif_image_set_nclx_color_profile)                                                            \
    F(heif_nclx_color_profile_alloc)                                                                \
    F(heif_nclx_color_profile_set_color_primaries)                                                  \
    F(heif_nclx_color_profile_set_transfer_characteristics)                                         \
    F(heif_nclx_color_profile_set_matrix_coefficients)

// The HEIF library, loaded when the first HEIF file is read rather than when the program starts:
// most runs read none, and loading it starts its codecs' libraries too (a few milliseconds of
// every start of the program). Its HEVC images are decoded by the checked HEVC decoder
// (CheckedHevcDecoder.h), which it is given when it is loaded.
struct HeifLibrary {
#define BRISANE_HEIF_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
    BRISANE_HEIF_FUNCTIONS(BRISANE_HEIF_FUNCTION_POINTER)
#undef BRISANE_HEIF_FUNCTION_POINTER

    // The library with every function found and the checked HEVC decoder installed, loaded on the
    // first call; null when it cannot be loaded, lacks one of them or refuses the decoder (no HEIF
    // file can be read then).
    static const HeifLibrary* shared();

    // Looks each function up in `library`: whether every one is there.
    bool findIn(const SystemLibrary& library);
};

}  // namespace brisane
