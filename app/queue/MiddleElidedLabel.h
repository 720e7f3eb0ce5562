#pragma once

#include "app/viewkit/ElidedLabel.h"

namespace quessel {

// One line of plain text, shown verbatim and elided in the middle when it does not fit, so a
// frame's or a film base's name keeps its start and its end.
class MiddleElidedLabel : public ElidedLabel {
    Q_OBJECT

public:
    explicit MiddleElidedLabel(QString text = {}, QWidget* parent = nullptr);
};

}  // namespace quessel
