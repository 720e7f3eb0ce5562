/*
 * Decodes Help images on a serial queue and keeps the recently used ones. imageBox() looks in the
 * cache first; on a miss it decodes on the queue, then stores the result. The cache pairs a map
 * from file to entry with a list in order of use, and each entry holds its position in that list,
 * so both must change together.
 */
#include "app/help/HelpImageLoader.h"

#include "app/platform/QueueCall.h"

#include "Brisane/platform/SerialQueue.h"

#include <QImageReader>

namespace quessel {

HelpImageCache::HelpImageCache(std::size_t countLimit, std::int64_t costLimit)
    : countLimit_(countLimit)
    , costLimit_(costLimit)
{
}

std::int64_t HelpImageCache::costOf(const HelpImageBox& box)
{
    return static_cast<std::int64_t>(box.raster.bytesPerLine()) * box.raster.height();
}

HelpImageBoxRef HelpImageCache::find(const QString& file)
{
    auto found = entries_.find(file);
    if (found == entries_.end())
        return nullptr;
    uses_.splice(uses_.begin(), uses_, found->second.use);
    return found->second.box;
}

void HelpImageCache::insert(const QString& file, HelpImageBoxRef box)
{
    // Taken out first so that the old cost is not counted twice; with a null box the call ends as
    // a plain removal.
    remove(file);
    if (!box)
        return;
    const std::int64_t cost = costOf(*box);
    uses_.push_front(file);
    entries_[file] = Entry{std::move(box), cost, uses_.begin()};
    totalCost_ += cost;
    // The new entry is at the front, so it goes last, and only when it breaks a limit alone.
    while (!uses_.empty() && (entries_.size() > countLimit_ || totalCost_ > costLimit_))
        remove(uses_.back());
}

void HelpImageCache::remove(const QString& file)
{
    auto found = entries_.find(file);
    if (found == entries_.end())
        return;
    totalCost_ -= found->second.cost;
    // During eviction `file` is the string in this very list node, so nothing may read it from
    // here on.
    uses_.erase(found->second.use);
    entries_.erase(found);
}

HelpImageBoxRef decodeHelpImage(const QString& file)
{
    QImageReader reader(file);
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull())
        return nullptr;
    // Read before the image is moved from.
    const QSize size = image.size();
    return std::make_shared<const HelpImageBox>(HelpImageBox{std::move(image), size});
}

brisane::SerialQueue& helpImageQueue()
{
    static brisane::SerialQueue queue("com.quessel.help-images");
    return queue;
}

HelpImageLoader& HelpImageLoader::shared()
{
    static HelpImageLoader loader(helpImageQueue());
    return loader;
}

HelpImageLoader::HelpImageLoader(brisane::SerialQueue& queue, Decoder decode, HelpImageCache cache)
    : queue_(queue)
    , decode_(std::move(decode))
    , cache_(std::move(cache))
{
}

Task<HelpImageBoxRef> HelpImageLoader::imageBox(QString file)
{
    if (HelpImageBoxRef cached = cache_.find(file))
        co_return cached;
    // A named lambda: g++ 12 destroys a lambda temporary written inside a co_await operand twice.
    auto decode = [decoder = decode_, file] { return decoder(file); };
    HelpImageBoxRef box = co_await onQueue(queue_, std::move(decode));
    if (box)
        cache_.insert(file, box);
    co_return box;
}

}  // namespace quessel
