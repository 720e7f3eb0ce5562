// Bookmarks on real files: minting with and without read-only access, resolving (stale when the
// path names another file now), and the per-path count of started accesses. The permission
// check is a stand-in: the test machines run as root.
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/workspace/persistence/BookmarkBlob.h"
#include "app/workspace/persistence/SecurityScopedBookmarks.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

namespace fs = std::filesystem;
using Bookmark = SecurityScopedBookmarks::Bookmark;

// The temporary stream flushes and closes at the end of its statement, so the content is on disk
// on return. An existing file is truncated in place and keeps its inode, so writing again would
// not make a new file object.
void writeBookmarkedFile(const fs::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// Puts a new file object at `path` (as a save by another program does): the old one goes.
void replaceWithNewFile(const fs::path& path)
{
    // The replacement is written under a second name while the old file still exists, so the two
    // cannot share an inode number. Removing first and creating afterwards could get the same
    // number again, and the bookmark would not turn stale.
    fs::path fresh = path;
    fresh += ".new";
    writeBookmarkedFile(fresh, "replacement");
    fs::rename(fresh, path);
}

// The device and inode pair tells one file object from another at the same path. If stat fails the
// test is marked failed, and the zeroed struct gives the identity {0, 0}.
brisane::FileObjectIdentity identityOf(const fs::path& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

class SecurityScopedBookmarksTest : public ::testing::Test {
protected:
    void SetUp() override { writeBookmarkedFile(scan, "negative"); }

    // The lambdas look into the sets at each call, so a test can take a permission away after
    // `bookmarks` was built. Paths are matched by their native string: another spelling of the
    // same file is not denied.
    LocationAccessCheck fakeAccess()
    {
        return {
            .canRead = [this](const fs::path& p) { return !unreadable.contains(p.native()); },
            .canWrite = [this](const fs::path& p) { return !unwritable.contains(p.native()); },
        };
    }

    Bookmark mintScan(bool allowReadOnly = true)
    {
        // A failed mint marks the test failed but does not stop it; the caller goes on with empty
        // data.
        auto bookmark = bookmarks.mint(scan, allowReadOnly);
        EXPECT_TRUE(bookmark);
        return bookmark.value_or(Bookmark{});
    }

    test::TemporaryDirectory folder;
    // Members are initialised in the order of declaration: `scan` needs `folder`, and the sets
    // stand before `bookmarks`, whose access check refers to them, so that they also outlive it.
    fs::path scan = folder / "roll 12 frame 3.tif";
    std::set<std::string> unreadable;
    std::set<std::string> unwritable;
    SecurityScopedBookmarks bookmarks{fakeAccess()};
};

// Reading is required in every row; missing write access is tolerated just when the caller allows
// read-only. So (readable, not writable) gives nothing without the flag and read-only data with
// it.
TEST_F(SecurityScopedBookmarksTest, MintGivesFullReadOnlyOrNoDataByTheLocationsPermissions)
{
    enum class Expected { none, full, readOnly };
    struct Case {
        const char* name;
        bool readable;
        bool writable;
        bool allowReadOnly;
        Expected expected;
    };
    const Case cases[] = {
        {"read and write", true, true, false, Expected::full},
        {"read and write, read-only allowed", true, true, true, Expected::full},
        {"only reading", true, false, false, Expected::none},
        {"only reading, read-only allowed", true, false, true, Expected::readOnly},
        {"no access, read-only allowed", false, false, true, Expected::none},
        {"only writing, read-only allowed", false, true, true, Expected::none},
    };
    for (const fs::path& location : {scan, folder.path()}) {
        for (const Case& c : cases) {
            // The sets are shared by all 2 x 6 rounds, so a denial left from the row before would
            // change this one.
            unreadable.clear();
            unwritable.clear();
            if (!c.readable)
                unreadable.insert(location.native());
            if (!c.writable)
                unwritable.insert(location.native());
            auto bookmark = bookmarks.mint(location, c.allowReadOnly);
            std::string row = std::string(c.name) + " for " + location.string();
            if (c.expected == Expected::none) {
                EXPECT_FALSE(bookmark) << row;
                continue;
            }
            ASSERT_TRUE(bookmark) << row;
            auto blob = BookmarkBlob::decode(*bookmark);
            ASSERT_TRUE(blob) << row;
            EXPECT_EQ(blob->path, location) << row;
            EXPECT_EQ(blob->identity, identityOf(location)) << row;
            // The flag records what was granted, not what the caller would have accepted: the
            // second row allows read-only, yet its writable location gives false.
            EXPECT_EQ(blob->readOnly, c.expected == Expected::readOnly) << row;
        }
    }
}

TEST_F(SecurityScopedBookmarksTest, MintNeedsAnExistingFileOrFolder)
{
    // Nothing is in the denied sets here, so a refusal comes from what lies at the path: a pipe is
    // neither file nor folder, and the link's target does not exist.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    fs::create_symlink(folder / "gone.tif", folder / "dangling.tif");
    for (const char* name : {"missing.tif", "pipe", "dangling.tif"})
        EXPECT_FALSE(bookmarks.mint(folder / name, true)) << name;
}

TEST_F(SecurityScopedBookmarksTest, ResolvingGivesTheLocationAndTheSameDataAndStartsOneAccess)
{
    Bookmark bookmark = mintScan();
    auto resolved = bookmarks.resolveAndBeginAccess(bookmark, true);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->url, scan);
    // The file is still the object that was minted, so the data comes back byte for byte; a
    // replaced file gives other data.
    EXPECT_EQ(resolved->bookmark, bookmark);
    EXPECT_EQ(bookmarks.accessCount(scan), 1);
}

TEST_F(SecurityScopedBookmarksTest, EachEndAccessEndsOneOfTheAccessesStartedOnThePath)
{
    Bookmark bookmark = mintScan();
    ASSERT_TRUE(bookmarks.resolveAndBeginAccess(bookmark, true));
    ASSERT_TRUE(bookmarks.resolveAndBeginAccess(bookmark, true));
    EXPECT_EQ(bookmarks.accessCount(scan), 2);

    bookmarks.endAccess(scan);
    EXPECT_EQ(bookmarks.accessCount(scan), 1);
    bookmarks.endAccess(scan);
    EXPECT_EQ(bookmarks.accessCount(scan), 0);
    bookmarks.endAccess(scan);  // nothing left to end
    EXPECT_EQ(bookmarks.accessCount(scan), 0);
}

TEST_F(SecurityScopedBookmarksTest, EndAccessForAPathNeverBegunChangesNothing)
{
    ASSERT_TRUE(bookmarks.resolveAndBeginAccess(mintScan(), true));
    bookmarks.endAccess(folder / "other.tif");
    bookmarks.endAccess(scan.parent_path() / "." / scan.filename());  // the same file, spelled otherwise
    EXPECT_EQ(bookmarks.accessCount(scan), 1);
}

TEST_F(SecurityScopedBookmarksTest, TwoSpellingsOfOnePathAreCountedApart)
{
    // The extra "." element leads to the same file but makes a different path, both in comparison
    // and as a native string.
    fs::path otherSpelling = folder.path() / "." / scan.filename();
    auto plain = bookmarks.resolveAndBeginAccess(mintScan(), true);
    auto other = bookmarks.resolveAndBeginAccess(bookmarks.mint(otherSpelling, true).value(), true);
    ASSERT_TRUE(plain && other);
    EXPECT_EQ(other->url, otherSpelling);

    // Both spellings stand at 1 before this call; ending one must leave the other's access
    // running.
    bookmarks.endAccess(otherSpelling);
    EXPECT_EQ(bookmarks.accessCount(otherSpelling), 0);
    EXPECT_EQ(bookmarks.accessCount(scan), 1);
}

TEST_F(SecurityScopedBookmarksTest, ALocationThatCannotBeReadResolvesWithoutAnAccess)
{
    Bookmark bookmark = mintScan();
    // Permission goes after minting, so the bookmark itself is valid and its path exists. The
    // caller still learns the location, but no access is counted.
    unreadable.insert(scan.native());
    auto resolved = bookmarks.resolveAndBeginAccess(bookmark, true);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->url, scan);
    EXPECT_EQ(bookmarks.accessCount(scan), 0);
}

TEST_F(SecurityScopedBookmarksTest, DataThatIsNoBookmarkOrWhosePathIsGoneResolvesToNothing)
{
    Bookmark bookmark = mintScan();
    // Two bytes that do not decode, then no bytes at all; the third attempt below uses a
    // well-formed bookmark whose file has been removed.
    EXPECT_FALSE(bookmarks.resolveAndBeginAccess(Bookmark{'{', '}'}, true));
    EXPECT_FALSE(bookmarks.resolveAndBeginAccess(Bookmark{}, true));
    fs::remove(scan);
    EXPECT_FALSE(bookmarks.resolveAndBeginAccess(bookmark, true));
    EXPECT_EQ(bookmarks.accessCount(scan), 0);
}

TEST_F(SecurityScopedBookmarksTest, AStaleBookmarkResolvesWithFreshDataForTheNewFile)
{
    Bookmark bookmark = mintScan(false);
    replaceWithNewFile(scan);

    auto resolved = bookmarks.resolveAndBeginAccess(bookmark, false);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->url, scan);
    // The new data carries the new file's inode, so it cannot equal the old.
    EXPECT_NE(resolved->bookmark, bookmark);
    auto fresh = BookmarkBlob::decode(resolved->bookmark);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->identity, identityOf(scan));
    EXPECT_FALSE(fresh->readOnly);
    EXPECT_EQ(bookmarks.accessCount(scan), 1);

    // Feeding the fresh data back shows that it matches the file now at the path, so it is not
    // made a second time.
    auto again = bookmarks.resolveAndBeginAccess(resolved->bookmark, false);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->bookmark, resolved->bookmark);  // no longer stale
}

TEST_F(SecurityScopedBookmarksTest, AStaleBookmarkIsMadeAgainWithTheCallersReadOnlyFlag)
{
    Bookmark bookmark = mintScan(false);
    replaceWithNewFile(scan);
    // The new file can be read but not written, so making the data again succeeds or fails by the
    // flag passed to the resolve, not by the one used when minting.
    unwritable.insert(scan.native());

    auto refused = bookmarks.resolveAndBeginAccess(bookmark, false);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->bookmark, bookmark);  // no new data could be made: the given data comes back

    auto readOnly = bookmarks.resolveAndBeginAccess(bookmark, true);
    ASSERT_TRUE(readOnly);
    auto fresh = BookmarkBlob::decode(readOnly->bookmark);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->readOnly);
    EXPECT_EQ(fresh->identity, identityOf(scan));
    // The refused renewal counts too: the location was readable both times, so each resolve
    // started an access, 1 + 1 = 2.
    EXPECT_EQ(bookmarks.accessCount(scan), 2);
}

TEST_F(SecurityScopedBookmarksTest, ResolvesFromManyThreadsAtOnceAreEachCounted)
{
    Bookmark bookmark = mintScan();
    constexpr int threadCount = 8;
    constexpr int resolvesPerThread = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&] {
            // Results are ignored here, as gtest checks belong on the main thread; a resolve that
            // failed or a lost increment shows as a total below 8 x 25 = 200.
            for (int i = 0; i < resolvesPerThread; ++i)
                bookmarks.resolveAndBeginAccess(bookmark, true);
        });
    // Every thread must be joined before the count is read, and before the locals captured by
    // reference go away.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(bookmarks.accessCount(scan), threadCount * resolvesPerThread);
}

}  // namespace
}  // namespace quessel
