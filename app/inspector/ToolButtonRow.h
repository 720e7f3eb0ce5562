#pragma once

#include <memory>

#include <QWidget>

class QMenu;

namespace quessel {

class ToolSquareButton;
class WorkspaceModel;
enum class WorkspaceProperty : std::uint8_t;

// The strip of large square buttons that switches the on-image tools, inside a rounded outline
// at the leading edge of the inspector: Masking (set apart, with its accent rim), Heal, Crop, then
// Film Base, then Detail (the 1:1 loupe, only while the denoise model ships). Masking is a menu that creates the first mask while the active frame has none, and
// toggles the mask tool once it has one. A square toggles its tool through
// the model (pressed again: off) and shows it selected while it is the active tool. Film Base
// is enabled only for an active frame converted as a negative while no film base is being
// applied, no export runs and the application is not quitting; its tooltip says which applies.
class ToolButtonRow : public QWidget {
    Q_OBJECT

public:
    explicit ToolButtonRow(WorkspaceModel& model, QWidget* parent = nullptr);

    ToolSquareButton& maskingButton() const { return *masking_; }
    // Whether the Masking square opens its menu (the frame has no mask) rather than toggling.
    bool maskingIsMenu() const;
    // The Masking square's menu as it would open now.
    std::unique_ptr<QMenu> makeMaskingMenu();
    ToolSquareButton& healButton() const { return *heal_; }
    ToolSquareButton& cropButton() const { return *crop_; }
    ToolSquareButton& filmBaseButton() const { return *filmBase_; }
    // Shown only while the denoise model ships with the program.
    ToolSquareButton& detailButton() const { return *detail_; }

    // Reads the model again.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void modelPropertyChanged(WorkspaceProperty property);

    WorkspaceModel& model_;
    void maskingClicked();

    QWidget* group_;
    ToolSquareButton* masking_;
    ToolSquareButton* heal_;
    ToolSquareButton* crop_;
    ToolSquareButton* filmBase_;
    ToolSquareButton* detail_;
};

}  // namespace quessel
