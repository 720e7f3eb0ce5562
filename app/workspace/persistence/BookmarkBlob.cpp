/*
 * Turns a bookmark into compact JSON bytes and back. Encoding writes the fields as they stand,
 * without checks. Decoding limits the size, parses the text and then checks the members one after
 * another; a JsonError thrown anywhere on that way becomes an empty result, so callers never get a
 * half-filled blob.
 */
#include "app/workspace/persistence/BookmarkBlob.h"

#include <string>
#include <string_view>

#include <QByteArray>

#include "Brisane/platform/Json.h"

namespace quessel {

namespace {

std::string base64Of(const std::string& bytes)
{
    // The length is passed along, so the bytes are taken as they are, without stopping at a NUL.
    QByteArray encoded = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64();
    return std::string(encoded.constData(), static_cast<std::size_t>(encoded.size()));
}

// Strict decoding: anything but canonical Base64 characters and padding gives nothing.
std::optional<std::string> bytesOfBase64(const std::string& text)
{
    auto decoded = QByteArray::fromBase64Encoding(QByteArray(text.data(), static_cast<qsizetype>(text.size())),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::string(decoded.decoded.constData(), static_cast<std::size_t>(decoded.decoded.size()));
}

bool isUsableStoredPath(const std::string& bytes)
{
    // "/a" passes; "", "a/b" and "/a" followed by a NUL do not. System calls taking C strings
    // would cut a path at the NUL and reach another file.
    return !bytes.empty() && bytes.front() == '/' && bytes.find('\0') == std::string::npos;
}

BookmarkBlob blobFromJson(const brisane::JsonReader& reader)
{
    reader.requireObject();
    if (reader.integer("version") != BookmarkBlob::formatVersion)
        reader.member("version").fail("is not a known bookmark version");
    auto pathBytes = bytesOfBase64(reader.string("path"));
    // The test for a missing value must come first, as the second test dereferences it. fail has
    // to leave by throwing, because the path is dereferenced again below.
    if (!pathBytes || !isUsableStoredPath(*pathBytes))
        reader.member("path").fail("is not a stored absolute path");
    BookmarkBlob blob;
    blob.path = std::filesystem::path(*pathBytes);
    blob.identity = brisane::FileObjectIdentity::fromJson(reader.member("identity"));
    blob.readOnly = reader.flag("readOnly");
    return blob;
}

}  // namespace

std::vector<std::uint8_t> BookmarkBlob::encode() const
{
    brisane::JsonValue object = brisane::JsonValue::object();
    object.set("version", formatVersion);
    object.set("path", base64Of(path.native()));
    object.set("identity", identity.toJson());
    object.set("readOnly", readOnly);
    // Fixed key order and no added whitespace give equal blobs equal bytes.
    std::string text = brisane::writeJson(object, brisane::JsonKeyOrder::lexicographic, brisane::JsonLayout::compact);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::optional<BookmarkBlob> BookmarkBlob::decode(std::span<const std::uint8_t> data)
{
    // 16384 bytes are still parsed, 16385 are not.
    if (data.size() > maximumSize)
        return std::nullopt;
    try {
        // The parser refuses text nested deeper than its limit; the size cap keeps it small anyway.
        brisane::JsonValue document =
            brisane::parseJson(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
        return blobFromJson(brisane::JsonReader(document));
    } catch (const brisane::JsonError&) {
        return std::nullopt;
    }
}

}  // namespace quessel
