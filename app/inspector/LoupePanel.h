#pragma once

#include <cstdint>

#include <QString>
#include <QWidget>

#include "app/viewkit/RecipeBinding.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace quessel {

class EstimatedProgressBar;
class InspectorContext;
class MLPreparingRow;
class SliderRow;
class WorkspaceModel;
enum class WorkspaceProperty : std::uint8_t;

// The summary under the loupe: "Off" for an amount that is not above 0 or not a number, else
// "Amount " with the amount's whole part (cut, not rounded), then " · Chroma only" when set.
QString loupeSummaryText(double amount, bool chromaOnly);

// The tile meter's expected time for one tile: it reaches 90 % after it.
inline constexpr double loupeTileEstimateSeconds = 0.2;

// The detail tool's panel ("DETAIL (1:1)"), shown in the inspector while the detail tool is
// active: the loupe's 1:1 tile of the active frame (pixels kept sharp; "Sampling…" until the
// model has a tile), the frame's Denoise amount and Chroma only switch (or the denoise model's
// preparation row while it loads, nothing when no model ships), a hint, a summary, and Reset,
// Cancel and OK. The controls edit the frame's recipe as ordinary edits; OK ends the session
// keeping them, Cancel or Escape within the panel leaves the tool and the model puts the
// session's first values back. A small meter in the header shows while the model computes a tile.
class LoupePanel : public QWidget {
    Q_OBJECT

public:
    LoupePanel(WorkspaceModel& model, InspectorContext* context, QWidget* parent = nullptr);

    QLabel& title() const { return *title_; }
    EstimatedProgressBar& tileMeter() const { return *tileMeter_; }
    QWidget& helpButton() const { return *help_; }
    QWidget& tile() const { return *tile_; }
    // "Sampling…" with its spinner, over the tile until one is ready.
    QWidget& samplingIndicator() const { return *sampling_; }
    QWidget& denoiseControls() const { return *controls_; }
    SliderRow& denoiseRow() const { return *denoise_; }
    QCheckBox& chromaOnlyBox() const { return *chromaOnly_; }
    MLPreparingRow& preparationRow() const { return *preparation_; }
    QLabel& hint() const { return *hint_; }
    QLabel& summary() const { return *summary_; }
    QPushButton& resetButton() const { return *reset_; }
    QPushButton& cancelButton() const { return *cancel_; }
    QPushButton& okButton() const { return *ok_; }

    // Reads the model again.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeBody();
    void modelPropertyChanged(WorkspaceProperty property);
    void resetDenoise();
    void cancel();

    WorkspaceModel& model_;
    RecipeBinding recipe_;
    InspectorContext* context_;
    QWidget* header_ = nullptr;
    QLabel* title_ = nullptr;
    EstimatedProgressBar* tileMeter_ = nullptr;
    QWidget* help_ = nullptr;
    QWidget* tile_ = nullptr;
    QWidget* sampling_ = nullptr;
    QWidget* controls_ = nullptr;
    SliderRow* denoise_ = nullptr;
    QCheckBox* chromaOnly_ = nullptr;
    MLPreparingRow* preparation_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* reset_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* ok_ = nullptr;
};

}  // namespace quessel
