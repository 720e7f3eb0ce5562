#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Brisane/platform/AtomicFile.h"

namespace quessel::test {

// The two kinds of temporary file an install writes through: unnamed (O_TMPFILE, where the
// file system allows it) and a file in a hidden folder beside the destination (elsewhere).
enum class TemporaryFileKind { unnamed, hiddenFolder };

inline std::string kindName(const testing::TestParamInfo<TemporaryFileKind>& info)
{
    return info.param == TemporaryFileKind::unnamed ? "unnamed" : "hiddenFolder";
}

// Makes installs use `kind` while it lives.
class TemporaryFileKindScope {
public:
    explicit TemporaryFileKindScope(TemporaryFileKind kind)
    {
        brisane::atomicfile::setUnnamedTemporaryFilesAllowed(kind == TemporaryFileKind::unnamed);
    }
    ~TemporaryFileKindScope() { brisane::atomicfile::setUnnamedTemporaryFilesAllowed(true); }
    TemporaryFileKindScope(const TemporaryFileKindScope&) = delete;
    TemporaryFileKindScope& operator=(const TemporaryFileKindScope&) = delete;
};

// A test run once with each kind.
class EachTemporaryFileKind : public testing::TestWithParam<TemporaryFileKind> {
private:
    TemporaryFileKindScope scope_{GetParam()};
};

}  // namespace quessel::test
