#pragma once

#include <QWidget>

#include "Brisane/platform/Image.h"
#include "app/canvas/ScaledImageCache.h"

namespace quessel {

// The 1:1 view's document: the shown image stretched to the document size with smooth
// interpolation, painting only the exposed part.
class ActualSizeImage : public QWidget {
    Q_OBJECT

public:
    explicit ActualSizeImage(QWidget* parent = nullptr);
    void setImage(const brisane::Image& image);
    const brisane::Image& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    brisane::Image image_;
    ScaledImageCache images_;
};

}  // namespace quessel
