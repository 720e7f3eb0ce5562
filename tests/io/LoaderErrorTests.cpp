/*
 * Checks the texts of LoaderError through a table with one row per tested kind, and its factories
 * and equality in a separate test.
 */
#include <gtest/gtest.h>

#include "Brisane/io/LoaderError.h"

namespace brisane {
namespace {

struct MessageRow {
    const char* name;
    LoaderError::Kind kind;
    const char* expected;
};

class LoaderErrorMessage : public ::testing::TestWithParam<MessageRow> {};

// The message shows only the last path component, while url() must keep the whole path.
TEST_P(LoaderErrorMessage, NamesTheFileByItsLastComponent)
{
    const MessageRow& row = GetParam();
    LoaderError error(row.kind, "/Volumes/Scans/Roll 7/FRAME_01.nef");
    EXPECT_STREQ(error.what(), row.expected);
    EXPECT_EQ(error.message(), row.expected);
    EXPECT_EQ(error.url(), "/Volumes/Scans/Roll 7/FRAME_01.nef");
}

// The last argument names each case after its row, so a failure shows the kind; GoogleTest needs
// these names to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Texts, LoaderErrorMessage,
    ::testing::Values(
        MessageRow{"onlineOnly", LoaderError::Kind::onlineOnly, "Online-only file not downloaded: FRAME_01.nef"},
        MessageRow{"unreadable", LoaderError::Kind::unreadable, "Cannot read FRAME_01.nef"},
        MessageRow{"decodeFailed", LoaderError::Kind::decodeFailed, "Cannot decode FRAME_01.nef"},
        MessageRow{"notRawContent", LoaderError::Kind::notRawContent,
                   "FRAME_01.nef has a camera RAW file extension, but it is not a RAW file. Add it under its "
                   "real type (for example .jpg)."}),
    [](const auto& info) { return std::string(info.param.name); });

// The last two checks show that equality takes in the path: two errors of one kind differ when
// their files do.
TEST(LoaderError, FactoriesMakeTheirKind)
{
    EXPECT_EQ(LoaderError::decodeFailed("a.tif").kind(), LoaderError::Kind::decodeFailed);
    EXPECT_EQ(LoaderError::unreadable("a.tif"), LoaderError(LoaderError::Kind::unreadable, "a.tif"));
    EXPECT_FALSE(LoaderError::unreadable("a.tif") == LoaderError::unreadable("b.tif"));
}

}  // namespace
}  // namespace brisane
