#pragma once

// How the members not built yet write their arguments into the model's trace:
// "requestRender(debounce: false)", "loadQueueThumbnail(frame: <UUID>)".

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "Brisane/platform/Uuid.h"

namespace quessel::callDescription {

inline std::string of(bool value)
{
    return value ? "true" : "false";
}

inline std::string of(const brisane::Uuid& value)
{
    return value.toString();
}

inline std::string of(std::size_t value)
{
    return std::to_string(value);
}

inline std::string of(const std::filesystem::path& value)
{
    return value.string();
}

template <typename T>
std::string of(const std::optional<T>& value)
{
    return value ? of(*value) : "none";
}

}  // namespace quessel::callDescription
