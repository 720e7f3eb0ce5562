// libFuzzer target for the HEIF decoder and its reading of the item boxes: any bytes end in an
// image or a RasterDecodeError. Built and run by scripts/fuzz.

#include "Brisane/io/HeifDecoder.h"
#include "FuzzInputFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    quessel::fuzz::FuzzInputFile file(data, size);
    try {
        brisane::decodeHeif(file.path());
    } catch (const brisane::RasterDecodeError&) {
    }
    return 0;
}
