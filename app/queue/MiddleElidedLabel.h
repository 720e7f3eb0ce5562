#pragma once

#include <QLabel>
#include <QString>

namespace quessel {

// One line of plain text, shown verbatim and elided in the middle when it does not fit;
// fullText() keeps the whole of it.
class MiddleElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit MiddleElidedLabel(QString text = {}, QWidget* parent = nullptr);

    void setFullText(QString text);
    const QString& fullText() const { return fullText_; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString fullText_;
};

}  // namespace quessel
