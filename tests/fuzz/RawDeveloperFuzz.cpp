// libFuzzer target for the RAW development with LibRaw at thumbnail scale (each 2×2 block one
// pixel, the same reading of the file as at full size): any bytes end in an image or one of the
// outcomes notRaw and failed. Built and run by scripts/fuzz.

#include "Brisane/io/RawDeveloper.h"
#include "FuzzInputFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    quessel::fuzz::FuzzInputFile file(data, size);
    brisane::developRawFile(file.path(), brisane::RawDevelopmentScale::half);
    return 0;
}
