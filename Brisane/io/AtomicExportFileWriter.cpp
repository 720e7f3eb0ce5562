#include "Brisane/io/AtomicExportFileWriter.h"

#include <cerrno>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <future>
#include <limits>
#include <memory>
#include <system_error>
#include <vector>

#include "Brisane/platform/AtomicFile.h"
#include "Brisane/platform/Uuid.h"

namespace brisane {

namespace fs = std::filesystem;
using Writer = AtomicExportFileWriter;

// MARK: Errors

Writer::InstallationError::InstallationError(Kind kind, std::string fileName, const std::string& message)
    : std::runtime_error(message), kind_(kind), fileName_(std::move(fileName))
{
}

Writer::InstallationError Writer::InstallationError::destinationChanged(std::string fileName)
{
    std::string message = fileName + " changed after the export destination was chosen. The existing file was left untouched; export again.";
    return {Kind::destinationChanged, std::move(fileName), message};
}

Writer::InstallationError Writer::InstallationError::sourceChanged(std::string fileName)
{
    std::string message = fileName + " changed outside Quessel after it was opened. The destination was left untouched; reopen the scan before exporting.";
    return {Kind::sourceChanged, std::move(fileName), message};
}

Writer::ContentProofError::ContentProofError(Kind kind, std::string fileName, const std::string& message)
    : std::runtime_error(message), kind_(kind), fileName_(std::move(fileName))
{
}

Writer::ContentProofError Writer::ContentProofError::unreadable(std::string fileName)
{
    std::string message = "Could not verify the contents of " + fileName + ".";
    return {Kind::unreadable, std::move(fileName), message};
}

Writer::ContentProofError Writer::ContentProofError::notRegularFile(std::string fileName)
{
    std::string message = fileName + " is not a regular file and cannot be verified safely.";
    return {Kind::notRegularFile, std::move(fileName), message};
}

Writer::ContentProofError Writer::ContentProofError::changedDuringRead(std::string fileName)
{
    std::string message = fileName + " changed while its contents were being verified.";
    return {Kind::changedDuringRead, std::move(fileName), message};
}

// MARK: Identity

namespace {

std::string lastComponent(const fs::path& path)
{
    return path.filename().string();
}

bool sameFileState(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
        && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool matchesResolvedHalf(const struct stat& status, const ExistingFileIdentity& identity)
{
    return static_cast<std::uint64_t>(status.st_dev) == identity.resolvedDevice
        && static_cast<std::uint64_t>(status.st_ino) == identity.resolvedInode
        && status.st_size == identity.resolvedSize
        && status.st_mtim.tv_sec == identity.resolvedModificationSeconds
        && status.st_mtim.tv_nsec == identity.resolvedModificationNanoseconds
        && status.st_ctim.tv_sec == identity.resolvedStatusSeconds
        && status.st_ctim.tv_nsec == identity.resolvedStatusNanoseconds;
}

bool fileExists(const fs::path& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;  // follows links: a dangling link is absent
}

// Owns an open descriptor and closes it on every path out.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return descriptor_; }

private:
    int descriptor_;
};

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

std::optional<ExistingFileIdentity> Writer::existingFileIdentity(const fs::path& path)
{
    struct stat own;
    struct stat resolved;
    if (::lstat(path.c_str(), &own) != 0 || ::stat(path.c_str(), &resolved) != 0)
        return std::nullopt;
    ExistingFileIdentity identity;
    identity.device = static_cast<std::uint64_t>(own.st_dev);
    identity.inode = static_cast<std::uint64_t>(own.st_ino);
    identity.size = own.st_size;
    identity.modificationSeconds = own.st_mtim.tv_sec;
    identity.modificationNanoseconds = own.st_mtim.tv_nsec;
    identity.statusSeconds = own.st_ctim.tv_sec;
    identity.statusNanoseconds = own.st_ctim.tv_nsec;
    identity.resolvedDevice = static_cast<std::uint64_t>(resolved.st_dev);
    identity.resolvedInode = static_cast<std::uint64_t>(resolved.st_ino);
    identity.resolvedSize = resolved.st_size;
    identity.resolvedModificationSeconds = resolved.st_mtim.tv_sec;
    identity.resolvedModificationNanoseconds = resolved.st_mtim.tv_nsec;
    identity.resolvedStatusSeconds = resolved.st_ctim.tv_sec;
    identity.resolvedStatusNanoseconds = resolved.st_ctim.tv_nsec;
    return identity;
}

// MARK: Content proof

namespace {

// Digests the whole open regular file from its first byte, making sure it did not change
// meanwhile. `opened` is its status when the proof began.
FileContentProof proveOpenFile(int descriptor, const struct stat& opened, const std::string& name,
                               const Writer::ChunkObserver& afterChunk)
{
    using ContentProofError = Writer::ContentProofError;
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> digest(EVP_MD_CTX_new());
    if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1)
        throw ContentProofError::unreadable(name);
    std::uint64_t byteCount = 0;
    std::vector<unsigned char> chunk(Writer::proofChunkSize);
    for (;;) {
        ssize_t count = ::pread(descriptor, chunk.data(), chunk.size(), static_cast<off_t>(byteCount));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw ContentProofError::unreadable(name);
        }
        if (count == 0)
            break;
        if (byteCount > std::numeric_limits<std::uint64_t>::max() - static_cast<std::uint64_t>(count))
            throw ContentProofError::unreadable(name);
        byteCount += static_cast<std::uint64_t>(count);
        if (EVP_DigestUpdate(digest.get(), chunk.data(), static_cast<std::size_t>(count)) != 1)
            throw ContentProofError::unreadable(name);
        if (afterChunk)
            afterChunk(byteCount);
    }

    struct stat afterwards;
    if (::fstat(descriptor, &afterwards) != 0 || !sameFileState(opened, afterwards))
        throw ContentProofError::changedDuringRead(name);

    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(digest.get(), value, &length) != 1)
        throw ContentProofError::unreadable(name);
    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(hexDigits[value[i] >> 4]);
        hex.push_back(hexDigits[value[i] & 0x0f]);
    }
    return {byteCount, std::move(hex)};
}

// The identity of an open file: it has no other name, so both halves describe it.
ExistingFileIdentity identityOfOpenFile(const struct stat& status)
{
    ExistingFileIdentity identity;
    identity.device = identity.resolvedDevice = static_cast<std::uint64_t>(status.st_dev);
    identity.inode = identity.resolvedInode = static_cast<std::uint64_t>(status.st_ino);
    identity.size = identity.resolvedSize = status.st_size;
    identity.modificationSeconds = identity.resolvedModificationSeconds = status.st_mtim.tv_sec;
    identity.modificationNanoseconds = identity.resolvedModificationNanoseconds = status.st_mtim.tv_nsec;
    identity.statusSeconds = identity.resolvedStatusSeconds = status.st_ctim.tv_sec;
    identity.statusNanoseconds = identity.resolvedStatusNanoseconds = status.st_ctim.tv_nsec;
    return identity;
}

// The encoded file's identity, or nothing when the encoder made no file or left it empty:
// there is then nothing to prove or to put in place of the destination.
std::optional<ExistingFileIdentity> encodedFileIdentity(const atomicfile::TemporaryFile& temporary)
{
    std::optional<ExistingFileIdentity> identity;
    if (temporary.isUnnamed()) {
        struct stat status;
        if (::fstat(temporary.descriptor(), &status) == 0)
            identity = identityOfOpenFile(status);
    } else {
        identity = Writer::existingFileIdentity(temporary.path());
    }
    if (identity && identity->resolvedSize == 0)
        return std::nullopt;
    return identity;
}

FileContentProof proveEncodedFile(const atomicfile::TemporaryFile& temporary, const std::string& temporaryName)
{
    if (!temporary.isUnnamed())
        return Writer::fileContentProof(temporary.path());
    struct stat opened;
    if (::fstat(temporary.descriptor(), &opened) != 0)
        throw Writer::ContentProofError::unreadable(temporaryName);
    return proveOpenFile(temporary.descriptor(), opened, temporaryName, {});
}

// What only reads the finished temporary file, at the same time: `check` on the calling thread,
// the flush of the file to stable storage (so that the install's flush has nothing left to
// wait for) and, when asked for, its proof. The check's error comes first, then the proof's.
std::optional<FileContentProof> readBackEncodedFile(const atomicfile::TemporaryFile& temporary,
                                                    const std::string& temporaryName, bool withProof,
                                                    const Writer::Check& check)
{
    std::future<void> writtenBack = std::async(std::launch::async, [&temporary] { temporary.writeBack(); });
    std::future<FileContentProof> proof;
    if (withProof)
        proof = std::async(std::launch::async, [&] { return proveEncodedFile(temporary, temporaryName); });
    std::exception_ptr checkFailure;
    try {
        if (check)
            check(temporary.path());
    } catch (...) {
        checkFailure = std::current_exception();
    }
    writtenBack.wait();
    if (proof.valid())
        proof.wait();
    if (checkFailure)
        std::rethrow_exception(checkFailure);
    if (!withProof)
        return std::nullopt;
    return proof.get();
}

// The object at the path itself (a final link not followed), when there is one.
std::optional<FileObjectIdentity> entryAt(const fs::path& path)
{
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    return FileObjectIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

FileContentProof Writer::fileContentProof(const fs::path& path, const ChunkObserver& afterChunk)
{
    const std::string name = lastComponent(path);
    std::optional<ExistingFileIdentity> first = existingFileIdentity(path);
    if (!first)
        throw ContentProofError::unreadable(name);

    // Without blocking: opening a named pipe for reading would otherwise wait for a writer
    // before its type could be refused. Reads of a regular file ignore the flag.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0)
        throw ContentProofError::unreadable(name);
    struct stat opened;
    if (::fstat(file.get(), &opened) != 0)
        throw ContentProofError::unreadable(name);
    if (!S_ISREG(opened.st_mode))
        throw ContentProofError::notRegularFile(name);
    if (!matchesResolvedHalf(opened, *first))
        throw ContentProofError::changedDuringRead(name);

    FileContentProof proof = proveOpenFile(file.get(), opened, name, afterChunk);
    std::optional<ExistingFileIdentity> second = existingFileIdentity(path);
    if (!second || *second != *first)
        throw ContentProofError::changedDuringRead(name);
    return proof;
}

// MARK: Writing

void Writer::checkInstallFolder(const fs::path& folder)
{
    // The temporary file of an install, made and dropped: unnamed, or in a hidden folder that
    // goes with it.
    atomicfile::TemporaryFile probe(folder / "quessel-folder-check", Uuid::random().toString());
}

fs::path Writer::write(const fs::path& destination, std::optional<bool> destinationExistedWhenChosen,
                       const std::optional<ExistingFileIdentity>& destinationIdentityWhenChosen,
                       const BeforeInstall& beforeInstall, const Encode& encode, const Check& check)
{
    const std::string destinationName = lastComponent(destination);
    const bool existedAtStart = fileExists(destination);
    // Without a file behind it, only a dangling link can stand at the destination.
    const std::optional<FileObjectIdentity> danglingAtStart = existedAtStart ? std::nullopt : entryAt(destination);
    if (destinationExistedWhenChosen && *destinationExistedWhenChosen != existedAtStart)
        throw InstallationError::destinationChanged(destinationName);
    auto destinationStillAsChosen = [&] {
        if (!destinationIdentityWhenChosen)
            return true;
        std::optional<ExistingFileIdentity> now = existingFileIdentity(destination);
        return now && *now == *destinationIdentityWhenChosen;
    };
    if (!destinationStillAsChosen())
        throw InstallationError::destinationChanged(destinationName);

    // Unnamed where the file system allows it, so that a killed export leaves nothing; gone
    // with whatever is still in it on every path out of here.
    std::string temporaryName = Uuid::random().toString();
    if (std::string extension = destination.extension().string(); extension.size() > 1)
        temporaryName += extension;
    atomicfile::TemporaryFile temporary(destination, temporaryName);

    encode(temporary.path());

    std::optional<ExistingFileIdentity> encoded = encodedFileIdentity(temporary);
    if (!encoded)
        throw ContentProofError::unreadable(destinationName);
    std::optional<FileContentProof> proof = readBackEncodedFile(temporary, temporaryName, beforeInstall != nullptr, check);
    if (beforeInstall) {
        beforeInstall(*proof);
        std::optional<ExistingFileIdentity> handedOver = encodedFileIdentity(temporary);
        if (!handedOver || *handedOver != *encoded)
            throw ContentProofError::changedDuringRead(destinationName);
    }

    if (existedAtStart) {
        if (!fileExists(destination) || !destinationStillAsChosen())
            throw InstallationError::destinationChanged(destinationName);
        temporary.install(destination, atomicfile::InstallMode::replaceExisting);
    } else {
        try {
            temporary.install(destination, atomicfile::InstallMode::neverReplace);
        } catch (const fs::filesystem_error& error) {
            // A file that appeared meanwhile is a change; a dangling link that stood there from
            // the start is not: the move's own error says what went wrong.
            if (error.code() == std::errc::file_exists && (!danglingAtStart || entryAt(destination) != danglingAtStart))
                throw InstallationError::destinationChanged(destinationName);
            throw;
        }
    }
    return destination;
}

}  // namespace brisane
