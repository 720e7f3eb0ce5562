#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Brisane/io/ByteDigest.h"

namespace {

// Bytes that come in pieces, whatever their sizes, give the digest of all of them at once.
TEST(ByteDigester, PiecesGiveTheDigestOfTheWhole)
{
    struct Row {
        const char* name;
        std::size_t count;
        std::vector<std::size_t> pieces;  // sizes of the pieces before the rest, which comes last
    };
    const std::vector<Row> rows = {
        {"nothing", 0, {}},
        {"under one block", 31, {}},
        {"one block in two halves", 32, {16}},
        {"a block and a byte, byte by byte", 33, std::vector<std::size_t>(32, 1)},
        {"empty pieces between", 100, {0, 7, 0, 25, 0}},
        {"pieces across blocks", 1000, {3, 61, 64, 5, 200}},
        {"one piece", 4096, {4096}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::uint8_t> bytes(row.count);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>((i * 131 + 7) % 251);
        brisane::ByteDigester digester;
        std::size_t offset = 0;
        for (std::size_t piece : row.pieces) {
            digester.update(bytes.data() + offset, piece);
            offset += piece;
        }
        digester.update(bytes.data() + offset, row.count - offset);
        EXPECT_EQ(digester.finish(), brisane::byteDigest(bytes.data(), bytes.size()));
    }
    // The count takes part: zero bytes added at the end give another digest.
    std::vector<std::uint8_t> some(40, 0);
    const std::uint64_t forty = brisane::byteDigest(some.data(), some.size());
    some.push_back(0);
    EXPECT_NE(brisane::byteDigest(some.data(), some.size()), forty);
    EXPECT_NE(brisane::byteDigest(some.data(), 0), brisane::byteDigest(some.data(), 1));
}

}  // namespace
