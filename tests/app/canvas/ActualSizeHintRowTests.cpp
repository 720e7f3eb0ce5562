// The hint bar while the canvas shows 1:1, where the on-image tools' layers do not show and take
// no input: a tool that works on the picture says that it works in Fit; what is being measured
// or analysed, and what the inspector asks for, still show; in Fit, and wherever the canvas shows
// the fitted frame at 1:1 (Split, no active frame), the bar is as before.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/model/MaskKind.h"
#include "Brisane/segmentation/SemanticInstanceAnalysis.h"
#include "app/canvas/CanvasHints.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/SemanticSessionFixture.h"

namespace quessel {
namespace {

using Tool = WorkspaceModel::Tool;
using Zoom = WorkspaceModel::ZoomMode;
using Mode = WorkspaceModel::PreviewMode;

// An open people or object session on `frame` that found one of them.
WorkspaceModel::SemanticMaskEditingSession sessionFindingOne(const brisane::Uuid& frame, brisane::MaskKind kind)
{
    // The fixture's session supplies the fields not set here. The kind is overwritten afterwards,
    // so one helper serves both the object and the person rows.
    WorkspaceModel::SemanticMaskEditingSession session = test::peopleSessionOn(frame);
    session.kind = kind;
    // `analysis` has to hold a value before `instances` can be reached. This step also parts
    // "found" from "still analysed": the row that expects the analysing text uses the fixture's
    // session without it.
    session.analysis.emplace();
    session.analysis->instances.emplace_back();
    return session;
}

// An open colour range session on `frame`.
WorkspaceModel::RangeMaskEditingSession colorRangeSessionOn(const brisane::Uuid& frame)
{
    WorkspaceModel::RangeMaskEditingSession session;
    // The job ID ties the session to `frame`. The layer ID is fresh and matches no layer that a
    // row sets up, so the expected texts must not depend on such a layer.
    session.jobID = frame;
    session.layerID = brisane::Uuid::random();
    session.kind = brisane::MaskKind::colorRange;
    return session;
}

// Each row puts a new model into one state in a fixed order (frame, tool, mode, zoom, then the
// row's own setup) and compares the complete hint bar. Rows such as the two for a found object
// differ in the zoom alone, so a failure there points to the value that decides the text.
TEST(ActualSizeHintRow, TheBandsTextAtOneToOne)
{
    using Setup = std::function<void(WorkspaceModel&, const brisane::Uuid& frame)>;
    // A callable that does nothing lets the loop call `setup` for every row; an empty
    // std::function would throw std::bad_function_call.
    const Setup nothing = [](WorkspaceModel&, const brisane::Uuid&) {};
    struct Row {
        std::string label;
        Tool tool;
        Zoom zoom;
        Mode mode;
        // Runs after the selection, tool, mode and zoom are set, so it can undo one of them: the
        // row without an active frame clears the selection here.
        Setup setup;
        std::string shown;
    };
    const std::string filmBaseInFit = "Picking works in Fit. Choose Fit to drag over clear film.";
    const std::string neutralInFit = "Picking works in Fit. Choose Fit to click a neutral area.";
    // Shared by the detail tool and an open colour range session. The session's rows run under
    // Tool::mask, so it is the session, not the tool, that chooses between this text and the one
    // for masks.
    const std::string samplingInFit = "Sampling works in Fit. Choose Fit to click the image.";
    const std::string masksInFit = "Masks work in Fit. Choose Fit to paint or place them.";
    const std::vector<Row> rows{
        {"film base at 1:1", Tool::filmBase, Zoom::actual, Mode::negative, nothing, filmBaseInFit},
        {"film base at 1:1 after a sample", Tool::filmBase, Zoom::actual, Mode::negative,
         [](WorkspaceModel& model, const brisane::Uuid&) { model.setFilmBaseSampleMessage("Manual film base accepted."); },
         filmBaseInFit},
        {"film base measuring at 1:1", Tool::filmBase, Zoom::actual, Mode::negative,
         [](WorkspaceModel& model, const brisane::Uuid&) { model.setFilmBaseSampling(true); }, "Measuring film base…"},
        {"film base in Fit", Tool::filmBase, Zoom::fit, Mode::negative, nothing,
         "Drag over a clean, even patch of clear unexposed film"},
        {"film base at 1:1 in Split, which shows the fitted comparison", Tool::filmBase, Zoom::actual, Mode::split,
         nothing, "Drag over a clean, even patch of clear unexposed film"},
        {"film base at 1:1 without an active frame", Tool::filmBase, Zoom::actual, Mode::negative,
         [](WorkspaceModel& model, const brisane::Uuid&) { model.selectFrames({}); },
         "Drag over a clean, even patch of clear unexposed film"},
        {"white balance at 1:1", Tool::whiteBalance, Zoom::actual, Mode::positive, nothing, neutralInFit},
        {"white balance measuring at 1:1", Tool::whiteBalance, Zoom::actual, Mode::positive,
         [](WorkspaceModel& model, const brisane::Uuid&) { model.setWhiteBalanceSampling(true); },
         "Measuring neutral patch…"},
        {"white balance in Fit", Tool::whiteBalance, Zoom::fit, Mode::positive, nothing,
         "Click a neutral gray or white area"},
        {"detail at 1:1", Tool::detail, Zoom::actual, Mode::positive, nothing, samplingInFit},
        {"detail in Fit", Tool::detail, Zoom::fit, Mode::positive, nothing,
         "Click the image to sample there: an eye, a face, fine detail"},
        {"mask at 1:1", Tool::mask, Zoom::actual, Mode::positive, nothing, masksInFit},
        {"mask at 1:1 with a gradient waiting for its points", Tool::mask, Zoom::actual, Mode::positive,
         [](WorkspaceModel& model, const brisane::Uuid&) {
             // Both IDs are fresh and the third value is left empty. The row still expects the
             // general masks text, so a waiting placement makes no difference to the hint at 1:1.
             model.setPendingLinearPlacement(
                 WorkspaceModel::LinearPlacement{brisane::Uuid::random(), brisane::Uuid::random(), std::nullopt});
         },
         masksInFit},
        {"mask in Fit", Tool::mask, Zoom::fit, Mode::positive, nothing,
         "Select a mask in the inspector. Drag the handles to place gradients"},
        {"colour range at 1:1", Tool::mask, Zoom::actual, Mode::positive,
         [](WorkspaceModel& model, const brisane::Uuid& frame) { model.setRangeMaskEditing(colorRangeSessionOn(frame)); },
         samplingInFit},
        {"colour range measuring at 1:1", Tool::mask, Zoom::actual, Mode::positive,
         [](WorkspaceModel& model, const brisane::Uuid& frame) {
             // Kept in a variable because its generation is needed again after the session is
             // handed over: the measuring state is entered with the generation of the very session
             // that is open.
             const WorkspaceModel::RangeMaskEditingSession session = colorRangeSessionOn(frame);
             model.setRangeMaskEditing(session);
             model.setRangeMaskSamplingGeneration(session.generation);
         },
         "Measuring color…"},
        {"object found, at 1:1", Tool::mask, Zoom::actual, Mode::positive,
         [](WorkspaceModel& model, const brisane::Uuid& frame) {
             model.setSemanticMaskEditing(sessionFindingOne(frame, brisane::MaskKind::object));
         },
         "Picking works in Fit. Choose Fit to click the object."},
        {"object found, in Fit", Tool::mask, Zoom::fit, Mode::positive,
         [](WorkspaceModel& model, const brisane::Uuid& frame) {
             // Same session as in the row before, so the zoom alone turns the text from picking in
             // Fit into clicking the object.
             model.setSemanticMaskEditing(sessionFindingOne(frame, brisane::MaskKind::object));
         },
         "Click the object in the photograph. Only a detected foreground instance can be selected."},
        {"objects still analysed at 1:1", Tool::mask, Zoom::actual, Mode::positive,
         [](WorkspaceModel& model, const brisane::Uuid& frame) {
             // The analysis stays as the fixture gives it and no instance is added. The text shows
             // at 1:1 too, as it asks for no click on the picture.
             WorkspaceModel::SemanticMaskEditingSession session = test::peopleSessionOn(frame);
             session.kind = brisane::MaskKind::object;
             model.setSemanticMaskEditing(session);
         },
         "Analyzing the converted positive…"},
        {"a person found, at 1:1: the regions are chosen in the inspector", Tool::mask, Zoom::actual, Mode::positive,
         [](WorkspaceModel& model, const brisane::Uuid& frame) {
             model.setSemanticMaskEditing(sessionFindingOne(frame, brisane::MaskKind::person));
         },
         "Choose Entire Person or one or more available regions."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // A new bench per row keeps a sampling flag, session or selection set by one row out of
        // the next.
        test::ModelTestBench bench;
        WorkspaceModel& model = bench.makeModel();
        const brisane::Uuid frame = bench.addFrame("/scans/a.tif");
        model.selectFrames({frame});
        model.setActiveTool(row.tool);
        model.setPreviewMode(row.mode);
        model.setZoomMode(row.zoom);
        row.setup(model, frame);
        // The comparison covers the optional and the complete vector, so a missing bar, a second
        // hint or a hint that is not plain fails as well as a wrong text.
        EXPECT_EQ(canvasHints(model), std::optional(std::vector{CanvasHint::plain(row.shown)}));
    }
}

}  // namespace
}  // namespace quessel
