#pragma once

#include "app/help/core/HelpTopic.h"

#include <QPointer>
#include <QScrollArea>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class QVBoxLayout;

namespace quessel {

class HelpHomeHero;
class HelpImagePreviewDialog;
class TaskRuntime;
class HelpWindowModel;

// The article page of one topic: a scrolling column, at most 720 points wide and centred, of
// the top marker, the welcome card on the home topic, and the topic's blocks. Every element
// carries its scroll target. The page carries out the model's scroll requests for its topic
// once laid out (a zero-delay step), the element's top at the top of the visible area; while
// the reader scrolls it reports the element being read; links go through the Help link policy.
// A new text scale draws the blocks again in place, keeping the reader's place.
class HelpTopicView : public QScrollArea {
    Q_OBJECT

public:
    // Images load on `runtime`; without one they show their description.
    HelpTopicView(HelpTopic topic, double textScale, HelpWindowModel& model, QString contentRoot,
                  QWidget* parent = nullptr, TaskRuntime* runtime = nullptr);
    ~HelpTopicView() override;

    const HelpTopic& topic() const { return topic_; }
    double textScale() const { return textScale_; }
    void setTextScale(double scale);

    // The page's elements in order with their scroll targets.
    const std::vector<std::pair<QWidget*, QString>>& elements() const { return elements_; }
    QWidget* elementWithTarget(const QString& target) const;
    // The element's top edge relative to the top of the visible area.
    double topEdgeOf(const QWidget& element) const;
    QWidget& column() const { return *column_; }
    HelpHomeHero* homeHero() const { return homeHero_; }
    // The larger view of an image while it is open.
    HelpImagePreviewDialog* imagePreview() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The reader scrolling (wheel, keys, scroll bar) ends the wait for a place asked for.
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build();
    void openImagePreview(struct HelpImagePreview preview);
    void carryOutScrollRequest();
    void scrollTo(const QString& target);
    void keepPendingPlace();
    void fitPageToBlocks();
    void reportReadingPosition();

    HelpTopic topic_;
    double textScale_;
    HelpWindowModel& model_;
    QString contentRoot_;
    TaskRuntime* runtime_;
    QPointer<HelpImagePreviewDialog> imagePreview_;
    QWidget* column_ = nullptr;
    QVBoxLayout* columnLayout_ = nullptr;
    HelpHomeHero* homeHero_ = nullptr;
    std::vector<std::pair<QWidget*, QString>> elements_;
    // The place the page was asked to show, kept while the blocks still settle their heights.
    std::optional<QString> pendingTarget_;
    bool keepScheduled_ = false;
    bool shownOnce_ = false;
};

}  // namespace quessel
