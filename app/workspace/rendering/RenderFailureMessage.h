#pragma once

// The user text of an error that ended a preview render (`forExport` false) or an export render.

#include <exception>
#include <string>

namespace quessel {

std::string renderFailureMessage(const std::exception& error, bool forExport);
// An error that is not a std::exception.
std::string unknownRenderFailureMessage();

}  // namespace quessel
