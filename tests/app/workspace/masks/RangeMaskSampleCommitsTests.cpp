// Committing measured range-mask samples: the contributions a point, a box and a moved box
// become by kind and version, the first sample creating the component (and the layer named after
// the kind), a first-version colour range upgraded inside the sample's undo step, a moved box
// replaced in place, and a frame waiting for its film base taking nothing.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/model/ConversionPreviewState.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/MaskRangeSemanticsV2.h"
#include "Brisane/model/MaskRangeSemanticsV3.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/QueueValueTypes.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/masks/RangeMaskSampling.h"
#include "support/workspace/ModelTestBench.h"

namespace quessel {
namespace {

using brisane::MaskComponent;
using brisane::MaskKind;
using brisane::MaskLayer;
using brisane::Rect;
using brisane::Uuid;
using Session = WorkspaceModel::RangeMaskEditingSession;

// Held as std::string so the constants can be assigned to a component's rangeSemanticsVersion,
// compared with it and placed in the case table's optional strings.
const std::string commitsV2(brisane::MaskRangeSemanticsV2::version);
const std::string commitsV3(brisane::MaskRangeSemanticsV3::version);

// Fixes a and b, so two samples from here differ in lightness, which is what the cases look at to
// recognise one.
brisane::MaskColorSample commitsColourSample(double lightness)
{
    brisane::MaskColorSample sample;
    sample.lightness = lightness;
    sample.a = 5;
    sample.b = -5;
    return sample;
}

// The stored tones 0.2 to 0.3 match neither pair that regionOf measures (0.1 to 0.4 linear, 0.3 to
// 0.6 dominant), so a contribution left alone can be told from one that was replaced.
MaskComponent commitsLuminanceWithBox(const std::string& version, Rect box)
{
    MaskComponent component(MaskKind::luminanceRange);
    component.rangeSemanticsVersion = version;
    brisane::MaskLuminanceRangeContribution contribution;
    contribution.sourceGeometry = brisane::MaskRangeSourceRectangle{box.x, box.y, box.width, box.height};
    contribution.baseLower = 0.2;
    contribution.baseUpper = 0.3;
    component.luminanceRangeContributions = std::vector{contribution};
    return component;
}

// The commit takes its position from the measurement, as no request is passed along. The point is
// therefore fixed at (0.4, 0.6), and the cases expect exactly that in the stored geometry.
brisane::RangeMaskPatchMeasurement patchAt(double luminance, double tolerance = 12)
{
    brisane::RangeMaskPatchMeasurement measured;
    measured.sourceX = 0.4;
    measured.sourceY = 0.6;
    measured.linearLuminance = luminance;
    measured.sample = commitsColourSample(50);
    measured.suggestedColorTolerance = tolerance;
    return measured;
}

// Builds a measurement that is out of shape on purpose, with a negative width and swapped
// lightness bounds, so that a commit which stored it unchanged would fail the comparisons.
brisane::RangeMaskRegionMeasurement regionOf(std::size_t colours, double tolerance = 20)
{
    brisane::RangeMaskRegionMeasurement region;
    // A width of -0.2 from x = 0.5 covers 0.3 to 0.5, so the stored rectangle is {0.3, 0.4, 0.2,
    // 0.3}.
    region.sourceRect = Rect{0.5, 0.4, -0.2, 0.3};  // standardised when stored
    // The linear bounds differ from the dominant lightness bounds below, so the stored numbers
    // reveal which pair a range's version made the commit read.
    region.luminanceLower = 0.1;
    region.luminanceUpper = 0.4;
    region.dominantLightnessLower = 0.6;
    region.dominantLightnessUpper = 0.3;  // out of order: put in order
    // Lightness runs 0, 10, 20 and so on, which gives each sample its own value and makes the
    // order they are kept in checkable.
    for (std::size_t i = 0; i < colours; ++i)
        region.colorSamples.push_back(commitsColourSample(10.0 * double(i)));
    region.suggestedColorTolerance = tolerance;
    return region;
}

// Calls the commit functions directly with hand-made measurements, without the sampling task. A
// case stores layers first, then opens a session on them, then commits with that session and the
// frame's index, and finally reads the recipe, the undo stack and the model's session.
class RangeMaskSampleCommitsTest : public ::testing::Test {
protected:
    // The scheduler is drained after the selection, so work set off by adding and selecting the
    // frame has ended before a case begins to look at the model.
    void SetUp() override
    {
        bench.makeModel();
        frame = bench.addFrame("/scans/a.tif");
        model().selectFrames({frame});
        bench.scheduler.runUntilIdle();
        model().setActiveTool(WorkspaceModel::Tool::mask);
    }

    WorkspaceModel& model() { return bench.model(); }
    // Dereferences without a check, so the frame has to be in the queue whenever this is called.
    std::size_t index() { return *model().jobIndex(frame); }
    // Returns a reference into the model's job, so what it shows changes with a commit or an undo.
    // A case that needs the earlier state compares with its own copy.
    const brisane::NegativeConversionRecipe& recipe() { return model().job(frame)->recipe; }
    // Writes the layers straight into the job instead of through an edit, then empties the undo
    // stack, so that a later count of steps covers just what the commits added.
    void setLayers(std::vector<MaskLayer> layers)
    {
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs[index()].recipe.maskLayers = std::move(layers); });
        model().modifyUndoStack([](auto& steps) { steps.clear(); });
    }
    // The session is both installed in the model and returned, as a commit is given the session
    // and the model holds one too. The pending mode is subtract, not add, so a case can see
    // whether the new component took it.
    Session creating(MaskKind kind)
    {
        Session session;
        session.generation = Uuid::random();
        session.jobID = frame;
        session.kind = kind;
        session.createsLayer = true;
        session.pendingMode = brisane::MaskCombineMode::subtract;
        model().setRangeMaskEditing(session);
        return session;
    }
    // Finds its target by identifier, so the layer and component passed in must carry the
    // identifiers of those stored in the recipe. The kind is taken from the component, which keeps
    // the two in agreement.
    Session editing(const MaskLayer& layer, const MaskComponent& component)
    {
        Session session;
        session.generation = Uuid::random();
        session.jobID = frame;
        session.kind = component.kind;
        session.layerID = layer.id;
        session.componentID = component.id;
        model().setRangeMaskEditing(session);
        return session;
    }
    // Replaces the frame's layers with this single one and returns a copy whose identifiers match
    // the stored layer, ready to hand to editing().
    MaskLayer layerWith(MaskComponent component)
    {
        MaskLayer layer("Range");
        layer.components = {std::move(component)};
        setLayers({layer});
        return layer;
    }

    test::ModelTestBench bench;
    Uuid frame;
};

// Runs each row through a real commit and reads the contribution that ends up last. A row with a
// version starts from a component that already has a box; a row without one starts from no layer
// at all.
TEST_F(RangeMaskSampleCommitsTest, PointsBecomeContributionsByKindAndVersion)
{
    struct Case {
        const char* what;
        MaskKind kind;
        std::optional<std::string> version;  // none: the sample creates the component
        double luminance, tolerance;
        // The two bounds are checked for luminance rows and the radius for colour rows; the other
        // columns are filled with 0 and not looked at.
        double lower, upper, radius;
    };
    // The centre comes from the semantics' own function, so these rows test the margin of 0.05 on
    // either side and the choice of scale, not the conversion formula.
    const double lightness = brisane::MaskRangeSemanticsV3::normalizedLightness(0.18);
    // The centre is clamped before the margin is applied: 1.2 becomes 1, which gives 0.95 to 1.05
    // and then 0.95 to 1. Clamping just the ends would give 1 to 1. In the same way -0.1 becomes 0
    // and gives 0 to 0.05.
    const Case cases[] = {
        {"luminance, second version, above 1", MaskKind::luminanceRange, commitsV2, 1.2, 12, 0.95, 1, 0},
        {"luminance, second version, below 0", MaskKind::luminanceRange, commitsV2, -0.1, 12, 0, 0.05, 0},
        {"luminance, third version: lightness", MaskKind::luminanceRange, commitsV3, 0.18, 12, lightness - 0.05,
         lightness + 0.05, 0},
        {"luminance, new: lightness", MaskKind::luminanceRange, std::nullopt, 0.18, 12, lightness - 0.05,
         lightness + 0.05, 0},
        {"colour, small tolerance", MaskKind::colorRange, std::nullopt, 0.18, 2, 0, 0, 4},
        {"colour, large tolerance", MaskKind::colorRange, std::nullopt, 0.18, 350, 0, 0, 299},
    };
    for (const Case& c : cases) {
        setLayers({});
        Session session = creating(c.kind);
        if (c.version) {
            // The layer has to be stored before the session is opened on it. Storing it also
            // replaces the creating session's premise, so the session opened above is overwritten
            // by one that names the component.
            const MaskLayer layer = layerWith(commitsLuminanceWithBox(*c.version, {0, 0, 0.1, 0.1}));
            session = editing(layer, layer.components[0]);
        }
        const brisane::RangeMaskPatchMeasurement measured = patchAt(c.luminance, c.tolerance);
        ASSERT_TRUE(commitRangeMaskPointSample(model(), measured, session, index())) << c.what;

        ASSERT_EQ(recipe().maskLayers.size(), 1u) << c.what;
        const MaskComponent& component = recipe().maskLayers[0].components[0];
        // Given the general geometry type, so the comparison covers the kind of shape as well as
        // the coordinates.
        const brisane::MaskRangeSourceGeometry point = brisane::MaskRangeSourcePoint{0.4, 0.6};
        if (c.kind == MaskKind::luminanceRange) {
            // New contributions go to the end; in the versioned rows the front one is still the
            // box the component started with.
            const auto& added = component.luminanceRangeContributions->back();
            EXPECT_NEAR(added.baseLower, c.lower, 1e-12) << c.what;
            EXPECT_NEAR(added.baseUpper, c.upper, 1e-12) << c.what;
            EXPECT_EQ(added.sourceGeometry, point) << c.what;
        } else {
            const auto& added = component.colorRangeContributions->back();
            EXPECT_EQ(added.baseRadius, c.radius) << c.what;
            ASSERT_EQ(added.representatives.size(), 1u);
            EXPECT_EQ(added.representatives[0].lightness, 50);
            EXPECT_NE(added.representatives[0].id, measured.sample.id) << "a new sample identifier";
            EXPECT_EQ(added.sourceGeometry, point) << c.what;
        }
        // Creating the layer, the component and the contribution together costs a single undo
        // step, the same as adding to an existing component.
        EXPECT_EQ(model().undoStack().size(), 1u) << c.what;
    }
    // A subject mask has no range to sample, so the commit returns false although the session
    // itself is the current one.
    const Session other = creating(MaskKind::subject);
    EXPECT_FALSE(commitRangeMaskPointSample(model(), patchAt(0.2), other, index())) << "no range kind";
}

TEST_F(RangeMaskSampleCommitsTest, BoxesKeepAtMostEightColoursAndAColourlessBoxAddsNothing)
{
    struct Case {
        std::size_t colours;
        double tolerance;
        std::size_t kept;
        double radius;
    };
    // Eleven colours are cut to 8 and a tolerance of -1 becomes radius 0; a tolerance of 350
    // becomes 300, where a point gets 299. The last row has no colours, so its radius is never
    // compared.
    for (const Case c : {Case{11, -1, 8, 0}, Case{3, 350, 3, 300}, Case{0, 20, 0, 0}}) {
        setLayers({});
        const Session session = creating(MaskKind::colorRange);
        // Cleared so that the text checked below can have come from this row's commit alone.
        model().setRangeMaskMessage(std::nullopt);
        const brisane::RangeMaskRegionMeasurement region = regionOf(c.colours, c.tolerance);
        const bool committed = commitRangeMaskRegionSample(model(), region, session, index());
        EXPECT_EQ(committed, c.kept > 0);
        if (c.kept == 0) {
            EXPECT_EQ(model().rangeMaskMessage(), "No usable color there. Try a bigger box.");
            EXPECT_TRUE(model().rangeMaskMessageIsError());
            // The refusal comes before anything is written: a creating session must not leave an
            // empty layer or an undo step behind.
            EXPECT_TRUE(recipe().maskLayers.empty());
            EXPECT_TRUE(model().undoStack().empty());
            continue;
        }
        const auto& added = recipe().maskLayers[0].components[0].colorRangeContributions->back();
        ASSERT_EQ(added.representatives.size(), c.kept);
        EXPECT_EQ(added.representatives[0], region.colorSamples[0]) << "kept as measured";
        EXPECT_EQ(added.baseRadius, c.radius);
        EXPECT_EQ(added.sourceGeometry,
                  brisane::MaskRangeSourceGeometry(brisane::MaskRangeSourceRectangle{0.3, 0.4, 0.2, 0.3}));
    }
    // A luminance box on a new component reads the dominant lightness, put in order.
    setLayers({});
    // A new luminance component reads lightness, so the dominant pair 0.6 and 0.3 is used and
    // swapped, and the linear pair 0.1 and 0.4 is ignored.
    ASSERT_TRUE(commitRangeMaskRegionSample(model(), regionOf(2), creating(MaskKind::luminanceRange), index()));
    const auto& tones = recipe().maskLayers[0].components[0].luminanceRangeContributions->back();
    EXPECT_EQ(tones.baseLower, 0.3);
    EXPECT_EQ(tones.baseUpper, 0.6);
}

TEST_F(RangeMaskSampleCommitsTest, TheFirstSampleCreatesTheLayerAndTheSessionThenEditsIt)
{
    const MaskLayer existing("Earlier");
    setLayers({existing});
    const Session session = creating(MaskKind::colorRange);
    // Hidden beforehand, so that finding the overlay visible afterwards shows the commit turned it
    // on.
    model().setMaskOverlayVisible(false);
    ASSERT_TRUE(commitRangeMaskPointSample(model(), patchAt(0.2), session, index()));

    ASSERT_EQ(recipe().maskLayers.size(), 2u);
    const MaskLayer& layer = recipe().maskLayers[1];
    EXPECT_EQ(layer.name, "Color Range") << "appended at the end, named after the kind";
    ASSERT_EQ(layer.components.size(), 1u);
    const MaskComponent& component = layer.components[0];
    // The session asked for subtract, but that mode applies to a component joining an existing
    // layer.
    EXPECT_EQ(component.mode, brisane::MaskCombineMode::add) << "a new layer's first component adds";
    // A new colour range gets the second version, whereas a new luminance range is measured in
    // lightness as the third version is.
    EXPECT_EQ(component.rangeSemanticsVersion, commitsV2);
    EXPECT_EQ(model().selectedMaskLayerID(), layer.id);
    EXPECT_TRUE(model().maskOverlayVisible());
    const Session& now = *model().rangeMaskEditing();
    // The generation is kept although the session changes from creating to editing, so to anything
    // that compares generations it is still the same session.
    EXPECT_EQ(now.generation, session.generation);
    EXPECT_EQ(now.jobID, frame);
    EXPECT_EQ(now.layerID, layer.id);
    EXPECT_EQ(now.componentID, component.id);
    EXPECT_EQ(now.pendingMode, brisane::MaskCombineMode::add);
    EXPECT_FALSE(now.createsLayer);
    EXPECT_TRUE(model().job(frame)->previewState.is<brisane::ConversionPreviewState::Adjusted>());

    // The updated session names the new layer and component, so this box is appended to them.
    // Passing the first session again would still ask for a new layer.
    ASSERT_TRUE(commitRangeMaskRegionSample(model(), regionOf(2), now, index()));
    EXPECT_EQ(recipe().maskLayers[1].components[0].colorRangeContributions->size(), 2u);
    EXPECT_EQ(model().undoStack().size(), 2u) << "each sample its own step";
}

TEST_F(RangeMaskSampleCommitsTest, ASessionOnALayerAddsItsComponentWithThePendingMode)
{
    MaskLayer layer("Sky");
    layer.components = {MaskComponent(MaskKind::linearGradient)};
    setLayers({layer});
    Session session = creating(MaskKind::luminanceRange);
    // With a layer named but no component, the commit creates the component inside that layer, and
    // here the pending mode counts.
    session.createsLayer = false;
    session.layerID = layer.id;
    // The session has to be installed again because creating() stored it as it was before these
    // changes.
    model().setRangeMaskEditing(session);
    ASSERT_TRUE(commitRangeMaskPointSample(model(), patchAt(0.2), session, index()));
    ASSERT_EQ(recipe().maskLayers[0].components.size(), 2u);
    EXPECT_EQ(recipe().maskLayers[0].components[1].mode, brisane::MaskCombineMode::subtract);

    session.layerID = Uuid::random();
    model().setRangeMaskEditing(session);
    EXPECT_FALSE(commitRangeMaskPointSample(model(), patchAt(0.2), session, index())) << "its layer is gone";
}

TEST_F(RangeMaskSampleCommitsTest, AFirstVersionColourRangeIsUpgradedInsideTheSamplesStep)
{
    // No semantics version is set: the first version keeps plain samples and one tolerance on the
    // component instead of a list of contributions.
    MaskComponent colour(MaskKind::colorRange);
    colour.colorSamples = {commitsColourSample(30)};
    colour.colorTolerance = 10;
    const MaskLayer layer = layerWith(colour);
    const Session session = editing(layer, colour);
    ASSERT_TRUE(commitRangeMaskRegionSample(model(), regionOf(2), session, index()));
    const MaskComponent& upgraded = recipe().maskLayers[0].components[0];
    EXPECT_EQ(upgraded.rangeSemanticsVersion, commitsV2);
    ASSERT_TRUE(upgraded.colorRangeContributions);
    EXPECT_EQ(upgraded.colorRangeContributions->size(), 2u) << "the old samples, then the box";
    EXPECT_EQ(model().undoStack().size(), 1u);
    model().undoOrRedo(false);
    // The whole component is compared, so the undo must also take back the version and the
    // contribution list that the upgrade introduced.
    EXPECT_EQ(recipe().maskLayers[0].components[0], colour) << "one undo gives the first version back";

    // An unknown version string is refused with a message, not upgraded or read as one of the
    // known versions.
    const MaskLayer later = layerWith(commitsLuminanceWithBox("range-later-v9", {0, 0, 0.1, 0.1}));
    model().setRangeMaskMessage(std::nullopt);
    EXPECT_FALSE(commitRangeMaskPointSample(model(), patchAt(0.2), editing(later, later.components[0]), index()));
    EXPECT_EQ(model().rangeMaskMessage(), "This range needs a newer version of the app.");
}

TEST_F(RangeMaskSampleCommitsTest, AMovedBoxIsReplacedInPlace)
{
    MaskComponent range = commitsLuminanceWithBox(commitsV2, {0.6, 0.2, 0.3, 0.2});
    // The second box is a copy of the first, so it needs an identifier of its own; the moved box
    // is looked up by identifier.
    range.luminanceRangeContributions->push_back(range.luminanceRangeContributions->front());
    range.luminanceRangeContributions->back().id = Uuid::random();
    const MaskLayer layer = layerWith(range);
    const Session session = editing(layer, range);
    // The first of the two is moved because removing it and appending the new one would then
    // change the order, which the checks below would notice.
    const Uuid moved = range.luminanceRangeContributions->front().id;

    ASSERT_TRUE(commitMovedRangeMaskRegion(model(), regionOf(2), session, moved, index()));
    const auto& contributions = *recipe().maskLayers[0].components[0].luminanceRangeContributions;
    ASSERT_EQ(contributions.size(), 2u);
    EXPECT_EQ(contributions[0].id, moved) << "replaced in place";
    EXPECT_EQ(contributions[0].baseLower, 0.1) << "a second-version range reads linear luminance";
    EXPECT_EQ(contributions[0].baseUpper, 0.4);
    EXPECT_EQ(contributions[0].sourceGeometry,
              brisane::MaskRangeSourceGeometry(brisane::MaskRangeSourceRectangle{0.3, 0.4, 0.2, 0.3}));
    EXPECT_EQ(contributions[1], range.luminanceRangeContributions->back());
    EXPECT_EQ(model().undoStack().size(), 1u);
    EXPECT_FALSE(commitMovedRangeMaskRegion(model(), regionOf(2), session, Uuid::random(), index())) << "gone";

    MaskComponent colour(MaskKind::colorRange);
    colour.rangeSemanticsVersion = commitsV2;
    brisane::MaskColorRangeContribution box;
    box.sourceGeometry = brisane::MaskRangeSourceRectangle{0.1, 0.1, 0.2, 0.2};
    colour.colorRangeContributions = std::vector{box};
    const MaskLayer colourLayer = layerWith(colour);
    model().setRangeMaskMessage(std::nullopt);
    // A region without colours cannot replace a colour box, so the old contribution stays whole
    // instead of being emptied.
    EXPECT_FALSE(commitMovedRangeMaskRegion(model(), regionOf(0), editing(colourLayer, colour), box.id, index()));
    EXPECT_EQ(model().rangeMaskMessage(), "No usable color there. The box did not move.");
    EXPECT_EQ(recipe().maskLayers[0].components[0], colour);
}

TEST_F(RangeMaskSampleCommitsTest, AWaitingFrameTakesNothingAndSaysSo)
{
    const Session session = creating(MaskKind::luminanceRange);
    // Marks the frame as waiting after the session was opened, so the commit itself has to notice
    // it.
    model().setFilmBaseApplyPendingIDs({frame});
    EXPECT_FALSE(commitRangeMaskPointSample(model(), patchAt(0.2), session, index()));
    EXPECT_TRUE(recipe().maskLayers.empty());
    EXPECT_TRUE(model().undoStack().empty());
    EXPECT_EQ(model().rangeMaskMessage(), "Change dropped: this frame is waiting for the film base");
    EXPECT_TRUE(model().rangeMaskMessageIsError());
    EXPECT_EQ(model().filmBaseApplyNotice(), "Change dropped: this frame is waiting for the film base");
    // Comparing the whole session shows that createsLayer and the missing layer identifier were
    // left alone, so a later sample can still make the component.
    EXPECT_EQ(model().rangeMaskEditing(), session) << "the session still creates its component";
}

}  // namespace
}  // namespace quessel
