#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quessel {

// The user's preferences as the model uses them: texts under flat keys ("healFillMode").
// Reads answer at once; writes are kept in order. Main thread.
class PreferencesPort {
public:
    virtual ~PreferencesPort() = default;

    // The text stored under `key`; nothing when it is missing or not a text.
    virtual std::optional<std::string> string(std::string_view key) const = 0;
    virtual void setString(std::string_view key, std::string value) = 0;
};

}  // namespace quessel
