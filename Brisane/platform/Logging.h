#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace spdlog {
class logger;
}

namespace brisane {

// The library logs under this subsystem, one named logger per category
// ("com.kestrale.Brisane.MLTileRuntime", …). Include <spdlog/spdlog.h> where you log.
inline constexpr std::string_view libraryLogSubsystem = "com.kestrale.Brisane";
// The application's subsystem, for the application's own categories ("quit", "export", …).
inline constexpr std::string_view applicationLogSubsystem = "com.kestrale.Quessel";

// The logger of one category of a subsystem, made on first use and shared afterwards. The
// loggers are never destroyed: they may be used at any time, during the program's exit too (by
// work that a queue living as long as the process still runs then). They are not in spdlog's
// registry (which that exit destroys): spdlog::get and spdlog::apply_all do not see them.
std::shared_ptr<spdlog::logger> logger(std::string_view subsystem, std::string_view category);

// Flushes every logger that logger() made (before the process ends without its normal exit).
void flushLoggers();

inline std::shared_ptr<spdlog::logger> libraryLogger(std::string_view category)
{
    return logger(libraryLogSubsystem, category);
}

}  // namespace brisane
