// The range-mask session: opening it on a new or an existing range, reconciling it after undo,
// redo, paste and an applied film base, what it shows (component, markers, hint), the mapping
// of a displayed box to the source, removing and clearing contributions, and range-slider drags.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/MaskRangeSemantics.h"
#include "Brisane/model/MaskRangeSemanticsV2.h"
#include "Brisane/model/MaskRangeSemanticsV3.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/workspace/DisplayGeometry.h"
#include "app/workspace/QueueValueTypes.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/masks/RangeMaskSession.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/PropertyChangeRecorder.h"

namespace quessel {
namespace {

using brisane::MaskColorRangeContribution;
using brisane::MaskComponent;
using brisane::MaskKind;
using brisane::MaskLayer;
using brisane::MaskLuminanceRangeContribution;
using brisane::Point;
using brisane::Rect;
using brisane::Uuid;
using Tool = WorkspaceModel::Tool;
using Session = WorkspaceModel::RangeMaskEditingSession;

// The version strings come from the model's own constants, so the fixtures keep matching the model
// if a version string changes there.
const std::string semanticsV1(brisane::MaskRangeSemantics::version);
const std::string semanticsV2(brisane::MaskRangeSemanticsV2::version);
const std::string semanticsV3(brisane::MaskRangeSemanticsV3::version);
// Must equal none of the three constants above. A component carrying it still opens a session, but
// with an error message, and removing or clearing its contributions leaves it as it was.
const std::string newer = "range-mask-something-later-v9";

// Sets no id, so the contribution keeps the one it is constructed with. The tests address
// contributions by id and depend on two calls giving different ids.
MaskLuminanceRangeContribution luminanceAt(brisane::MaskRangeSourceGeometry geometry, double lower, double upper)
{
    MaskLuminanceRangeContribution contribution;
    contribution.sourceGeometry = geometry;
    contribution.baseLower = lower;
    contribution.baseUpper = upper;
    return contribution;
}

// A luminance range of two contributions (a box, then a point) under `version`.
MaskComponent luminanceRange(const std::optional<std::string>& version = semanticsV2)
{
    MaskComponent component(MaskKind::luminanceRange);
    component.rangeSemanticsVersion = version;
    component.luminanceRangeContributions = std::vector{
        luminanceAt(brisane::MaskRangeSourceRectangle{0.1, 0.2, 0.3, 0.4}, 0.2, 0.4),
        luminanceAt(brisane::MaskRangeSourcePoint{0.7, 0.6}, 0.5, 0.6)};
    // The low and high expansions differ from each other, and these expansions and feathers differ
    // from the 0 and 0.05 that a cleared older range ends up with. That lets the clearing test
    // tell kept values from reset ones, and a swapped low and high from a correct pair.
    component.luminanceRangeLowExpansion = 0.1;
    component.luminanceRangeHighExpansion = 0.2;
    component.rangeLowFeather = 0.3;
    component.rangeHighFeather = 0.3;
    return component;
}

// Holds a single point contribution, so removing it empties the range. Passing std::nullopt gives
// a component without a version, which still opens as a readable colour range.
MaskComponent colorRange(const std::optional<std::string>& version = semanticsV2)
{
    MaskComponent component(MaskKind::colorRange);
    component.rangeSemanticsVersion = version;
    MaskColorRangeContribution contribution;
    contribution.sourceGeometry = brisane::MaskRangeSourcePoint{0.25, 0.75};
    contribution.baseRadius = 12;
    component.colorRangeContributions = std::vector{contribution};
    return component;
}

// A test keeps its own copy of the layer and hands another to the model. The copies share the
// layer, component and contribution ids, so ids read from the local copy find their targets in the
// recipe.
MaskLayer layerWith(std::vector<MaskComponent> components)
{
    MaskLayer layer;
    layer.exposure = 0.5;
    layer.components = std::move(components);
    return layer;
}

class RangeMaskSessionTest : public ::testing::Test {
protected:
    // The order matters: the model has to exist before frames are added, and a frame before it can
    // be selected. The scheduler then runs until idle, so work queued by the selection does not
    // run in the middle of a test.
    void SetUp() override
    {
        bench.makeModel();
        frame = bench.addFrame("/scans/a.tif");
        other = bench.addFrame("/scans/b.tif");
        model().selectFrames({frame});
        bench.scheduler.runUntilIdle();
        setRecipe([](brisane::NegativeConversionRecipe& recipe) {
            // Colour ranges are refused on black and white film, so the colour tests need a colour
            // film type from the start.
            recipe.filmType = brisane::FilmType::colorNegative;
        });
        model().clearNotYetBuiltCalls();
    }

    WorkspaceModel& model() { return bench.model(); }
    // Dereferences the lookup unchecked, so `frame` must still be in the model when this is
    // called.
    const brisane::NegativeConversionRecipe& recipe() { return model().job(frame)->recipe; }
    // Writes straight through modifyJobs without commitEdit, so the change adds no undo step.
    // Tests that count steps after setLayers without first emptying the stack rely on this.
    void setRecipe(const std::function<void(brisane::NegativeConversionRecipe&)>& edit)
    {
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { edit(jobs[*model().jobIndex(frame)].recipe); });
    }
    void setLayers(std::vector<MaskLayer> layers)
    {
        // The lambda moves from `layers`, so it may run once only; a second run would store a
        // moved-from vector.
        setRecipe([&](auto& recipe) { recipe.maskLayers = std::move(layers); });
    }
    // The indices are not checked. The result is a reference into the recipe, so the tests fetch
    // it after the call under test rather than holding it across an edit.
    const MaskComponent& componentAt(std::size_t layer, std::size_t component)
    {
        return recipe().maskLayers[layer].components[component];
    }
    // Another open session, a placement and a brush destination the opening has to clear.
    void dirtyTheMaskState()
    {
        // The crop tool doubles as a witness for refused openings: they must leave it active and
        // the pending placement in place.
        model().setActiveTool(Tool::crop);
        model().setPendingLinearPlacement(WorkspaceModel::LinearPlacement{Uuid::random(), Uuid::random(), std::nullopt});
        model().setActiveBrushComponentID(Uuid::random());
        model().setMaskMapVisible(true);
        model().setRangeMaskMarkerSourcePoint(Point{0.5, 0.5});
    }
    // Gives the frame a preview image, which the display geometry needs; until one is set, a
    // displayed box maps to nothing.
    void showPreview(int width = 400, int height = 300)
    {
        model().modifySourcePreviews([&](WorkspaceModel::ImagesByFrame& previews) {
            // cv::Mat takes rows before columns, hence height before width.
            previews[frame] = brisane::makeImage(cv::Mat(height, width, CV_8UC1, cv::Scalar(128)),
                                                 brisane::ColorSpace::sRGB());
        });
    }

    test::ModelTestBench bench;
    Uuid frame;
    // Never selected in the fixture. It serves as the source of a paste and as a frame that does
    // not hold the session's layer.
    Uuid other;
};

// --- Opening ---

TEST_F(RangeMaskSessionTest, ACreatingColourSessionOpensOnlyWhereItCan)
{
    const MaskLayer layer = layerWith({});
    setLayers({layer});
    struct Case {
        const char* what;
        brisane::FilmType film;
        std::optional<Uuid> layer;
        bool createsLayer;
        bool opens;
    };
    // One row opens a session for a new layer and one for a layer already in the recipe. Each of
    // the other three breaks a single condition: no target and no permission to create one, a
    // layer id not in the recipe, or the wrong film.
    const Case cases[] = {
        {"a new layer", brisane::FilmType::colorNegative, std::nullopt, true, true},
        {"a layer of the frame", brisane::FilmType::colorNegative, layer.id, false, true},
        {"no layer, none created", brisane::FilmType::colorNegative, std::nullopt, false, false},
        {"a layer the frame does not hold", brisane::FilmType::colorNegative, Uuid::random(), false, false},
        {"black and white film", brisane::FilmType::blackAndWhite, std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        setRecipe([&](auto& recipe) { recipe.filmType = c.film; });
        // Ends the session left by the previous case; without this a refused case would still find
        // one open and fail for the wrong reason.
        model().setRangeMaskEditing(std::nullopt);
        dirtyTheMaskState();
        // Starts the overlay at the opposite of what an opening must leave. With createsLayer true
        // it begins visible and has to end hidden, with false the reverse, so an opening that
        // never touches it fails.
        model().setMaskOverlayVisible(c.createsLayer);

        beginColorRangeSession(model(), c.layer, brisane::MaskCombineMode::subtract, c.createsLayer);

        const std::optional<Session>& session = model().rangeMaskEditing();
        ASSERT_EQ(session.has_value(), c.opens) << c.what;
        // A refusal must come before any side effect, so the tool and placement set up by
        // dirtyTheMaskState are still there.
        if (!c.opens) {
            EXPECT_EQ(model().activeTool(), Tool::crop) << c.what;
            EXPECT_TRUE(model().pendingLinearPlacement()) << c.what;
            continue;
        }
        EXPECT_EQ(session->jobID, frame);
        EXPECT_EQ(session->kind, MaskKind::colorRange);
        EXPECT_EQ(session->layerID, c.layer);
        // No component exists yet when a creating session opens; the session's message says that
        // the first click or box creates the range.
        EXPECT_FALSE(session->componentID);
        EXPECT_EQ(session->pendingMode, brisane::MaskCombineMode::subtract);
        EXPECT_EQ(session->createsLayer, c.createsLayer);
        EXPECT_EQ(model().rangeMaskMessage(), "Click a color, or drag a box, to create the range.");
        EXPECT_FALSE(model().rangeMaskMessageIsError());
        EXPECT_EQ(model().maskOverlayVisible(), !c.createsLayer) << c.what << ": nothing to overlay yet";
        EXPECT_FALSE(model().maskMapVisible());
        EXPECT_FALSE(model().pendingLinearPlacement());
        EXPECT_FALSE(model().activeBrushComponentID());
        EXPECT_FALSE(model().rangeMaskMarkerSourcePoint());
        EXPECT_EQ(model().activeTool(), Tool::mask);
        // A session for a new layer has no layer id to select yet, so the selection is checked
        // only when a layer was given.
        if (c.layer) {
            EXPECT_EQ(model().selectedMaskLayerID(), c.layer);
        }
    }
}

TEST_F(RangeMaskSessionTest, OpeningOnAnExistingRangeTellsWhatToDoOrThatItCannotBeRead)
{
    struct Case {
        const char* what;
        MaskComponent component;
        bool opens;
        const char* message;
        bool error;
    };
    // A colour range without a version counts as readable, unlike one with an unknown version
    // string.
    MaskComponent unversionedColour = colorRange(std::nullopt);
    const Case cases[] = {
        {"luminance, second version", luminanceRange(semanticsV2), true, "Click a tone, or drag a box around a range.", false},
        {"luminance, third version", luminanceRange(semanticsV3), true, "Click a tone, or drag a box around a range.", false},
        {"luminance, first version", luminanceRange(semanticsV1), true, "Click a tone, or drag a box around a range.", false},
        {"colour without a version", unversionedColour, true, "Click a color, or drag a box around several.", false},
        {"a later version", luminanceRange(newer), true, "This range needs a newer version of the app.", true},
        {"a gradient", MaskComponent(MaskKind::linearGradient), false, "", false},
    };
    for (const Case& c : cases) {
        // The range sits second, behind a gradient, so an opening that took the layer's first
        // component instead of looking up the id would be caught.
        const MaskLayer layer = layerWith({MaskComponent(MaskKind::radialGradient), c.component});
        setLayers({layer});
        model().setRangeMaskEditing(std::nullopt);
        // Clears the message of the previous case; several cases expect the same text, and a
        // leftover one would hide an opening that sets none.
        model().setRangeMaskMessage(std::nullopt);
        dirtyTheMaskState();
        model().setMaskOverlayVisible(false);

        openRangeMaskSession(model(), layer.id, c.component.id);

        const std::optional<Session>& session = model().rangeMaskEditing();
        ASSERT_EQ(session.has_value(), c.opens) << c.what;
        // The gradient is refused because its kind is not a range; its message and error columns
        // are placeholders that are never compared.
        if (!c.opens)
            continue;
        EXPECT_EQ(session->kind, c.component.kind) << c.what;
        EXPECT_EQ(session->layerID, layer.id);
        EXPECT_EQ(session->componentID, c.component.id);
        EXPECT_EQ(session->pendingMode, c.component.mode);
        EXPECT_FALSE(session->createsLayer);
        EXPECT_EQ(model().rangeMaskMessage(), c.message) << c.what;
        EXPECT_EQ(model().rangeMaskMessageIsError(), c.error) << c.what;
        EXPECT_TRUE(model().maskOverlayVisible());
        EXPECT_FALSE(model().maskMapVisible());
        EXPECT_FALSE(model().pendingLinearPlacement());
        EXPECT_FALSE(model().activeBrushComponentID());
        EXPECT_EQ(model().selectedMaskLayerID(), layer.id);
        EXPECT_EQ(model().activeTool(), Tool::mask);
        EXPECT_EQ(recipe().maskLayers[0].components[1], c.component) << "opening writes nothing";
    }
    // Colour on black and white film, and a component that is not there.
    const MaskLayer layer = layerWith({colorRange()});
    setLayers({layer});
    // The session has to be closed before the two refused calls, because one check after both
    // stands for the pair: if either opened a session, it would still be there.
    model().setRangeMaskEditing(std::nullopt);
    setRecipe([](auto& recipe) { recipe.filmType = brisane::FilmType::blackAndWhite; });
    openRangeMaskSession(model(), layer.id, layer.components[0].id);
    openRangeMaskSession(model(), layer.id, Uuid::random());
    EXPECT_FALSE(model().rangeMaskEditing());
}

// --- Reconciling ---

class RangeMaskReconcileTest : public RangeMaskSessionTest {
protected:
    // The frame holds `before`; one undo step later it holds `after`, with the session open on
    // the range component and its marker and moving rectangle shown.
    void editThenOpen(std::vector<MaskLayer> before, std::vector<MaskLayer> after)
    {
        // The order builds one undo step: write `before`, let commitEdit record it, then write
        // `after` directly. Undo then leads from `after` back to `before`. Committing after the
        // second write would record the wrong state.
        setLayers(std::move(before));
        model().commitEdit({frame});
        setLayers(std::move(after));
        openRangeMaskSession(model(), layerID, rangeID);
        // A failed ASSERT in a helper returns from the helper, not from the test, so the test body
        // goes on after a failure here.
        ASSERT_TRUE(model().rangeMaskEditing());
        // Set after the opening, because opening a session clears the marker.
        model().setRangeMaskMarkerSourcePoint(Point{0.7, 0.6});
        model().setRangeMaskMovingContributionID(Uuid::random());
    }

    // The two ids below are initialised from this member, so it must stay declared before them.
    MaskLayer layer = layerWith({luminanceRange()});
    Uuid layerID = layer.id;
    Uuid rangeID = layer.components[0].id;
};

TEST_F(RangeMaskReconcileTest, UndoThatTakesTheComponentAwayEndsTheSessionAndRedoDoesNotReopenIt)
{
    // The copy keeps its layer id and loses only the component, so the session ends because its
    // component is missing, not its layer.
    MaskLayer empty = layer;
    empty.components.clear();
    editThenOpen({empty}, {layer});

    // The argument picks the direction: false undoes, true redoes.
    model().undoOrRedo(false);
    EXPECT_FALSE(model().rangeMaskEditing());
    EXPECT_FALSE(model().rangeMaskMarkerSourcePoint());

    model().undoOrRedo(true);
    // The redo restores the very component the session was open on, with the same ids, and the
    // session still stays closed; ending it is not undone.
    EXPECT_EQ(recipe().maskLayers, std::vector<MaskLayer>{layer});
    EXPECT_FALSE(model().rangeMaskEditing());
}

TEST_F(RangeMaskReconcileTest, UndoThatEmptiesTheContributionsKeepsTheSessionWithoutMarkers)
{
    MaskLayer emptied = layer;
    // emplace() without arguments stores an empty vector, not an absent one. The component keeps
    // its id and remains a valid target, so the session survives while its marker and moving box
    // have nothing left to point at.
    emptied.components[0].luminanceRangeContributions.emplace();
    editThenOpen({emptied}, {layer});

    model().undoOrRedo(false);
    ASSERT_TRUE(model().rangeMaskEditing());
    EXPECT_EQ(model().rangeMaskEditing()->componentID, rangeID);
    EXPECT_FALSE(model().rangeMaskMarkerSourcePoint());
    EXPECT_FALSE(model().rangeMaskMovingContributionID());

    // Redo gives the contributions back: the session goes on, nothing to clear.
    model().setRangeMaskMarkerSourcePoint(Point{0.1, 0.1});
    model().undoOrRedo(true);
    ASSERT_TRUE(model().rangeMaskEditing());
    EXPECT_EQ(model().rangeMaskMarkerSourcePoint(), (Point{0.1, 0.1}));
}

TEST_F(RangeMaskReconcileTest, UndoThatKeepsTheTargetChangesNothing)
{
    // The copy shares its ids and differs only in exposure, -1 against 0.5. The undo therefore
    // changes the recipe while the session's target stays exactly as it was.
    MaskLayer darker = layer;
    darker.exposure = -1;
    editThenOpen({darker}, {layer});
    // Copied by value, so it can be compared with the model's session after the undo.
    const std::optional<Session> session = model().rangeMaskEditing();

    model().undoOrRedo(false);
    EXPECT_EQ(model().rangeMaskEditing(), session);
    EXPECT_EQ(model().rangeMaskMarkerSourcePoint(), (Point{0.7, 0.6}));
}

TEST_F(RangeMaskReconcileTest, PasteEndsASessionWhoseLayerIsGone)
{
    setLayers({layer});
    openRangeMaskSession(model(), layerID, rangeID);
    model().copySettings(other);
    model().pasteSettings({frame});
    ASSERT_TRUE(model().rangeMaskEditing()) << "the frame keeps its own mask layers";

    // Simulates a layer that has gone by pointing the stored session at an unknown layer id. The
    // paste itself does not remove layers, so this is how the second paste meets a session without
    // a target.
    Session stale = *model().rangeMaskEditing();
    stale.layerID = Uuid::random();
    model().setRangeMaskEditing(stale);
    model().pasteSettings({frame});
    EXPECT_FALSE(model().rangeMaskEditing());
}

// --- Queries ---

TEST_F(RangeMaskSessionTest, TheSessionComponentAndItsMarkersOnlyInTheContributionVersions)
{
    struct Case {
        const char* what;
        MaskComponent component;
        bool shown;
    };
    // A session can open on a first-version range, as the opening test shows, and yet expose no
    // component or markers: these come only with the second and third versions.
    const Case cases[] = {
        {"second version", luminanceRange(semanticsV2), true},
        {"third version", luminanceRange(semanticsV3), true},
        {"first version", luminanceRange(semanticsV1), false},
        {"no version", luminanceRange(std::nullopt), false},
        {"a later version", luminanceRange(newer), false},
    };
    for (const Case& c : cases) {
        const MaskLayer layer = layerWith({c.component});
        setLayers({layer});
        openRangeMaskSession(model(), layer.id, c.component.id);
        EXPECT_EQ(rangeMaskSessionComponent(model()).has_value(), c.shown) << c.what;
        // luminanceRange() holds one box and one point, hence exactly one marker of each sort when
        // the version qualifies.
        EXPECT_EQ(rangeMaskRegionMarkers(model()).size(), c.shown ? 1u : 0u) << c.what;
        EXPECT_EQ(rangeMaskPointMarkers(model()).size(), c.shown ? 1u : 0u) << c.what;
    }

    // The list becomes box, point, box, and one without geometry. The region markers must be
    // contributions 0 and 2 in that order, the point marker contribution 1, and the last one must
    // not appear in either list.
    MaskComponent range = luminanceRange();
    range.luminanceRangeContributions->push_back(luminanceAt(brisane::MaskRangeSourceRectangle{0.5, 0.5, 0.1, 0.2}, 0, 1));
    range.luminanceRangeContributions->push_back(MaskLuminanceRangeContribution{});  // no geometry: no marker
    const MaskLayer layer = layerWith({range});
    setLayers({layer});
    openRangeMaskSession(model(), layer.id, range.id);
    // Refers to the local range, not the model's; the ids match because the model received a copy.
    const auto& contributions = *range.luminanceRangeContributions;
    EXPECT_EQ(rangeMaskRegionMarkers(model()),
              (std::vector<RangeMaskSourceRegionMarker>{
                  {contributions[0].id, MaskKind::luminanceRange, Rect{0.1, 0.2, 0.3, 0.4}},
                  {contributions[2].id, MaskKind::luminanceRange, Rect{0.5, 0.5, 0.1, 0.2}}}));
    EXPECT_EQ(rangeMaskPointMarkers(model()), (std::vector<RangeMaskSourcePointMarker>{
                                                   {contributions[1].id, MaskKind::luminanceRange, Point{0.7, 0.6}}}));

    model().setActiveTool(Tool::crop);
    EXPECT_FALSE(rangeMaskSessionComponent(model())) << "only in the mask tool";
    EXPECT_TRUE(rangeMaskRegionMarkers(model()).empty());
}

TEST_F(RangeMaskSessionTest, TheHintFollowsTheSessionItsSampleAndItsReadability)
{
    const MaskComponent colour = colorRange();
    const MaskComponent later = luminanceRange(newer);
    // Component 0 is a readable colour range, 1 a readable luminance range and 2 an unreadable
    // one; the openings below pick them by id.
    const MaskLayer layer = layerWith({colour, luminanceRange(semanticsV3), later});
    setLayers({layer});
    EXPECT_EQ(rangeSamplingHint(model()), std::nullopt) << "no session";
    // The result has three states: empty without a session or target, false for a target that can
    // be edited, true for one in an unknown version.
    EXPECT_EQ(rangeMaskSessionUnreadable(model()), std::nullopt);

    beginColorRangeSession(model(), layer.id, brisane::MaskCombineMode::add, false);
    EXPECT_EQ(rangeSamplingHint(model()), "Click colors or drag a box, then Done or Esc");
    EXPECT_EQ(rangeMaskSessionUnreadable(model()), false) << "it creates its component";
    // A set generation id is what marks a measurement as running; the hint then names the kind
    // being measured and returns to the click instruction once the id is cleared.
    model().setRangeMaskSamplingGeneration(Uuid::random());
    EXPECT_EQ(rangeSamplingHint(model()), "Measuring color…");
    model().setRangeMaskSamplingGeneration(std::nullopt);

    openRangeMaskSession(model(), layer.id, layer.components[1].id);
    EXPECT_EQ(rangeSamplingHint(model()), "Click tones or drag a box, then Done or Esc");
    model().setRangeMaskSamplingGeneration(Uuid::random());
    EXPECT_TRUE(isRangeMaskSampling(model()));
    EXPECT_EQ(rangeSamplingHint(model()), "Measuring luminance…");
    model().setRangeMaskSamplingGeneration(std::nullopt);

    openRangeMaskSession(model(), layer.id, later.id);
    EXPECT_EQ(rangeMaskSessionUnreadable(model()), true);
    EXPECT_EQ(rangeSamplingHint(model()), "This range can't be edited in this version. Press Esc.");
    const Session session = *model().rangeMaskEditing();
    EXPECT_TRUE(rangeMaskTargetUnreadable(model(), session, *model().jobIndex(frame)));
    // The same session checked against the other frame finds no such layer there, which counts as
    // not unreadable instead of as an error.
    EXPECT_FALSE(rangeMaskTargetUnreadable(model(), session, *model().jobIndex(other))) << "not in that frame";

    Session gone = session;
    // The layer still exists and only the component id is unknown, so the missing component alone
    // is enough to empty both answers.
    gone.componentID = Uuid::random();
    model().setRangeMaskEditing(gone);
    EXPECT_EQ(rangeMaskSessionUnreadable(model()), std::nullopt) << "no target";
    EXPECT_EQ(rangeSamplingHint(model()), std::nullopt);
}

// --- Mapping a displayed box to the source ---

TEST_F(RangeMaskSessionTest, ADisplayedBoxMapsToTheBoundingBoxOfItsCornersInTheSource)
{
    EXPECT_FALSE(sourceRectForDisplayedRect(model(), Rect{0.1, 0.1, 0.2, 0.2})) << "no display geometry yet";
    showPreview(400, 300);
    struct Case {
        std::int64_t rotation;
        bool mirrored;
        double straighten;
    };
    // The rows without straightening cover the quarter turns, one of them mirrored, and must map
    // back exactly. The straightened rows can only be checked for enclosing the drawn box.
    const Case cases[] = {{0, false, 0},  {90, false, 0},  {180, true, 0}, {270, false, 0},
                          {0, true, 10},  {90, true, -7},  {270, false, 10}};
    // The negative height runs from y 0.6 up to 0.45, so the standardised box is {0.3, 0.45, 0.2,
    // 0.15}.
    const Rect displayed{0.3, 0.6, 0.2, -0.15};  // drawn upwards: standardised first
    for (const Case& c : cases) {
        setRecipe([&](auto& recipe) {
            recipe.rotationDegrees = c.rotation;
            recipe.mirrored = c.mirrored;
            recipe.straightenDegrees = c.straighten;
            // The margins differ between the sides (0.1 left and right, 0.05 top and bottom), so a
            // crop offset applied to the wrong axis shows after a quarter turn.
            recipe.cropRect = brisane::CGRectCodable{0.1, 0.05, 0.8, 0.9};
        });
        const std::optional<Rect> source = sourceRectForDisplayedRect(model(), displayed);
        ASSERT_TRUE(source) << c.rotation;
        const WorkspaceModel::DisplayGeometry geometry = *model().activeDisplayGeometry();
        // The result's corners mapped back onto the display: their bounding box holds the drawn
        // box, and is that box when nothing is straightened.
        double left = 2, right = -2, top = 2, bottom = -2;
        // All four corners are needed: after a turn or a mirror, the source's top left corner need
        // not be the top left one on the display.
        for (Point corner : {Point{source->minX(), source->minY()}, Point{source->maxX(), source->minY()},
                             Point{source->minX(), source->maxY()}, Point{source->maxX(), source->maxY()}}) {
            const std::optional<Point> back = geometry.normalizedCropPoint(corner);
            ASSERT_TRUE(back);
            left = std::min(left, back->x);
            right = std::max(right, back->x);
            top = std::min(top, back->y);
            bottom = std::max(bottom, back->y);
        }
        const Rect box = displayed.standardized();
        const std::string what = std::to_string(c.rotation) + (c.mirrored ? " mirrored " : " ") + std::to_string(c.straighten);
        // Without straightening, the turns keep the edges parallel to the axes, so the round trip
        // is exact. A tilt makes the bounding box grow: a square of 100 turned by 10 degrees needs
        // 100·cos 10° + 100·sin 10°, about 115.8 each way. Going back tilts that larger box again,
        // so it must reach past the drawn box on all four sides.
        if (c.straighten == 0) {
            EXPECT_NEAR(left, box.minX(), 1e-9) << what;
            EXPECT_NEAR(right, box.maxX(), 1e-9) << what;
            EXPECT_NEAR(top, box.minY(), 1e-9) << what;
            EXPECT_NEAR(bottom, box.maxY(), 1e-9) << what;
        } else {
            EXPECT_LT(left, box.minX()) << what;
            EXPECT_GT(right, box.maxX()) << what;
            EXPECT_LT(top, box.minY()) << what;
            EXPECT_GT(bottom, box.maxY()) << what;
        }
    }
    // Unturned, unmirrored, uncropped: the box itself.
    setRecipe([](auto& recipe) {
        recipe.rotationDegrees = 0;
        recipe.mirrored = false;
        recipe.straightenDegrees = 0;
        recipe.cropRect.reset();
    });
    // With nothing to undo, the result is just the standardised box: y is 0.6 - 0.15 = 0.45 and
    // the height turns positive.
    const Rect same = *sourceRectForDisplayedRect(model(), displayed);
    EXPECT_NEAR(same.x, 0.3, 1e-12);
    EXPECT_NEAR(same.y, 0.45, 1e-12);
    EXPECT_NEAR(same.width, 0.2, 1e-12);
    EXPECT_NEAR(same.height, 0.15, 1e-12);
}

// --- Removing and clearing ---

TEST_F(RangeMaskSessionTest, RemovingAContributionIsOneStepOnEligibleRangesOnly)
{
    struct Case {
        const char* what;
        MaskComponent component;
        bool removes;
    };
    // Colour contributions are not editable under the third version, although luminance ones are;
    // the version alone does not decide eligibility.
    MaskComponent colourV3 = colorRange(semanticsV3);
    const Case cases[] = {
        {"luminance, second version", luminanceRange(semanticsV2), true},
        {"luminance, third version", luminanceRange(semanticsV3), true},
        {"colour, second version", colorRange(semanticsV2), true},
        {"luminance, first version", luminanceRange(semanticsV1), false},
        {"colour, third version", colourV3, false},
        {"a later version", luminanceRange(newer), false},
    };
    for (const Case& c : cases) {
        const MaskLayer layer = layerWith({c.component});
        setLayers({layer});
        // Drops the step left by the previous case, so the count below belongs to this removal
        // alone.
        model().modifyUndoStack([](auto& steps) { steps.clear(); });
        const bool luminance = c.component.kind == MaskKind::luminanceRange;
        // The two kinds keep their contributions in separate optional lists, and only the list of
        // the component's own kind is filled, so the kind must be checked before dereferencing.
        const Uuid first = luminance ? c.component.luminanceRangeContributions->front().id
                                     : c.component.colorRangeContributions->front().id;

        removeRangeContribution(model(), layer.id, c.component.id, first);

        EXPECT_EQ(model().undoStack().size(), c.removes ? 1u : 0u) << c.what;
        const MaskComponent& now = componentAt(0, 0);
        const std::size_t left = luminance ? now.luminanceRangeContributions->size() : now.colorRangeContributions->size();
        const std::size_t had = luminance ? c.component.luminanceRangeContributions->size()
                                          : c.component.colorRangeContributions->size();
        // A luminance range goes from 2 contributions to 1, the colour range from 1 to 0. In the
        // last case the list must still be present but empty, since it is dereferenced above.
        EXPECT_EQ(left, c.removes ? had - 1 : had) << c.what;
    }
    const MaskLayer layer = layerWith({luminanceRange()});
    setLayers({layer});
    model().modifyUndoStack([](auto& steps) { steps.clear(); });
    // The first call names an existing component but an unknown contribution, the second an
    // unknown component; neither may record a step.
    removeRangeContribution(model(), layer.id, layer.components[0].id, Uuid::random());
    removeRangeContribution(model(), layer.id, Uuid::random(), Uuid::random());
    EXPECT_TRUE(model().undoStack().empty()) << "nothing to remove: no step";
}

TEST_F(RangeMaskSessionTest, RemovingTheLastContributionOfTheSessionClearsItsMarker)
{
    MaskComponent range = luminanceRange();
    const Uuid boxID = range.luminanceRangeContributions->at(0).id;
    const Uuid pointID = range.luminanceRangeContributions->at(1).id;
    MaskComponent another = luminanceRange();
    // Two ranges in one layer, with the session on the first, separate removals that concern the
    // session from those that do not.
    const MaskLayer layer = layerWith({range, another});
    setLayers({layer});
    openRangeMaskSession(model(), layer.id, range.id);
    model().setRangeMaskMarkerSourcePoint(Point{0.7, 0.6});
    model().setRangeMaskMovingContributionID(boxID);
    // Created after the setup, so it counts only changes made by the removals below.
    test::PropertyChangeRecorder changes(model());

    // The marker and the moving box follow different rules: the moving id goes as soon as its own
    // contribution is removed, while the marker stays until the session's component has none left.
    removeRangeContribution(model(), layer.id, range.id, boxID);
    EXPECT_FALSE(model().rangeMaskMovingContributionID()) << "the box being moved went";
    EXPECT_TRUE(model().rangeMaskMarkerSourcePoint()) << "a contribution is left";
    removeRangeContribution(model(), layer.id, another.id, another.luminanceRangeContributions->at(0).id);
    removeRangeContribution(model(), layer.id, another.id, another.luminanceRangeContributions->at(1).id);
    EXPECT_TRUE(model().rangeMaskMarkerSourcePoint()) << "another component emptied";
    removeRangeContribution(model(), layer.id, range.id, pointID);
    EXPECT_FALSE(model().rangeMaskMarkerSourcePoint());
    EXPECT_TRUE(model().rangeMaskEditing()) << "the session goes on";
    // One step for each of the four removals above, including the two on the component outside the
    // session.
    EXPECT_EQ(model().undoStack().size(), 4u);
    EXPECT_EQ(changes.count(WorkspaceProperty::maskOverlayRunToken) > 0, true) << "the overlay refreshed";

    // Undoes the latest removal, that of the point, so the range goes from 0 contributions to 1;
    // the box stays removed.
    model().undoOrRedo(false);
    EXPECT_EQ(componentAt(0, 0).luminanceRangeContributions->size(), 1u) << "one undo brings one back";
}

TEST_F(RangeMaskSessionTest, ClearingLeavesAnEmptyRangeInTheRightVersion)
{
    struct Case {
        const char* what;
        MaskComponent component;
        bool clears;
        std::optional<std::string> version;
        // Expected values after the call: `expansion` is the low expansion, and `feather` applies
        // to both sides.
        double expansion, feather;
    };
    // Clearing an older range replaces it with an empty third-version one whose expansions and
    // feathers are reset, while a range already in the third version loses its contributions and
    // nothing else.
    const Case cases[] = {
        {"luminance, second version: an empty third version", luminanceRange(semanticsV2), true, semanticsV3, 0, 0.05},
        {"luminance, first version: an empty third version", luminanceRange(semanticsV1), true, semanticsV3, 0, 0.05},
        {"luminance, third version: its values kept", luminanceRange(semanticsV3), true, semanticsV3, 0.1, 0.3},
        {"a later version", luminanceRange(newer), false, newer, 0.1, 0.3},
    };
    for (const Case& c : cases) {
        const MaskLayer layer = layerWith({c.component});
        setLayers({layer});
        model().modifyUndoStack([](auto& steps) { steps.clear(); });
        clearRangeContributions(model(), layer.id, c.component.id);
        const MaskComponent& now = componentAt(0, 0);
        EXPECT_EQ(model().undoStack().size(), c.clears ? 1u : 0u) << c.what;
        EXPECT_EQ(now.rangeSemanticsVersion, c.version) << c.what;
        if (c.clears) {
            // The list has to be present and empty; an absent one would fail here before it is
            // dereferenced.
            ASSERT_TRUE(now.luminanceRangeContributions) << c.what;
            EXPECT_TRUE(now.luminanceRangeContributions->empty()) << c.what;
        }
        EXPECT_EQ(now.luminanceRangeLowExpansion, c.expansion) << c.what;
        // The helper's high expansion is 0.2, not the 0.1 of the low side. The expected value is
        // therefore 0 for a reset range and 0.2 for one that was cleared with its values kept or
        // not cleared at all.
        EXPECT_EQ(now.luminanceRangeHighExpansion, c.clears && c.expansion == 0 ? 0 : 0.2) << c.what;
        EXPECT_EQ(now.rangeLowFeather, c.feather) << c.what;
        EXPECT_EQ(now.rangeHighFeather, c.feather) << c.what;
    }

    // A colour range of the first version without samples: the upgrade would leave nothing, so
    // nothing is kept and no step recorded.
    MaskComponent bare(MaskKind::colorRange);
    const MaskLayer layer = layerWith({bare});
    setLayers({layer});
    model().modifyUndoStack([](auto& steps) { steps.clear(); });
    clearRangeContributions(model(), layer.id, bare.id);
    // Comparing the whole component also shows that its version was not upgraded along the way.
    EXPECT_EQ(componentAt(0, 0), bare);
    EXPECT_TRUE(model().undoStack().empty());
}

TEST_F(RangeMaskSessionTest, ClearingTheSessionComponentClearsItsMarkerAndMovingBox)
{
    const MaskComponent range = colorRange();
    const MaskLayer layer = layerWith({range});
    setLayers({layer});
    openRangeMaskSession(model(), layer.id, range.id);
    model().setRangeMaskMarkerSourcePoint(Point{0.25, 0.75});
    // A random id, matching no contribution: clearing must drop the moving box without looking it
    // up in the list.
    model().setRangeMaskMovingContributionID(Uuid::random());
    clearRangeContributions(model(), layer.id, range.id);
    EXPECT_TRUE(componentAt(0, 0).colorRangeContributions->empty());
    EXPECT_FALSE(model().rangeMaskMarkerSourcePoint());
    EXPECT_FALSE(model().rangeMaskMovingContributionID());
    EXPECT_EQ(model().undoStack().size(), 1u);
}

TEST_F(RangeMaskSessionTest, AWaitingFrameRefusesRemovingAndClearingWithItsNotice)
{
    const MaskLayer layer = layerWith({luminanceRange()});
    setLayers({layer});
    // Putting the frame among the pending ids is what makes it wait; both calls below must then
    // return without touching the recipe or the undo stack.
    model().setFilmBaseApplyPendingIDs({frame});
    removeRangeContribution(model(), layer.id, layer.components[0].id,
                                    layer.components[0].luminanceRangeContributions->front().id);
    clearRangeContributions(model(), layer.id, layer.components[0].id);
    EXPECT_EQ(recipe().maskLayers, std::vector<MaskLayer>{layer});
    EXPECT_TRUE(model().undoStack().empty());
    EXPECT_EQ(model().filmBaseApplyNotice(), "This frame is waiting for the film base");
}

// --- Range-slider drags ---

TEST_F(RangeMaskSessionTest, ARangeSliderDragIsOneStepHoweverLong)
{
    const MaskComponent range = luminanceRange(semanticsV3);
    const MaskLayer layer = layerWith({range});
    setLayers({layer});
    // The second drag shows that a new gesture starts a step of its own and does not join the
    // previous one.
    for (int drag = 1; drag <= 2; ++drag) {
        beginRangeMaskSliderGesture(model());
        ASSERT_TRUE(model().rangeMaskSliderGesture());
        EXPECT_EQ(model().rangeMaskSliderGesture()->jobID, frame);
        // Beginning the gesture clears the last edit date, so the drag's first change cannot be
        // merged into an earlier edit.
        EXPECT_FALSE(model().lastRecipeEditDate());
        for (int step = 0; step < 6; ++step) {
            // The first drag writes 0.01 to 0.06, the second 0.02 to 0.07. Each write differs from
            // the value before it, starting from the helper's 0.1, so none is a no-op that would
            // hide a missing or an extra step.
            ASSERT_TRUE(model().setLuminanceRangeLowExpansion(layer.id, range.id, 0.01 * (step + drag)));
            // Six pauses make each drag last 12 seconds, so it has to be the open gesture, not
            // edits close in time, that holds the changes together.
            bench.scheduler.advance(std::chrono::seconds(2));  // far apart: no coalescing helps
        }
        // The panel ends the drag; renders parked for it resume.
        model().setRangeMaskSliderGesture(std::nullopt);
        model().setLastRecipeEditDate(std::nullopt);
        EXPECT_EQ(model().undoStack().size(), static_cast<std::size_t>(drag)) << "drag " << drag;
        EXPECT_FALSE(model().parkedQuietPoint());
    }
    // The loop left no gesture set, so one found after this call could only have been started
    // without an active frame.
    model().setActiveJobID(std::nullopt);
    beginRangeMaskSliderGesture(model());
    EXPECT_FALSE(model().rangeMaskSliderGesture()) << "no active frame";
}

}  // namespace
}  // namespace quessel
