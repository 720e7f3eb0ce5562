#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quessel {

// The user's preferences as the model uses them: texts under flat keys ("healFillMode").
// Reads answer at once; writes are kept in order. Main thread.
class PreferencesPort {
public:
    // A preferences file that could not be read when the store was made: where it was, and
    // where it was set aside (none when it could not be moved and stays untouched).
    struct UnreadableFile {
        std::filesystem::path original;
        std::optional<std::filesystem::path> kept;
    };

    virtual ~PreferencesPort() = default;

    // The text stored under `key`; nothing when it is missing or not a text.
    virtual std::optional<std::string> string(std::string_view key) const = 0;
    virtual void setString(std::string_view key, std::string value) = 0;
    // The file found unreadable at the start, if it was.
    virtual std::optional<UnreadableFile> unreadableFile() const { return std::nullopt; }
};

}  // namespace quessel
