/*
 * Resolves fixture names against a root fixed at compile time, and ties a scratch directory's life
 * to an object.
 */
#include "support/TestPaths.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace quessel::test {

std::filesystem::path fixturePath(const std::string& relative)
{
    return std::filesystem::path(QUESSEL_TEST_FIXTURES) / relative;
}

TemporaryDirectory::TemporaryDirectory() : TemporaryDirectory(std::filesystem::temp_directory_path()) {}

TemporaryDirectory::TemporaryDirectory(const std::filesystem::path& parent)
{
    std::string pattern = (parent / "quessel-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    // mkdtemp has replaced the X's in place, so `pattern` now holds the real name.
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory()
{
    // Taking an error code, remove_all reports a failed removal here instead of throwing out of
    // the destructor, which would terminate the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace quessel::test
