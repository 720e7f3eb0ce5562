// libFuzzer target for the PNG decoder: any bytes end in an image or a RasterDecodeError.
// Built and run by scripts/fuzz.

#include "Brisane/io/PngDecoder.h"
#include "FuzzInputFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    quessel::fuzz::FuzzInputFile file(data, size);
    try {
        brisane::decodePng(file.path());
    } catch (const brisane::RasterDecodeError&) {
    }
    return 0;
}
