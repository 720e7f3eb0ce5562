#include "app/masking/MaskEditOutlinePictures.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

namespace quessel {

namespace {

// An ellipse and its drag's next places; more than the layer shows at once.
constexpr std::size_t keptPictures = 4;

}  // namespace

const QPixmap& MaskEditOutlinePictures::picture(const MaskEditShape& shape, const QRect& area, double devicePixelRatio,
                                                const Draw& draw)
{
    const auto found = std::ranges::find_if(kept_, [&](const Kept& kept) {
        return kept.shape == shape && kept.area == area && kept.ratio == devicePixelRatio;
    });
    if (found != kept_.end())
        return found->pixmap;
    QPixmap pixmap(std::max(1, static_cast<int>(std::ceil(area.width() * devicePixelRatio))),
                   std::max(1, static_cast<int>(std::ceil(area.height() * devicePixelRatio))));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(-QPointF(area.topLeft()));
        draw(painter);
    }
    if (kept_.size() == keptPictures)
        kept_.erase(kept_.begin());
    kept_.push_back({shape, area, devicePixelRatio, std::move(pixmap)});
    return kept_.back().pixmap;
}

}  // namespace quessel
