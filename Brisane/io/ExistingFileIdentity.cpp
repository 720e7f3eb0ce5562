/*
 * Converts file identities to and from JSON objects, using the same keys in both directions so
 * that fromJson can read back what toJson wrote. Devices and inodes go through unsignedMember,
 * which covers the full unsigned 64-bit range, while sizes and times are read as signed integers.
 * A member that cannot be read throws, so no partly filled identity is returned.
 */
#include "Brisane/io/ExistingFileIdentity.h"

#include "Brisane/platform/Json.h"

namespace brisane {

namespace {

// An unsigned 64-bit member: a whole number from 0 up to 2^64 - 1.
std::uint64_t unsignedMember(const JsonReader& reader, std::string_view key)
{
    JsonReader member = reader.member(key);
    // Comes before asInteger, whose signed 64-bit result cannot hold values above 2^63 - 1.
    if (member.value().kind() == JsonValue::Kind::unsignedInteger)
        return member.value().unsignedValue();
    std::int64_t value = member.asInteger();
    // Without this check -1 would be cast to 2^64 - 1 and pass for a real device or inode.
    if (value < 0)
        member.fail("is negative");
    return static_cast<std::uint64_t>(value);
}

}  // namespace

FileObjectIdentity FileObjectIdentity::fromJson(const JsonReader& reader)
{
    reader.requireObject();
    // Filled by position, so the order must follow the fields of the struct; swapped, it would
    // still compile.
    return {unsignedMember(reader, "device"), unsignedMember(reader, "inode")};
}

JsonValue FileObjectIdentity::toJson() const
{
    JsonValue object = JsonValue::object();
    object.set("device", device);
    object.set("inode", inode);
    return object;
}

ExistingFileIdentity ExistingFileIdentity::fromJson(const JsonReader& reader)
{
    reader.requireObject();
    // Every field starts at 0, so one left out below would stay 0 without any error.
    ExistingFileIdentity identity;
    identity.device = unsignedMember(reader, "device");
    identity.inode = unsignedMember(reader, "inode");
    // Sizes and times are signed fields: seconds before 1970 are negative, so no sign is checked
    // here.
    identity.size = reader.integer("size");
    identity.modificationSeconds = reader.integer("modificationSeconds");
    identity.modificationNanoseconds = reader.integer("modificationNanoseconds");
    identity.statusSeconds = reader.integer("statusSeconds");
    identity.statusNanoseconds = reader.integer("statusNanoseconds");
    // The resolved half is required even for a plain file; it is not filled in from the first
    // half.
    identity.resolvedDevice = unsignedMember(reader, "resolvedDevice");
    identity.resolvedInode = unsignedMember(reader, "resolvedInode");
    identity.resolvedSize = reader.integer("resolvedSize");
    identity.resolvedModificationSeconds = reader.integer("resolvedModificationSeconds");
    identity.resolvedModificationNanoseconds = reader.integer("resolvedModificationNanoseconds");
    identity.resolvedStatusSeconds = reader.integer("resolvedStatusSeconds");
    identity.resolvedStatusNanoseconds = reader.integer("resolvedStatusNanoseconds");
    return identity;
}

JsonValue ExistingFileIdentity::toJson() const
{
    // fromJson requires each of these keys, so renaming one here alone makes the output unreadable
    // to it.
    JsonValue object = JsonValue::object();
    object.set("device", device);
    object.set("inode", inode);
    object.set("size", size);
    object.set("modificationSeconds", modificationSeconds);
    object.set("modificationNanoseconds", modificationNanoseconds);
    object.set("statusSeconds", statusSeconds);
    object.set("statusNanoseconds", statusNanoseconds);
    object.set("resolvedDevice", resolvedDevice);
    object.set("resolvedInode", resolvedInode);
    object.set("resolvedSize", resolvedSize);
    object.set("resolvedModificationSeconds", resolvedModificationSeconds);
    object.set("resolvedModificationNanoseconds", resolvedModificationNanoseconds);
    object.set("resolvedStatusSeconds", resolvedStatusSeconds);
    object.set("resolvedStatusNanoseconds", resolvedStatusNanoseconds);
    return object;
}

}  // namespace brisane
