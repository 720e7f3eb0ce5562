#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace quessel {

// Stored data this version cannot read is never deleted: it is set aside under a name with
// "unreadable-" and the time it happened, numbered further while the name is taken. The
// workspace file, the preferences file and the film-base library's key share these rules.

// How many names one set-aside tries (the plain one, then -2 … -1000) before it gives up.
inline constexpr int setAsideNameLimit = 1000;

// The time stamp of a set-aside name: the instant in the system's current time zone as
// "yyyyMMdd-HHmmss" (digits only, whatever the process locale).
std::string setAsideStamp(std::chrono::system_clock::time_point instant);

// base + ".unreadable-" + stamp, then "-" + number for the second name on, then extension:
// ("WorkspaceState", stamp, 2, ".json") → "WorkspaceState.unreadable-20240305-235958-2.json".
std::string setAsideName(std::string_view base, std::string_view stamp, int number, std::string_view extension = {});

// Whether a failure to read a stored file says nothing about the file itself (no descriptor or
// memory was left): another attempt may well read it, so such a file is never set aside.
bool isResourceExhaustion(const std::error_code& code);

// Moves `file` aside in its folder, never replacing anything: "<stem>.unreadable-<stamp>.<ext>"
// with the stamp of `now`, numbered 2 to setAsideNameLimit while names are taken. Answers the
// new location, or nullopt when every name was taken or the move failed for another reason
// (then the file stays where it was).
std::optional<std::filesystem::path> setAsideUnreadableFile(const std::filesystem::path& file,
                                                            std::chrono::system_clock::time_point now);

}  // namespace quessel
