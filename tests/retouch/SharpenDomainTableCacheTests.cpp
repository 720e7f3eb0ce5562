/*
 * Checks the cache of sharpening tables against tables built directly by builtSharpenDomainTables.
 * SharpenDomainTableCache::tables takes a kind, an analysis and a film type and returns a shared
 * pointer: comparing pointers shows whether tables were reused, comparing what they point to shows
 * whether they are right. The tests cover requests that differ in a single point, the order in
 * which entries are dropped, points that are NaN, and four threads on one small cache.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/retouch/SharpenDomainTables.h"

using brisane::FilmType;
using brisane::NegativeAutoAnalysis;
using brisane::SharedChannelTables;
using brisane::SharpenDomain;
using brisane::SharpenDomainTableCache;
using Kind = brisane::SharpenDomainTableKind;

namespace {

// The order matters to the concurrent test, which uses the position in this array as its second
// index into the expected tables.
constexpr Kind everyKind[] = {Kind::encodedForward, Kind::encodedInverse, Kind::linearForward, Kind::linearInverse};

NegativeAutoAnalysis baseAnalysis()
{
    NegativeAutoAnalysis analysis;
    analysis.red = {0.01, 0.8, std::nullopt};
    analysis.green = {0.03, 0.75, std::nullopt};
    analysis.blue = {0.02, 0.9, 0.5};
    analysis.luminance = {0.05, 0.7, std::nullopt};
    return analysis;
}

SharpenDomain::ChannelTables fresh(Kind kind, const NegativeAutoAnalysis& analysis, FilmType filmType)
{
    // Goes past the cache, so it serves as the reference for what the cache returns.
    return brisane::builtSharpenDomainTables(kind, analysis, filmType);
}

}  // namespace

TEST(SharpenDomainTableCache, AnAnalysisThatDiffersInOnePointGetsItsOwnTables)
{
    // Each row asks for the base analysis's tables first, so a cache that missed the difference
    // would hand back the base's.
    struct Row {
        const char* name;
        Kind kind;
        void (*change)(NegativeAutoAnalysis&);
        FilmType filmType = FilmType::colorNegative;
        // May differ from filmType, so that the film type alone can be what tells the two requests
        // apart.
        FilmType baseFilmType = FilmType::colorNegative;
        bool baseExponentPlusZero = false;  // the base's blue exponent +0 instead of 0.5
    };
    const Row rows[] = {
        {"red tWhite", Kind::linearForward, [](NegativeAutoAnalysis& a) { a.red.tWhite = 0.011; }},
        {"green tBase", Kind::linearInverse, [](NegativeAutoAnalysis& a) { a.green.tBase = 0.76; }},
        {"blue exponent", Kind::encodedInverse, [](NegativeAutoAnalysis& a) { a.blue.gammaOverride = 0.55; }},
        {"blue exponent dropped", Kind::encodedForward, [](NegativeAutoAnalysis& a) { a.blue.gammaOverride.reset(); }},
        {"exponent −0 after +0 (inverts to −∞, not +∞)", Kind::encodedInverse,
         [](NegativeAutoAnalysis& a) { a.blue.gammaOverride = -0.0; }, FilmType::colorNegative,
         FilmType::colorNegative, true},
        {"luminance tWhite, black-and-white", Kind::linearForward,
         [](NegativeAutoAnalysis& a) { a.luminance.tWhite = 0.06; }, FilmType::blackAndWhite, FilmType::blackAndWhite},
        {"black-and-white after colour", Kind::encodedForward, [](NegativeAutoAnalysis&) {}, FilmType::blackAndWhite},
        {"colour after black-and-white", Kind::linearInverse, [](NegativeAutoAnalysis&) {}, FilmType::colorNegative,
         FilmType::blackAndWhite},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NegativeAutoAnalysis base = baseAnalysis();
        // +0 and −0 compare equal as doubles, yet 1 / +0 is +∞ and 1 / −0 is −∞, so their inverse
        // tables differ. A cache that compared exponents with == would hand back the base's
        // tables.
        if (row.baseExponentPlusZero)
            base.blue.gammaOverride = 0.0;
        NegativeAutoAnalysis changed = base;
        row.change(changed);
        const SharpenDomain::ChannelTables expected = fresh(row.kind, changed, row.filmType);
        // A precondition of the row: if both requests built equal tables, a cache that mixed them
        // up would go unnoticed.
        ASSERT_NE(expected, fresh(row.kind, base, row.baseFilmType)) << "the change must show in the tables";

        SharpenDomainTableCache cache;
        // Held until the end of the row, so the last check can compare the base's tables from
        // before and after the changed request.
        const SharedChannelTables before = cache.tables(row.kind, base, row.baseFilmType);
        EXPECT_EQ(*cache.tables(row.kind, changed, row.filmType), expected);
        EXPECT_EQ(*cache.tables(row.kind, base, row.baseFilmType), *before) << "and the base keeps its own";
    }
}

TEST(SharpenDomainTableCache, ReusesTablesAndKeepsOnlyTheLastFewPerKind)
{
    SharpenDomainTableCache cache(2);
    NegativeAutoAnalysis analyses[3] = {baseAnalysis(), baseAnalysis(), baseAnalysis()};
    analyses[1].red.tBase = 0.81;
    analyses[2].red.tBase = 0.82;
    const auto tables = [&](int k) { return cache.tables(Kind::linearForward, analyses[k], FilmType::colorNegative); };

    // Holding this pointer keeps the tables alive, so a later build cannot land at the same
    // address and the pointer comparisons below stay meaningful.
    const SharedChannelTables first = tables(0);
    EXPECT_EQ(*first, fresh(Kind::linearForward, analyses[0], FilmType::colorNegative)) << "cached equals fresh";
    EXPECT_EQ(tables(0), first) << "the same analysis again: the same tables, not a copy";
    NegativeAutoAnalysis otherLuminance = analyses[0];
    otherLuminance.luminance.tWhite = 0.2;
    EXPECT_EQ(cache.tables(Kind::linearForward, otherLuminance, FilmType::colorNegative), first)
        << "colour film does not read the luminance points";
    // The limit of 2 counts per kind as well: were this entry counted with the linear forward
    // ones, adding analysis 1 below would push analysis 0 out.
    EXPECT_NE(cache.tables(Kind::linearInverse, analyses[0], FilmType::colorNegative), first)
        << "each kind has its own tables";

    tables(1);
    // A hit also counts as a use: it makes analysis 1 the oldest, so analysis 2 replaces that one
    // and not analysis 0.
    EXPECT_EQ(tables(0), first) << "two fit";
    tables(2);  // the least recently used, analysis 1, goes
    EXPECT_EQ(tables(0), first);
    // The cache holds 2 and 0 at this point, with 2 the older. Building 1 drops 2, and building 2
    // again then drops 0.
    const SharedChannelTables rebuilt = tables(1);
    EXPECT_EQ(*rebuilt, fresh(Kind::linearForward, analyses[1], FilmType::colorNegative));
    EXPECT_NE(tables(2), nullptr);
    EXPECT_NE(tables(0), first) << "pushed out by 1 and 2, so built again";
    EXPECT_EQ(*first, *tables(0)) << "a table handed out outlives its place in the cache";
}

TEST(SharpenDomainTableCache, ANaNPointIsBuiltEachTimeAndNeverMatches)
{
    SharpenDomainTableCache cache;
    NegativeAutoAnalysis analysis = baseAnalysis();
    // NaN is unequal to itself, so a key that contains it cannot match even its own entry.
    analysis.green.tWhite = std::numeric_limits<double>::quiet_NaN();
    for (Kind kind : everyKind) {
        const SharedChannelTables first = cache.tables(kind, analysis, FilmType::colorNegative);
        // The entries are integer codes, so two builds from the same NaN still compare equal.
        EXPECT_EQ(*first, fresh(kind, analysis, FilmType::colorNegative));
        EXPECT_NE(cache.tables(kind, analysis, FilmType::colorNegative), first);
    }
    const NegativeAutoAnalysis plain = baseAnalysis();
    EXPECT_EQ(*cache.tables(Kind::linearForward, plain, FilmType::colorNegative),
              fresh(Kind::linearForward, plain, FilmType::colorNegative))
        << "the NaN key is not handed out for another analysis";
}

TEST(SharpenDomainTableCache, ConcurrentCallersGetTheirOwnAnalysesTables)
{
    // Four analyses and every kind from four threads, each in its own order, through a cache
    // too small for all of them: hits, misses, evictions and simultaneous builds interleave.
    std::vector<NegativeAutoAnalysis> analyses(4, baseAnalysis());
    analyses[1].red.tWhite = 0.012;
    analyses[2].blue.gammaOverride = 0.45;
    analyses[3].luminance.tBase = 0.72;  // read as black-and-white below
    const auto filmTypeOf = [](std::size_t a) { return a == 3 ? FilmType::blackAndWhite : FilmType::colorNegative; };
    // Filled before the threads start and only read by them, so it needs no lock.
    std::vector<std::vector<SharpenDomain::ChannelTables>> expected(analyses.size());
    for (std::size_t a = 0; a < analyses.size(); ++a)
        for (Kind kind : everyKind)
            expected[a].push_back(fresh(kind, analyses[a], filmTypeOf(a)));

    // Two places per kind for four analyses, so entries keep being pushed out while other threads
    // ask for them.
    SharpenDomainTableCache cache(2);
    constexpr int threadCount = 4, rounds = 2;
    const int calls = int(analyses.size() * std::size(everyKind));
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            for (int call = 0; call < rounds * calls; ++call) {
                // The factor 2t + 1 is odd and there are 16 combinations, so 16 calls in a row
                // visit each one once. Thread 1 starts 1, 4, 7, 10; pick 7 is analysis 1 with kind
                // 3.
                const int pick = (call * (2 * t + 1) + t) % calls;  // a permutation per thread
                const std::size_t a = std::size_t(pick) / std::size(everyKind);
                const std::size_t k = std::size_t(pick) % std::size(everyKind);
                // The returned pointer lives until the comparison ends, so an eviction by another
                // thread cannot free the tables in between.
                if (*cache.tables(everyKind[k], analyses[a], filmTypeOf(a)) != expected[a][k])
                    ++wrong;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
