/*
 * Checks the text form of identifiers: 36 characters in upper case, parsed in either case, with
 * malformed text refused and an ordering that agrees with the text.
 */
#include <gtest/gtest.h>

#include <set>

#include "Brisane/platform/Uuid.h"

using brisane::Uuid;

TEST(Uuid, RandomIdentifiersAreVersion4InUpperCaseText)
{
    Uuid id = Uuid::random();
    std::string text = id.toString();
    ASSERT_EQ(text.size(), 36u);
    // Groups of 8 and 4 digits with their hyphens put the version digit at 14; the variant digit
    // at 19 has top bits 10, so it is 8, 9, A or B.
    EXPECT_EQ(text[14], '4');
    EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos);
    for (char c : text)
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '-') << text;
}

TEST(Uuid, ParsesCaseInsensitivelyAndRoundTrips)
{
    auto lower = Uuid::fromString("0f8fad5b-d9cb-469f-a165-70867728950e");
    auto upper = Uuid::fromString("0F8FAD5B-D9CB-469F-A165-70867728950E");
    ASSERT_TRUE(lower && upper);
    EXPECT_EQ(*lower, *upper);
    EXPECT_EQ(lower->toString(), "0F8FAD5B-D9CB-469F-A165-70867728950E");
}

TEST(Uuid, RefusesMalformedText)
{
    for (const char* text : {"", "0F8FAD5B-D9CB-469F-A165-70867728950", "0F8FAD5BXD9CB-469F-A165-70867728950E",
                             "0F8FAD5B-D9CB-469F-A165-70867728950G", "{0F8FAD5B-D9CB-469F-A165-70867728950E}"})
        EXPECT_FALSE(Uuid::fromString(text)) << text;
}

TEST(Uuid, OrdersByText)
{
    std::set<std::string> texts;
    std::set<Uuid> ids;
    for (int i = 0; i < 50; ++i) {
        Uuid id = Uuid::random();
        ids.insert(id);
        texts.insert(id.toString());
    }
    // Both sets hold the same identifiers, so walking them in step compares the two orders.
    auto text = texts.begin();
    for (const Uuid& id : ids)
        EXPECT_EQ(id.toString(), *text++);
}
