/*
 * Changes Exiv2's process-wide settings a single time, however many threads ask.
 */
#include "Brisane/io/Exiv2Setup.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <mutex>

namespace brisane {

void prepareExiv2()
{
    static std::once_flag once;
    // Concurrent callers wait here until the settings are in place.
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::enableBMFF(true);
    });
}

}  // namespace brisane
