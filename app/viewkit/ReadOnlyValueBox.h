#pragma once

#include <QString>
#include <QWidget>

namespace quessel {

// A value that cannot be edited, shown as boxed text: verbatim, on one line, in the primary
// text colour on the panel background at 0.6, padded 6·s left and right, no border. The box
// takes all the room it is offered; the text sits in it by `alignment`.
class ReadOnlyValueBox : public QWidget {
    Q_OBJECT

public:
    explicit ReadOnlyValueBox(QString text, Qt::Alignment alignment = Qt::AlignCenter, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(QString text);
    Qt::Alignment alignment() const { return alignment_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    Qt::Alignment alignment_;
};

}  // namespace quessel
