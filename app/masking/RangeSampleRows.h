#pragma once

#include <functional>
#include <string>

#include <QString>
#include <QWidget>

#include "app/masking/RangeEditorRules.h"

class QLabel;
class QPushButton;

namespace quessel {

class HoverIconButton;

// The pieces of a range component's sample lists. None holds a value of its own: an editor
// sets their texts from the component at every change, and their buttons call its actions.

// "3 samples" with its tooltip, then Clear Samples.
class SampleCountHeader : public QWidget {
    Q_OBJECT

public:
    SampleCountHeader(QString countHelp, QString clearHelp, std::function<void()> clear, QWidget* parent = nullptr);

    void setCount(std::size_t count);
    QLabel& countText() const { return *count_; }
    QPushButton& clearButton() const { return *clear_; }

private:
    QLabel* count_;
    QPushButton* clear_;
};

// One sampled contribution: its title over its detail, and its remove button.
class RangeSampleRow : public QWidget {
    Q_OBJECT

public:
    RangeSampleRow(std::function<void()> remove, QWidget* parent = nullptr);

    void setTexts(const std::string& title, const std::string& detail, const std::string& removeLabel);
    QLabel& title() const { return *title_; }
    QLabel& detail() const { return *detail_; }
    HoverIconButton& removeButton() const { return *remove_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* title_;
    QLabel* detail_;
    HoverIconButton* remove_;
};

// One colour sample of a range kept in the first format: its numbers and its remove button.
class LegacyColorSampleRow : public QWidget {
    Q_OBJECT

public:
    LegacyColorSampleRow(std::function<void()> remove, QWidget* parent = nullptr);

    void setTexts(const std::string& text, const std::string& removeLabel);
    QLabel& text() const { return *text_; }
    HoverIconButton& removeButton() const { return *remove_; }

private:
    QLabel* text_;
    HoverIconButton* remove_;
};

// The amber notice of a range this version cannot read; it has no controls.
QLabel* makeNewerRangeVersionNotice();
// A wrapping grey line ("No tones sampled. …" and the film-type sentences).
QLabel* makeRangeNote(const QString& text);
// A text button in the action look, resting in the light grey ("Clear Samples", the picking
// buttons); `setRangeButtonColour` makes its label and symbol rest light blue instead.
QPushButton* makeRangeActionButton(const QString& text);
void setRangeButtonText(QPushButton& button, const QString& text);
void setRangeButtonColour(QPushButton& button, bool lightBlue);

}  // namespace quessel
