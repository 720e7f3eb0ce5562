// libFuzzer target for the JSON reader: arbitrary bytes must never crash it, and whatever it
// reads must be written and read back unchanged. Built and run by scripts/fuzz.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "../support/JsonReaderProperties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto problem = quessel::test::checkJsonReaderProperties(
        std::string_view(reinterpret_cast<const char*>(data), size));
    if (problem) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        std::abort();
    }
    return 0;
}
