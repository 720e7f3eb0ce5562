#pragma once

#include <functional>
#include <string>

#include <QWidget>

#include "Brisane/platform/Uuid.h"
#include "app/masking/ComponentEditorParts.h"

class QCheckBox;

namespace quessel {

class ComponentEditorBody;
class ComponentHeaderButton;
class HoverIconButton;

// How an entry shows its component now.
struct ComponentEntryState {
    std::string title;     // the people title for a person, else the kind's name
    bool isFirst = false;  // the layer's first component: no mode word, no combine-mode row
    bool inUse = false;    // an on-image tool works on it: it stays open
    bool expanded = false;
    bool removable = false;  // the layer has two or more components
};

// One component of the selected layer, kept for its id: the header button that opens and closes
// the editor, the "Invert mask" checkbox and the remove button (while the layer has two or more
// components), and while open the editor body, indented. Every change goes through the model;
// the entry shows what the recipe holds.
class MaskComponentEntry : public QWidget {
    Q_OBJECT

public:
    // `headerClicked` gets whether the entry was open and the component's id.
    MaskComponentEntry(ComponentEditorHost host, std::function<void(bool, const brisane::Uuid&)> headerClicked,
                       const brisane::Uuid& componentID, QWidget* parent = nullptr);

    const brisane::Uuid& componentID() const { return componentID_; }
    ComponentHeaderButton& header() const { return *header_; }
    QCheckBox& invertBox() const { return *invert_; }
    HoverIconButton& removeButton() const { return *remove_; }
    // The open editor, or null while closed.
    ComponentEditorBody* body() const { return body_; }

    void setComponent(const brisane::MaskLayer& layer, const brisane::MaskComponent& component,
                      const ComponentEntryState& state);

private:
    void openBody(const brisane::MaskComponent& component);
    void closeBody();

    ComponentEditorHost host_;
    std::function<void(bool, const brisane::Uuid&)> headerClicked_;
    brisane::Uuid componentID_;
    brisane::Uuid layerID_;
    bool expanded_ = false;
    bool storedInverted_ = false;
    ComponentHeaderButton* header_;
    QCheckBox* invert_;
    HoverIconButton* remove_;
    QWidget* bodyFrame_;
    ComponentEditorBody* body_ = nullptr;
};

}  // namespace quessel
