/*
 * Shows one mask component as a header line with an invert box and a remove button, plus an editor
 * body that exists only while the entry is open. State comes in through setComponent(), which
 * keeps the layer id, the open flag and the stored inversion for the click handlers. The handlers
 * pass a click on to the model or to the headerClicked callback and leave those kept values alone.
 * An entry therefore needs one setComponent() call before its controls are used.
 */
#include "app/masking/MaskComponentEntry.h"

#include <cmath>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QVBoxLayout>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskLayer.h"
#include "app/viewkit/HoverIconButton.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/masking/ComponentEditorBody.h"
#include "app/masking/ComponentHeaderButton.h"
#include "app/masking/ComponentListTexts.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

namespace {

// A tooltip shows text that looks like markup (a person's name may) as it stands.
QString plainToolTip(const QString& text)
{
    // Qt tooltips detect markup by themselves, so a name like "<b>Ann</b>" would show as bold.
    // Converting it escapes the tags; other text passes through unchanged.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

}  // namespace

// The header and remove button read textScale from host_, not from the parameter, which has been
// moved from by then. This needs host_ to stay declared before them in the class.
MaskComponentEntry::MaskComponentEntry(ComponentEditorHost host,
                                       std::function<void(bool, const brisane::Uuid&)> headerClicked,
                                       const brisane::Uuid& componentID, QWidget* parent)
    : QWidget(parent)
    , host_(std::move(host))
    , headerClicked_(std::move(headerClicked))
    , componentID_(componentID)
    , header_(new ComponentHeaderButton(host_.textScale))
    , invert_(new QCheckBox("Invert mask"))
    , remove_(new HoverIconButton(":/icons/xmark.svg", Palette::textSecondary, 12 * host_.textScale))
    , bodyFrame_(new QWidget)
{
    setObjectName("maskComponentEntry");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(3);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    line->addWidget(header_, 1);
    setInspectorFont(*invert_, 10);
    setTextColour(*invert_, Palette::textSecondary);
    invert_->setObjectName("componentInvertBox");
    invert_->setToolTip("Reverse this component's selected and unselected areas");
    invert_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    line->addWidget(invert_);
    remove_->setObjectName("componentRemove");
    remove_->setToolTip("Remove this component");
    remove_->setAccessibleName("Remove this mask component");
    line->addWidget(remove_);
    column->addLayout(line);
    auto* indented = new QVBoxLayout(bodyFrame_);
    indented->setContentsMargins(6, 0, 0, 0);
    indented->setSpacing(0);
    bodyFrame_->hide();
    column->addWidget(bodyFrame_);

    connect(header_, &QAbstractButton::clicked, this, [this] { headerClicked_(expanded_, componentID_); });
    // The box shows what the recipe holds: a refused change (a frame waiting for its film base)
    // leaves it as it was.
    connect(invert_, &QCheckBox::clicked, this, [this](bool inverted) {
        // The model is asked first and storedInverted_ is read afterwards, so a setComponent()
        // made during the call counts. If the stored value is false and a tick is refused, it is
        // still false and the box is cleared again.
        host_.model->setMaskComponentInverted(layerID_, componentID_, inverted);
        const QSignalBlocker quiet(invert_);
        invert_->setChecked(storedInverted_);
    });
    connect(remove_, &QAbstractButton::clicked, this,
            [this] { host_.model->deleteMaskComponent(layerID_, componentID_); });
}

void MaskComponentEntry::setComponent(const brisane::MaskLayer& layer, const brisane::MaskComponent& component,
                                      const ComponentEntryState& state)
{
    layerID_ = layer.id;
    expanded_ = state.expanded;
    const ComponentHeaderTitle title = componentHeaderTitle(state.title, state.isFirst, component.mode);
    header_->setTitle(title);
    header_->setExpanded(state.expanded);
    const ComponentHeaderHelp help = componentHeaderHelp(componentFullTitle(title), state.inUse, state.expanded);
    header_->setToolTip(plainToolTip(QString::fromStdString(help.help)));
    header_->setAccessibleName(QString::fromStdString(help.accessibleName));
    storedInverted_ = component.inverted;
    {
        // Keeps setChecked() from sending toggled(), so showing a stored value never looks like a
        // change by the user.
        const QSignalBlocker quiet(invert_);
        invert_->setChecked(component.inverted);
    }
    remove_->setVisible(state.removable);
    if (state.expanded) {
        // The body must exist before it can be filled. For an entry that is already open this call
        // does nothing, so a refresh updates the same editor instead of replacing it.
        openBody(component);
        body_->showComponent(layer, component, state.isFirst);
    } else {
        closeBody();
    }
}

void MaskComponentEntry::openBody(const brisane::MaskComponent& component)
{
    if (body_)
        return;
    // The component's kind is read only here, when the body is made. The frame's layout then takes
    // the body in as a child of the frame.
    body_ = new ComponentEditorBody(host_, component.kind);
    bodyFrame_->layout()->addWidget(body_);
    bodyFrame_->show();
}

// The body may be closed from inside one of its own controls (a choice that opens another
// component): it goes once that control has returned.
void MaskComponentEntry::closeBody()
{
    if (!body_)
        return;
    bodyFrame_->hide();
    body_->hide();
    body_->deleteLater();
    // Cleared at once, though the widget lives a little longer, so that body() reports a closed
    // entry and openBody() can make a new editor straight away.
    body_ = nullptr;
}

}  // namespace quessel
