#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace brisane {

class JsonReader;
class JsonValue;

// Which file object a path names: its device and inode.
struct FileObjectIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    // JSON: an object {"device", "inode"}, both required unsigned integers; other keys are
    // ignored. Reading throws JsonError.
    static FileObjectIdentity fromJson(const JsonReader& reader);
    JsonValue toJson() const;

    friend bool operator==(const FileObjectIdentity&, const FileObjectIdentity&) = default;
};

// The state of one file at one moment. The first seven values come from the status of the
// path itself (a final symbolic link not followed), the resolved seven from the status after
// following links; for a plain file both halves describe the same file. Two identities are
// equal only when all fourteen values are.
struct ExistingFileIdentity {
    std::uint64_t device = 0;  // the platform's dev_t, carried bit for bit
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modificationSeconds = 0;
    std::int64_t modificationNanoseconds = 0;
    std::int64_t statusSeconds = 0;
    std::int64_t statusNanoseconds = 0;
    std::uint64_t resolvedDevice = 0;
    std::uint64_t resolvedInode = 0;
    std::int64_t resolvedSize = 0;
    std::int64_t resolvedModificationSeconds = 0;
    std::int64_t resolvedModificationNanoseconds = 0;
    std::int64_t resolvedStatusSeconds = 0;
    std::int64_t resolvedStatusNanoseconds = 0;

    FileObjectIdentity objectIdentity() const { return {device, inode}; }

    // JSON: an object of the fourteen values under their field names, all required, as
    // integers; other keys are ignored. Reading throws JsonError.
    static ExistingFileIdentity fromJson(const JsonReader& reader);
    JsonValue toJson() const;

    friend bool operator==(const ExistingFileIdentity&, const ExistingFileIdentity&) = default;
};

}  // namespace brisane

template <>
struct std::hash<brisane::FileObjectIdentity> {
    std::size_t operator()(const brisane::FileObjectIdentity& identity) const noexcept
    {
        std::size_t seed = std::hash<std::uint64_t>{}(identity.device);
        return seed ^ (std::hash<std::uint64_t>{}(identity.inode) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
    }
};
