#pragma once

#include "app/platform/Task.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>

namespace brisane {
class SerialQueue;
}

namespace quessel {

// One decoded Help image at full size. Immutable and shared: the cache and every view showing
// it hold it, so dropping it from the cache never frees an image in use.
struct HelpImageBox {
    QImage raster;
    QSize size;  // in pixels
};
using HelpImageBoxRef = std::shared_ptr<const HelpImageBox>;

// The decoded images kept for later requests, the least recently used dropped first once there
// are more than `countLimit` of them or they cost more than `costLimit` bytes together (an image
// costs bytes per line × height). An image above the byte limit alone is not kept. Main thread.
class HelpImageCache {
public:
    static constexpr std::size_t defaultCountLimit = 16;
    static constexpr std::int64_t defaultCostLimit = 100'663'296;  // 96 MiB

    explicit HelpImageCache(std::size_t countLimit = defaultCountLimit, std::int64_t costLimit = defaultCostLimit);

    // The image of a file, now the most recently used; none when it is not kept.
    HelpImageBoxRef find(const QString& file);
    // Keeps the image of a file, in place of any earlier one.
    void insert(const QString& file, HelpImageBoxRef box);
    bool contains(const QString& file) const { return entries_.count(file) > 0; }
    std::size_t count() const { return entries_.size(); }
    std::int64_t totalCost() const { return totalCost_; }
    static std::int64_t costOf(const HelpImageBox& box);

private:
    struct Entry {
        HelpImageBoxRef box;
        std::int64_t cost = 0;
        std::list<QString>::iterator use;
    };
    void remove(const QString& file);

    std::size_t countLimit_;
    std::int64_t costLimit_;
    std::int64_t totalCost_ = 0;
    std::list<QString> uses_;  // most recent first
    std::unordered_map<QString, Entry> entries_;
};

// The decoder of Help images (PNG or JPEG): the first image of the file at full size, none when
// the file is missing, unreadable, not an image or larger than the image reader allows.
HelpImageBoxRef decodeHelpImage(const QString& file);

// Decodes Help images on the serial queue "com.quessel.help-images", one at a time, and keeps
// them in its cache. A cached image is answered at once, without the queue; a miss decodes and
// resumes its caller on the main thread. Failures are not remembered; two requests for one file
// made before the first ends both decode, and the later result replaces the earlier.
class HelpImageLoader {
public:
    using Decoder = std::function<HelpImageBoxRef(const QString& file)>;

    // The program's loader, made on first use and kept for the life of the process.
    static HelpImageLoader& shared();

    HelpImageLoader(brisane::SerialQueue& queue, Decoder decode = decodeHelpImage,
                    HelpImageCache cache = HelpImageCache());

    Task<HelpImageBoxRef> imageBox(QString file);
    HelpImageCache& cache() { return cache_; }

private:
    brisane::SerialQueue& queue_;
    Decoder decode_;
    HelpImageCache cache_;
};

// The queue Help images decode on, made on first use.
brisane::SerialQueue& helpImageQueue();

}  // namespace quessel
