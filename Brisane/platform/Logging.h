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

// The logger of one category of a subsystem, made on first use and shared afterwards.
std::shared_ptr<spdlog::logger> logger(std::string_view subsystem, std::string_view category);

inline std::shared_ptr<spdlog::logger> libraryLogger(std::string_view category)
{
    return logger(libraryLogSubsystem, category);
}

}  // namespace brisane
