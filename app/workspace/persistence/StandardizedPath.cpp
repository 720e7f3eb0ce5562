#include "app/workspace/persistence/StandardizedPath.h"

#include <system_error>

namespace quessel {

namespace fs = std::filesystem;

std::string standardizedPath(const fs::path& path)
{
    std::error_code ignored;
    const fs::path absolute = path.is_absolute() ? path : fs::absolute(path, ignored);
    std::string text = absolute.lexically_normal().native();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::string standardizedPathWithLinksResolved(const fs::path& path)
{
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    return standardizedPath(error ? path : resolved);
}

}  // namespace quessel
