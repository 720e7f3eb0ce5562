#include "app/workspace/rendering/RenderFailureMessage.h"

namespace quessel {

// The library's loader and engine errors carry their own sentence. No engine error names an
// uncertain film type: the engine converts an uncertain negative as black and white.
std::string renderFailureMessage(const std::exception& error, bool)
{
    return error.what();
}

std::string unknownRenderFailureMessage()
{
    return "The preview could not be rendered.";
}

}  // namespace quessel
