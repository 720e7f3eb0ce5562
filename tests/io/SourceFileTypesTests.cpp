/*
 * Checks how a path is classified by its extension, when a file counts as readable and which image
 * dimensions are accepted. The name checks run on made-up path strings, with one table of rows
 * feeding a parameterized test. The readability checks create real files in a temporary directory,
 * because their outcome depends on the file system.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "Brisane/io/ImageSizeLimits.h"
#include "Brisane/io/LoaderError.h"
#include "Brisane/io/SourceAvailability.h"
#include "Brisane/io/SourceFileTypes.h"
#include "support/TestPaths.h"

namespace brisane {
namespace {

TEST(SourceFileTypes, ExtensionSetsHaveTheirMembers)
{
    using Set = std::set<std::string, std::less<>>;
    // The comparator is part of a set's type, so Set must name std::less<> to compare with the
    // returned sets.
    EXPECT_EQ(supportedExtensions(),
              (Set{"jpg", "jpeg", "tif", "tiff", "png", "heic", "nef", "dng", "cr2", "cr3", "arw", "raf"}));
    EXPECT_EQ(rawExtensions(), (Set{"nef", "dng", "cr2", "cr3", "arw", "raf"}));
    // The raw extensions plus both TIFF spellings: a new raw format has to be added to all three
    // expectations.
    EXPECT_EQ(heavyExtensions(), (Set{"nef", "dng", "cr2", "cr3", "arw", "raf", "tif", "tiff"}));
}

struct NameRow {
    // Becomes the generated test's name, so it must be unique in the table and free of spaces and
    // punctuation.
    const char* name;
    const char* path;
    // Lower case and without the dot; empty where the file name has no extension.
    const char* extension;
    bool supported;
    bool raw;
    bool heavy;
};

class FileNameKinds : public ::testing::TestWithParam<NameRow> {};

TEST_P(FileNameKinds, JudgesByLowerCasedExtension)
{
    const NameRow& row = GetParam();
    EXPECT_EQ(lowercasedExtension(row.path), row.extension);
    EXPECT_EQ(isSupportedImageFile(row.path), row.supported);
    EXPECT_EQ(isRawFile(row.path), row.raw);
    EXPECT_EQ(isHeavyDecodeFile(row.path), row.heavy);
}

INSTANTIATE_TEST_SUITE_P(
    Names, FileNameKinds,
    ::testing::Values(NameRow{"upperRaw", "/s/FRAME_01.NEF", "nef", true, true, true},
                      NameRow{"mixedCaseTiff", "/s/scan.Tif", "tif", true, false, true},
                      NameRow{"jpeg", "/s/a.jpeg", "jpeg", true, false, false},
                      NameRow{"heicUpper", "/s/SCAN.HEIC", "heic", true, false, false},
                      NameRow{"heifIsNotSupported", "/s/scan.heif", "heif", false, false, false},
                      NameRow{"noDot", "/s/README", "", false, false, false},
                      NameRow{"trailingDot", "/s/frame.", "", false, false, false},
                      NameRow{"lastDotCounts", "/s/roll.2.dng.txt", "txt", false, false, false},
                      NameRow{"dotInFolderOnly", "/s/roll.tif/frame", "", false, false, false},
                      NameRow{"dngInMixedCase", "/s/x.DnG", "dng", true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SourceFileTypes, DeletingExtensionKeepsFolderAndBaseName)
{
    EXPECT_EQ(deletingExtension("/s/FRAME_01.tif"), "/s/FRAME_01");
    // Only the last suffix goes: "roll.2.tif" gives "roll.2", not "roll".
    EXPECT_EQ(deletingExtension("/s/roll.2.tif"), "/s/roll.2");
    EXPECT_EQ(deletingExtension("/s/README"), "/s/README");
}

TEST(SourceAvailability, ReadableFilePasses)
{
    quessel::test::TemporaryDirectory folder;
    std::ofstream(folder / "a.tif") << "x";
    EXPECT_NO_THROW(ensureReadable(folder / "a.tif"));
}

TEST(SourceAvailability, MissingFileIsUnreadable)
{
    quessel::test::TemporaryDirectory folder;
    try {
        ensureReadable(folder / "gone.jpg");
        // Reached only if nothing was thrown; without it a silent return would pass.
        FAIL() << "expected LoaderError";
    } catch (const LoaderError& error) {
        EXPECT_EQ(error.kind(), LoaderError::Kind::unreadable);
        // The message carries the file name alone, without its folder.
        EXPECT_STREQ(error.what(), "Cannot read gone.jpg");
    }
}

TEST(SourceAvailability, FileWithoutReadPermissionIsUnreadable)
{
    // Root bypasses permission bits, so the expected exception would not come.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    quessel::test::TemporaryDirectory folder;
    // The temporary stream closes at the end of this statement, so the file exists before chmod
    // leaves it write-only.
    std::ofstream(folder / "locked.tif") << "x";
    ::chmod((folder / "locked.tif").c_str(), 0200);
    EXPECT_THROW(ensureReadable(folder / "locked.tif"), LoaderError);
}

TEST(ImageSizeLimits, RefusesEmptyAndAbsurdSizes)
{
    EXPECT_TRUE(isSaneImageSize(6000, 4000));
    EXPECT_TRUE(isSaneImageSize(1, 1));
    EXPECT_FALSE(isSaneImageSize(0, 10));
    EXPECT_FALSE(isSaneImageSize(10, -1));
    // 262140 pixels a side, about 68.7 billion in all, more than 32 bits can count.
    EXPECT_FALSE(isSaneImageSize(65535LL * 4, 65535LL * 4));
    // One side alone is too long here, and would not fit a signed 32-bit integer.
    EXPECT_FALSE(isSaneImageSize(4'000'000'000LL, 1));
}

}  // namespace
}  // namespace brisane
