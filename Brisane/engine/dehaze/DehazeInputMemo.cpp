/*
 * Keeps rendered dehaze inputs, their depth maps and one colour-stage start image in memory
 * between renders. Each lookup checks under the lock, releases it to run the caller's render
 * callback, then locks again to store, so the state may have changed in between. Depth maps attach
 * to an entry that keptImage stored earlier; without one they are returned but not kept.
 */
#include "Brisane/engine/dehaze/DehazeInputMemo.h"

#include <algorithm>

namespace brisane {

namespace {

// Whether an image kept under `kept` is the one `key` asks for: the same key, its source and
// masks still the same bitmaps.
bool sameImage(const DehazeInputKey& kept, const DehazeInputKey& key)
{
    return kept == key && kept.upstream.liveMatches(key.upstream);
}

bool keepable(const PixelRect& extent)
{
    return !extent.isInfinite() && extent.area() <= DehazeInputMemo::largestArea;
}

}  // namespace

// The caller must already hold lock_, which is not recursive. The pointer is into the vector, so
// it is good only until entries_ changes or the lock is released.
DehazeInputMemo::Entry* DehazeInputMemo::find(const DehazeInputKey& key)
{
    for (Entry& entry : entries_)
        if (sameImage(entry.key, key))
            return &entry;
    return nullptr;
}

RenderImage DehazeInputMemo::keptImage(const DehazeInputKey& key, const std::function<RenderImage()>& keep)
{
    // Entries of the key's scope are replaced; those whose source is gone can never be found again.
    auto replaced = [&](const Entry& entry) {
        return entry.key.upstream.scopeIndex == key.upstream.scopeIndex || !entry.key.upstream.sourceIdentity.isAlive();
    };
    {
        std::lock_guard guard(lock_);
        if (Entry* entry = find(key)) {
            entry->lastUse = ++clock_;
            return entry->kept;
        }
        std::erase_if(entries_, replaced);
        if (start_ && !start_->key.upstream.sourceIdentity.isAlive())
            start_.reset();
    }
    RenderImage kept = keep();
    if (kept.isNull() || !keepable(kept.extent()))
        return kept;
    std::lock_guard guard(lock_);
    // Erased a second time because another thread may have stored an entry for this scope while
    // keep() ran unlocked.
    std::erase_if(entries_, replaced);
    // With last uses 3, 7, 5 and 9, a fifth scope evicts the entry at 3.
    if (entries_.size() >= capacity)
        entries_.erase(std::min_element(entries_.begin(), entries_.end(),
                                        [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; }));
    entries_.push_back(Entry{key, kept, std::nullopt, ++clock_});
    return kept;
}

RenderImage DehazeInputMemo::depthMaps(const DehazeInputKey& key, const std::array<double, 3>& airlight,
                                       const std::function<RenderImage()>& make)
{
    {
        std::lock_guard guard(lock_);
        if (Entry* entry = find(key); entry && entry->maps && entry->maps->airlight == airlight)
            return entry->maps->image;
    }
    RenderImage maps = make();
    std::lock_guard guard(lock_);
    // Searched afresh, since the entry found before make() may have been erased or moved
    // meanwhile.
    if (Entry* entry = find(key))
        entry->maps = Maps{airlight, maps};
    return maps;
}

RenderImage DehazeInputMemo::colourStart(const DehazeInputKey& key, const PixelRect& extent,
                                         const std::function<RenderImage()>& keep)
{
    if (!keepable(extent))
        return {};
    {
        std::lock_guard guard(lock_);
        const bool same = start_ && sameImage(start_->key, key);
        if (same && !start_->image.isNull())
            return start_->image;
        if (!same) {
            // The first call for a key only records it and returns null, the second renders and
            // stores, the third reads the stored image.
            start_ = Start{key, RenderImage()};  // the image kept for another key let go of
            return {};
        }
    }
    RenderImage kept = keep();
    if (kept.isNull())
        return kept;
    std::lock_guard guard(lock_);
    // If another key took the slot during keep(), the image is returned without being stored.
    if (start_ && start_->key == key)
        start_->image = kept;
    return kept;
}

std::size_t DehazeInputMemo::entryCount() const
{
    std::lock_guard guard(lock_);
    return entries_.size();
}

void DehazeInputMemo::clear()
{
    std::lock_guard guard(lock_);
    entries_.clear();
    start_.reset();
}

}  // namespace brisane
