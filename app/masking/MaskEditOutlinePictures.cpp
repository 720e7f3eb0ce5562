/*
 * Draws an outline directly at first sight, renders it to a pixmap at the second and blends that
 * pixmap afterwards. At most four entries are held, and the one first seen longest ago makes room.
 */
#include "app/masking/MaskEditOutlinePictures.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

namespace quessel {

namespace {

// An ellipse and its drag's next places; more than the layer shows at once.
constexpr std::size_t keptOutlines = 4;

QPixmap pictureOf(const QRect& area, double devicePixelRatio, const MaskEditOutlinePictures::Draw& draw)
{
    // Rounded up so that no partial pixel is cut: 101 units at ratio 1.5 need 152 pixels. The
    // minimum of 1 keeps the pixmap valid for an empty area.
    QPixmap pixmap(std::max(1, static_cast<int>(std::ceil(area.width() * devicePixelRatio))),
                   std::max(1, static_cast<int>(std::ceil(area.height() * devicePixelRatio))));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Shifts layer coordinates so that the area's corner falls on the pixmap's origin.
    painter.translate(-QPointF(area.topLeft()));
    draw(painter);
    return pixmap;
}

}  // namespace

void MaskEditOutlinePictures::paint(QPainter& painter, const MaskEditShape& shape, const QRect& area,
                                    double devicePixelRatio, const Draw& draw)
{
    const auto found = std::ranges::find_if(kept_, [&](const Kept& kept) {
        return kept.shape == shape && kept.area == area && kept.ratio == devicePixelRatio;
    });
    if (found == kept_.end()) {
        // First sight: drawn directly, remembered in case it comes again unchanged.
        if (kept_.size() == keptOutlines)
            kept_.erase(kept_.begin());
        kept_.push_back({shape, area, devicePixelRatio, QPixmap()});
        draw(painter);
        return;
    }
    if (found->pixmap.isNull())
        found->pixmap = pictureOf(area, devicePixelRatio, draw);
    painter.drawPixmap(area.topLeft(), found->pixmap);
}

}  // namespace quessel
