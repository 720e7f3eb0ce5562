#pragma once

#include "app/help/core/HelpTopic.h"

#include <QAbstractButton>
#include <QWidget>

#include <vector>

class QGridLayout;
class QLabel;

namespace quessel {

class HelpTextView;
class HelpWindowModel;

// A card of the home page that opens a topic: a rounded, filled box with its labels inside.
class HelpCardButton : public QAbstractButton {
    Q_OBJECT

public:
    HelpCardButton(QColor fill, QColor border, double radius, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    QColor border_;
    double radius_;
};

// The welcome card at the top of the home topic's article: the welcome title and the
// introduction (the home topic's summary, else the default words), the featured lesson when
// that topic exists, and one card per category that has a topic to show, in a grid of as many
// equal columns of at least 210 points as fit. The cards open their topic from its top.
class HelpHomeHero : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* featuredLessonTopicId = "portrait-subject-and-healing";

    HelpHomeHero(const HelpTopic& homeTopic, double textScale, HelpWindowModel& model, QWidget* parent = nullptr);

    QLabel& welcomeTitle() const { return *welcomeTitle_; }
    HelpTextView& introduction() const { return *introduction_; }
    // The featured lesson's card; none without that topic.
    HelpCardButton* featuredLesson() const { return featuredLesson_; }
    const std::vector<HelpCardButton*>& categoryCards() const { return categoryCards_; }
    int gridColumns() const { return gridColumns_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    HelpCardButton* makeFeaturedLesson(const HelpTopic& topic, double textScale);
    HelpCardButton* makeCategoryCard(const QString& categoryTitle, const HelpTopic& topic, double textScale);
    void placeCards(int columns);

    HelpWindowModel& model_;
    QWidget* card_ = nullptr;
    QLabel* welcomeTitle_ = nullptr;
    HelpTextView* introduction_ = nullptr;
    HelpCardButton* featuredLesson_ = nullptr;
    std::vector<HelpCardButton*> categoryCards_;
    QGridLayout* grid_ = nullptr;
    QWidget* gridHolder_ = nullptr;
    int gridColumns_ = 0;
};

}  // namespace quessel
