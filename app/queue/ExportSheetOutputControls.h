#pragma once

// The export sheet's output rows: Format, the DNG note, Size, Long edge (with the Original
// value box and the source's size), Quality, and the Folder row shown for a batch. Each row
// reads and writes the sheet's state; refresh() shows it again.

#include <functional>
#include <filesystem>

#include <QWidget>

#include "app/workspace/persistence/AppSettingsTypes.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace quessel {

class ExportItemsSheetState;
class ExportSegmentRow;
class ReadOnlyValueBox;

// Shows a folder in the file manager.
using ExportFolderOpener = std::function<void(const std::filesystem::path&)>;

// The folder's path as shown: without a trailing "/" (the root stays "/").
QString exportFolderDisplayPath(const std::filesystem::path& folder);

class ExportSheetOutputControls : public QWidget {
    Q_OBJECT

public:
    ExportSheetOutputControls(ExportItemsSheetState& state, ExportFolderOpener openFolder, QWidget* parent = nullptr);

    void refresh();
    void setTextSize(TextSizeStep step);

    ExportSegmentRow& formatRow() const { return *format_; }
    ExportSegmentRow& sizeRow() const { return *size_; }
    QWidget& formatLine() const { return *formatLine_; }
    QWidget& sizeLine() const { return *sizeLine_; }
    QWidget& longEdgeLine() const { return *longEdgeLine_; }
    QWidget& qualityLine() const { return *qualityLine_; }
    QWidget& folderLine() const { return *folderLine_; }
    QLabel& dngNote() const { return *dngNote_; }
    QLineEdit& longEdgeField() const { return *longEdge_; }
    ReadOnlyValueBox& originalBox() const { return *originalBox_; }
    QLabel& pixelsLabel() const { return *pixels_; }
    QLabel& originalSizeLabel() const { return *originalSize_; }
    QSlider& qualitySlider() const { return *quality_; }
    QLabel& qualityValue() const { return *qualityValue_; }
    QLabel& noFolderLabel() const { return *noFolder_; }
    QPushButton& folderButton() const { return *folderButton_; }
    QPushButton& chooseButton() const { return *choose_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeLine(const char* label, QWidget* control, const char* tooltip = nullptr);

    ExportItemsSheetState& state_;
    ExportFolderOpener openFolder_;
    std::vector<QLabel*> lineLabels_;
    ExportSegmentRow* format_;
    ExportSegmentRow* size_;
    QWidget* formatLine_;
    QLabel* dngNote_;
    QWidget* sizeLine_;
    QWidget* longEdgeLine_;
    QLineEdit* longEdge_;
    ReadOnlyValueBox* originalBox_;
    QLabel* pixels_;
    QLabel* originalSize_;
    QWidget* qualityLine_;
    QSlider* quality_;
    QLabel* qualityValue_;
    QWidget* folderLine_;
    QLabel* noFolder_;
    QPushButton* folderButton_;
    QPushButton* choose_;
    double scale_ = 1.15;
};

}  // namespace quessel
