#pragma once

#include <cstdint>

#include <QWidget>

class QLabel;
class QPushButton;

namespace quessel {

class HoverIconButton;
class InlineToolBlock;
class ReadOnlyValueBox;
class SegmentedPicker;
class TrackSlider;
class WorkspaceModel;
enum class WorkspaceProperty : std::uint8_t;

// The heal tool's panel ("HEAL"), shown below the tool row while the heal tool is active. Row 1,
// the fill-mode pill, chooses how new repairs of the active frame's kind (colour or black and
// white) are filled: "Sampled" copies nearby film, "Modeled" (disabled while the heal model
// cannot be used) lets the model fill them. Row 2 sets the brush size (4…60 points) and leaves
// the tool (Done, or Escape within the panel). Row 3 undoes the last edit, as Ctrl+Z does, and
// clears every repair of the frame. Row 4 picks the heal workspace's zoom; in Split it stands
// behind a fixed "Fit". Strokes are painted on the canvas; the panel keeps no state.
class HealToolBlock : public QWidget {
    Q_OBJECT

public:
    explicit HealToolBlock(WorkspaceModel& model, QWidget* parent = nullptr);

    SegmentedPicker& fillModePill() const { return *fillMode_; }
    TrackSlider& brushSlider() const { return *brush_; }
    QPushButton& doneButton() const { return *done_; }
    HoverIconButton& undoButton() const { return *undo_; }
    QPushButton& clearButton() const { return *clear_; }
    SegmentedPicker& zoomPicker() const { return *zoom_; }
    ReadOnlyValueBox& splitZoomBox() const { return *splitZoom_; }
    InlineToolBlock& block() const { return *block_; }

    // Reads the model again.
    void refresh();

private:
    void modelPropertyChanged(WorkspaceProperty property);
    void chooseZoomTier(int index);

    WorkspaceModel& model_;
    SegmentedPicker* fillMode_;
    TrackSlider* brush_;
    QPushButton* done_;
    HoverIconButton* undo_;
    QPushButton* clear_;
    SegmentedPicker* zoom_;
    ReadOnlyValueBox* splitZoom_;
    InlineToolBlock* block_;
};

}  // namespace quessel
