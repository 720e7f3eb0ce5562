#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quessel {

// The id of one stored property of WorkspaceModel: its position in declaration order, as
// WorkspaceModelProperties.inc lists them (0 to 227). The model's change signal carries it.
enum class WorkspaceProperty : std::uint8_t {
#define QUESSEL_WORKSPACE_PROPERTY(index, name, Name, Type, initial, observation, effect) name = index,
#include "app/workspace/WorkspaceModelProperties.inc"
#undef QUESSEL_WORKSPACE_PROPERTY
};

inline constexpr std::size_t workspacePropertyCount = 228;

// The property's name as declared ("activeJobID").
std::string_view propertyName(WorkspaceProperty property);

}  // namespace quessel
