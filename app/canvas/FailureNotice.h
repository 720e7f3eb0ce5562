#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

class QPainter;

namespace quessel {

// The message of a frame whose conversion failed, at the bottom of an area of `area`: centred
// lines in the caution colour at 10·s points, wrapping within the 24 + 38·s side margins, on a
// rounded backing 16 points above the bottom edge.
void paintFailureNotice(QPainter& painter, QSize area, const QString& message, double textScale);

// The notice as a layer over the 1:1 view; it takes no mouse input.
class FailureNoticeLayer : public QWidget {
    Q_OBJECT

public:
    explicit FailureNoticeLayer(QWidget* parent = nullptr);
    void setNotice(const QString& message, double textScale);
    const QString& message() const { return message_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString message_;
    double textScale_ = 1.15;
};

}  // namespace quessel
