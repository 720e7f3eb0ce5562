#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Brisane/platform/Base64.h"

using brisane::base64Decode;
using brisane::base64Encode;

namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text)
{
    return {text.begin(), text.end()};
}

}  // namespace

// The test vectors of RFC 4648, both ways.
TEST(Base64, EncodesAndDecodesTheStandardVectors)
{
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [data, text] : vectors) {
        EXPECT_EQ(base64Encode(bytesOf(data)), text) << data;
        EXPECT_EQ(base64Decode(text), bytesOf(data)) << text;
    }
}

TEST(Base64, EveryByteValueRoundTripsThroughTheWholeAlphabet)
{
    std::vector<std::uint8_t> all;
    for (int value = 0; value < 256; ++value)
        all.push_back(std::uint8_t(value));
    const std::string text = base64Encode(all);
    EXPECT_NE(text.find('+'), std::string::npos);
    EXPECT_NE(text.find('/'), std::string::npos);
    EXPECT_EQ(base64Decode(text), all);
}

TEST(Base64, RefusesEverythingButStrictPaddedText)
{
    const char* refused[] = {
        "Zg",          // no padding
        "Zg=",         // short padding
        "Zh==",        // unused bits set: another text means the same byte
        "Zm9=",        // likewise with one padding character
        "Zm9v\n",      // line break
        "Zm 9v",       // space
        "Zm9v====",    // a group of padding alone
        "Z===",        // three padding characters
        "=Zm9",        // padding first
        "Zm=v",        // padding inside
        "Zm-_",        // URL-safe alphabet
        "Zm\xC3\xA9",   // not ASCII
    };
    for (const char* text : refused)
        EXPECT_FALSE(base64Decode(text).has_value()) << text;
}
