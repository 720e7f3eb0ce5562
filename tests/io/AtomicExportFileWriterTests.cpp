/*
 * Tests an export writer that lets an encoder fill a temporary file, can check and digest the
 * result, and then moves it onto the destination unless the destination changed meanwhile.
 * Identities come first, since write compares them to notice a change; then the content proof that
 * write hands to beforeInstall; then write itself, run for an unnamed temporary file and for one
 * in a hidden folder; last the JSON form of both records. Where a test changes a file on purpose,
 * taking the identity, waiting for the clock and making the change must stay in that order.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <thread>

#include "Brisane/io/AtomicExportFileWriter.h"
#include "Brisane/platform/AtomicFileFaults.h"
#include "Brisane/platform/Json.h"
#include "support/TemporaryFileKinds.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;
using brisane::AtomicExportFileWriter;
using Writer = brisane::AtomicExportFileWriter;
using quessel::test::TemporaryDirectory;
using quessel::test::TemporaryFileKind;

namespace {

// Creates the file or replaces its content in place. The stream closes on return, so the bytes are
// in the file before the next step reads it or looks at its times.
void writeText(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Grows the file in place: the inode stays, while size and modification time change.
void appendText(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
}

// A missing file reads as an empty string, just like an empty one, so tests that expect no file
// look at folderEntries instead.
std::string writtenText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every entry of a folder, hidden ones included.
std::set<std::string> folderEntries(const fs::path& folder)
{
    // A set, because directory iteration has no fixed order; comparing it with the expected names
    // also exposes a leftover temporary file or folder.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// File times have nanosecond resolution but the clock may be coarse: wait until a write
// would be seen as a change.
void waitForClockTick()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Makes an encoder that writes the given text to whatever path the writer hands it. The text is
// captured by value, so the encoder stays valid after a temporary argument is gone.
Writer::Encode writing(const std::string& text)
{
    return [text](const fs::path& temporary) { writeText(temporary, text); };
}

// Runs the call and compares both kind and message of the expected error. Callers name only Error;
// Kind is deduced from the argument. An exception of another type is not caught here and fails the
// whole test, while a wrong kind or message is recorded and the test goes on.
template <typename Error, typename Kind>
void expectWriterThrows(const std::function<void()>& call, Kind kind, const std::string& message)
{
    try {
        call();
        ADD_FAILURE() << "nothing was thrown";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), kind);
        EXPECT_EQ(std::string(error.what()), message);
    }
}

}  // namespace

// MARK: Identity

TEST(ExistingFileIdentity, MissingPathsAndDanglingLinksHaveNoIdentity)
{
    TemporaryDirectory folder;
    EXPECT_FALSE(Writer::existingFileIdentity(folder / "missing.jpg"));
    // The link itself exists here, but its target does not, and that counts as no file at all.
    // DanglingLinkAtTheDestinationGivesTheMovesOwnError relies on this.
    fs::create_symlink(folder / "missing.jpg", folder / "dangling.jpg");
    EXPECT_FALSE(Writer::existingFileIdentity(folder / "dangling.jpg"));
}

// An identity has two halves: the plain fields describe the directory entry itself, the resolved
// ones what it leads to. They agree for an ordinary file and part ways for a symbolic link.
TEST(ExistingFileIdentity, PlainFileHalvesAgreeAndLinkHalvesDiffer)
{
    TemporaryDirectory folder;
    writeText(folder / "target.tif", "twelve bytes");
    fs::create_symlink(folder / "target.tif", folder / "link.tif");

    auto plain = Writer::existingFileIdentity(folder / "target.tif");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->size, 12);
    EXPECT_EQ(plain->resolvedSize, 12);
    EXPECT_EQ(plain->device, plain->resolvedDevice);
    EXPECT_EQ(plain->inode, plain->resolvedInode);
    EXPECT_EQ(plain->modificationSeconds, plain->resolvedModificationSeconds);

    auto link = Writer::existingFileIdentity(folder / "link.tif");
    ASSERT_TRUE(link);
    // The link has an inode of its own, and only its resolved half leads to the target. The 12
    // bytes below are therefore the target's size, not that of the link.
    EXPECT_NE(link->inode, plain->inode);
    EXPECT_EQ(link->resolvedInode, plain->inode);
    EXPECT_EQ(link->resolvedSize, 12);
    // The object identity is taken from the link's own half, so a link and its target count as two
    // objects.
    EXPECT_EQ(link->objectIdentity(), (brisane::FileObjectIdentity{link->device, link->inode}));
}

// Changes one field at a time from a default identity and expects inequality, so a field left out
// of the comparison is reported by its number. This needs defaults other than 1, the value each
// change sets.
TEST(ExistingFileIdentity, EveryFieldTakesPartInEquality)
{
    Writer::ExistingFileIdentity base;
    std::vector<std::function<void(Writer::ExistingFileIdentity&)>> changes = {
        [](auto& i) { i.device = 1; }, [](auto& i) { i.inode = 1; }, [](auto& i) { i.size = 1; },
        [](auto& i) { i.modificationSeconds = 1; }, [](auto& i) { i.modificationNanoseconds = 1; },
        [](auto& i) { i.statusSeconds = 1; }, [](auto& i) { i.statusNanoseconds = 1; },
        [](auto& i) { i.resolvedDevice = 1; }, [](auto& i) { i.resolvedInode = 1; },
        [](auto& i) { i.resolvedSize = 1; }, [](auto& i) { i.resolvedModificationSeconds = 1; },
        [](auto& i) { i.resolvedModificationNanoseconds = 1; }, [](auto& i) { i.resolvedStatusSeconds = 1; },
        [](auto& i) { i.resolvedStatusNanoseconds = 1; },
    };
    // Seven fields for the entry itself and the same seven for what it resolves to. A field added
    // to the identity needs its own change in the list and a higher count here.
    ASSERT_EQ(changes.size(), 14u);
    for (std::size_t field = 0; field < changes.size(); ++field) {
        Writer::ExistingFileIdentity changed = base;
        changes[field](changed);
        // Counted from 1, so "field 8" is resolvedDevice, the eighth change in the list.
        EXPECT_NE(changed, base) << "field " << field + 1;
    }
}

// MARK: Content proof

TEST(FileContentProof, EmptyFileIsTheDigestOfNothing)
{
    TemporaryDirectory folder;
    writeText(folder / "empty", "");
    // An empty file is proved, not refused: the byte count is 0 and the digest is that of zero
    // bytes.
    auto proof = Writer::fileContentProof(folder / "empty");
    EXPECT_EQ(proof.byteCount, 0u);
    EXPECT_EQ(proof.sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// Uses the well-known SHA-256 test messages, so the digest is compared with published values and
// not merely with itself.
TEST(FileContentProof, DigestsKnownContent)
{
    TemporaryDirectory folder;
    writeText(folder / "abc.txt", "abc");
    auto abc = Writer::fileContentProof(folder / "abc.txt");
    EXPECT_EQ(abc.byteCount, 3u);
    EXPECT_EQ(abc.sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    // A million bytes fill exactly 15,625 blocks of 64 bytes, so the padding needs a block of its
    // own, while the three bytes of "abc" share a single block with theirs.
    writeText(folder / "million.txt", std::string(1'000'000, 'a'));
    auto million = Writer::fileContentProof(folder / "million.txt");
    EXPECT_EQ(million.byteCount, 1'000'000u);
    EXPECT_EQ(million.sha256, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(FileContentProof, ReadsInChunksOfAtMostOneMebibyte)
{
    TemporaryDirectory folder;
    // Two full chunks and a tail of five bytes, so that both a full and a short read occur.
    const std::uint64_t size = 2 * Writer::proofChunkSize + 5;
    writeText(folder / "large.bin", std::string(size, 'q'));
    std::vector<std::uint64_t> counts;
    auto proof = Writer::fileContentProof(folder / "large.bin", [&](std::uint64_t n) { counts.push_back(n); });
    EXPECT_EQ(proof.byteCount, size);
    // The callback receives the running total, not the length of the last chunk: one chunk, two
    // chunks, then two chunks and 5. It is called once for each chunk that held data and not again
    // at the end of the file.
    EXPECT_EQ(counts, (std::vector<std::uint64_t>{Writer::proofChunkSize, 2 * Writer::proofChunkSize, size}));
    EXPECT_EQ(proof.sha256.size(), 64u);
    // Exactly 64 lowercase digits: 256 bits at four bits a digit, with leading zeros kept. Proofs
    // are compared as text, so the form has to be fixed.
    EXPECT_TRUE(std::regex_match(proof.sha256, std::regex("[0-9a-f]{64}")));
}

// Covers two kinds of refusal: unreadable for a symbolic link or a missing file, notRegularFile
// for a folder or a pipe. The messages carry only the file name, not the folder it is in.
TEST(FileContentProof, RefusesWhatCannotBeProvedSafely)
{
    TemporaryDirectory folder;
    writeText(folder / "target.jpg", "data");
    // The link leads to a readable regular file and is refused all the same: a proof speaks for
    // the file at the path itself, not for one reached through a link.
    fs::create_symlink(folder / "target.jpg", folder / "link.jpg");
    fs::create_directory(folder / "Folder.jpg");
    ASSERT_EQ(::mkfifo((folder / "pipe.jpg").c_str(), 0600), 0);
    using Kind = Writer::ContentProofError::Kind;
    expectWriterThrows<Writer::ContentProofError>([&] { Writer::fileContentProof(folder / "link.jpg"); },
                                                Kind::unreadable, "Could not verify the contents of link.jpg.");
    expectWriterThrows<Writer::ContentProofError>(
        [&] { Writer::fileContentProof(folder / "Folder.jpg"); }, Kind::notRegularFile,
        "Folder.jpg is not a regular file and cannot be verified safely.");
    // A named pipe without a writer is refused at once instead of blocking the proof.
    expectWriterThrows<Writer::ContentProofError>(
        [&] { Writer::fileContentProof(folder / "pipe.jpg"); }, Kind::notRegularFile,
        "pipe.jpg is not a regular file and cannot be verified safely.");
    expectWriterThrows<Writer::ContentProofError>([&] { Writer::fileContentProof(folder / "missing.jpg"); },
                                                Kind::unreadable, "Could not verify the contents of missing.jpg.");
}

TEST(FileContentProof, FileChangedWhileReadIsDetected)
{
    TemporaryDirectory folder;
    // Ten bytes more than one chunk, so the first callback comes while part of the file is still
    // unread.
    writeText(folder / "growing.tif", std::string(Writer::proofChunkSize + 10, 'x'));
    bool appended = false;
    expectWriterThrows<Writer::ContentProofError>(
        [&] {
            // The append happens in the first callback only. If it were repeated for each chunk,
            // the file could keep growing ahead of the reader and the read might not reach an end.
            Writer::fileContentProof(folder / "growing.tif", [&](std::uint64_t) {
                if (!appended)
                    appendText(folder / "growing.tif", "more");
                appended = true;
            });
        },
        Writer::ContentProofError::Kind::changedDuringRead,
        "growing.tif changed while its contents were being verified.");
}

// MARK: Writing

class AtomicExportFileWriterInstall : public quessel::test::EachTemporaryFileKind {};
// Runs each TEST_P of this fixture twice. With unnamed, the encoder gets a path below
// /proc/self/fd; with hiddenFolder, a file in a hidden folder beside the destination. Apart from
// that path, the expected results are the same for both.
INSTANTIATE_TEST_SUITE_P(TemporaryFiles, AtomicExportFileWriterInstall,
                         testing::Values(TemporaryFileKind::unnamed, TemporaryFileKind::hiddenFolder),
                         quessel::test::kindName);


// Follows one export from start to end: the returned path, the content, the absence of leftovers,
// and the form of the temporary path, the one point where the two kinds differ.
TEST_P(AtomicExportFileWriterInstall, InstallsNewFileAndLeavesNoTemporaryFile)
{
    TemporaryDirectory folder;
    fs::path temporaryFile;
    auto result = Writer::write(folder / "scan_positive.jpg", false, std::nullopt, {}, [&](const fs::path& temporary) {
        // Kept to examine the form of the path after the write; by then the temporary file has
        // become the destination.
        temporaryFile = temporary;
        writeText(temporary, "jpeg bytes");
    });
    EXPECT_EQ(result, folder / "scan_positive.jpg");
    EXPECT_EQ(writtenText(folder / "scan_positive.jpg"), "jpeg bytes");
    // The listing includes hidden entries, so a hidden folder left behind would make this fail.
    EXPECT_EQ(folderEntries(folder.path()), (std::set<std::string>{"scan_positive.jpg"}));
    if (GetParam() == TemporaryFileKind::unnamed) {
        // No name at all: the writer's descriptor, opened through its /proc link.
        EXPECT_EQ(temporaryFile.parent_path(), fs::path("/proc/self/fd"));
        return;
    }
    // Beside the destination, hidden, named by a fresh UUID with the destination's extension.
    EXPECT_EQ(temporaryFile.parent_path().parent_path(), folder.path());
    EXPECT_EQ(temporaryFile.parent_path().filename().string().front(), '.');
    // The 4 that opens the third group and the 8, 9, A or B that opens the fourth are the version
    // and variant marks of a random UUID. The extension follows the destination's, for encoders
    // that choose a format by it.
    EXPECT_TRUE(std::regex_match(temporaryFile.filename().string(),
                                 std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\.jpg")));
}

TEST_P(AtomicExportFileWriterInstall, DestinationWithoutExtensionGetsTemporaryFileWithoutExtension)
{
    TemporaryDirectory folder;
    fs::path temporaryFile;
    // The first nullopt states no expectation about whether the destination existed, the second
    // gives no identity to compare.
    Writer::write(folder / "scan", std::nullopt, std::nullopt, {}, [&](const fs::path& temporary) {
        temporaryFile = temporary;
        writeText(temporary, "x");
    });
    EXPECT_EQ(writtenText(folder / "scan"), "x");
    if (GetParam() == TemporaryFileKind::hiddenFolder) {
        EXPECT_FALSE(temporaryFile.has_extension());
        // 32 hexadecimal digits and 4 hyphens make 36 characters, so not even a trailing dot is
        // added.
        EXPECT_EQ(temporaryFile.filename().string().size(), 36u);
    }
}

TEST_P(AtomicExportFileWriterInstall, ReplacesExistingDestinationWhenNoIdentityIsGiven)
{
    TemporaryDirectory folder;
    writeText(folder / "out.tif", "old");
    // With true and no identity the caller vouches only that a file was there, not which one, so
    // the existing file is replaced.
    Writer::write(folder / "out.tif", true, std::nullopt, {}, writing("new"));
    EXPECT_EQ(writtenText(folder / "out.tif"), "new");
    EXPECT_EQ(folderEntries(folder.path()), (std::set<std::string>{"out.tif"}));
}

// The counterpart to the refusals below: an untouched destination must still match its identity
// when the file is installed, so nothing the writer does beforehand may alter the destination.
TEST_P(AtomicExportFileWriterInstall, ReplacesDestinationThatKeptItsIdentity)
{
    TemporaryDirectory folder;
    writeText(folder / "out.tif", "old");
    auto identity = Writer::existingFileIdentity(folder / "out.tif");
    Writer::write(folder / "out.tif", true, identity, {}, writing("new"));
    EXPECT_EQ(writtenText(folder / "out.tif"), "new");
}

// Rows describe how the destination disagrees with what the caller chose; each must end with
// destinationChanged and leave the folder as the disagreement made it.
TEST_P(AtomicExportFileWriterInstall, DestinationThatChangedIsLeftUntouched)
{
    struct Row {
        const char* name;
        bool existsBefore;
        // Nothing means that the caller has no expectation; otherwise it must agree with what the
        // writer finds.
        std::optional<bool> existedWhenChosen;
        bool passIdentity;
        std::function<void(const fs::path&)> beforeWrite;  // changes made before the call
        std::function<void(const fs::path&)> duringEncode;  // changes made while encoding
        std::optional<std::string> contentAfter;            // nothing: the destination is absent
    };
    // Waits before it appends, so the modification time moves even on a coarse clock. The size
    // changes too: "old" becomes "old!".
    auto touch = [](const fs::path& p) {
        waitForClockTick();
        appendText(p, "!");
    };
    auto remove = [](const fs::path& p) { fs::remove(p); };
    auto create = [](const fs::path& p) { writeText(p, "someone else's"); };
    auto nothing = [](const fs::path&) {};
    // The rows cover a mismatch present at the start and one that arises during encoding. In the
    // rename row the new file has the same three bytes as the old one, and both exist side by side
    // before the rename, so their inodes differ: the identity catches what a look at the content
    // would miss.
    std::vector<Row> rows = {
        {"chosen as new but exists at start", true, false, false, nothing, nothing, "old"},
        {"chosen as existing but missing at start", false, true, false, nothing, nothing, std::nullopt},
        {"chosen as existing, deleted while encoding", true, true, false, nothing, remove, std::nullopt},
        {"identity given, touched before the write", true, true, true, touch, nothing, "old!"},
        {"identity given, touched while encoding", true, true, true, nothing, touch, "old!"},
        {"identity given, replaced by rename while encoding", true, std::nullopt, true, nothing,
         [](const fs::path& p) {
             writeText(p.string() + ".saving", "old");
             fs::rename(p.string() + ".saving", p);
         },
         "old"},
        {"identity given for a file that does not exist", false, std::nullopt, true, nothing, nothing, std::nullopt},
        {"chosen free, created while encoding", false, false, false, nothing, create, "someone else's"},
        {"no expectation, created while encoding", false, std::nullopt, false, nothing, create, "someone else's"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryDirectory folder;
        fs::path destination = folder / "out.jpg";
        std::optional<Writer::ExistingFileIdentity> identity;
        if (row.existsBefore)
            writeText(destination, "old");
        if (row.passIdentity) {
            identity = Writer::existingFileIdentity(destination);
            // In the row without a file there is nothing to take an identity from, so one is made
            // up. Its two halves are equal, as for a plain file, and the numbers themselves don't
            // matter.
            if (!identity)  // a plausible identity of a file that is gone
                identity = Writer::ExistingFileIdentity{1, 2, 3, 4, 5, 6, 7, 1, 2, 3, 4, 5, 6, 7};
        }
        // Has to come after the identity was taken; a touch before that would be part of the
        // identity and no longer a change.
        row.beforeWrite(destination);
        expectWriterThrows<Writer::InstallationError>(
            [&] {
                // The encoder finishes its own file first and then changes the destination. The
                // change thus falls after write has begun and before the install, where only a
                // second look at the destination can find it.
                Writer::write(destination, row.existedWhenChosen, identity, {}, [&](const fs::path& temporary) {
                    writeText(temporary, "new");
                    row.duringEncode(destination);
                });
            },
            Writer::InstallationError::Kind::destinationChanged,
            "out.jpg changed after the export destination was chosen. The existing file was left untouched; export again.");
        if (row.contentAfter) {
            EXPECT_EQ(writtenText(destination), *row.contentAfter);
            // The refusal must also clear away the finished temporary file, not only spare the
            // destination.
            EXPECT_EQ(folderEntries(folder.path()), (std::set<std::string>{"out.jpg"}));
        } else {
            EXPECT_TRUE(folderEntries(folder.path()).empty());
        }
    }
}

// Both links lead to a file, so a test for existence would see no difference. The identity does:
// its resolved half named a.jpg when it was taken and leads to b.jpg at the time of the write.
TEST_P(AtomicExportFileWriterInstall, RepointedSymbolicLinkCountsAsChange)
{
    TemporaryDirectory folder;
    writeText(folder / "a.jpg", "a");
    writeText(folder / "b.jpg", "b");
    fs::create_symlink(folder / "a.jpg", folder / "link.jpg");
    auto identity = Writer::existingFileIdentity(folder / "link.jpg");
    waitForClockTick();
    fs::remove(folder / "link.jpg");
    fs::create_symlink(folder / "b.jpg", folder / "link.jpg");
    EXPECT_THROW(Writer::write(folder / "link.jpg", true, identity, {}, writing("new")), Writer::InstallationError);
    // The link made last is still there, neither replaced by the export nor set back.
    EXPECT_EQ(fs::read_symlink(folder / "link.jpg"), folder / "b.jpg");
}

TEST_P(AtomicExportFileWriterInstall, BeforeInstallReceivesProofOfTheEncodedBytes)
{
    TemporaryDirectory folder;
    // Stays empty if beforeInstall is never called, which the ASSERT below tells apart from a
    // wrong proof.
    std::optional<Writer::FileContentProof> received;
    Writer::write(folder / "out.jpg", false, std::nullopt, [&](const Writer::FileContentProof& proof) { received = proof; },
                  writing("abc"));
    ASSERT_TRUE(received);
    EXPECT_EQ(received->byteCount, 3u);
    // The SHA-256 of "abc", as in DigestsKnownContent: the proof covers the encoder's bytes and
    // nothing else.
    EXPECT_EQ(received->sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// The check reads the finished file, the proof is made of the same bytes meanwhile, and
// beforeInstall is only asked once the check passed.
TEST_P(AtomicExportFileWriterInstall, CheckReadsTheEncodedFileBeforeBeforeInstallIsAsked)
{
    TemporaryDirectory folder;
    std::vector<std::string> steps;
    // Both callbacks append to one list, so the result shows their order as well as what each
    // received. The check can open the temporary path again and read the full text, so the
    // encoder's data must have arrived there by then.
    Writer::write(
        folder / "out.jpg", false, std::nullopt,
        [&](const Writer::FileContentProof& proof) {
            steps.push_back("beforeInstall " + std::to_string(proof.byteCount));
        },
        writing("abc"), [&](const fs::path& temporary) { steps.push_back("check " + writtenText(temporary)); });
    EXPECT_EQ(steps, (std::vector<std::string>{"check abc", "beforeInstall 3"}));
    EXPECT_EQ(writtenText(folder / "out.jpg"), "abc");
}

// A failed check passes its own error, even where the proof of the damaged file fails too,
// and leaves the destination as it was.
TEST_P(AtomicExportFileWriterInstall, FailedCheckPassesItsErrorAndLeavesTheDestination)
{
    // A type without a base class: EXPECT_THROW matches only if the writer lets it through as it
    // is, neither wrapped nor translated.
    struct Refused {};
    for (bool withProof : {false, true}) {
        SCOPED_TRACE(withProof ? "with a proof" : "without a proof");
        TemporaryDirectory folder;
        writeText(folder / "out.jpg", "old");
        bool asked = false;
        // Left empty in the first round, which means that no proof is asked for.
        Writer::BeforeInstall beforeInstall;
        if (withProof)
            beforeInstall = [&](const Writer::FileContentProof&) { asked = true; };
        EXPECT_THROW(Writer::write(folder / "out.jpg", true, std::nullopt, beforeInstall, writing("new"),
                                   [](const fs::path& temporary) {
                                       // Changing the file during the check can make a proof fail
                                       // with changedDuringRead as well. The check's own error has
                                       // to win over that one.
                                       appendText(temporary, "damage");
                                       throw Refused{};
                                   }),
                     Refused);
        EXPECT_FALSE(asked);
        EXPECT_EQ(writtenText(folder / "out.jpg"), "old");
        EXPECT_EQ(folderEntries(folder.path()), (std::set<std::string>{"out.jpg"}));
    }
}

// beforeInstall can still veto the export. It runs after encoding but before the move, so by
// throwing it keeps "old" in place, and its error reaches the caller unchanged.
TEST_P(AtomicExportFileWriterInstall, ThrowingBeforeInstallLeavesDestinationAndNoTemporaryDirectory)
{
    struct Refused {};
    TemporaryDirectory folder;
    writeText(folder / "out.jpg", "old");
    EXPECT_THROW(Writer::write(folder / "out.jpg", true, std::nullopt,
                               [](const Writer::FileContentProof&) { throw Refused{}; }, writing("new")),
                 Refused);
    EXPECT_EQ(writtenText(folder / "out.jpg"), "old");
    EXPECT_EQ(folderEntries(folder.path()), (std::set<std::string>{"out.jpg"}));
}

TEST_P(AtomicExportFileWriterInstall, EncodeErrorsPassUnchangedAndCleanUp)
{
    TemporaryDirectory folder;
    EXPECT_THROW(Writer::write(folder / "out.jpg", false, std::nullopt, {},
                               [](const fs::path& temporary) {
                                   // Half a file is written before the failure, so there is
                                   // something to clean up.
                                   writeText(temporary, "half");
                                   throw std::invalid_argument("encoder failed");
                               }),
                 std::invalid_argument);
    EXPECT_TRUE(folderEntries(folder.path()).empty());
}

// The proof is worth something only if the proved bytes are the ones installed. The writer
// therefore has to look at the temporary file once more after beforeInstall returns, because that
// callback can take any amount of time.
TEST_P(AtomicExportFileWriterInstall, TemporaryFileChangedAfterItsProofIsRefused)
{
    TemporaryDirectory folder;
    fs::path temporaryFile;
    expectWriterThrows<Writer::ContentProofError>(
        [&] {
            Writer::write(
                folder / "out.jpg", false, std::nullopt,
                [&](const Writer::FileContentProof&) {
                    waitForClockTick();
                    // The path noted while encoding still opens the same file here, also for the
                    // unnamed kind, since the writer has not closed its descriptor yet. The error
                    // nevertheless names out.jpg, the only name the user knows.
                    appendText(temporaryFile, "tampered");
                },
                [&](const fs::path& temporary) {
                    temporaryFile = temporary;
                    writeText(temporary, "bytes");
                });
        },
        Writer::ContentProofError::Kind::changedDuringRead, "out.jpg changed while its contents were being verified.");
    EXPECT_TRUE(folderEntries(folder.path()).empty());
}

// An encoder that wrote nothing leaves nothing to prove or to put in place of a file.
TEST_P(AtomicExportFileWriterInstall, EncodeThatWritesNothingFailsAsUnreadable)
{
    // fileContentProof accepts an empty file when called directly, but write refuses an encoder
    // that left its file untouched. That holds without beforeInstall too, so the refusal can't
    // depend on a proof being asked for.
    for (bool withProof : {true, false}) {
        SCOPED_TRACE(withProof ? "with a proof" : "without a proof");
        TemporaryDirectory folder;
        writeText(folder / "out.jpg", "old");
        Writer::BeforeInstall beforeInstall;
        if (withProof)
            beforeInstall = [](const auto&) {};
        expectWriterThrows<Writer::ContentProofError>(
            [&] { Writer::write(folder / "out.jpg", true, std::nullopt, beforeInstall, [](const fs::path&) {}); },
            Writer::ContentProofError::Kind::unreadable, "Could not verify the contents of out.jpg.");
        EXPECT_EQ(writtenText(folder / "out.jpg"), "old");
        EXPECT_EQ(folderEntries(folder.path()), (std::set<std::string>{"out.jpg"}));
    }
}

// A dangling link chosen as the destination did not change: the move onto it fails with the
// system's own error, and the link stays.
TEST_P(AtomicExportFileWriterInstall, DanglingLinkAtTheDestinationGivesTheMovesOwnError)
{
    TemporaryDirectory folder;
    fs::create_symlink(folder / "gone.jpg", folder / "out.jpg");
    try {
        // A dangling link has no identity, so "did not exist" matches and the destination check
        // passes. The name is taken all the same, and a move that must not replace anything fails
        // with file_exists. That arrives as a filesystem_error, not as destinationChanged.
        Writer::write(folder / "out.jpg", false, std::nullopt, {}, writing("new"));
        ADD_FAILURE() << "a dangling link was replaced";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::file_exists);
    }
    EXPECT_EQ(fs::read_symlink(folder / "out.jpg"), folder / "gone.jpg");
    EXPECT_EQ(folderEntries(folder.path()), (std::set<std::string>{"out.jpg"}));
}

// The system's refusals, while the folder is checked before an export and while the file is
// installed, in the user's words: which folder or file, and why; never the library's
// "filesystem error: …" with the path in brackets. The code stays for callers that test it.
TEST_P(AtomicExportFileWriterInstall, FileSystemRefusalsNameTheFolderOrFileInTheUsersWords)
{
    // A row without a fault meets a real refusal by the file system; the others inject the error
    // at the named point, as a full or failing disk can't be had on demand.
    struct Row {
        const char* name;
        std::function<fs::path(const fs::path&)> makeFolder;  // given a scratch folder
        std::optional<brisane::atomicfile::FaultPoint> fault;
        int error;
        bool checkedBeforehand;  // the folder check finds it too, not only the install
        std::string sentence;
    };
    using brisane::atomicfile::FaultPoint;
    const auto plainFolder = [](const fs::path& scratch) {
        fs::create_directories(scratch / "exports");
        return scratch / "exports";
    };
    // The first two rows concern the folder alone, so their sentences name only the folder and the
    // check finds them beforehand. The other three arise while the file is written back or
    // renamed, and their sentences name the file.
    const std::vector<Row> rows = {
        {"a folder deleted after it was chosen",
         [](const fs::path& scratch) {
             fs::create_directories(scratch / "exports");
             fs::remove(scratch / "exports");
             return scratch / "exports";
         },
         std::nullopt, ENOENT, true, "The folder \u201Cexports\u201D doesn't exist."},
        {"a folder without write permission",
         [](const fs::path& scratch) {
             fs::create_directories(scratch / "locked");
             // Read and execute without write: the folder can be entered and listed, but no file
             // can be created in it.
             fs::permissions(scratch / "locked", fs::perms::owner_read | fs::perms::owner_exec);
             return scratch / "locked";
         },
         std::nullopt, EACCES, true, "You don't have permission to save files in the folder \u201Clocked\u201D."},
        {"a read-only volume", plainFolder, FaultPoint::rename, EROFS, false,
         "The file \u201Cscan_positive.jpg\u201D couldn't be saved because the folder \u201Cexports\u201D is on a "
         "read-only volume."},
        {"a full disk", plainFolder, FaultPoint::writeBack, ENOSPC, false,
         "The file \u201Cscan_positive.jpg\u201D couldn't be saved because there isn't enough space."},
        {"a failing disk", plainFolder, FaultPoint::rename, EIO, false,
         "The file \u201Cscan_positive.jpg\u201D couldn't be saved in the folder \u201Cexports\u201D: "
         "input/output error."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Permission bits don't hold root back, so the expected refusal would not come. Only this
        // row is skipped, not the whole test.
        if (row.error == EACCES && ::geteuid() == 0) {
            std::cout << "skipped " << row.name << ": root writes into every folder\n";
            continue;
        }
        TemporaryDirectory scratch;
        const fs::path folder = row.makeFolder(scratch.path());
        // Declared inside the loop, so a fault lives for one row and does not reach the next.
        std::optional<brisane::atomicfile::InjectedFault> fault;
        if (row.fault)
            fault.emplace(*row.fault, row.error);
        auto expectSentence = [&](const std::function<void()>& call) {
            try {
                call();
                ADD_FAILURE() << "nothing was thrown";
            } catch (const fs::filesystem_error& error) {
                EXPECT_EQ(std::string(error.what()), row.sentence);
                // Equality of error codes includes the category, so the same number in the system
                // category would fail here.
                EXPECT_EQ(error.code(), std::error_code(row.error, std::generic_category()));
            }
        };
        if (row.checkedBeforehand)
            expectSentence([&] { Writer::checkInstallFolder(folder); });
        // Rows found beforehand are tried here as well: write must give the same sentence when
        // nobody called checkInstallFolder first.
        expectSentence([&] { Writer::write(folder / "scan_positive.jpg", false, std::nullopt, {}, writing("jpeg")); });
        std::error_code ignored;  // a deleted folder has no permissions to give back
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ignored);
    }
}

// MARK: JSON coding

TEST(ExistingFileIdentity, JsonRoundTripsEveryValueIncludingLargeDevices)
{
    // The values all differ, so two fields swapped in writing or reading would show. The first is
    // 18446744073709551600, too large for a signed 64-bit number and not exact as a double;
    // 0x8000'0000'0000'0000 is 2^63, the first value beyond the signed range; -14 needs a signed
    // field.
    Writer::ExistingFileIdentity identity{0xFFFF'FFFF'FFFF'FFF0ULL, 2, 3, 4, 5, 6, 7, 8, 0x8000'0000'0000'0000ULL, 10, 11, 12, 13,
                                          -14};
    brisane::JsonValue document = brisane::parseJson(brisane::writeJson(identity.toJson(), brisane::JsonKeyOrder::lexicographic));
    EXPECT_EQ(Writer::ExistingFileIdentity::fromJson(brisane::JsonReader(document)), identity);
    // One key for each of the 14 fields, so none is left out when it holds some particular value.
    EXPECT_EQ(document.members().size(), 14u);
}

TEST(ExistingFileIdentity, JsonReadingIsStrict)
{
    struct Row {
        const char* name;
        std::function<void(brisane::JsonValue&)> change;
    };
    // Each change spoils one key of an otherwise valid document: absent, not a whole number, a
    // number given as text, or negative where only an unsigned value fits.
    std::vector<Row> rows = {
        {"missing key", [](brisane::JsonValue& v) { v.members().erase("resolvedStatusNanoseconds"); }},
        {"fraction", [](brisane::JsonValue& v) { v.set("size", 1.5); }},
        {"text", [](brisane::JsonValue& v) { v.set("inode", "7"); }},
        {"negative device", [](brisane::JsonValue& v) { v.set("device", -1); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        brisane::JsonValue value = Writer::ExistingFileIdentity{}.toJson();
        value.set("unknownKey", true);  // ignored
        // Proves that the document is readable, unknown key included, before it is spoiled. The
        // throw below can then only come from the row's change.
        EXPECT_NO_THROW(Writer::ExistingFileIdentity::fromJson(brisane::JsonReader(value)));
        row.change(value);
        EXPECT_THROW(Writer::ExistingFileIdentity::fromJson(brisane::JsonReader(value)), brisane::JsonError);
    }
}

TEST(FileContentProof, JsonRoundTripsAndRequiresBothKeys)
{
    Writer::FileContentProof proof{1234, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"};
    // Lexicographic order puts byteCount before sha256, and the count is written as a plain
    // number, so the stored text is fixed character for character.
    EXPECT_EQ(brisane::writeJson(proof.toJson(), brisane::JsonKeyOrder::lexicographic, brisane::JsonLayout::compact),
              "{\"byteCount\":1234,\"sha256\":\"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\"}");
    // The keys come in the other order with an unknown one added, and 18446744073709551615 is 2^64
    // - 1, the largest count 64 bits can hold. The digest "ab" is accepted: reading does not check
    // its length.
    brisane::JsonValue document = brisane::parseJson("{\"sha256\":\"ab\",\"byteCount\":18446744073709551615,\"x\":1}");
    EXPECT_EQ(Writer::FileContentProof::fromJson(brisane::JsonReader(document)),
              (Writer::FileContentProof{18446744073709551615ULL, "ab"}));
    EXPECT_THROW(Writer::FileContentProof::fromJson(brisane::JsonReader(brisane::parseJson("{\"sha256\":\"ab\"}"))),
                 brisane::JsonError);
}
