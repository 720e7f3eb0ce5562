/*
 * Lets the user choose which classes of a scene family a mask component includes, through a
 * checklist, a select-all button and a footer note. The picker remembers the ids of the layer and
 * component and the kind, not the component itself. A click sends a request to the model, then the
 * component is looked up again and the display is set from what is stored. showComponent has to
 * run first, since it sets the ids and builds the boxes; until then clicks do nothing. New
 * segmentation outcomes lead to the same lookup and redisplay.
 */
#include "app/masking/SceneClassPicker.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/masking/SemanticChoiceTexts.h"
#include "app/scene/RVSemanticMask.h"
#include "app/viewkit/LiteralTitle.h"
#include "app/viewkit/Palette.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceProperty.h"

namespace quessel {

namespace {

// The component as the active frame stores it now; null when it is gone.
const brisane::MaskComponent* storedComponent(const WorkspaceModel& model, const brisane::Uuid& layer,
                                              const brisane::Uuid& component)
{
    // The result points into the active frame's recipe, so use it at once and do not keep it
    // across a model change. The component is searched for only inside the layer with the given
    // id, and without an active frame the result is null.
    const brisane::NegativeConversionJob* frame = model.activeJob();
    if (!frame)
        return nullptr;
    for (const brisane::MaskLayer& each : frame->recipe.maskLayers)
        if (each.id == layer)
            for (const brisane::MaskComponent& stored : each.components)
                if (stored.id == component)
                    return &stored;
    return nullptr;
}

}  // namespace

SceneClassPicker::SceneClassPicker(WorkspaceModel& model, QWidget* parent)
    : ComponentEditorPart(parent)
    , model_(model)
    , includes_(inspectorLabel("Includes", Palette::textTertiary, 10))
    , all_(new QPushButton("All"))
    , grid_(new QWidget)
    , footer_(wrappedInspectorLabel({}, Palette::textTertiary, 10))
{
    setObjectName("sceneClassPicker");
    // Layouts take whole pixels, so each scaled length is rounded: at a scale of 1.15 the column
    // spacing is 4.6, rounded to 5, and the header spacing 6.9, rounded to 7.
    const double s = inspectorScale();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, int(std::lround(s)), 0, 0);
    column->setSpacing(int(std::lround(4 * s)));
    auto* header = new QHBoxLayout;
    header->setSpacing(int(std::lround(6 * s)));
    header->addWidget(includes_);
    header->addStretch(1);
    all_->setFlat(true);
    all_->setObjectName("selectAllSceneClasses");
    setInspectorFont(*all_, 10);
    setTextColour(*all_, Palette::accentLight);
    header->addWidget(all_);
    column->addLayout(header);
    auto* grid = new QGridLayout(grid_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(int(std::lround(2 * s)));
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addWidget(grid_);
    column->addWidget(footer_);
    connect(all_, &QPushButton::clicked, this, [this] {
        // kind_ is empty until the first showComponent, and without it there is no family whose
        // tokens could be selected.
        if (!kind_)
            return;
        model_.selectAllSceneClasses(layerID_, componentID_, RVSemanticMask::allTokens(*kind_));
        showStoredComponent();
    });
    connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this, [this](WorkspaceProperty property) {
        // Only segmentation outcomes are followed here. Other changes to the component reach the
        // picker when its owner calls showComponent.
        if (property == WorkspaceProperty::segmentationOutcomes)
            showStoredComponent();
    });
}

void SceneClassPicker::rebuildBoxes(brisane::MaskKind kind)
{
    // Deleting a checkbox also removes it from the grid layout and ends its connection, so no
    // separate clean-up is needed before the new boxes are added.
    for (QCheckBox* box : boxes_)
        delete box;
    boxes_.clear();
    // The cast is unchecked and relies on the constructor having installed a QGridLayout on grid_.
    auto* grid = static_cast<QGridLayout*>(grid_->layout());
    const std::vector<RVSemanticMask::SceneClass>& classes = RVSemanticMask::sceneClasses(kind);
    for (std::size_t index = 0; index < classes.size(); ++index) {
        const QString name = QString::fromStdString(classes[index].displayName);
        auto* box = new QCheckBox(literalTitle(name));
        const SceneClassTexts texts = sceneClassTexts(classes[index].displayName);
        box->setToolTip(QString::fromStdString(texts.help));
        box->setAccessibleName(name);
        box->setAccessibleDescription(QString::fromStdString(texts.accessibleHint));
        setInspectorFont(*box, 10);
        // clicked is emitted for user actions but not by setChecked, so ticking boxes from stored
        // tokens never calls toggle. The captured index stays valid because the boxes are rebuilt
        // together with their family.
        connect(box, &QCheckBox::clicked, this, [this, index] { toggle(int(index)); });
        // Fills row by row: index 0 goes to row 0, column 0, index 1 to row 0, column 1, and index
        // 5 to row 2, column 1.
        grid->addWidget(box, int(index / 2), int(index % 2), Qt::AlignLeft);
        boxes_.push_back(box);
    }
    // From here on boxes_ and sceneClasses(*kind_) match index by index, which showComponent and
    // toggle both depend on.
    kind_ = kind;
}

// Serves the ComponentEditorPart interface. Only the layer's id is needed, and the position flag
// has no influence on the display.
void SceneClassPicker::showComponent(const brisane::MaskLayer& layer, const brisane::MaskComponent& component, bool)
{
    showComponent(layer.id, component);
}

void SceneClassPicker::showComponent(const brisane::Uuid& layer, const brisane::MaskComponent& component)
{
    layerID_ = layer;
    componentID_ = component.id;
    // An empty kind_ differs from any kind, so the first call builds the boxes. Later calls for
    // the same family reuse them and only change the ticks.
    if (kind_ != component.kind)
        rebuildBoxes(component.kind);
    // A stored token outside this family ticks no box but still makes the set non-empty, so the
    // footer is not told that nothing is chosen.
    const std::set<std::string> chosen(component.semanticClassTokens.begin(), component.semanticClassTokens.end());
    const std::vector<RVSemanticMask::SceneClass>& classes = RVSemanticMask::sceneClasses(component.kind);
    bool everyClass = true;
    for (std::size_t index = 0; index < boxes_.size(); ++index) {
        const bool ticked = chosen.contains(classes[index].token);
        everyClass = everyClass && ticked;
        // Keeps setChecked from emitting its change signals while the box is being brought in line
        // with the stored tokens.
        const QSignalBlocker quiet(boxes_[index]);
        boxes_[index]->setChecked(ticked);
    }
    // One unticked class is enough to show the button. A family without classes would leave
    // everyClass true and hide it.
    all_->setVisible(!everyClass);
    all_->setToolTip(QString::fromStdString(selectAllSceneClassesHelp(component.kind)));
    all_->setAccessibleName(QString::fromStdString(selectAllSceneClassesAccessibleName(component.kind)));
    const std::optional<SceneClassFooter> footer =
        sceneClassFooter(component.kind, chosen.empty(), model_.segmentationUnavailableMessage(component),
                         model_.segmentationIsAbsent(component));
    footer_->setVisible(footer.has_value());
    footer_->setText(footer ? QString::fromStdString(footer->text) : QString());
    // Set on every call, so the caution colour of an earlier note does not carry over to the next
    // one.
    setTextColour(*footer_, footer && footer->amber ? Palette::caution : Palette::textTertiary);
}

// The box does not tell the model its new state: the model flips the class, and the box then
// shows what was stored (a refused change leaves it as it was).
void SceneClassPicker::toggle(int index)
{
    // Qt has already flipped the box when clicked arrives, so the redisplay at the end is what
    // puts it back after a refusal. With six boxes, indexes 0 to 5 pass this check.
    if (!kind_ || index < 0 || std::size_t(index) >= boxes_.size())
        return;
    model_.toggleSceneClass(layerID_, componentID_, RVSemanticMask::sceneClasses(*kind_)[std::size_t(index)].token);
    showStoredComponent();
}

// If the component is gone, the display stays as it was. Otherwise layerID_ is passed by reference
// to a method that assigns it to itself, which changes nothing.
void SceneClassPicker::showStoredComponent()
{
    if (const brisane::MaskComponent* component = storedComponent(model_, layerID_, componentID_))
        showComponent(layerID_, *component);
}

}  // namespace quessel
