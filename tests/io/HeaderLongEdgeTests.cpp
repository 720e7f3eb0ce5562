// The long edge read from a file's header, for each kind of file the queue takes.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Brisane/io/HeaderLongEdge.h"
#include "support/TestPaths.h"

namespace brisane {
namespace {

namespace fs = std::filesystem;

// Returns the path so that a file can be made inside an initializer list. The stream is a
// temporary, closed at the end of its statement, so the bytes are on file before the path is used;
// binary mode keeps line endings as given.
fs::path writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The string is cut to what was really read, so a file shorter than `count` gives all its bytes
// and no padding of zeros.
std::string prefixOf(const fs::path& path, std::size_t count)
{
    std::ifstream file(path, std::ios::binary);
    std::string bytes(count, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

TEST(HeaderLongEdgeTest, ReadsTheLongEdgeOfEveryKindOfImage)
{
    struct Case {
        const char* fixture;
        std::int64_t longEdge;
    };
    const std::vector<Case> cases = {
        {"fuzz/tiff/gray8-tiled-20x20.tif", 20},
        {"fuzz/tiff/rgb16-lzw-strips-8x8.tif", 8},
        {"fuzz/jpeg/rgb-orientation6-8x16.jpg", 16},
        {"fuzz/jpeg/gray-progressive-24x8.jpg", 24},
        {"fuzz/png/gray16-alpha-6x4.png", 6},
        {"heic/exiv2_stonehenge_300x200.heic", 300},
        {"raw/canon_kissx4_colorchecker.dng", 1734},
        // Headers whose pixels are missing, far too large to decode or behind a chunk that claims
        // 1.4 GB: read all the same, since nothing after the header is looked at.
        {"raw/exiftool_NikonD70_truncated.nef", 3039},
        {"hostile/jpeg-header-30000x30000.jpg", 30000},
        {"hostile/png-ztxt-claiming-1.4GB-158B.png", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        EXPECT_EQ(headerLongEdge(quessel::test::fixturePath(c.fixture)), c.longEdge);
    }
}

TEST(HeaderLongEdgeTest, GivesNoneForAFileItCannotRead)
{
    quessel::test::TemporaryDirectory folder;
    const fs::path png = quessel::test::fixturePath("fuzz/png/gray16-alpha-6x4.png");
    const fs::path jpeg = quessel::test::fixturePath("fuzz/jpeg/rgb-16x16.jpg");
    // The cuts fall inside the headers. Twenty bytes of PNG are the signature (8), the chunk's
    // length and type (8) and the width (4), so the height is missing. Four bytes of JPEG end
    // before any frame header. The TIFF's first directory is said to be at offset 8, where the
    // file ends. The last PNG has both sizes, 0 by 4, and is refused for its zero width. Strings
    // with zero bytes inside need their length given, or they would end at the first one.
    const std::vector<fs::path> unreadable = {
        folder / "missing.jpg",
        folder.path(),
        writeFile(folder / "empty.tif", ""),
        writeFile(folder / "text.png", "not an image at all"),
        writeFile(folder / "cut.png", prefixOf(png, 20)),
        writeFile(folder / "cut.jpg", prefixOf(jpeg, 4)),
        writeFile(folder / "cut.tif", std::string("II*\0\x08\0\0\0", 8)),
        writeFile(folder / "text.nef", "not a raw file"),
        writeFile(folder / "zero.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\0\0\0\0\x04", 24)),
    };
    for (const fs::path& file : unreadable) {
        SCOPED_TRACE(file.filename().string());
        EXPECT_EQ(headerLongEdge(file), std::nullopt);
    }
}

}  // namespace
}  // namespace brisane
