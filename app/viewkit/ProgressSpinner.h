#pragma once

#include <QWidget>

class QTimer;

namespace quessel {

// An indeterminate progress indicator: twelve spokes whose brightest one turns while it shows.
class ProgressSpinner : public QWidget {
    Q_OBJECT

public:
    ProgressSpinner(double side, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double side_;
    int step_ = 0;
    QTimer* timer_;
};

}  // namespace quessel
