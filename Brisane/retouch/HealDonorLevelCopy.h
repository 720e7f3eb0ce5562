#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "Brisane/model/HealSpot.h"

namespace brisane {

// Reusable scratch memory of the donor copy: numbered slots, each holding one block that grows
// when a spot asks for more than it holds and is reused otherwise. One scratch serves every donor
// spot of a stretch of buffered runs, so a run of equal spots allocates once.
class DonorScratch {
public:
    static constexpr int slotCount = 14;

    DonorScratch() = default;
    ~DonorScratch();
    DonorScratch(const DonorScratch&) = delete;
    DonorScratch& operator=(const DonorScratch&) = delete;

    // Slot `slot` as `count` elements of T (float or double), uninitialised: the block is replaced
    // by a larger one (at least one element) when it holds fewer, otherwise reused.
    template <typename T>
    T* buffer(int slot, std::size_t count)
    {
        return static_cast<T*>(block(slot, std::max<std::size_t>(count, 1) * sizeof(T)));
    }

    std::size_t capacityBytes(int slot) const { return capacities_[std::size_t(slot)]; }
    int allocationCount() const { return allocations_; }

private:
    void* block(int slot, std::size_t bytes);

    std::array<void*, slotCount> buffers_{};
    std::array<std::size_t, slotCount> capacities_{};
    int allocations_ = 0;
};

// Statistics of the valid pixels of the band r … 1.75 r around a donor spot (w = band weight, z =
// 16-bit value, u and v = position relative to the centre in units of r).
struct DonorBandPool {
    double weight = 0;         // Σ w over valid band pixels
    double inFrameWeight = 0;  // Σ w over every band pixel inside the image, valid or not
    double uSum = 0, vSum = 0;
    double uuSum = 0, uvSum = 0, vvSum = 0;
    double zSums[3] = {0, 0, 0};
    double uzSums[3] = {0, 0, 0}, vzSums[3] = {0, 0, 0};
    static constexpr double infinity = std::numeric_limits<double>::infinity();
    double low[3] = {infinity, infinity, infinity};      // smallest z per channel
    double high[3] = {-infinity, -infinity, -infinity};  // largest z per channel

    void add(double w, double u, double v, const std::uint16_t* pixel);
};

// The level plane z = a + bu · u + bv · v per channel and how much of it a donor spot uses.
struct DonorGradientPlane {
    double confidence = 0;
    double a[3] = {0, 0, 0}, bu[3] = {0, 0, 0}, bv[3] = {0, 0, 0};
};

// The weighted least-squares plane of the band and its confidence: full only when at least 95 %
// of the band weight is valid, the band surrounds the spot evenly (smallest eigenvalue of the
// positions' covariance at least 3/4 of their spread) and the spot is small (radius below 0.78 %
// of the width; none from 1.94 %). The intercept stays within the band's range and the slopes are
// scaled down so that 1.5 r of slope fits in the headroom left. Confidence 0: no plane.
DonorGradientPlane donorGradientPlane(const DonorBandPool& pool, double r, double width);

// The donor engine "heal-donor-level-v1": heals one spot inside a 16-bit RGBA buffer (rows of
// width × 4 samples, top row first) by copying the texture of a nearby donor area and placing it
// on the local level of the spot's surroundings.
//
// With c the centre, r = max(1.5, radius · W), l = 1.5 r and the donor offset o (the spot's, or
// 3.6 r toward the image centre on each axis when both are 0, limited so that the donor disc of
// radius l lies in the image): low-frequency planes of the target and of the donor are gathered on
// a grid of cells of about r / 4 pixels with the spot's neighbourhood softly removed and smoothed
// by three box passes; two outlier passes over samples around the spot clean the target level; a
// band from r to 1.75 r gives the level (and, for small spots with an even, mostly valid band, a
// gradient plane); each patch pixel becomes level + (donor − donor level), less the mean detail
// inside r, feathered from 1 inside r to 0 at l. Only red, green and blue of the patch box change;
// every donor pixel is read before any spot pixel is written. A spot whose geometry is unusable
// (non-finite numbers, no room for a donor, a zero offset, an empty patch) changes nothing.
void bakeDonorSpot(const HealSpot& spot, std::uint16_t* rgba, int width, int height, DonorScratch& scratch);

}  // namespace brisane
