// The hand-over message: its exact bytes, its limits, and a reader that takes it in any chunks
// and refuses whatever breaks the format as soon as it shows.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/workspace/persistence/OpenFilesMessage.h"

namespace quessel {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using State = OpenFilesMessageReader::State;

// The length counts the leading slash, so 2 gives "/x". It must be at least 1, or the subtraction
// wraps around.
std::vector<fs::path> manyFiles(std::size_t count, std::size_t pathLength)
{
    return std::vector<fs::path>(count, fs::path("/" + std::string(pathLength - 1, 'x')));
}

TEST(OpenFilesMessage, IsTheCountThenEachPathEachEndedByNul)
{
    // Without the s suffix the expected text would stop at the first NUL and compare as "2".
    EXPECT_EQ(encodeOpenFilesMessage({"/scans/a.tif", "/scans/roll 2/b.tif"}), "2\0/scans/a.tif\0/scans/roll 2/b.tif\0"s);
    EXPECT_EQ(encodeOpenFilesMessage({}), "0\0"s);
}

TEST(OpenFilesMessage, IsOnlyMadeForAbsolutePathsWithinTheLimits)
{
    struct Case {
        const char* name;
        std::vector<fs::path> files;
        bool encoded;
    };
    // The most files pass with paths of two bytes, so in the case of too many bytes it is the
    // length of the paths that tips it over. A NUL inside a path would end it early for the
    // reader: "/a\0b" would arrive as "/a" and "b".
    const Case cases[] = {
        {"the longest path", manyFiles(1, maximumOpenFilePathLength), true},
        {"a path too long", manyFiles(1, maximumOpenFilePathLength + 1), false},
        {"the most files", manyFiles(maximumOpenFilesCount, 2), true},
        {"too many files", manyFiles(maximumOpenFilesCount + 1, 2), false},
        {"too many bytes", manyFiles(maximumOpenFilesCount, 500), false},
        {"a relative path", {"/a.tif", "b.tif"}, false},
        {"an empty path", {fs::path()}, false},
        {"a NUL byte", {fs::path("/a\0b"s)}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(encodeOpenFilesMessage(c.files).has_value(), c.encoded) << c.name;
}

TEST(OpenFilesMessageReader, TakesTheMessageInAnyChunksAndKeepsTheOrder)
{
    // The byte 0xff is not valid UTF-8. Paths are raw bytes and must come through unchanged.
    const std::vector<fs::path> files = {"/scans/b.tif", "/scans/a.tif", std::string("/scans/\xff.tif")};
    const std::string message = encodeOpenFilesMessage(files).value();
    // Single bytes put a break at every position, three bytes cut across the count and the paths,
    // and the full size delivers all at once.
    for (std::size_t chunk : {std::size_t(1), std::size_t(3), message.size()}) {
        OpenFilesMessageReader reader;
        for (std::size_t at = 0; at < message.size(); at += chunk) {
            // Checked before each chunk, so a reader that finished too early would be caught.
            EXPECT_EQ(reader.state(), State::incomplete) << chunk;
            reader.feed(std::string_view(message).substr(at, chunk));
        }
        EXPECT_EQ(reader.state(), State::complete) << chunk;
        EXPECT_EQ(reader.files(), files) << chunk;
    }
}

TEST(OpenFilesMessageReader, RefusesAMessageThatBreaksTheFormatOrTheLimits)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::string longestPath = "/" + std::string(maximumOpenFilePathLength - 1, 'x');
    // The paths added here are as long as allowed, and they are appended until the total first
    // passes the size limit.
    std::string tooLarge = std::to_string(maximumOpenFilesCount) + "\0"s;
    while (tooLarge.size() <= maximumOpenFilesMessageSize)
        tooLarge += longestPath + "\0"s;
    // Some cases have no closing NUL, such as "123456" and the path that is too long. The reader
    // must refuse them on length alone, without waiting for an end that may not come.
    const Case cases[] = {
        {"an empty count", "\0"s},
        {"a count that is no number", "two\0"s},
        {"a signed count", "+1\0/a\0"s},
        {"a count with a leading zero", "01\0/a\0"s},
        {"more files than allowed", std::to_string(maximumOpenFilesCount + 1) + "\0"s},
        {"a count that never ends", "123456"s},
        {"a relative path", "1\0a.tif\0"s},
        {"an empty path", "2\0/a\0\0"s},
        {"a path longer than allowed", "1\0"s + longestPath + "x"},
        {"bytes after the message", "1\0/a\0/b\0"s},
        {"more bytes than any message holds", tooLarge},
    };
    for (const Case& c : cases) {
        OpenFilesMessageReader reader;
        EXPECT_EQ(reader.feed(c.bytes), State::refused) << c.name;
        // These bytes would be a whole valid message for a fresh reader, so a refusal cannot be
        // undone by feeding more.
        EXPECT_EQ(reader.feed("1\0/a\0"s), State::refused) << c.name;  // and stays refused
    }
}

TEST(OpenFilesMessageReader, WaitsForEveryAnnouncedPath)
{
    OpenFilesMessageReader reader;
    // The cut falls inside the second path, so "/b" has to be kept until ".tif" and its NUL
    // arrive.
    EXPECT_EQ(reader.feed("2\0/a.tif\0/b"s), State::incomplete);
    EXPECT_EQ(reader.feed(".tif\0"s), State::complete);
    EXPECT_EQ(reader.files(), (std::vector<fs::path>{"/a.tif", "/b.tif"}));
    EXPECT_EQ(OpenFilesMessageReader().feed("0\0"s), State::complete);
}

TEST(OpenFilesMessageReader, RefusesBytesArrivingAfterTheMessageWasWhole)
{
    OpenFilesMessageReader reader;
    ASSERT_EQ(reader.feed("1\0/a\0"s), State::complete);
    // Complete is not a final state: one more byte in a later feed still turns the message into a
    // refused one.
    EXPECT_EQ(reader.feed("x"), State::refused);
}

}  // namespace
}  // namespace quessel
