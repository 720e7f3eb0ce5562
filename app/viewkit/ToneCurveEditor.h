#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "Brisane/engine/HistogramData.h"
#include "app/viewkit/CurveEditorLogic.h"
#include "app/viewkit/ModelCurveEditorPort.h"
#include "app/workspace/ToneCurveAdjustMode.h"

class QLabel;
class QMenu;
class QPushButton;

namespace quessel {

class BorderlessMenuButton;
class FirstFittingRow;
class PreferencesStore;
class SegmentedPicker;
class ToneCurveAdjustModeSetting;
class ToneCurveGraph;
class WorkspaceModel;

// The tone-curve editor: top to bottom the channel row (which curve: the first of full titles,
// short titles or a menu that fits), the square graph, the selected point's readout, the reset
// row (a row, or a column when narrow) and the hint. The curve is read from and moved through
// the binding; points are added, removed and reset through the model's tone-curve actions for
// the editor's scope. The chosen curve is the one stored mode every editor shares.
class ToneCurveEditor : public QWidget {
    Q_OBJECT

public:
    ToneCurveEditor(WorkspaceModel& model, ToneCurveBinding settings, std::optional<brisane::HistogramData> histogram,
                    ToneCurveEditScope scope, bool isBlackAndWhite, PreferencesStore& defaults,
                    QWidget* parent = nullptr);
    ~ToneCurveEditor() override;

    // A new histogram or film type keeps the selection and any press in progress.
    void setHistogram(std::optional<brisane::HistogramData> histogram);
    void setBlackAndWhite(bool isBlackAndWhite);
    // The curve may have changed elsewhere (undo, another view): draw it again.
    void showCurve();
    // Selects the point at `index` of the channel shown (none: no point), as the editor this one
    // replaces had it (the sections are made anew at a change of text size).
    void keepSelection(std::optional<int> index);

    ToneCurveAdjustMode currentMode() const { return shownMode_; }
    const CurveEditorLogic& logic() const { return logic_; }
    ToneCurveGraph& graph() const { return *graph_; }
    FirstFittingRow& channelRow() const { return *channelRow_; }
    SegmentedPicker& fullTitlePicker() const { return *fullPicker_; }
    SegmentedPicker& shortTitlePicker() const { return *shortPicker_; }
    BorderlessMenuButton& channelMenuButton() const { return *menuButton_; }
    QLabel& readout() const { return *readout_; }
    FirstFittingRow& resetRow() const { return *resetRow_; }
    // The reset buttons of the form shown now.
    QPushButton& resetSelectedButton() const;
    QPushButton& resetAllCurvesButton() const;
    QLabel& hint() const { return *hint_; }
    // The Point Limit alert while it is open.
    QMessageBox* pointLimitAlert() const { return alert_; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeChannelForm(SegmentedPicker* picker);
    QWidget* makeResetForm(bool asColumn, QPushButton*& resetSelected, QPushButton*& resetAll);
    void showChoices();
    void fillChannelMenu(QMenu& menu);
    void followMode();
    void chooseMode(int allowedIndex);
    void resetSelected();
    void resetAllCurves();
    void stepped();
    void showReadout();
    void showPointLimitAlert();

    WorkspaceModel& model_;
    ModelCurveEditorPort port_;
    CurveEditorLogic logic_;
    ToneCurveAdjustModeSetting& modeSetting_;
    bool blackAndWhite_;
    ToneCurveAdjustMode shownMode_;
    std::vector<ToneCurveAdjustMode> listedModes_;  // the choices the pickers and the menu hold
    ToneCurveGraph* graph_;
    FirstFittingRow* channelRow_;
    SegmentedPicker* fullPicker_;
    SegmentedPicker* shortPicker_;
    BorderlessMenuButton* menuButton_;
    QLabel* readout_;
    FirstFittingRow* resetRow_;
    QPushButton* rowResetSelected_ = nullptr;
    QPushButton* rowResetAll_ = nullptr;
    QPushButton* columnResetSelected_ = nullptr;
    QPushButton* columnResetAll_ = nullptr;
    QLabel* hint_;
    QPointer<QMessageBox> alert_;
};

}  // namespace quessel
