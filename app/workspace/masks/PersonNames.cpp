// The names of the people a session found, naming one of them, and the row title of a stored
// people component. A person is known across sessions by its instance anchor: the frame's saved
// label for that anchor carries its number, position word and the name the user gave.

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskKind.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/masks/MaskNaming.h"
#include "app/workspace/masks/PersonAndObjectChoices.h"
#include "app/workspace/persistence/PersistedPersonLabel.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"

namespace quessel {

namespace {

using Session = WorkspaceModel::SemanticMaskEditingSession;
using brisane::SegmentationService::SemanticMaskInstance;

// The session's detected instance at `offset` once its analysis has arrived; null otherwise.
const SemanticMaskInstance* sessionInstance(const WorkspaceModel& model, int offset)
{
    const std::optional<Session>& session = model.semanticMaskEditing();
    // With three instances the offsets 0 to 2 pass. The negative test precedes the cast, which
    // would turn a negative offset into a huge unsigned one.
    if (!session || !session->analysis || offset < 0 || std::size_t(offset) >= session->analysis->instances.size())
        return nullptr;
    return &session->analysis->instances[std::size_t(offset)];
}

std::optional<PersistedPersonLabel> sessionPersonLabel(const WorkspaceModel& model, int offset)
{
    const SemanticMaskInstance* instance = sessionInstance(model, offset);
    if (!instance)
        return std::nullopt;
    // The label is looked up by anchor in the session's own frame, which need not be the active
    // one. The session can be dereferenced because a non-null instance implies an open session.
    return model.personLabel(instance->anchor, model.semanticMaskEditing()->jobID);
}

std::string defaultPersonTitle(int offset)
{
    // Offsets count from 0 and titles from 1, so offset 0 becomes "Person 1".
    return "Person " + std::to_string(offset + 1);
}

// "All People", "Person" or "People": what a people component is called without labels.
std::string genericPeopleTitle(const brisane::MaskComponent& component)
{
    // The flag wins over the anchors, however many are stored. Without it one anchor gives
    // "Person", and zero or several give "People".
    if (component.selectsAllDetectedPeople)
        return "All People";
    return component.semanticAnchors.size() == 1 ? "Person" : "People";
}

// The titles a one-person layer is given automatically, plain and dashed, with the labels then.
std::array<std::string, 4> generatedTitles(const brisane::MaskComponent& component,
                                           std::span<const PersistedPersonLabel> labels)
{
    // The generic pair is included so that a layer named before its person had a label is still
    // recognised as automatically named.
    const std::string generic = genericPeopleTitle(component);
    return {peopleMaskTitle(component, labels, false), peopleMaskTitle(component, labels, true),
            appendingRegionNames(generic, component.personRegions, false),
            appendingRegionNames(generic, component.personRegions, true)};
}

bool hasGeneratedTitle(const brisane::MaskLayer& layer, std::span<const PersistedPersonLabel> labels)
{
    // The size test comes first because it guards the access to components[0]. Layers with several
    // components are never retitled.
    if (layer.components.size() != 1 || layer.components[0].kind != brisane::MaskKind::person)
        return false;
    const std::array<std::string, 4> titles = generatedTitles(layer.components[0], labels);
    // The match is exact, so a name that differs by one character counts as the user's own and is
    // kept. A typed name equal to a generated title counts as generated.
    return std::ranges::find(titles, layer.name) != titles.end();
}

// Without spaces, tabs and line breaks at either end; none when nothing is left.
std::optional<std::string> trimmedName(const std::string& name)
{
    constexpr const char* blank = " \t\n\r\v\f";
    const std::size_t first = name.find_first_not_of(blank);
    if (first == std::string::npos)
        return std::nullopt;
    // For "  Sam \n" the first kept character is at 2 and the last at 4, so the length is 4 - 2 +
    // 1 = 3. Blanks inside the name stay.
    return name.substr(first, name.find_last_not_of(blank) - first + 1);
}

// Gives the frame's one-person layers whose name was generated with `before` the title made with
// `after`, in place: no undo step, no render.
void retitlePeopleLayers(WorkspaceModel& model, const brisane::Uuid& frame,
                         const std::vector<PersistedPersonLabel>& before, const std::vector<PersistedPersonLabel>& after)
{
    // The frame must exist, since the pointer is used unchecked; renamePerson returns early when
    // it does not.
    const brisane::NegativeConversionJob* job = model.job(frame);
    // Renames are collected by layer index before anything is written, so the job list is not
    // touched when no title changes. The indices hold because no layer is added or removed in
    // between.
    std::vector<std::pair<std::size_t, std::string>> renames;
    for (std::size_t k = 0; k < job->recipe.maskLayers.size(); ++k) {
        const brisane::MaskLayer& layer = job->recipe.maskLayers[k];
        if (!hasGeneratedTitle(layer, before))
            continue;
        // The new title is made in the plain form, even when the old name matched a dashed one.
        std::string title = peopleMaskTitle(layer.components[0], after, false);
        if (title != layer.name)
            renames.emplace_back(k, std::move(title));
    }
    if (renames.empty())
        return;
    model.modifyJobs([&](WorkspaceModel::FrameList& jobs) {
        // The titles are moved out on the matching frame, so this relies on frame ids being
        // unique.
        for (brisane::NegativeConversionJob& each : jobs)
            if (each.id() == frame)
                for (auto& [index, title] : renames)
                    each.recipe.maskLayers[index].name = std::move(title);
    });
}

}  // namespace

brisane::Image personHeadshot(const WorkspaceModel& model, int offset)
{
    const std::optional<Session>& session = model.semanticMaskEditing();
    // The offset is checked against the headshot list itself and not the detected instances,
    // because the two are separate lists. An offset outside it yields an empty image.
    if (!session || offset < 0 || std::size_t(offset) >= session->personHeadshots.size())
        return {};
    return session->personHeadshots[std::size_t(offset)];
}

std::string personDisplayName(const WorkspaceModel& model, int offset)
{
    const std::optional<PersistedPersonLabel> label = sessionPersonLabel(model, offset);
    // The offset is only the fallback. Once a label is saved, the title comes from the label, so a
    // person keeps it even when a later session lists the people in another order.
    return label ? personTitle(*label, false) : defaultPersonTitle(offset);
}

std::string personNumberedTitle(const WorkspaceModel& model, int offset)
{
    const std::optional<PersistedPersonLabel> label = sessionPersonLabel(model, offset);
    return label ? numberedPersonTitle(*label, false) : defaultPersonTitle(offset);
}

std::optional<std::string> savedPersonName(const WorkspaceModel& model, int offset)
{
    const std::optional<PersistedPersonLabel> label = sessionPersonLabel(model, offset);
    // None means either that the person has no saved label or that the label carries no name from
    // the user.
    return label ? label->customName : std::nullopt;
}

void renamePerson(WorkspaceModel& model, int offset, const std::string& name)
{
    const SemanticMaskInstance* instance = sessionInstance(model, offset);
    if (!instance)
        return;
    const Session& session = *model.semanticMaskEditing();
    const brisane::Uuid frame = session.jobID;
    // Without this check retitlePeopleLayers would dereference a null job.
    if (!model.job(frame))
        return;
    // A blank name becomes none, which clears a name given earlier.
    const std::optional<std::string> newName = trimmedName(name);

    const auto stored = model.personLabelsByJobID().find(frame);
    // A copy is kept because the old labels are needed after the new ones are stored, to recognise
    // the titles that were generated from them.
    const std::vector<PersistedPersonLabel> before =
        stored == model.personLabelsByJobID().end() ? std::vector<PersistedPersonLabel>{} : stored->second;
    std::vector<PersistedPersonLabel> after = before;
    // A known person changes only in the custom name; number and position word stay as first
    // saved. An unchanged name returns before anything is stored or a save is scheduled.
    if (const std::optional<std::size_t> index = indexOfMatchingInstanceAnchor(instance->anchor, after)) {
        if (after[*index].customName == newName)
            return;
        after[*index].customName = newName;
    } else {
        // Positions are worked out over all instances and then indexed by offset. The person at
        // offset 2 is stored with number 3, and a blank name still stores a label, just without a
        // custom name.
        const std::vector<std::optional<std::string>> positions = personPositionLabel(session.analysis->instances);
        after.push_back({instance->anchor, std::int64_t(offset) + 1, positions[std::size_t(offset)], newName});
    }

    model.modifyPersonLabelsByJobID(
        [&](WorkspaceModel::PersonLabelsByFrame& labels) { labels.insert_or_assign(frame, after); });
    // Layers are retitled after the labels are stored and before the save is scheduled, so both
    // changes are in place when the save is requested.
    retitlePeopleLayers(model, frame, before, after);
    model.scheduleWorkspaceSave();
}

std::string peopleComponentTitle(const WorkspaceModel& model, const brisane::MaskComponent& component)
{
    // The labels come from the active frame and not from a session, so stored components have
    // titles with no chooser open. Without a frame, the generic title and the region names are all
    // there is to build from.
    const brisane::NegativeConversionJob* frame = model.activeJob();
    if (!frame)
        return appendingRegionNames(genericPeopleTitle(component), component.personRegions, false);
    const auto labels = model.personLabelsByJobID().find(frame->id());
    if (labels == model.personLabelsByJobID().end())
        return peopleMaskTitle(component, {}, false);
    return peopleMaskTitle(component, labels->second, false);
}

}  // namespace quessel
