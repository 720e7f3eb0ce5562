#pragma once

// The colours one thread has already matched from one colour space into another, by their exact
// input values. Matching a pixel through a float transform or the sRGB curves costs a handful of
// pow calls (some 100 ns); images repeat many of their colours, so a colour met again is copied
// instead. The table is direct-mapped (a colour displaces the one in its slot) and on huge pages
// (its first touch in small pages would cost more than it saves). Since every colour is matched
// on its own, what comes out is exactly what the matching gives, whatever was met before.
// Include only from .cpp files: it brings in OpenCV.

#include <opencv2/core.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Brisane/platform/LargeMat.h"

namespace brisane {

// Below this many pixels in a drawing a memo costs more to clear than it saves.
constexpr std::int64_t colourMatchMemoFromPixels = std::int64_t(256) * 256;

template <typename Value>
class ColourMatchMemo {
public:
    ColourMatchMemo()
        : storage_(allocateLargeMat(1, int(slots * sizeof(Entry)), CV_8UC1, hugePageSize))
    {
        std::memset(storage_.data, 0, slots * sizeof(Entry));
        entries_ = reinterpret_cast<Entry*>(storage_.data);
    }

    // `count` colours of `components` (1 or 3) floats each into `count` matched triples at `out`.
    // The colours not met before go to `matchMany(colours, count, out)` in one call.
    template <typename MatchMany>
    void match(const float* colours, int components, std::size_t count, Value* out, MatchMany&& matchMany)
    {
        missColours_.clear();
        missIndex_.clear();
        for (std::size_t i = 0; i < count; ++i) {
            const float* colour = colours + i * std::size_t(components);
            const Key key = keyOf(colour, components);
            const Entry& entry = entries_[slotOf(key)];
            if (entry.used && sameKey(entry.key, key)) {
                std::copy(entry.value.begin(), entry.value.end(), out + 3 * i);
            } else {
                missIndex_.push_back(i);
                missColours_.insert(missColours_.end(), colour, colour + components);
            }
        }
        if (missIndex_.empty())
            return;
        missValues_.resize(3 * missIndex_.size());
        matchMany(missColours_.data(), missIndex_.size(), missValues_.data());
        for (std::size_t m = 0; m < missIndex_.size(); ++m) {
            const Value* value = &missValues_[3 * m];
            std::copy(value, value + 3, out + 3 * missIndex_[m]);
            const Key key = keyOf(&missColours_[m * std::size_t(components)], components);
            Entry& entry = entries_[slotOf(key)];
            entry.key = key;
            std::copy(value, value + 3, entry.value.begin());
            entry.used = 1;
        }
    }

private:
    using Key = std::array<std::uint32_t, 3>;
    struct Entry {
        Key key;
        std::uint32_t used;
        std::array<Value, 3> value;
    };
    static constexpr std::size_t slots = std::size_t(1) << 16;

    // Three comparisons (std::array's operator== became a memcmp call in the hot loop).
    static bool sameKey(const Key& a, const Key& b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

    static Key keyOf(const float* colour, int components)
    {
        Key key{};
        std::memcpy(key.data(), colour, sizeof(float) * std::size_t(components));
        return key;
    }

    static std::size_t slotOf(const Key& key)
    {
        std::uint32_t h = key[0] * 0x9E3779B1u ^ key[1] * 0x85EBCA77u ^ key[2] * 0xC2B2AE3Du;
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 13;
        return h & (slots - 1);
    }

    cv::Mat storage_;
    Entry* entries_ = nullptr;
    std::vector<float> missColours_;
    std::vector<Value> missValues_;
    std::vector<std::size_t> missIndex_;
};

}  // namespace brisane
