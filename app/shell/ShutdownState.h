#pragma once

#include <cstdint>

namespace quessel {

// Where the ordered shutdown stands. Opened files are taken only while running.
enum class ShutdownState : std::uint8_t {
    running,
    askingAboutExports,
    waitingForExports,
    askingAboutReadOnlyDiscard,
    settlingModelWork,
    flushingPersistence,
    approved,
};

}  // namespace quessel
