/*
 * Pins down the order of file names: digit runs compare by value, letters without case, and names
 * still equal after that by their exact text. Hand-written pairs and a sorted listing show the
 * visible behaviour. Random names then check the laws of a total order, which std::sort depends
 * on: a comparison that breaks them makes its behaviour undefined.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Brisane/platform/FileNameOrder.h"

using brisane::naturalCompare;
using brisane::naturalCompareIgnoringTies;
using brisane::naturalLess;

namespace {

// Reduces a result to -1, 0 or 1, so that the tests rely on the sign of a comparison and not on
// its size.
int sign(int v)
{
    return (v > 0) - (v < 0);
}

}  // namespace

TEST(FileNameOrder, ComparesDigitRunsByValueAndLettersWithoutCase)
{
    // Plain text order would put "frame 10" before "frame 2", because '1' sorts before '2'; by
    // value 2 < 10, so the expected sign is -1.
    struct Row {
        const char* name;
        const char* a;
        const char* b;
        int expected;  // sign of naturalCompare(a, b)
    } rows[] = {
        {"numbers by value", "frame 2", "frame 10", -1},
        {"numbers by value, reversed", "frame 10", "frame 2", 1},
        {"equal", "frame 2", "frame 2", 0},
        {"case ignored before the tie", "Frame 2", "frame 10", -1},
        {"case ignored for letters", "apple", "Banana", -1},
        {"leading zeros by value", "frame 007", "frame 8", -1},
        {"leading zeros by value, larger", "frame 010", "frame 9", 1},
        {"several runs", "roll 2 frame 10", "roll 2 frame 9", 1},
        {"first run decides", "roll 10 frame 1", "roll 9 frame 99", 1},
        {"prefix first", "frame", "frame 1", -1},
        {"empty first", "", "a", -1},
        {"long digit runs beyond 64 bits", "x 123456789012345678901234567890", "x 123456789012345678901234567891", -1},
        {"zero run", "img0", "img00a", -1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(sign(naturalCompare(row.a, row.b)), row.expected) << row.name;
}

TEST(FileNameOrder, TiesAreBrokenByTheExactText)
{
    // Case and leading zeros don't count here, so these pairs are equal; the full comparison below
    // must still tell them apart.
    EXPECT_EQ(naturalCompareIgnoringTies("IMG_1.jpg", "img_1.JPG"), 0);
    EXPECT_EQ(naturalCompareIgnoringTies("frame 007", "frame 7"), 0);
    EXPECT_NE(naturalCompare("IMG_1.jpg", "img_1.JPG"), 0);
    EXPECT_NE(naturalCompare("frame 007", "frame 7"), 0);
    // The tie-break has to be antisymmetric too, or the order of such a pair would depend on which
    // name came first.
    EXPECT_EQ(sign(naturalCompare("IMG_1.jpg", "img_1.JPG")), -sign(naturalCompare("img_1.JPG", "IMG_1.jpg")));
}

TEST(FileNameOrder, SortsAFolderListing)
{
    std::vector<std::string> names{"scan 10.tif", "Scan 9.tif", "scan 1.tif", "scan 100.tif", "scan 01.tif",
                                   "roll b.tif", "Roll A.tif"};
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return naturalLess(a, b); });
    // "scan 01" and "scan 1" have the same value, so the text decides, '0' before '1'. "Scan 9"
    // falls between 1 and 10 despite its capital.
    EXPECT_EQ(names, (std::vector<std::string>{"Roll A.tif", "roll b.tif", "scan 01.tif", "scan 1.tif", "Scan 9.tif",
                                               "scan 10.tif", "scan 100.tif"}));
}

TEST(FileNameOrder, IsATotalOrder)
{
    // Random names over an alphabet that mixes digits, zeros, letters of both cases and
    // punctuation on either side of the digits in ASCII.
    const std::string alphabet = "0012 9aAbB-._~";
    // A fixed seed repeats the same engine output on each run, so a failure can be reproduced.
    std::mt19937 random(20261214);
    std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
    // Names of zero to six characters include the empty one and make near ties and duplicates
    // likely.
    std::uniform_int_distribution<int> length(0, 6);
    std::vector<std::string> names;
    for (int i = 0; i < 120; ++i) {
        std::string name;
        for (int n = length(random); n > 0; --n)
            name += alphabet[letter(random)];
        names.push_back(name);
    }
    for (const auto& a : names) {
        EXPECT_EQ(naturalCompare(a, a), 0);
        for (const auto& b : names) {
            int ab = sign(naturalCompare(a, b));
            // Swapping the arguments must flip the sign. ASSERT ends the test at the first broken
            // pair instead of reporting thousands.
            ASSERT_EQ(ab, -sign(naturalCompare(b, a))) << '"' << a << "\" vs \"" << b << '"';
            // Zero is reserved for identical text; duplicates in the list are allowed for.
            if (ab == 0) {
                ASSERT_EQ(a, b);
            }
            // Transitivity over all triples, 120³ = 1,728,000 combinations: a < b and b < c must
            // give a < c.
            for (const auto& c : names) {
                if (ab < 0 && naturalCompare(b, c) < 0) {
                    ASSERT_LT(naturalCompare(a, c), 0) << '"' << a << "\" < \"" << b << "\" < \"" << c << '"';
                }
            }
        }
    }
}
