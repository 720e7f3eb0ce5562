#pragma once

#include <filesystem>

namespace brisane {

// The availability check run before any source file is opened. Throws
// LoaderError::onlineOnly when a cloud-storage status says the content is not current on
// this computer (no such status exists on local Linux file systems, so that step passes),
// and LoaderError::unreadable when the current user may not read the file (missing files
// included). Never downloads anything.
void ensureReadable(const std::filesystem::path& url);

}  // namespace brisane
