#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "app/shell/WorkspaceColumnLimits.h"


class QSplitter;

namespace quessel {

class AdaptiveInspectorView;
class AppSettings;
class ExportItemsSheetPresenter;
class PreviewView;
class StatusStrip;
class TaskOwner;
class TitlebarBrand;
class WorkspaceModel;
enum class WorkspaceProperty : std::uint8_t;

// The content of the main window: the title band over three columns in a splitter (the queue,
// the preview and the inspector), sized by the text size and the narrowest screen. It follows
// the text size (font and metrics of every control, column limits) and the screens as they
// change, hands files and folders dropped on the window to the queue, restores the export
// folder's access and then the workspace when first shown, and shows the "Export Failed"
// alert while the model holds an export error. Its bracket key monitor gives the window the
// brush keys and tells the model which window is the main window.
class WorkspaceView : public QWidget {
    Q_OBJECT

public:
    WorkspaceView(WorkspaceModel& model, AppSettings& settings, QWidget* parent = nullptr);
    ~WorkspaceView() override;

    // The width of the narrowest screen's available area, less the sides of a window manager's
    // frame; none without screens.
    static std::optional<double> narrowestAvailableScreenWidth();

    const std::optional<double>& narrowestScreenWidth() const { return narrowestScreenWidth_; }
    // Replaces the narrowest screen width and applies the limits it gives.
    void setNarrowestScreenWidth(std::optional<double> width);
    const WorkspaceColumnLimits& columnLimits() const { return limits_; }

    QSplitter& splitter() const { return *splitter_; }
    QWidget& queueColumn() const { return *queueColumn_; }
    QWidget& previewColumn() const { return *previewColumn_; }
    AdaptiveInspectorView& inspectorColumn() const { return *inspectorColumn_; }
    TitlebarBrand& titlebarBrand() const { return *titlebarBrand_; }
    StatusStrip& statusStrip() const { return *statusStrip_; }
    PreviewView& previewView() const { return *previewView_; }
    // Presents the export items sheet while the model holds its seed.
    ExportItemsSheetPresenter& exportItemsSheetPresenter() const { return *exportItemsSheetPresenter_; }
    // The "Export Failed" alert while it is shown.
    QMessageBox* exportFailedAlert() const { return exportFailedAlert_; }

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void giveStyleTheTextSize();
    void applyTextSize();
    void applyColumnLimits();
    void followScreens();
    void modelPropertyChanged(WorkspaceProperty property);
    void presentExportErrorIfNeeded();

    WorkspaceModel& model_;
    AppSettings& settings_;
    std::unique_ptr<TaskOwner> tasks_;
    TitlebarBrand* titlebarBrand_;
    QSplitter* splitter_;
    QWidget* queueColumn_;
    QWidget* previewColumn_;
    AdaptiveInspectorView* inspectorColumn_;
    PreviewView* previewView_;
    StatusStrip* statusStrip_;
    QPointer<QMessageBox> exportFailedAlert_;
    ExportItemsSheetPresenter* exportItemsSheetPresenter_;
    std::optional<double> narrowestScreenWidth_;
    WorkspaceColumnLimits limits_;
    bool shownOnce_ = false;
};

}  // namespace quessel
