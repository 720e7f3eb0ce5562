#include "Brisane/platform/Logging.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <mutex>

namespace brisane {

std::shared_ptr<spdlog::logger> logger(std::string_view subsystem, std::string_view category)
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::string name = std::string(subsystem) + "." + std::string(category);
    if (auto existing = spdlog::get(name))
        return existing;
    auto made = spdlog::stderr_color_mt(name);
    made->set_pattern("%Y-%m-%d %H:%M:%S.%e [%n] %l: %v");
    return made;
}

}  // namespace brisane
