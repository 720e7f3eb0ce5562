// The stored form of a bookmark: exact text, a round trip of any path's bytes, and refusal of
// every kind of damaged or hostile data.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/workspace/persistence/BookmarkBlob.h"

namespace quessel {
namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

TEST(BookmarkBlob, IsWrittenAsCompactJsonWithTheSortedKeys)
{
    // The path is stored as Base64 of its bytes: 16 bytes are five groups of three and one left
    // over, hence 24 characters ending in two padding signs.
    BookmarkBlob blob{.path = "/home/anna/scans", .identity = {2049, 1837}, .readOnly = false};
    EXPECT_EQ(blob.encode(), bytesOf(R"({"identity":{"device":2049,"inode":1837},"path":"L2hvbWUvYW5uYS9zY2Fucw==",)"
                                     R"("readOnly":false,"version":1})"));
}

TEST(BookmarkBlob, CarriesAPathThatIsNotUtf8AndTheWholeIdentityRange)
{
    // The bytes ff and fe cannot occur in UTF-8, so a plain JSON string could not hold this path.
    // Both identity numbers lie above the signed 64-bit maximum, and passing the first through a
    // double would change it.
    BookmarkBlob blob{.path = std::string("/scans/\xff\xfe roll 3.tif"),
                      .identity = {0xffffffffffffffffull, 0x8000000000000000ull},
                      .readOnly = true};
    EXPECT_EQ(BookmarkBlob::decode(blob.encode()), blob);
}

TEST(BookmarkBlob, RefusesDataThatIsNotAUsableBookmark)
{
    const std::string valid = R"({"identity":{"device":1,"inode":2},"path":"L2hvbWUvYW5uYS9zY2Fucw==","readOnly":false,"version":1})";
    // Adds a second member of the same name to a valid object, so a case differs in that member
    // only. It can override a member but not remove one, so the cases without a path or an
    // identity spell out the whole object.
    auto withMember = [](const std::string& member) {
        return R"({"identity":{"device":1,"inode":2},"path":"L2hvbWUvYW5uYS9zY2Fucw==","readOnly":false,"version":1,)" +
               member + "}";  // the last occurrence of a name wins
    };
    // Without this check, a mistake in the shared text could let refusals below pass for the wrong
    // reason.
    ASSERT_TRUE(BookmarkBlob::decode(bytesOf(valid)));

    struct Case {
        const char* name;
        std::string data;
    };
    // Trailing spaces are legal JSON, so the oversized case tests the length alone: the valid text
    // plus maximumSize spaces must exceed the limit.
    const Case cases[] = {
        {"empty", ""},
        {"not JSON", "bookmark"},
        {"an array", "[1,2]"},
        {"an unknown version", withMember(R"("version":2)")},
        {"the version as text", withMember(R"("version":"1")")},
        {"no path", R"({"identity":{"device":1,"inode":2},"readOnly":false,"version":1})"},
        {"a path that is not Base64", withMember(R"("path":"/home/anna")")},
        {"a relative path", withMember(R"("path":"c2NhbnMvYS50aWY=")")},
        {"an empty path", withMember(R"("path":"")")},
        {"a path with a NUL byte", withMember(R"("path":"L2EAYg==")")},
        {"no identity", R"({"path":"L2hvbWUvYW5uYS9zY2Fucw==","readOnly":false,"version":1})"},
        {"a negative inode", withMember(R"("identity":{"device":1,"inode":-2})")},
        {"a fractional device", withMember(R"("identity":{"device":1.5,"inode":2})")},
        {"the flag as a number", withMember(R"("readOnly":1)")},
        {"nested too deep", std::string(600, '[') + std::string(600, ']')},
        {"larger than any bookmark", valid + std::string(BookmarkBlob::maximumSize, ' ')},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(BookmarkBlob::decode(bytesOf(c.data))) << c.name;
}

}  // namespace
}  // namespace quessel
