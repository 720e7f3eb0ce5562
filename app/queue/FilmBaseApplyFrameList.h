#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QWidget>

#include "Brisane/platform/Uuid.h"
#include "app/viewkit/SheetListArea.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace brisane {
class NegativeConversionJob;
}

namespace quessel {

class FilmBaseApplySheetState;
class MiddleElidedLabel;
class QueueThumbnailPixmaps;
class RoundedThumbnail;

// One frame of the checklist: its checkbox (disabled when the chosen base cannot serve it), its
// picture, its file name and, at the end, why it is not served or the saved base it carries;
// the row's tooltip says what Apply would do to it.
class FilmBaseApplyFrameRow : public QWidget {
    Q_OBJECT

public:
    FilmBaseApplyFrameRow(double scale, QWidget* parent = nullptr);

    QCheckBox& checkBox() const { return *check_; }
    RoundedThumbnail& picture() const { return *picture_; }
    MiddleElidedLabel& nameLabel() const { return *name_; }
    QLabel& trailingLabel() const { return *trailing_; }

private:
    friend class FilmBaseApplyFrameList;
    QCheckBox* check_;
    RoundedThumbnail* picture_;
    MiddleElidedLabel* name_;
    QLabel* trailing_;
};

// The frames section of the film-base apply sheet: "Frames", "N of M selected", Select All, and
// the checklist of the whole queue (checked frames first, each group in queue order), one to
// five rows high, then it scrolls. A checkbox click goes to the state with the Shift key of the
// click; `changed` runs after every change of state.
class FilmBaseApplyFrameList : public QWidget {
    Q_OBJECT

public:
    FilmBaseApplyFrameList(FilmBaseApplySheetState& state, double scale, std::function<void()> changed,
                           QWidget* parent = nullptr);
    ~FilmBaseApplyFrameList() override;

    // Follows the queue, the pictures, the marks and the state.
    void refresh();

    QLabel& countLabel() const { return *count_; }
    QPushButton& selectAllButton() const { return *selectAll_; }
    SheetListArea& list() const { return *list_; }
    FilmBaseApplyFrameRow* row(const brisane::Uuid& frame) const;
    // The rows from top to bottom.
    std::vector<FilmBaseApplyFrameRow*> rows() const;

private:
    void showFrame(FilmBaseApplyFrameRow& row, const brisane::NegativeConversionJob& frame);
    FilmBaseApplyFrameRow* makeRow(const brisane::Uuid& frame);

    FilmBaseApplySheetState& state_;
    double scale_;
    std::function<void()> changed_;
    QLabel* count_;
    QPushButton* selectAll_;
    SheetListArea* list_;
    QVBoxLayout* rowsLayout_;
    std::map<brisane::Uuid, FilmBaseApplyFrameRow*> rows_;
    std::unique_ptr<QueueThumbnailPixmaps> pixmaps_;
};

}  // namespace quessel
