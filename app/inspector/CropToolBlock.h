#pragma once

#include <cstdint>

#include <QWidget>

class QComboBox;
class QPushButton;

namespace quessel {

class HoverIconButton;
class InlineToolBlock;
class WorkspaceModel;
enum class WorkspaceProperty : std::uint8_t;

// The crop tool's panel ("CROP"), shown below the tool row while the crop tool is active. Row 1
// chooses the ratio the crop keeps (the aspect menu) and turns it on its side; both are disabled
// while the frame waits for a film base. Row 2 resets crop and straighten angle (when there is
// something to reset and the frame does not wait) and leaves the tool (Done, or Escape within
// the panel). The crop itself is dragged on the canvas; the panel keeps no state of its own.
class CropToolBlock : public QWidget {
    Q_OBJECT

public:
    explicit CropToolBlock(WorkspaceModel& model, QWidget* parent = nullptr);

    QComboBox& aspectMenu() const { return *aspectMenu_; }
    HoverIconButton& rotateButton() const { return *rotate_; }
    QPushButton& resetButton() const { return *reset_; }
    QPushButton& doneButton() const { return *done_; }
    QWidget& aspectRow() const { return *aspectRow_; }
    InlineToolBlock& block() const { return *block_; }

    // Reads the model again.
    void refresh();

private:
    void modelPropertyChanged(WorkspaceProperty property);
    bool somethingToReset() const;

    WorkspaceModel& model_;
    QWidget* aspectRow_;
    QComboBox* aspectMenu_;
    HoverIconButton* rotate_;
    QPushButton* reset_;
    QPushButton* done_;
    InlineToolBlock* block_;
};

}  // namespace quessel
