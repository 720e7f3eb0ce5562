#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Brisane/analysis/CountedCodeMedian.h"

using namespace brisane;

namespace {

// Every code's value, and how often each listed code is counted.
struct Counted {
    std::vector<double> values = std::vector<double>(65536, -1.0);
    std::vector<std::uint32_t> counts = std::vector<std::uint32_t>(65536, 0);
    std::vector<std::uint16_t> codes;
    std::size_t total = 0;

    void add(std::uint16_t code, double value, std::uint32_t count)
    {
        codes.push_back(code);
        values[code] = value;
        counts[code] = count;
        total += count;
    }

    // The plain selection: every pixel's value, element `place` of their ascending order.
    double selected(std::size_t place) const
    {
        std::vector<double> all;
        for (const std::uint16_t code : codes)
            all.insert(all.end(), counts[code], values[code]);
        std::nth_element(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(place), all.end());
        return all[place];
    }
};

Counted falling(int codeCount)
{
    Counted counted;
    for (int k = 0; k < codeCount; ++k)
        counted.add(static_cast<std::uint16_t>(3 * k + 1), std::pow(1.0 - k / double(codeCount), 0.6),
                    static_cast<std::uint32_t>(1 + (k * 7) % 5));
    return counted;
}

}  // namespace

// The median of counted codes is the plain selection's, whether the values fall with the code
// (walked by the counts), fall with ties, or do not fall (selected among every value), at every
// place from the first to the last.
TEST(CountedCodeMedian, EqualsTheSelectionAmongEveryValue)
{
    struct Row {
        const char* name;
        Counted counted;
    };
    std::vector<Row> rows;
    rows.push_back({"one code", {}});
    rows.back().counted.add(40000, 0.25, 3);
    rows.push_back({"falling values", falling(200)});
    Counted ties;
    for (int k = 0; k < 60; ++k)
        ties.add(static_cast<std::uint16_t>(100 + k), k < 20 ? 1.0 : k < 45 ? 0.5 - k / 1000.0 : 0.0,
                 static_cast<std::uint32_t>(1 + k % 3));
    rows.push_back({"falling with equal values (clamped ends)", ties});
    Counted rising;
    for (int k = 0; k < 150; ++k)
        rising.add(static_cast<std::uint16_t>(2 * k), k / 150.0, static_cast<std::uint32_t>(1 + k % 4));
    rows.push_back({"rising values", rising});
    Counted oneOutOfOrder = falling(120);
    oneOutOfOrder.values[oneOutOfOrder.codes[60]] = 0.99;
    rows.push_back({"one value out of the falling order", oneOutOfOrder});
    Counted uncounted = falling(90);
    for (std::size_t k = 0; k < uncounted.codes.size(); k += 3) {
        uncounted.total -= uncounted.counts[uncounted.codes[k]];
        uncounted.counts[uncounted.codes[k]] = 0;
    }
    rows.push_back({"held codes no pixel chose", uncounted});

    for (const Row& row : rows) {
        const Counted& c = row.counted;
        for (std::size_t place : {std::size_t{0}, c.total / 3, c.total / 2, c.total - 1})
            EXPECT_EQ(countedCodeMedian(c.codes, c.counts.data(), c.values.data(), place), c.selected(place))
                << row.name << ", place " << place;
    }
}
