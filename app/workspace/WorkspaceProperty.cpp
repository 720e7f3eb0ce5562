/*
 * Finds a property's name by using its id as index into a table built from the property list; a
 * compile-time check keeps ids and positions equal.
 */
#include "app/workspace/WorkspaceProperty.h"

#include <array>

namespace quessel {

namespace {

constexpr std::array<std::string_view, workspacePropertyCount> names = {
#define QUESSEL_WORKSPACE_PROPERTY(index, name, Name, Type, initial, observation, effect) #name,
#include "app/workspace/WorkspaceModelProperties.inc"
#undef QUESSEL_WORKSPACE_PROPERTY
};

// The list is in declaration order with no gaps: the n-th entry has the id n.
constexpr bool listIsInDeclarationOrder()
{
    std::size_t position = 0;
// Ids 0, 2 fail at the second entry: 2 is not position 1.
#define QUESSEL_WORKSPACE_PROPERTY(index, name, Name, Type, initial, observation, effect) \
    if (static_cast<std::size_t>(WorkspaceProperty::name) != position++)                   \
        return false;
#include "app/workspace/WorkspaceModelProperties.inc"
#undef QUESSEL_WORKSPACE_PROPERTY
    // Catches a list cut short: ids 0 to 226 pass each step but leave 227.
    return position == workspacePropertyCount;
}
static_assert(listIsInDeclarationOrder(), "WorkspaceModelProperties.inc must list ids 0, 1, 2 … in order");

}  // namespace

std::string_view propertyName(WorkspaceProperty property)
{
    // An id cast from 228 to 255 makes at() throw std::out_of_range.
    return names.at(static_cast<std::size_t>(property));
}

}  // namespace quessel
