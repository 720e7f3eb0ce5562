#pragma once

#include <exception>

namespace brisane {

// Thrown by a blocking operation whose request was cancelled before its work started.
// Callers treat it as a quiet end, never as a failure to show.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "The operation was cancelled."; }
};

}  // namespace brisane
