#pragma once

// Presents the export items sheet over the main window while the model holds a seed of frames
// to export (exportItemsSheetSeed): builds the sheet's rows and inputs from the queue, binds
// its exports to the model, and clears the seed however the sheet closes.

#include <cstdint>
#include <vector>

#include <QObject>
#include <QPointer>

#include "app/queue/ExportItemRow.h"
#include "app/queue/ExportSheetOutputControls.h"

class QWidget;

namespace quessel {

class AppSettings;
class ExportItemsSheet;
class WorkspaceModel;
enum class WorkspaceProperty : std::uint8_t;

// The checklist rows of the queue, in queue order.
std::vector<ExportItemRow> exportItemRows(const WorkspaceModel& model);

class ExportItemsSheetPresenter : public QObject {
    Q_OBJECT

public:
    ExportItemsSheetPresenter(WorkspaceModel& model, AppSettings& settings, QWidget& window,
                              ExportFolderOpener openFolder = {});

    // The sheet while it is shown.
    ExportItemsSheet* sheet() const;

private:
    void modelPropertyChanged(WorkspaceProperty property);
    void followSeed();
    void present();

    WorkspaceModel& model_;
    AppSettings& settings_;
    QWidget& window_;
    ExportFolderOpener openFolder_;
    QPointer<ExportItemsSheet> sheet_;
};

}  // namespace quessel
