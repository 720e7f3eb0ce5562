#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QFrame>

#include "Brisane/model/PersonRegion.h"
#include "app/masking/ChoiceRowParts.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quessel {

class HeadshotTile;
class HoverIconButton;
class PersonNameDialog;
class ProgressSpinner;
class TickMark;
class WorkspaceModel;
enum class WorkspaceProperty : std::uint8_t;

// One detected person of the people chooser: the headshot, the tick, the name (and the numbered
// title beneath a name the user gave) and the pencil that names the person.
class PersonChoiceRow : public QWidget {
    Q_OBJECT

public:
    PersonChoiceRow(int offset, double textScale, QWidget* parent = nullptr);

    int offset() const { return offset_; }
    ChoiceRowFace& face() const { return *face_; }
    HeadshotTile& headshot() const { return *headshot_; }
    TickMark& tick() const { return *tick_; }
    QLabel& nameLabel() const { return *name_; }
    QLabel& numberedTitleLabel() const { return *numbered_; }
    HoverIconButton& renameButton() const { return *rename_; }
    void showPerson(const WorkspaceModel& model, bool ticked);

Q_SIGNALS:
    void toggled(int offset);
    void renameAsked(int offset);

private:
    void refreshTick();

    int offset_;
    ChoiceRowFace* face_;
    HeadshotTile* headshot_;
    TickMark* tick_;
    QLabel* name_;
    QLabel* numbered_;
    HoverIconButton* rename_;
};

// One offered region of the people chooser: the tick, the region's name and its availability
// among the ticked people.
class PersonRegionChoiceRow : public ChoiceRowFace {
    Q_OBJECT

public:
    PersonRegionChoiceRow(brisane::PersonRegion region, QWidget* parent = nullptr);

    brisane::PersonRegion region() const { return region_; }
    TickMark& tick() const { return *tick_; }
    QLabel& titleLabel() const { return *title_; }
    void showRegion(const WorkspaceModel& model, bool chosen);

private:
    void refreshColours();

    brisane::PersonRegion region_;
    TickMark* tick_;
    QLabel* title_;
    QLabel* availability_;
    bool warning_ = false;
};

// What the panel asks of the masking panel that holds it.
struct SelectionPanelHost {
    // Runs a commit that may create a component, then opens the new (or in-use) one.
    std::function<void(const std::function<void()>&)> openNewComponentAround;
};

// The people and object chooser of the masking panel while a session is open: the title and
// guidance from the model; for people the person rows (only for several people), the regions with
// their availability, the preparing row, the missing-region line and the confirm buttons; the
// session's message and Cancel. It follows the model by itself and is hidden without a session.
class PeopleObjectSelectionPanel : public QFrame {
    Q_OBJECT

public:
    PeopleObjectSelectionPanel(WorkspaceModel& model, SelectionPanelHost host, double textScale,
                               QWidget* parent = nullptr);

    QLabel& title() const { return *title_; }
    QLabel& guidance() const { return *guidance_; }
    std::vector<PersonChoiceRow*> personRows() const { return personRows_; }
    QWidget& regionsSection() const { return *regions_; }
    std::vector<PersonRegionChoiceRow*> regionRows() const { return regionRows_; }
    QLabel& chooseRegionLine() const { return *chooseRegion_; }
    QWidget& confirmButtons() const { return *confirm_; }
    QPushButton& primaryButton() const { return *primary_; }
    QPushButton& separateButton() const { return *separate_; }
    QLabel& message() const { return *message_; }
    QPushButton& cancelButton() const { return *cancel_; }
    // The open Name This Person dialog, or null; the person it names.
    PersonNameDialog* nameDialog() const { return nameDialog_; }
    const std::optional<int>& renamingPersonOffset() const { return renamingPersonOffset_; }

    // The pencil of a person row: the saved name (or nothing) filled in, then the dialog.
    void beginNamingPerson(int offset);
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void modelPropertyChanged(WorkspaceProperty property);
    void refreshPeople();
    void refreshRegions();
    void confirm(bool separate);

    WorkspaceModel& model_;
    SelectionPanelHost host_;
    double textScale_;
    QLabel* title_;
    QLabel* guidance_;
    QVBoxLayout* peopleLayout_;
    std::vector<PersonChoiceRow*> personRows_;
    QWidget* regions_;
    std::vector<PersonRegionChoiceRow*> regionRows_;
    QWidget* preparing_;
    QLabel* chooseRegion_;
    QWidget* confirm_;
    QPushButton* primary_;
    QPushButton* separate_;
    QLabel* message_;
    QPushButton* cancel_;
    std::optional<int> renamingPersonOffset_;
    QString personNameDraft_;
    PersonNameDialog* nameDialog_ = nullptr;
};

}  // namespace quessel
