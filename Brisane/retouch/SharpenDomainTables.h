#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "Brisane/model/FilmType.h"
#include "Brisane/retouch/SharpenDomain.h"

namespace brisane {

struct NegativeAutoAnalysis;

// The four mappings of the sharpen domain (see SharpenDomain).
enum class SharpenDomainTableKind { encodedForward, encodedInverse, linearForward, linearInverse };

// Tables shared by their users without a copy; never changed once made.
using SharedChannelTables = std::shared_ptr<const SharpenDomain::ChannelTables>;

// The tables of `kind` for the analysis and film type, computed now (three times 65,536
// mappings spread over the processors).
SharpenDomain::ChannelTables builtSharpenDomainTables(SharpenDomainTableKind kind, const NegativeAutoAnalysis& analysis,
                                                      FilmType filmType);

// The last few tables built per kind, kept for reuse. A table depends only on the points of the
// three channels the film type picks (tWhite, tBase and the exponent of each), never on an image,
// so those nine numbers are its key. Keys are compared exactly: −0 and +0 are told apart (an
// exponent of −0 inverts to −∞) and a NaN never matches, so a table with a NaN in its key is
// built for its caller and not kept. Safe to use from any thread; a missing table is built
// outside the lock, so two callers that miss at once may both build it.
class SharpenDomainTableCache {
public:
    static constexpr std::size_t defaultTablesPerKind = 4;

    explicit SharpenDomainTableCache(std::size_t tablesPerKind = defaultTablesPerKind);

    SharedChannelTables tables(SharpenDomainTableKind kind, const NegativeAutoAnalysis& analysis, FilmType filmType);

    // The process-wide cache the sharpen domain's functions use.
    static SharpenDomainTableCache& shared();

private:
    using Key = std::array<double, 9>;
    struct Entry {
        Key key;
        SharedChannelTables tables;
    };
    static constexpr std::size_t kindCount = 4;

    std::size_t tablesPerKind_;
    std::mutex mutex_;
    std::array<std::vector<Entry>, kindCount> entries_;  // per kind, the most recently used first
};

}  // namespace brisane
