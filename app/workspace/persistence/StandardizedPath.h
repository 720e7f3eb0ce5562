#pragma once

#include <filesystem>
#include <string>

namespace quessel {

// A path as its standardised file URL spells it: made absolute against the current folder,
// "." and ".." components taken out and no trailing separator. Symbolic links are left as
// they are, so two spellings of one folder through a link stay different.
std::string standardizedPath(const std::filesystem::path& path);

// The same after resolving symbolic links in the part of the path that exists.
std::string standardizedPathWithLinksResolved(const std::filesystem::path& path);

}  // namespace quessel
