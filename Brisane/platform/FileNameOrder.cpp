/*
 * Compares two names from left to right with an index into each. Where both indexes stand at a
 * digit, the whole runs are compared as numbers and passed together; elsewhere single bytes are
 * compared, with A to Z lowered. naturalCompare falls back on the exact text when this finds no
 * difference.
 */
#include "Brisane/platform/FileNameOrder.h"

#include <cstddef>

namespace brisane {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

char lowered(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares two digit runs by value: leading zeros are skipped, then the longer run is
// larger, then the digits decide.
int compareDigitRuns(std::string_view a, std::string_view b)
{
    auto skipZeros = [](std::string_view run) {
        std::size_t i = 0;
        // The last digit stays even if it is a zero, so "000" becomes "0" and not an empty run.
        while (i + 1 < run.size() && run[i] == '0')
            ++i;
        return run.substr(i);
    };
    std::string_view x = skipZeros(a);
    std::string_view y = skipZeros(b);
    // Nothing is converted to an integer, so a run of any length can't overflow. "007" against
    // "12" becomes "7" against "12", and the shorter one is smaller.
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    int digits = x.compare(y);
    return digits < 0 ? -1 : (digits > 0 ? 1 : 0);
}

std::string_view digitRunAt(std::string_view text, std::size_t start)
{
    std::size_t end = start;
    while (end < text.size() && isDigit(text[end]))
        ++end;
    return text.substr(start, end - start);
}

}  // namespace

int naturalCompareIgnoringTies(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::string_view runA = digitRunAt(a, i);
            std::string_view runB = digitRunAt(b, j);
            if (int order = compareDigitRuns(runA, runB); order != 0)
                return order;
            // Equal runs can differ in length, as "007" and "7" do, so each index moves by its own
            // run.
            i += runA.size();
            j += runB.size();
            continue;
        }
        // Unsigned, so that bytes above 127 sort after ASCII whether or not char is signed.
        unsigned char x = static_cast<unsigned char>(lowered(a[i]));
        unsigned char y = static_cast<unsigned char>(lowered(b[j]));
        if (x != y)
            return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

int naturalCompare(std::string_view a, std::string_view b)
{
    if (int order = naturalCompareIgnoringTies(a, b); order != 0)
        return order;
    int exact = a.compare(b);
    return exact < 0 ? -1 : (exact > 0 ? 1 : 0);
}

}  // namespace brisane
