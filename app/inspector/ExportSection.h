#pragma once

#include <filesystem>

#include <QPushButton>
#include <QWidget>

class QLabel;

namespace quessel {

class AppSettings;
class LabeledRow;
class WorkspaceModel;

// The button that reveals an exported file: the exported check and "Exported: " with the
// file's name, elided in its middle to the width it has, never shrunk.
class ExportedFileButton : public QPushButton {
public:
    explicit ExportedFileButton(QWidget* parent = nullptr);

    void setFile(const std::filesystem::path& file);
    const std::filesystem::path& file() const { return file_; }
    // The whole text before eliding, and as shown now.
    QString fullText() const;
    QString shownText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void elide();
    void colourText(bool lit);

    std::filesystem::path file_;
    QLabel* text_;
    bool textLit_ = true;
};

// The EXPORT section's content for the active frame: the Size and Format summaries of what the
// export sheet would start with, and the frame's last export (a failure's message in amber, or
// the exported file as a button that shows it in the file manager through the model's host),
// and the "Export Items…" button that opens the export items sheet for the active frame.
class ExportSection : public QWidget {
public:
    ExportSection(WorkspaceModel& model, AppSettings& settings, QWidget* parent = nullptr);

    void refresh();

    LabeledRow& sizeRow() const { return *size_; }
    LabeledRow& formatRow() const { return *format_; }
    QLabel& failureLine() const { return *failure_; }
    ExportedFileButton& exportedFileButton() const { return *exported_; }
    QPushButton& exportItemsButton() const { return *exportItems_; }

private:
    WorkspaceModel& model_;
    AppSettings& settings_;
    LabeledRow* size_;
    LabeledRow* format_;
    QLabel* failure_;
    ExportedFileButton* exported_;
    QPushButton* exportItems_;
};

}  // namespace quessel
