// The mapping tables of the sharpen domain: every per-sample mapping (logarithms, powers,
// transfer curves) evaluated once per code, so an image pass is plain lookups; the tables built
// last are kept for the next call with the same channel points.

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/retouch/SharpenDomain.h"
#include "Brisane/retouch/SharpenDomainTables.h"

namespace brisane {

namespace {

constexpr double transmissionFloor = 1e-5;
constexpr double minimumRange = 0.05;
constexpr double defaultExponent = 0.6;
constexpr double defaultInverseExponent = 1.6666666666666667;
constexpr double blackLift = 0.12;
constexpr double blackScale = 0.88;
constexpr int tableSize = 65536;

// Written so that NaN counts as 0 (a comparison with NaN is false): the analysis is data.
double clamp01(double value) { return value > 0 ? (value < 1 ? value : 1.0) : 0.0; }

// A value in 0…1 as a 16-bit code: 0 when not above 0, else the nearest code (halves away
// from zero) of min(value, 1).
std::uint16_t codeOf(double value)
{
    if (!(value > 0))
        return 0;
    return std::uint16_t(std::round(std::min(value, 1.0) * 65535.0));
}

double srgbDecoded(double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); }
double srgbEncoded(double t) { return t <= 0.0031308 ? 12.92 * t : 1.055 * std::pow(t, 1.0 / 2.4) - 0.055; }

struct ChannelMapping {
    double tBase;
    double range;  // at least the minimum range
    double gamma;

    explicit ChannelMapping(const NegativeAutoAnalysis::ChannelPoints& points)
        : tBase(points.tBase),
          range(std::max(std::log10(points.tBase / std::max(points.tWhite, transmissionFloor)), minimumRange)),
          gamma(points.gammaOverride.value_or(defaultExponent))
    {
    }

    // Transmission → positive value (before the conversion to a code).
    double forward(double t) const
    {
        const double h = clamp01(std::log10(tBase / std::max(t, transmissionFloor)) / range);
        return (std::pow(h, gamma) - blackLift) / blackScale;
    }
    // Positive code → transmission.
    double inverse(int code, double exponent) const
    {
        const double g = clamp01(std::pow(code / 65535.0 * blackScale + blackLift, exponent));
        return clamp01(tBase * std::pow(10.0, -range * g));
    }
};

std::array<const NegativeAutoAnalysis::ChannelPoints*, 3> domainChannelPoints(const NegativeAutoAnalysis& analysis,
                                                                              FilmType filmType)
{
    if (filmType == FilmType::blackAndWhite)
        return {&analysis.luminance, &analysis.luminance, &analysis.luminance};
    return {&analysis.red, &analysis.green, &analysis.blue};
}

// Exactly the same numbers: equal, of the same sign (so −0 is not +0), and no NaN.
bool sameKey(const std::array<double, 9>& a, const std::array<double, 9>& b)
{
    for (std::size_t k = 0; k < a.size(); ++k)
        if (!(a[k] == b[k]) || std::signbit(a[k]) != std::signbit(b[k]))
            return false;
    return true;
}

// Three tables, entry c of channel k = entry(mapping of k, c), built in parallel.
template <typename Entry>
SharpenDomain::ChannelTables buildTables(const NegativeAutoAnalysis& analysis, FilmType filmType, Entry entry)
{
    const auto points = domainChannelPoints(analysis, filmType);
    SharpenDomain::ChannelTables tables;
    std::array<ChannelMapping, 3> mappings{ChannelMapping(*points[0]), ChannelMapping(*points[1]),
                                           ChannelMapping(*points[2])};
    for (auto& table : tables)
        table.resize(tableSize);
    constexpr int block = 4096;
    tbb::parallel_for(0, 3 * (tableSize / block), [&](int task) {
        const std::size_t channel = std::size_t(task / (tableSize / block));
        const int first = (task % (tableSize / block)) * block;
        for (int code = first; code < first + block; ++code)
            tables[channel][std::size_t(code)] = entry(mappings[channel], code);
    });
    return tables;
}

}  // namespace

SharpenDomain::ChannelTables builtSharpenDomainTables(SharpenDomainTableKind kind, const NegativeAutoAnalysis& analysis,
                                                      FilmType filmType)
{
    switch (kind) {
    case SharpenDomainTableKind::encodedForward:
        return buildTables(analysis, filmType, [](const ChannelMapping& mapping, int code) {
            return codeOf(mapping.forward(srgbDecoded(code / 65535.0)));
        });
    case SharpenDomainTableKind::encodedInverse:
        return buildTables(analysis, filmType, [](const ChannelMapping& mapping, int code) {
            return codeOf(srgbEncoded(mapping.inverse(code, 1.0 / mapping.gamma)));
        });
    case SharpenDomainTableKind::linearForward:
        return buildTables(analysis, filmType, [](const ChannelMapping& mapping, int code) {
            return codeOf(mapping.forward(code / 65535.0));
        });
    case SharpenDomainTableKind::linearInverse:
        return buildTables(analysis, filmType, [](const ChannelMapping& mapping, int code) {
            return codeOf(mapping.inverse(code, defaultInverseExponent));
        });
    }
    return {};
}

SharpenDomainTableCache::SharpenDomainTableCache(std::size_t tablesPerKind) : tablesPerKind_(tablesPerKind) {}

SharpenDomainTableCache& SharpenDomainTableCache::shared()
{
    static auto* const cache = new SharpenDomainTableCache;  // never destroyed: workers may map during exit
    return *cache;
}

SharedChannelTables SharpenDomainTableCache::tables(SharpenDomainTableKind kind, const NegativeAutoAnalysis& analysis,
                                                    FilmType filmType)
{
    Key key;
    const auto points = domainChannelPoints(analysis, filmType);
    for (std::size_t channel = 0; channel < 3; ++channel) {
        key[3 * channel] = points[channel]->tWhite;
        key[3 * channel + 1] = points[channel]->tBase;
        key[3 * channel + 2] = points[channel]->gammaOverride.value_or(defaultExponent);
    }
    std::vector<Entry>& entries = entries_[std::size_t(kind)];
    // The kept tables of the key, made the most recently used; none when not kept. The mutex is held.
    const auto kept = [&]() -> SharedChannelTables {
        const auto found =
            std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) { return sameKey(entry.key, key); });
        if (found == entries.end())
            return nullptr;
        std::rotate(entries.begin(), found, found + 1);
        return entries.front().tables;
    };
    {
        std::lock_guard lock(mutex_);
        if (SharedChannelTables tables = kept())
            return tables;
    }
    // Built without the lock: the build runs parallel tasks, and other kinds and keys stay served.
    auto built = std::make_shared<const SharpenDomain::ChannelTables>(builtSharpenDomainTables(kind, analysis, filmType));
    if (!sameKey(key, key) || tablesPerKind_ == 0)
        return built;
    std::lock_guard lock(mutex_);
    if (SharedChannelTables tables = kept())  // built meanwhile by another caller
        return tables;
    entries.insert(entries.begin(), Entry{key, std::move(built)});
    if (entries.size() > tablesPerKind_)
        entries.pop_back();
    return entries.front().tables;
}

SharpenDomain::ChannelTables SharpenDomain::encodedForwardLUTs(const NegativeAutoAnalysis& analysis, FilmType filmType)
{
    return *SharpenDomainTableCache::shared().tables(SharpenDomainTableKind::encodedForward, analysis, filmType);
}

SharpenDomain::ChannelTables SharpenDomain::encodedInverseLUTs(const NegativeAutoAnalysis& analysis, FilmType filmType)
{
    return *SharpenDomainTableCache::shared().tables(SharpenDomainTableKind::encodedInverse, analysis, filmType);
}

SharpenDomain::ChannelTables SharpenDomain::linearForwardLUTs(const NegativeAutoAnalysis& analysis, FilmType filmType)
{
    return *SharpenDomainTableCache::shared().tables(SharpenDomainTableKind::linearForward, analysis, filmType);
}

SharpenDomain::ChannelTables SharpenDomain::linearInverseLUTs(const NegativeAutoAnalysis& analysis, FilmType filmType)
{
    return *SharpenDomainTableCache::shared().tables(SharpenDomainTableKind::linearInverse, analysis, filmType);
}

}  // namespace brisane
