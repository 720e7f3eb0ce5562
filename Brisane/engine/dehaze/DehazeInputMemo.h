#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/engine/dehaze/DehazeEvidenceCache.h"
#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/platform/Rect.h"

namespace brisane {

// What the image a dehaze works on is made of: the source bitmap, the recipe up to that dehaze
// and the detail scale (its evidence key: frameDehazeEvidenceKey for the frame's,
// layerDehazeEvidenceKey for a layer's), the analysis the base inversion reads, and the frame
// rectangle of the render (the depth maps are made over it). Equal keys whose source still
// lives mean equal pixels.
struct DehazeInputKey {
    DehazeEvidenceCacheKey upstream;
    std::optional<NegativeAutoAnalysis> analysis;
    std::optional<Rect> frameRect;

    friend bool operator==(const DehazeInputKey&, const DehazeInputKey&) = default;
};

// What the image given to a step of the chain is, when it is the source bitmap named by the
// render's source identity through the chain's earlier steps under the recipe and `analysis`:
// only such an image's dehaze input is kept.
struct SourceConversion {
    std::optional<NegativeAutoAnalysis> analysis;
};

// The dehaze inputs kept across renders: the image a dehaze works on (the frame's, or a layer's),
// rendered into memory, and its depth maps. Everything up to the dehaze, the maps included, is
// most of a heavy edit's render, and a drag of a slider that acts later (the grading, the dehaze
// amount, a later layer) does not change it: such a re-render reads both from here. One image
// is kept per scope of the chain (the frame's dehaze, each layer's: the key's scope index): an
// image made for a scope replaces the one kept for it, which is let go before the new one is
// rendered, so a drag of a slider before the dehaze holds no more memory than without the memo,
// but for the image the frame's colour stages start from (colourStart) during a drag of one of
// them: one image more (32 MB at 2 megapixels) for a render that no longer converts the source.
// At most `capacity` scopes are kept (the least recently used dropped first), each image of at
// most `largestArea` pixels (the previews; a full-size export would hold hundreds of megabytes).
// Thread-safe: each operation holds the memo's lock, which is never held while pixels are
// rendered.
class DehazeInputMemo {
public:
    static constexpr std::size_t capacity = 4;  // the frame's and three layers'

    static constexpr std::int64_t largestArea = 2048 * 2048;

    DehazeInputMemo() = default;
    DehazeInputMemo(const DehazeInputMemo&) = delete;
    DehazeInputMemo& operator=(const DehazeInputMemo&) = delete;

    // The image kept under `key` while its source lives; otherwise `keep()` (the image rendered
    // into memory) in place of the image kept for the key's scope, stored under the key when its
    // extent has at most largestArea pixels.
    RenderImage keptImage(const DehazeInputKey& key, const std::function<RenderImage()>& keep);

    // The depth maps kept with the image of `key` for the same airlight; otherwise `make()`,
    // kept with that image when it is still here.
    RenderImage depthMaps(const DehazeInputKey& key, const std::array<double, 3>& airlight,
                          const std::function<RenderImage()>& make);

    // The image the frame's colour stages start from (frameColourStartKey), for a frame whose
    // dehaze input is made again: a drag of exposure, of a colour slider, of the tone curve, of
    // texture or of clarity changes that input on every render, but not this image, which the
    // render then reads instead of converting the source again. It is kept only when two renders
    // in a row ask for it under the same key (`keep()` rendering it into memory), so a drag of a
    // slider before the colour stages never pays for keeping one; one is kept at a time, and none
    // for an `extent` (the image's) of more than largestArea pixels. Null when none is kept for
    // the key: the caller renders from the source as it was.
    RenderImage colourStart(const DehazeInputKey& key, const PixelRect& extent, const std::function<RenderImage()>& keep);

    std::size_t entryCount() const;
    void clear();

private:
    struct Maps {
        std::array<double, 3> airlight{};
        RenderImage image;
    };
    struct Entry {
        DehazeInputKey key;
        RenderImage kept;
        std::optional<Maps> maps;
        std::uint64_t lastUse = 0;
    };

    struct Start {
        DehazeInputKey key;
        RenderImage image;  // null while only asked for once
    };

    Entry* find(const DehazeInputKey& key);

    mutable std::mutex lock_;
    std::vector<Entry> entries_;
    std::optional<Start> start_;
    std::uint64_t clock_ = 0;
};

}  // namespace brisane
