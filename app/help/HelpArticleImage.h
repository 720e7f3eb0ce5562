#pragma once

#include "app/help/HelpImageLoader.h"
#include "app/help/core/HelpAttributedText.h"
#include "app/platform/TaskOwner.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>

namespace quessel {

class HelpTextView;

// The picture area of an article image: the image fitted at the column's width up to 440 × r
// points, in a rounded frame with its border and shadow, clickable once loaded; before that the
// loading indicator, after a failed load the failure text, both in an r-shaped box.
class HelpImageArea : public QAbstractButton {
    Q_OBJECT

public:
    HelpImageArea(double textScale, std::optional<double> recordedRatio, QWidget* parent = nullptr);

    void showLoaded(HelpImageBoxRef box);
    void showFailed();
    const HelpImageBoxRef& box() const { return box_; }
    bool finishedLoading() const { return finished_; }
    // The drawn picture or placeholder, from the widget's left edge.
    QRectF pictureRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    void describe();

    double textScale_;
    std::optional<double> recordedRatio_;
    HelpImageBoxRef box_;
    bool finished_ = false;
};

// An image of an article with its caption below: loads its file through the shared Help image
// loader when made (a cached image shows at once) and opens the larger view when clicked.
class HelpArticleImage : public QWidget {
    Q_OBJECT

public:
    HelpArticleImage(TaskRuntime& runtime, QString file, QString alt, std::optional<HelpAttributedText> caption,
                     double textScale, std::optional<double> aspectRatio, std::function<void()> open,
                     QWidget* parent = nullptr);
    ~HelpArticleImage() override;

    HelpImageArea& area() const { return *area_; }
    HelpTextView* caption() const { return caption_; }

Q_SIGNALS:
    void loaded();

private:
    Task<void> load();

    QString file_;
    HelpImageArea* area_;
    HelpTextView* caption_ = nullptr;
    TaskOwner tasks_;  // declared last, so ended first: a load never reaches parts already gone
};

}  // namespace quessel
