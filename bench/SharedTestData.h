#pragma once

// The shared test data of real samples: under $QUESSEL_TESTDATA, else beside the checkout (a
// benchmark that reads it is built with QUESSEL_SOURCE_DIR). A benchmark reports a sample that
// is missing as skipped.

#include <cstdlib>
#include <filesystem>

inline std::filesystem::path sharedTestData()
{
    if (const char* folder = std::getenv("QUESSEL_TESTDATA"))
        return folder;
    return std::filesystem::path(QUESSEL_SOURCE_DIR) / ".." / "shared" / "testdata";
}
