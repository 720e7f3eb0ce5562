/*
 * Builds small file trees in a temporary directory and checks how the paths given to
 * walkImageSources become a list of sources. The fixture's helpers create entries and return their
 * full paths, which the tests then compare with the sources and unsupportedImageFiles of the
 * returned collection, order included. Created files hold one character, so the expected results
 * rest on names, kinds of entry and the order of the given paths, not on pixels. The later tests
 * compare the collecting functions with the plain walk, look up a raw file beside a scan, and
 * check SourcePair's equality and hash.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Brisane/io/ImageSourceDiscovery.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;

namespace brisane {
namespace {

using Paths = std::vector<fs::path>;

class ImageSourceDiscoveryTest : public ::testing::Test {
protected:
    // GoogleTest constructs the fixture anew for each test, so each one has a TemporaryDirectory
    // object of its own.
    quessel::test::TemporaryDirectory root;

    // Missing parent folders are made on the way, so a test can name a nested file without calling
    // folder first. The unnamed stream closes at the end of its statement, so the file is written
    // before the path is returned.
    fs::path touch(const fs::path& relative)
    {
        fs::path path = root.path() / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
        return path;
    }

    fs::path folder(const fs::path& relative)
    {
        fs::path path = root.path() / relative;
        fs::create_directories(path);
        return path;
    }

    // Keeps the collection's order, and checks in passing that the walk paired no raw file with a
    // source. The check does not stop the test, so the full list still comes back.
    static Paths sourcesOf(const ImageSourceCollection& collection)
    {
        Paths paths;
        for (const SourcePair& pair : collection.sources) {
            EXPECT_FALSE(pair.rawURL.has_value()) << pair.sourceURL;
            paths.push_back(pair.sourceURL);
        }
        return paths;
    }
};

TEST_F(ImageSourceDiscoveryTest, FolderEntriesComeInNaturalCaseInsensitiveOrder)
{
    fs::path roll = folder("roll");
    fs::path ten = touch("roll/frame 10.tif");
    fs::path two = touch("roll/Frame 2.TIF");
    fs::path one = touch("roll/frame 1.jpg");
    // Digits compare as numbers, so 2 comes before 10, and the capital F does not matter. Plain
    // byte order would give Frame 2.TIF, frame 1.jpg, frame 10.tif.
    EXPECT_EQ(sourcesOf(walkImageSources({roll})), (Paths{one, two, ten}));
}

TEST_F(ImageSourceDiscoveryTest, ARawFileBesideAScanIsASourceOfItsOwn)
{
    fs::path scan = touch("roll/a.tif");
    fs::path raw = touch("roll/a.NEF");
    ImageSourceCollection collection = walkImageSources({root.path() / "roll"});
    // The names differ only after the dot, where nef sorts before tif whatever the case. The walk
    // leaves rawURL empty even though the two files share a stem.
    EXPECT_EQ(collection.sources, (std::vector<SourcePair>{{raw, std::nullopt}, {scan, std::nullopt}}));
}

TEST_F(ImageSourceDiscoveryTest, DuplicatesByNormalisedPathAreDroppedKeepingTheFirst)
{
    fs::path roll = folder("roll");
    fs::path scan = touch("roll/a.tif");
    fs::path other = touch("roll/b.png");
    // Listing roll yields both files again, and the two longer spellings reduce to a.tif. The
    // folder sub is never created, so only normalising the path as text can resolve that spelling.
    ImageSourceCollection collection =
        walkImageSources({scan, roll, roll / "." / "a.tif", roll / "sub" / ".." / "a.tif", scan, other});
    EXPECT_EQ(sourcesOf(collection), (Paths{scan, other}));
}

TEST_F(ImageSourceDiscoveryTest, OnlyOneLevelIsListedAndHiddenEntriesAreSkipped)
{
    fs::path roll = folder("roll");
    fs::path shown = touch("roll/shown.jpg");
    touch("roll/nested/deep.jpg");
    fs::path hidden = touch("roll/.hidden.tif");
    touch("roll/.hidden.gif");
    // The empty second list matters too: .hidden.gif would appear there if hidden entries were
    // merely not taken as sources.
    EXPECT_EQ(walkImageSources({roll}), (ImageSourceCollection{{{shown, std::nullopt}}, {}}));
    // Given directly, a hidden file is taken like any other.
    EXPECT_EQ(sourcesOf(walkImageSources({hidden})), (Paths{hidden}));
}

TEST_F(ImageSourceDiscoveryTest, AFolderNamedLikeAnImageInsideADroppedFolderIsTakenByName)
{
    fs::path roll = folder("roll");
    fs::path imageNamedFolder = folder("roll/x.tif");
    touch("roll/x.tif/inside.jpg");
    // The extension alone makes the entry a source, and the file inside it is not reached because
    // only one level is listed.
    EXPECT_EQ(sourcesOf(walkImageSources({roll})), (Paths{imageNamedFolder}));
    // Dropped itself, such a folder is listed like any folder.
    EXPECT_EQ(sourcesOf(walkImageSources({imageNamedFolder})), (Paths{imageNamedFolder / "inside.jpg"}));
}

TEST_F(ImageSourceDiscoveryTest, OtherImageFilesAreReportedAsUnsupported)
{
    fs::path roll = folder("roll");
    // HEIC is expected among the sources while HEIF is only reported, so the two extensions are
    // not treated alike.
    fs::path scan = touch("roll/SCAN.HEIC");
    fs::path heif = touch("roll/scan.heif");
    fs::path gif = touch("roll/b.gif");
    fs::path bmp = touch("roll/A.BMP");
    touch("roll/notes.txt");
    touch("roll/archive.zip");
    touch("roll/README");
    folder("roll/pictures.gif");                          // a folder: not a regular file
    fs::create_symlink(gif, roll / "link.gif");           // a link: not a regular file
    ImageSourceCollection collection = walkImageSources({roll});
    EXPECT_EQ(sourcesOf(collection), (Paths{scan}));
    // The text, zip and extensionless files appear in neither list. The link points at a regular
    // file, so it is the entry's own type that counts, not its target's.
    EXPECT_EQ(collection.unsupportedImageFiles, (Paths{bmp, gif, heif}));
}

TEST_F(ImageSourceDiscoveryTest, FilesGivenDirectlyAreSortedWithTheRest)
{
    fs::path gif = touch("loose/c.gif");
    fs::path text = touch("loose/c.txt");
    fs::path second = touch("loose/frame 2.dng");
    fs::path first = touch("roll/frame 1.tif");
    ImageSourceCollection collection = walkImageSources({gif, text, second, root.path() / "roll"});
    // The file from the folder given last comes first, so one sort runs over everything. By full
    // path loose would precede roll, so the file name decides.
    EXPECT_EQ(sourcesOf(collection), (Paths{first, second}));
    EXPECT_EQ(collection.unsupportedImageFiles, (Paths{gif}));
}

TEST_F(ImageSourceDiscoveryTest, SameNameInTwoFoldersKeepsTheGivenOrder)
{
    fs::path b = touch("b/frame.tif");
    fs::path a = touch("a/frame.tif");
    // Equal names must keep the order in which they were given. Breaking the tie by path would put
    // a first in both calls.
    EXPECT_EQ(sourcesOf(walkImageSources({root.path() / "b", root.path() / "a"})), (Paths{b, a}));
    EXPECT_EQ(sourcesOf(walkImageSources({a, b})), (Paths{a, b}));
}

TEST_F(ImageSourceDiscoveryTest, MissingPathsAreSkippedAndLinkedFoldersFollowed)
{
    fs::path scan = touch("real/a.jpg");
    fs::create_directory_symlink(root.path() / "real", root.path() / "linked");
    ImageSourceCollection collection =
        walkImageSources({root.path() / "missing.tif", root.path() / "gone", root.path() / "linked"});
    // The source keeps the path through the link and is not resolved to real/a.jpg. The missing
    // .tif is dropped although its extension would make it a source.
    EXPECT_EQ(sourcesOf(collection), (Paths{root.path() / "linked" / "a.jpg"}));
    EXPECT_EQ(walkImageSources({}), ImageSourceCollection{});
}

TEST_F(ImageSourceDiscoveryTest, CollectingRunsTheSameWalkOnALightLane)
{
    fs::path roll = folder("roll");
    touch("roll/b.tif");
    touch("roll/a.jpg");
    touch("roll/c.gif");
    ImageSourceCollection report = collectImageSourcesReport({roll});
    EXPECT_EQ(report, walkImageSources({roll}));
    EXPECT_EQ(collectImageSources({roll}), report.sources);
    // Two empty results would also satisfy the comparisons above, so the count shows that the walk
    // found the files.
    EXPECT_EQ(report.sources.size(), 2u);
}

TEST_F(ImageSourceDiscoveryTest, SiblingRawLookup)
{
    // The same scan is looked up after each new file appears. The .cr2 and .CR2 files must be able
    // to exist side by side, so this needs a case-sensitive file system.
    fs::path scan = touch("roll/FRAME_01.tif");
    EXPECT_EQ(siblingRawURL(scan), std::nullopt);

    fs::path lower = touch("roll/FRAME_01.cr2");
    EXPECT_EQ(siblingRawURL(scan), lower);

    fs::path upper = touch("roll/FRAME_01.CR2");
    EXPECT_EQ(siblingRawURL(scan), upper) << "the upper-case candidate is tried first";

    fs::path raw = touch("roll/b.nef");
    touch("roll/b.dng");
    // A file that is itself raw gets no sibling, even with b.dng beside it.
    EXPECT_EQ(siblingRawURL(raw), std::nullopt);
    EXPECT_EQ(siblingRawURL(touch("roll/other.jpg")), std::nullopt);
}

TEST(SourcePair, EqualityAndHashCoverBothFields)
{
    SourcePair plain{"/s/a.tif", std::nullopt};
    SourcePair paired{"/s/a.tif", fs::path("/s/a.nef")};
    EXPECT_NE(plain, paired);
    EXPECT_EQ(paired, (SourcePair{"/s/a.tif", fs::path("/s/a.nef")}));
    std::hash<SourcePair> hash;
    EXPECT_EQ(hash(paired), hash(SourcePair{"/s/a.tif", fs::path("/s/a.nef")}));
    // Unequal values may share a hash in general. Requiring a difference for this pair shows that
    // rawURL enters the hash.
    EXPECT_NE(hash(plain), hash(paired));
}

}  // namespace
}  // namespace brisane
