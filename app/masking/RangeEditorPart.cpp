#include "app/masking/ComponentEditorParts.h"

#include <QBoxLayout>

#include "Brisane/model/MaskLayer.h"
#include "app/masking/RangeEditors.h"

namespace quessel {

namespace {

// The range editor of a colour or luminance range component inside its editor body.
class RangeEditorPart : public ComponentEditorPart {
public:
    RangeEditorPart(RangeEditorBase* editor)
        : editor_(editor)
    {
        setObjectName("rangeEditorPart");
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(editor_);
    }

    void showComponent(const brisane::MaskLayer& layer, const brisane::MaskComponent& component, bool) override
    {
        editor_->showComponent(layer.id, component);
    }

private:
    RangeEditorBase* editor_;
};

}  // namespace

ComponentEditorPart* makeRangeEditorPart(const ComponentEditorHost& host, brisane::MaskKind kind)
{
    if (!host.model)
        return nullptr;
    // The component list shows its open components again on each change the editor follows.
    RangeEditorActions actions{host.rangeSliderEditingChanged, host.openNewComponentAround, host.context, true};
    if (kind == brisane::MaskKind::luminanceRange)
        return new RangeEditorPart(new LuminanceRangeEditor(*host.model, std::move(actions)));
    if (kind == brisane::MaskKind::colorRange)
        return new RangeEditorPart(new ColorRangeEditor(*host.model, std::move(actions)));
    return nullptr;
}

}  // namespace quessel
