#pragma once

#include <stdexcept>
#include <string>

namespace brisane {

// The one error of the JSON layer: text that is not JSON, a record member that is missing
// or of the wrong kind, a number that cannot be carried exactly, or a value the writer
// refuses (a number that is not finite). what() is the sentence shown to people; reading
// errors name the member by its path ("maskLayers[2].opacity").
class JsonError : public std::runtime_error {
public:
    explicit JsonError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace brisane
