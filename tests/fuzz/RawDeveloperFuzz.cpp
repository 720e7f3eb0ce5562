// libFuzzer target for the RAW development with LibRaw at thumbnail scale (each 2×2 block one
// pixel, the same reading of the file as at full size): any bytes end in an image or one of the
// outcomes notRaw and failed. Built and run by scripts/fuzz.

#include "Brisane/io/RawDeveloper.h"
#include "FuzzInputFile.h"

// LibRaw 0.20's CR3 decoder loses a byte or so of a damaged file's subband set-up inside the
// library, where no caller can free it; a leak anywhere else still fails the run.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:crxSetupSubbandData\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    quessel::fuzz::FuzzInputFile file(data, size);
    brisane::developRawFile(file.path(), brisane::RawDevelopmentScale::half);
    return 0;
}
