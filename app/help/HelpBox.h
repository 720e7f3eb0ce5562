#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

namespace quessel {

// A rounded box of the Help views: filled, outlined and, for block quotes, with a bar along its
// leading edge that follows the rounding. Children are laid inside its contents margins.
class HelpBox : public QWidget {
public:
    struct Look {
        std::optional<QColor> fill;
        std::optional<QColor> border;
        std::optional<QColor> bar;
        double radius = 0;
        double barWidth = 3;
    };

    explicit HelpBox(Look look, QWidget* parent = nullptr);
    const Look& look() const { return look_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look_;
};

}  // namespace quessel
