#pragma once

#include <QWidget>

namespace quessel {

class ToolSquareButton;
class WorkspaceModel;
enum class WorkspaceProperty : std::uint8_t;

// The strip of large square buttons that switches the on-image tools, inside a rounded outline
// at the leading edge of the inspector: Heal, Crop, then Film Base. A square toggles its tool through
// the model (pressed again: off) and shows it selected while it is the active tool. Film Base
// is enabled only for an active frame converted as a negative while no film base is being
// applied, no export runs and the application is not quitting; its tooltip says which applies.
class ToolButtonRow : public QWidget {
    Q_OBJECT

public:
    explicit ToolButtonRow(WorkspaceModel& model, QWidget* parent = nullptr);

    ToolSquareButton& healButton() const { return *heal_; }
    ToolSquareButton& cropButton() const { return *crop_; }
    ToolSquareButton& filmBaseButton() const { return *filmBase_; }

    // Reads the model again.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void modelPropertyChanged(WorkspaceProperty property);

    WorkspaceModel& model_;
    QWidget* group_;
    ToolSquareButton* heal_;
    ToolSquareButton* crop_;
    ToolSquareButton* filmBase_;
};

}  // namespace quessel
