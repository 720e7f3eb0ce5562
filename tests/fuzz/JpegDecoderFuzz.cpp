// libFuzzer target for the JPEG decoder, at full size and scaled inside the decoder as for
// thumbnails: any bytes end in an image or a RasterDecodeError, never a crash, a sanitizer
// report, or memory for a picture the data does not hold. Built and run by scripts/fuzz.

#include "Brisane/io/JpegDecoder.h"
#include "FuzzInputFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    quessel::fuzz::FuzzInputFile file(data, size);
    for (int minimumLongestEdge : {0, 64}) {
        try {
            brisane::decodeJpeg(file.path(), minimumLongestEdge);
        } catch (const brisane::RasterDecodeError&) {
        }
    }
    return 0;
}
