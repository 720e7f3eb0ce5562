// The mask tools' shared state: the reactions of its properties (overlay refreshes, the ring
// preview, renders resumed when a placement or a range-slider drag ends), which mask kinds the
// add menus offer, and the overlay and map switches.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/model/MaskKind.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/WorkspaceModelState.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/PropertyChangeRecorder.h"

namespace quessel {
namespace {

using Tool = WorkspaceModel::Tool;
using brisane::Uuid;

// Each test gets its own bench with a single frame that is both selected and active. The tests
// write through the model's setters, then read the resulting values and count the announcements a
// recorder has seen since it was made.
class MaskToolStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.makeModel();
        frame = bench.addFrame("/scans/a.tif");
        model().setSelectedJobIDs({frame});
        model().setActiveJobID(frame);
    }

    WorkspaceModel& model() { return bench.model(); }

    test::ModelTestBench bench;
    Uuid frame;
};

// Every refresh of the overlay outside the mask tool withdraws it and moves its run token on.
TEST_F(MaskToolStateTest, TheSelectedLayerAndTheOverlaySwitchRefreshTheOverlay)
{
    // These ids belong to no layer of the frame. The setter is driven with bare ids because only
    // the change of value matters here.
    const Uuid first = Uuid::random();
    const Uuid second = Uuid::random();
    // Refreshes and announcements are counted apart because a write can refresh the overlay
    // without announcing its own property.
    struct Case {
        const char* what;
        std::function<void(WorkspaceModel&)> write;
        int refreshes;
        WorkspaceProperty announced;
        int announcements;
    };
    // The rows run in order on one model, and each starts from what the row before left. Selecting
    // the same layer again does nothing at all, whereas writing the overlay switch refreshes even
    // when its value stays the same, so the three overlay rows expect 1, 1, 1 refreshes but 0, 1,
    // 0 announcements.
    const Case cases[] = {
        {"a layer selected", [&](WorkspaceModel& m) { m.setSelectedMaskLayerID(first); }, 1,
         WorkspaceProperty::selectedMaskLayerID, 1},
        {"the same layer again", [&](WorkspaceModel& m) { m.setSelectedMaskLayerID(first); }, 0,
         WorkspaceProperty::selectedMaskLayerID, 0},
        {"another layer", [&](WorkspaceModel& m) { m.setSelectedMaskLayerID(second); }, 1,
         WorkspaceProperty::selectedMaskLayerID, 1},
        {"no layer", [&](WorkspaceModel& m) { m.setSelectedMaskLayerID(std::nullopt); }, 1,
         WorkspaceProperty::selectedMaskLayerID, 1},
        {"the overlay shown as it is", [&](WorkspaceModel& m) { m.setMaskOverlayVisible(true); }, 1,
         WorkspaceProperty::maskOverlayVisible, 0},
        {"the overlay hidden", [&](WorkspaceModel& m) { m.setMaskOverlayVisible(false); }, 1,
         WorkspaceProperty::maskOverlayVisible, 1},
        {"the overlay hidden again", [&](WorkspaceModel& m) { m.setMaskOverlayVisible(false); }, 1,
         WorkspaceProperty::maskOverlayVisible, 0},
    };
    for (const Case& c : cases) {
        // A new recorder for each row, so that the counts cover this row's write alone.
        test::PropertyChangeRecorder recorder(model());
        c.write(model());
        EXPECT_EQ(recorder.count(WorkspaceProperty::maskOverlayRunToken), c.refreshes) << c.what;
        EXPECT_EQ(recorder.count(c.announced), c.announcements) << c.what;
    }
}

// The reaction depends on whether the tool's value differs, not on the write itself: an equal
// tool, or none after none, leaves the ring as it was.
TEST_F(MaskToolStateTest, AChangeOfCanvasToolTurnsTheRingPreviewOff)
{
    const EditorMaskCanvasTool brush{EditorMaskCanvasTool::Kind::brush, Uuid::random(), Uuid::random()};
    // Same kind and same layer as the first brush, so only the component id can make the two tools
    // differ.
    const EditorMaskCanvasTool otherComponent{EditorMaskCanvasTool::Kind::brush, brush.layerID, Uuid::random()};
    struct Case {
        const char* what;
        std::optional<EditorMaskCanvasTool> before;
        std::optional<EditorMaskCanvasTool> after;
        bool ringAfter;
    };
    const Case cases[] = {
        {"none to the brush", std::nullopt, brush, false},
        {"the same brush again", brush, brush, true},
        {"the brush on another component", brush, otherComponent, false},
        {"the brush put away", brush, std::nullopt, false},
        {"none to none", std::nullopt, std::nullopt, true},
    };
    for (const Case& c : cases) {
        // The earlier tool goes in before the ring is turned on, since a change of tool would turn
        // the ring off again. The recorder comes after both, so the arranging is not counted.
        model().setActiveMaskCanvasTool(c.before);
        model().setMaskBrushRingPreviewActive(true);
        test::PropertyChangeRecorder recorder(model());
        model().setActiveMaskCanvasTool(c.after);
        EXPECT_EQ(model().maskBrushRingPreviewActive(), c.ringAfter) << c.what;
        EXPECT_EQ(recorder.count(WorkspaceProperty::maskBrushRingPreviewActive), c.ringAfter ? 0 : 1) << c.what;
    }
    // The last row left no tool active, so choosing the brush is a real change of tool, and the
    // ring property still announces nothing.
    model().setMaskBrushRingPreviewActive(false);
    test::PropertyChangeRecorder recorder(model());
    model().setActiveMaskCanvasTool(brush);
    EXPECT_EQ(recorder.count(WorkspaceProperty::maskBrushRingPreviewActive), 0) << "already off: stored silently";
}

// A quiet point parked while the user interacted is confirmed (the park cleared, the
// confirmation started) only when a placement or a range-slider drag goes from present to none.
TEST_F(MaskToolStateTest, APlacementOrARangeSliderDragThatEndsResumesRendersAtTheirQuietPoint)
{
    const WorkspaceModel::LinearPlacement placement{Uuid::random(), Uuid::random(), std::nullopt};
    // Same ids as the first placement but with a point set. Replacing one by the other changes the
    // value while a placement stays present, which must not resume anything.
    const WorkspaceModel::LinearPlacement placed{placement.layerID, placement.componentID, brisane::Point{0.2, 0.3}};
    const WorkspaceModel::RangeMaskSliderGestureState drag{frame, true};
    using Write = std::function<void(WorkspaceModel&)>;
    struct Case {
        const char* what;
        Write before;
        Write write;
        bool resumes;
    };
    // Only present to none resumes. The rows also cover present to present, none to none and none
    // to present, where the parked point has to survive.
    const Case cases[] = {
        {"a placement cleared", [&](WorkspaceModel& m) { m.setPendingLinearPlacement(placed); },
         [](WorkspaceModel& m) { m.setPendingLinearPlacement(std::nullopt); }, true},
        {"a placement replaced by another", [&](WorkspaceModel& m) { m.setPendingLinearPlacement(placed); },
         [&](WorkspaceModel& m) { m.setPendingLinearPlacement(placement); }, false},
        {"no placement cleared again", [](WorkspaceModel& m) { m.setPendingLinearPlacement(std::nullopt); },
         [](WorkspaceModel& m) { m.setPendingLinearPlacement(std::nullopt); }, false},
        {"a placement begun", [](WorkspaceModel& m) { m.setPendingLinearPlacement(std::nullopt); },
         [&](WorkspaceModel& m) { m.setPendingLinearPlacement(placement); }, false},
        {"a range-slider drag ended", [&](WorkspaceModel& m) { m.setRangeMaskSliderGesture(drag); },
         [](WorkspaceModel& m) { m.setRangeMaskSliderGesture(std::nullopt); }, true},
        {"no drag ended again", [](WorkspaceModel& m) { m.setRangeMaskSliderGesture(std::nullopt); },
         [](WorkspaceModel& m) { m.setRangeMaskSliderGesture(std::nullopt); }, false},
        {"a drag begun", [](WorkspaceModel& m) { m.setRangeMaskSliderGesture(std::nullopt); },
         [&](WorkspaceModel& m) { m.setRangeMaskSliderGesture(drag); }, false},
    };
    for (const Case& c : cases) {
        c.before(model());
        // Parked after the row's starting state is written, so that only the write under test can
        // clear it.
        model().setParkedQuietPoint(frame);
        c.write(model());
        EXPECT_EQ(!model().parkedQuietPoint().has_value(), c.resumes) << c.what;
        // Both gestures are cleared so that no row inherits one. Whatever this does to the park is
        // harmless, because the next row parks the frame again.
        model().setPendingLinearPlacement(std::nullopt);
        model().setRangeMaskSliderGesture(std::nullopt);
    }
}

// The film type chosen in the recipe decides first, and the analysed verdict counts only when the
// choice is automatic. That is why black and white with a colour verdict is refused.
TEST_F(MaskToolStateTest, AColourRangeIsOfferedOnlyForAnActiveFrameThatConvertsAsColourNegative)
{
    using brisane::FilmType;
    using brisane::QSFilmTypeClassification;
    struct Case {
        const char* what;
        bool active;
        FilmType filmType;
        // No verdict means that no analysis is stored for the frame, which differs from a stored
        // analysis that came out uncertain.
        std::optional<QSFilmTypeClassification> verdict;
        bool offered;
    };
    const Case cases[] = {
        {"colour negative chosen", true, FilmType::colorNegative, std::nullopt, true},
        {"black and white chosen", true, FilmType::blackAndWhite, QSFilmTypeClassification::colorNegative, false},
        {"automatic, analysed as colour", true, FilmType::automatic, QSFilmTypeClassification::colorNegative, true},
        {"automatic, analysed as black and white", true, FilmType::automatic,
         QSFilmTypeClassification::blackAndWhite, false},
        {"automatic, uncertain", true, FilmType::automatic, QSFilmTypeClassification::uncertain, false},
        {"automatic, not analysed yet", true, FilmType::automatic, std::nullopt, false},
        {"no active frame", false, FilmType::colorNegative, QSFilmTypeClassification::colorNegative, false},
    };
    for (const Case& c : cases) {
        model().modifyJobs([&](auto& jobs) { jobs[0].recipe.filmType = c.filmType; });
        model().modifyAnalyses([&](auto& analyses) {
            // Erased first because emplace keeps an entry that already exists. Without this, the
            // row analysed as black and white would still see the colour verdict of the row before
            // it.
            analyses.erase(frame);
            if (c.verdict) {
                brisane::NegativeAutoAnalysis analysis;
                analysis.filmTypeDetection.classification = *c.verdict;
                analyses.emplace(frame, analysis);
            }
        });
        // In the last row both the chosen type and the verdict say colour, so only the missing
        // active frame can explain the refusal.
        model().setActiveJobID(c.active ? std::optional<Uuid>(frame) : std::nullopt);
        EXPECT_EQ(model().maskKindAvailable(brisane::MaskKind::colorRange), c.offered) << c.what;
        // The other kinds do not depend on the film type or on an active frame, so they must be
        // offered in every row.
        for (brisane::MaskKind kind : brisane::everyMaskKind) {
            if (kind != brisane::MaskKind::colorRange) {
                EXPECT_TRUE(model().maskKindAvailable(kind)) << c.what << ": " << brisane::toString(kind);
            }
        }
    }
}

TEST_F(MaskToolStateTest, TheMapTurnsAHiddenOverlayOnAndTurningItOffLeavesTheOverlay)
{
    struct Case {
        const char* what;
        bool overlayBefore;
        bool mapBefore;
        bool map;
        bool overlayAfter;
    };
    // Only the first row changes the overlay: it goes from hidden to shown with the map. Turning
    // the map off never gives back an earlier overlay state.
    const Case cases[] = {
        {"map on, overlay hidden", false, false, true, true},
        {"map on, overlay shown", true, false, true, true},
        {"map off, overlay shown", true, true, false, true},
        {"map off, overlay hidden", false, true, false, false},
    };
    // One recorder over all the rows, since the two counts at the end speak about every switch
    // made here.
    test::PropertyChangeRecorder recorder(model());
    for (const Case& c : cases) {
        // The map is arranged before the overlay because turning the map on also shows the
        // overlay. In the other order, the row with the map on and the overlay hidden would start
        // with the overlay shown.
        model().setMaskMapVisible(c.mapBefore);
        model().setMaskOverlayVisible(c.overlayBefore);
        model().setMaskMapVisible(c.map);
        EXPECT_EQ(model().maskMapVisible(), c.map) << c.what;
        EXPECT_EQ(model().maskOverlayVisible(), c.overlayAfter) << c.what;
    }
    EXPECT_EQ(recorder.count(WorkspaceProperty::undoStack), 0) << "neither switch is an edit";
    EXPECT_EQ(recorder.count(WorkspaceProperty::persistTask), 0) << "nor is it saved";
}

}  // namespace
}  // namespace quessel
