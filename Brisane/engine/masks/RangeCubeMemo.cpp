/*
 * Keeps range-mask lattices by key in a small map guarded by one mutex, with a counter standing in
 * for time. Hits and stores stamp their entry from that counter, and a store over capacity scans
 * the stamps for the smallest. The inspection methods take the lock but leave the stamps alone.
 */
#include "Brisane/engine/masks/RangeCubeMemo.h"


namespace brisane {

std::optional<RangeCubeKey::Membership> RangeCubeKey::membershipFromRawValue(std::uint8_t raw)
{
    // Relies on the enumerators running from 0 without gaps and on colorV2 being the largest: 4
    // gives colorV2, 5 gives none.
    if (raw > std::uint8_t(Membership::colorV2))
        return std::nullopt;
    return Membership(raw);
}

std::size_t RangeCubeKeyHash::operator()(const RangeCubeKey& key) const noexcept
{
    // FNV-1a over the four fields, in order.
    std::uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](std::uint64_t value) {
        for (int i = 0; i < 8; ++i) {
            hash ^= (value >> (8 * i)) & 0xff;
            hash *= 1099511628211ull;
        }
    };
    mix(std::uint64_t(key.membership));
    mix(key.encodedLattice ? 1 : 0);
    mix(std::uint64_t(std::uint32_t(key.dimension)));
    for (std::uint64_t word : key.words)
        mix(word);
    return std::size_t(hash);
}

RangeLattice RangeCubeMemo::cachedCube(const RangeCubeKey& key)
{
    std::lock_guard guard(lock_);
    auto found = entries_.find(key);
    if (found == entries_.end())
        return nullptr;
    // A hit advances the clock; the miss above returns before it moves.
    found->second.lastUse = ++clock_;
    return found->second.cube;
}

void RangeCubeMemo::storeCube(RangeLattice cube, const RangeCubeKey& key)
{
    std::lock_guard guard(lock_);
    entries_[key] = Entry{std::move(cube), ++clock_};
    while (entries_.size() > capacity) {
        auto oldest = entries_.end();
        for (auto entry = entries_.begin(); entry != entries_.end(); ++entry)
            if (!(entry->first == key) && (oldest == entries_.end() || entry->second.lastUse < oldest->second.lastUse))
                oldest = entry;
        // The entry just stored is the only one left, so stop rather than erase end().
        if (oldest == entries_.end())
            break;
        entries_.erase(oldest);
    }
}

std::size_t RangeCubeMemo::entryCount() const
{
    std::lock_guard guard(lock_);
    return entries_.size();
}

std::uint64_t RangeCubeMemo::clock() const
{
    std::lock_guard guard(lock_);
    return clock_;
}

bool RangeCubeMemo::contains(const RangeCubeKey& key) const
{
    std::lock_guard guard(lock_);
    return entries_.count(key) != 0;
}

}  // namespace brisane
