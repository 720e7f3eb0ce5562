#include "app/workspace/persistence/SetAside.h"

#include <cerrno>
#include <ctime>
#include <system_error>

#include "Brisane/platform/AtomicFile.h"

namespace quessel {

namespace fs = std::filesystem;

std::string setAsideStamp(std::chrono::system_clock::time_point instant)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(instant);
    ::tzset();  // the zone in effect now, not the one the process started with
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

std::string setAsideName(std::string_view base, std::string_view stamp, int number, std::string_view extension)
{
    std::string name = std::string(base) + ".unreadable-" + std::string(stamp);
    if (number >= 2)
        name += "-" + std::to_string(number);
    return name + std::string(extension);
}

bool isResourceExhaustion(const std::error_code& code)
{
    return code == std::errc::too_many_files_open || code == std::errc::too_many_files_open_in_system ||
           code == std::errc::not_enough_memory || code == std::errc::no_buffer_space;
}

std::optional<fs::path> setAsideUnreadableFile(const fs::path& file, std::chrono::system_clock::time_point now)
{
    const std::string stamp = setAsideStamp(now);
    const std::string base = file.stem().string();
    const std::string extension = file.extension().string();
    for (int number = 1; number <= setAsideNameLimit; ++number) {
        const fs::path candidate = file.parent_path() / setAsideName(base, stamp, number, extension);
        try {
            brisane::atomicfile::moveWithoutReplacing(file, candidate);
            return candidate;
        } catch (const fs::filesystem_error& error) {
            if (error.code() != std::errc::file_exists)
                return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace quessel
