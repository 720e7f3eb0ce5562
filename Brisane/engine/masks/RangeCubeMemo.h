#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace brisane {

// The lattice of a range mask: dimension³ points of four floats (m, m, m, 1), red index
// fastest, then green, then blue. Shared, never written once built.
using RangeLattice = std::shared_ptr<const std::vector<float>>;

// Everything a range-mask lattice depends on: which membership function it holds, how its
// coordinates are laid out, and the parameters of the range definition as 64-bit words (the
// bit patterns of the numbers, with counts in front of every list). Lattices depend only on
// this, never on an image, so equal definitions in any layer or frame share one lattice.
struct RangeCubeKey {
    enum class Membership : std::uint8_t {
        luminanceV1 = 0,
        luminanceV2 = 1,
        luminanceV3 = 2,
        colorV1 = 3,
        colorV2 = 4,
    };
    // The membership of a stored raw value; none for any other value.
    static std::optional<Membership> membershipFromRawValue(std::uint8_t raw);

    Membership membership = Membership::luminanceV1;
    bool encodedLattice = false;  // false: coordinates are linear RGB; true: sRGB-encoded values
    int dimension = 0;            // 33 for linear lattices, 49 for encoded ones
    std::vector<std::uint64_t> words;

    friend bool operator==(const RangeCubeKey&, const RangeCubeKey&) = default;
};

struct RangeCubeKeyHash {
    std::size_t operator()(const RangeCubeKey& key) const noexcept;
};

// The engine's memo of range-mask lattices, at most `capacity` of them. Every lookup and store
// takes the next value of a use counter; a store that overfills the memo removes the least
// recently used lattice other than the one just stored. Thread-safe: each operation holds the
// memo's own lock for its whole duration, and lattices are built by the callers between a
// failed lookup and the store, without the lock (two renders missing on the same key both
// build, the later store replaces the earlier equal lattice).
class RangeCubeMemo {
public:
    static constexpr std::size_t capacity = 12;

    RangeCubeMemo() = default;
    RangeCubeMemo(const RangeCubeMemo&) = delete;
    RangeCubeMemo& operator=(const RangeCubeMemo&) = delete;

    // The lattice stored under `key`, marked as just used; null when there is none.
    RangeLattice cachedCube(const RangeCubeKey& key);
    // Stores (or replaces) the lattice under `key`, then evicts down to the capacity.
    void storeCube(RangeLattice cube, const RangeCubeKey& key);

    // For inspection.
    std::size_t entryCount() const;
    std::uint64_t clock() const;
    bool contains(const RangeCubeKey& key) const;

private:
    struct Entry {
        RangeLattice cube;
        std::uint64_t lastUse = 0;
    };

    mutable std::mutex lock_;
    std::unordered_map<RangeCubeKey, Entry, RangeCubeKeyHash> entries_;
    std::uint64_t clock_ = 0;
};

}  // namespace brisane
