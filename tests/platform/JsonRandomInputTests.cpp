/*
 * Feeds generated text to checkJsonReaderProperties, which returns a description of the problem or
 * nothing. One test uses the sample documents as they are and then in random variations; the other
 * builds nested arrays and objects of chosen depths.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/JsonReaderProperties.h"

using quessel::test::checkJsonReaderProperties;

namespace {

const char* const seeds[] = {
    R"({"a": [1, -0, 0.1, 1e+20, 18446744073709551615, 9223372036854775808, "x\/y\u00e9\ud83d\ude00"], "b": {"c": null, "d": true}})",
    R"([{"monochrome": false, "monoGreen": 0.5, "a10": 1, "a2": 2}, [], {}, -12.5e-3, "\"\\\b\f\n\r\t"])",
    R"({"n": 18446744073709551616, "m": 0.1000000000000000000001, "k": 1e-400, "s": "\u0000"})",
    "\xEF\xBB\xBF{\"bom\": 1}",
};

}  // namespace

// Arbitrary bytes, mutated documents and deep nesting: the reader refuses or reads, never
// crashes, and what it reads survives writing. Seeded, so failures reproduce.
TEST(JsonRandomInput, ReaderNeverCrashesAndWhatItReadsSurvivesWriting)
{
    std::mt19937 random(20261214);
    std::vector<std::string> inputs;
    for (const char* seed : seeds)
        inputs.emplace_back(seed);

    // The second string needs its explicit length of 5, since it begins with a zero byte at which
    // a plain C string would end.
    const std::string alphabet = std::string("{}[]\",:-+.eE0123456789 \n\\/truefalsn") + std::string("\x00\x7f\xc3\xa9\xff", 5);
    // The rounds rotate through three kinds of input, 1000 each: arbitrary bytes, strings of
    // JSON-like characters, and sample documents with one to four edits.
    for (int round = 0; round < 3000; ++round) {
        std::string input;
        if (round % 3 == 0) {
            std::uniform_int_distribution<int> length(0, 64);
            std::uniform_int_distribution<int> byte(0, 255);
            for (int i = length(random); i > 0; --i)
                input.push_back(static_cast<char>(byte(random)));
        } else if (round % 3 == 1) {
            std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
            std::uniform_int_distribution<int> length(0, 48);
            for (int i = length(random); i > 0; --i)
                input.push_back(alphabet[pick(random)]);
        } else {
            std::uniform_int_distribution<std::size_t> which(0, std::size(seeds) - 1);
            input = seeds[which(random)];
            std::uniform_int_distribution<int> edits(1, 4);
            // Erasing can empty the input, and size() - 1 would then wrap to a huge index, so the
            // loop stops there.
            for (int e = edits(random); e > 0 && !input.empty(); --e) {
                std::uniform_int_distribution<std::size_t> at(0, input.size() - 1);
                std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
                std::size_t position = at(random);
                switch (random() % 3) {
                case 0: input[position] = alphabet[pick(random)]; break;
                case 1: input.erase(position, 1); break;
                default: input.insert(position, 1, alphabet[pick(random)]); break;
                }
            }
        }
        auto problem = checkJsonReaderProperties(input);
        ASSERT_FALSE(problem) << *problem << "\ninput: " << input;
    }
}

TEST(JsonRandomInput, DeepNestingIsRefusedOrReadWithoutExhaustingTheStack)
{
    // 511 to 513 move one level at a time, and 100'000 is far deeper.
    const std::size_t depths[] = {511, 512, 513, 100'000};
    for (std::size_t depth : depths) {
        for (const char* open : {"[", "{\"a\":"}) {
            std::string text;
            for (std::size_t i = 0; i < depth; ++i)
                text += open;
            text += "1";
            // As many closing brackets as opening ones, so that depth is the only unusual thing
            // about the text.
            text += std::string(depth, open[0] == '[' ? ']' : '}');
            auto problem = checkJsonReaderProperties(text);
            EXPECT_FALSE(problem) << depth << " " << open;
        }
    }
}
