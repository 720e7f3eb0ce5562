// The people and object chooser in the real main window over the model, with a fake
// segmentation service that finds three people and two objects: ticking people and regions,
// naming a person, separate masks named after the people; Change People… reopening the chooser
// for its component; the object click committing a mask and a miss showing the model's message.
// A picture of the window with the people chooser open is saved as
// screenshots/people-selection.png.

#include <stdexcept>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <opencv2/core.hpp>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/model/SemanticMaskReplayKey.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/segmentation/GrayMaskImage.h"
#include "app/canvas/PreviewView.h"
#include "app/viewkit/HoverIconButton.h"
#include "app/inspector/InspectorView.h"
#include "app/masking/ChoiceRowParts.h"
#include "app/masking/MaskEditLayer.h"
#include "app/masking/MaskingPanelRules.h"
#include "app/masking/MaskingSection.h"
#include "app/masking/PeopleObjectSelectionPanel.h"
#include "app/masking/PersonNameDialog.h"
#include "app/masking/SceneClassPicker.h"
#include "app/masking/SemanticComponentBlock.h"
#include "app/masking/SemanticSelectionSurface.h"
#include "app/shell/WorkspaceView.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/masks/PersonAndObjectChoices.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"
#include "shell/ShellTestBench.h"
#include "shell/ShownTitle.h"
#include "shell/StyleTextSizeKept.h"
#include "shell/WholeOnScreen.h"
#include "support/ScreenshotFile.h"
#include "support/workspace/RenderSettling.h"

namespace quessel {
namespace {

using brisane::MaskComponent;
using brisane::MaskKind;
using brisane::MaskLayer;
using brisane::PersonRegion;
using brisane::Point;
using brisane::SegmentationService::SemanticInstanceAnalysis;
using brisane::SegmentationService::SemanticMaskInstance;

// Drives the main window with synthetic clicks and keys and compares what its widgets show with
// what the model holds. The helpers build rectangular instance masks, which the fixture hands to
// the fake segmentation service once the frame's proxy exists. Tests then either start a selection
// through the add menu or write mask layers straight into the recipe and select one. Analyses and
// renders finish later than the click that starts them, so settle() has to run before their
// results are checked.
brisane::Image peopleScanImage()
{
    return brisane::makeImage(cv::Mat(150, 300, CV_8UC4, cv::Scalar(90, 110, 140, 255)), brisane::ColorSpace::sRGB());
}

// An instance covering the columns [from, to) and rows [top, bottom) of a `width` × `height` image.
SemanticMaskInstance instanceIn(int index, double from, double to, double top, double bottom, int width, int height)
{
    // One byte per pixel, row after row: 0 is background, 255 belongs to the instance.
    std::vector<std::uint8_t> bytes(std::size_t(width) * height, 0);
    // Both ends are cut down to whole pixels and the upper one is left out: at a width of 300,
    // 0.05 to 0.3 fills columns 15 to 89.
    for (int y = int(top * height); y < int(bottom * height); ++y)
        for (int x = int(from * width); x < int(to * width); ++x)
            bytes[std::size_t(y) * width + x] = 255;
    SemanticMaskInstance instance;
    instance.index = index;
    instance.mask = brisane::SegmentationService::grayMaskImage(bytes, width, height);
    // The anchor is in fractions of the image, not pixels, and bounds holds left, top, width and
    // height. For 0.05 to 0.3 by 0.1 to 0.9 that gives a width of 0.25, a height of 0.8 and an
    // area fraction of 0.2.
    instance.anchor.bounds = {from, top, to - from, bottom - top};
    instance.anchor.centroid = {(from + to) / 2, (top + bottom) / 2};
    instance.anchor.areaFraction = (to - from) * (bottom - top);
    return instance;
}

// Joins the instances into one mask: a pixel is set when at least one instance covers it, so
// overlaps count once. Each instance mask must be width × height, because that whole range is read
// from it.
SemanticInstanceAnalysis analysisOf(std::vector<SemanticMaskInstance> instances, int width, int height)
{
    SemanticInstanceAnalysis analysis;
    std::vector<std::uint8_t> all(std::size_t(width) * height, 0);
    for (const SemanticMaskInstance& instance : instances)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (instance.mask.row(y)[x])
                    all[std::size_t(y) * width + x] = 255;
    analysis.allInstancesMask = brisane::SegmentationService::grayMaskImage(all, width, height);
    // Moved only now, after the loop above has read the masks.
    analysis.instances = std::move(instances);
    return analysis;
}

// The widgets of type T below `parent` (the editor parts carry no meta-object of their own).
template <typename T>
std::vector<T*> widgetsOf(QWidget& parent)
{
    std::vector<T*> found;
    for (QWidget* widget : parent.findChildren<QWidget*>())
        if (auto* part = dynamic_cast<T*>(widget))
            found.push_back(part);
    return found;
}

// Gives each test its own window with one selected colour negative frame and fixed answers from
// the segmentation service. Tests may replace those answers, as the failed analysis test does,
// without touching the others.
class PeopleSelectionWindowTest : public ::testing::Test {
protected:
    PeopleSelectionWindowTest()
    {
        window.resize(1400, 900);
        window.show();
        // The loader gets the picture for this path before a frame with the same path is added.
        bench.workspace.imageLoader->setImage("/scans/a.tif", peopleScanImage());
        frame = bench.workspace.addFrame("/scans/a.tif");
        model().modifyJobs([&](auto& jobs) { jobs[0].recipe.filmType = brisane::FilmType::colorNegative; });
        model().selectFrames({frame});
        settle();
        // at() throws when the frame has no proxy yet, which is why settle() comes first. The
        // masks take the proxy's size, which need not be that of the 300 × 150 scan.
        const brisane::Image& proxy = model().proxySources().at(frame);
        const int w = proxy.width();
        const int h = proxy.height();
        // Three separate columns with centres at 0.175, 0.5 and 0.825 of the width. The names
        // expected below, Person 1, Left, Person 2, Center and Person 3, Right, depend on this
        // order and placing.
        bench.workspace.segmentation->people =
            analysisOf({instanceIn(0, 0.05, 0.3, 0.1, 0.9, w, h), instanceIn(1, 0.38, 0.62, 0.1, 0.9, w, h),
                        instanceIn(2, 0.7, 0.95, 0.1, 0.9, w, h)},
                       w, h);
        // The gap from 0.4 to 0.6 of the width is needed by the object test: a click at 0.5 hits
        // nothing, one at 0.75 hits the second object.
        bench.workspace.segmentation->foreground =
            analysisOf({instanceIn(0, 0.1, 0.4, 0.2, 0.8, w, h), instanceIn(1, 0.6, 0.9, 0.2, 0.8, w, h)}, w, h);
    }
    // The body runs before the members are destroyed, so the tool is left and pending work
    // finishes while window and model still exist.
    ~PeopleSelectionWindowTest() override
    {
        model().exitMaskTool();
        settle();
    }

    WorkspaceModel& model() { return bench.model(); }
    void settle()
    {
        // Waits for the renders and also until there is no unfinished analysis and no region
        // preparation running. A missing analysis task counts as finished, so this also works when
        // no selection was started.
        test::settleRenders(bench.workspace.scheduler, model(), [&] {
            const auto& analysis = model().semanticAnalysisTask();
            return (!analysis || analysis->isDone()) && !model().personRegionPreparationRunning();
        });
        QCoreApplication::processEvents();
    }
    // ASSERT macros can only be used in functions that return void. This one returns a reference,
    // so a missing section is reported by an exception, which fails the running test.
    MaskingSection& section()
    {
        MaskingSection* found = window.findChild<InspectorView*>()->maskingSection();
        if (!found)
            throw std::logic_error("no masking section");
        return *found;
    }
    PeopleObjectSelectionPanel& panel() { return section().selectionPanel(); }
    // Searches the preview's tool layers by type, so the layer's place among them does not matter.
    MaskEditLayer& layer()
    {
        for (CanvasToolLayer* each : window.previewView().toolLayers())
            if (auto* found = qobject_cast<MaskEditLayer*>(each))
                return *found;
        throw std::logic_error("no mask edit layer");
    }
    // Chooses the add menu's entry of the kind, as a click in the menu does, and lets the
    // analysis finish.
    void addFromMenu(MaskKind kind)
    {
        // section() throws when the inspector has no masking section, so the tool is switched on
        // and events are run before it is asked for.
        model().setActiveTool(WorkspaceModel::Tool::mask);
        QCoreApplication::processEvents();
        QMenu& menu = section().rebuildAddMenu();
        // The entry is found by its object name, the prefix followed by the kind's own string. If
        // none matches, nothing is triggered, and the failure shows in the caller's checks of the
        // session or panel.
        const QString name = QStringLiteral("addMaskLayer-") + QString::fromUtf8(brisane::toString(kind).data());
        for (QAction* action : menu.actions())
            if (action->objectName() == name)
                action->trigger();
        settle();
    }
    // Reads the active job's recipe in place, so each call sees the current layers. There must be
    // an active job.
    const std::vector<MaskLayer>& layers() { return model().activeJob()->recipe.maskLayers; }
    // Turns a point in fractions of the image, such as {0.5, 0.5} for its centre, into a whole
    // pixel of the mask layer. value() throws if the layer has no view point for it.
    QPoint at(Point source) { return layer().viewPoint(source).value().toPoint(); }

    test::ShellTestBench bench;
    // Takes the bench's model and settings, so it must stay declared after bench: members are
    // built in this order and destroyed in reverse.
    WorkspaceView window{bench.model(), bench.settings};
    brisane::Uuid frame;
};

// Follows one selection from the menu to the finished layers. Person 2 is unticked, the region
// choice is emptied and refilled, person 1 gets a name, and the separate button then makes one
// layer for each of the two people still ticked.
TEST_F(PeopleSelectionWindowTest, TwoTickedPeopleWithAChosenNameBecomeTwoLayersNamedAfterThem)
{
    addFromMenu(MaskKind::person);
    ASSERT_TRUE(model().semanticMaskEditing());
    ASSERT_TRUE(panel().isVisible());
    EXPECT_EQ(panel().title().text(), "SELECT PEOPLE & REGIONS");
    EXPECT_EQ(panel().guidance().text().toStdString(), semanticMaskGuidance(model()));
    ASSERT_EQ(panel().personRows().size(), 3u);
    for (PersonChoiceRow* row : panel().personRows()) {
        EXPECT_TRUE(row->headshot().hasHeadshot()) << row->offset();
        EXPECT_TRUE(row->face().isSelected()) << "everyone starts ticked";
        EXPECT_FALSE(row->numberedTitleLabel().isVisible()) << "no names yet";
    }
    ASSERT_EQ(layer().findChild<SemanticSelectionSurface*>()->scene().outlines.size(), 3u);

    // Offsets count from 0, so unticking the middle person leaves {0, 2}.
    QTest::mouseClick(&panel().personRows()[1]->face(), Qt::LeftButton);
    EXPECT_EQ(model().semanticMaskEditing()->selectedOffsets, (std::set<int>{0, 2}));
    EXPECT_FALSE(panel().personRows()[1]->face().isSelected());
    EXPECT_EQ(panel().message().text(), "2 selected.");
    // An unticked person keeps an outline, so index 1 still exists after the click.
    EXPECT_EQ(layer().findChild<SemanticSelectionSurface*>()->scene().outlines[1].lineWidth, 2) << "unticked";

    // Regions: Hair alone, then back to the whole person.
    PersonRegionChoiceRow* hair = panel().regionRows()[1];
    // The clicks below rely on the row order, with the whole person at 0 and hair at 1, so the
    // order is checked before it is used.
    ASSERT_EQ(hair->region(), PersonRegion::hair);
    // The first click replaces the whole person with hair alone. The second takes hair away again
    // and leaves no region, a state in which the selection cannot be confirmed.
    QTest::mouseClick(hair, Qt::LeftButton);
    EXPECT_EQ(model().semanticMaskEditing()->selectedPersonRegions, std::set{PersonRegion::hair});
    QTest::mouseClick(hair, Qt::LeftButton);
    EXPECT_EQ(panel().message().text(), "Choose at least one region.") << "no region chosen";
    EXPECT_FALSE(panel().chooseRegionLine().isVisible()) << "the message says it already";
    EXPECT_FALSE(panel().primaryButton().isEnabled());
    QTest::mouseClick(panel().regionRows()[0], Qt::LeftButton);
    EXPECT_FALSE(panel().chooseRegionLine().isVisible());
    ASSERT_TRUE(panel().confirmButtons().isVisible());
    // With two people ticked and a region chosen again, both ways of confirming are offered.
    EXPECT_EQ(panel().primaryButton().text(), "Combined Mask");
    EXPECT_TRUE(panel().separateButton().isVisible());
    EXPECT_TRUE(panel().primaryButton().isEnabled());

    // The pencil names the first person.
    QTest::mouseClick(&panel().personRows()[0]->renameButton(), Qt::LeftButton);
    PersonNameDialog* dialog = panel().nameDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Name This Person");
    EXPECT_TRUE(dialog->nameField().text().isEmpty());
    EXPECT_EQ(dialog->defaultNameButton(), nullptr) << "no saved name to remove";
    EXPECT_FALSE(dialog->saveButton().isEnabled());
    // The spaces around the name are there on purpose: the row and later the layer must show "Ada"
    // without them.
    dialog->nameField().setText("  Ada ");
    QTest::mouseClick(&dialog->saveButton(), Qt::LeftButton);
    // Asks the panel again, since the pointer fetched above should not be used once saving has
    // closed the dialog.
    EXPECT_EQ(panel().nameDialog(), nullptr);
    EXPECT_FALSE(panel().renamingPersonOffset());
    EXPECT_EQ(panel().personRows()[0]->nameLabel().text(), "Ada");
    EXPECT_TRUE(panel().personRows()[0]->numberedTitleLabel().isVisible());
    EXPECT_EQ(panel().personRows()[0]->numberedTitleLabel().text(), "Person 1, Left");
    EXPECT_EQ(panel().personRows()[0]->renameButton().accessibleName(), "Rename Ada");

    QTest::mouseClick(&panel().separateButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(model().semanticMaskEditing());
    EXPECT_FALSE(section().selectionPanel().isVisible());
    ASSERT_EQ(layers().size(), 2u);
    EXPECT_EQ(layers()[0].name, "Ada");
    // The number comes from the person's place among all those detected, not among the ticked
    // ones: offset 2 stays Person 3 although only two were chosen.
    EXPECT_EQ(layers()[1].name, "Person 3, Right");
}

// Puts two people components into one layer, so that the update has to name the one whose button
// was clicked and not just the first of its kind.
TEST_F(PeopleSelectionWindowTest, ChangePeopleReopensTheChooserForThatComponent)
{
    MaskLayer layer;
    MaskComponent first(MaskKind::person);
    first.semanticAnchors = {brisane::SemanticInstanceAnchor{}};
    MaskComponent second(MaskKind::person);
    second.selectsAllDetectedPeople = true;
    layer.components = {first, second};
    model().modifyJobs([&](auto& jobs) { jobs[0].recipe.maskLayers = {layer}; });
    model().selectMaskLayer(layer.id);
    // Only the second entry is opened, which is why exactly one block is expected below.
    section().setComponentExpanded(true, second.id);
    QCoreApplication::processEvents();
    ASSERT_FALSE(model().semanticMaskEditing()) << "two people components: no chooser on selecting";
    const auto blocks = widgetsOf<SemanticComponentBlock>(section());
    ASSERT_EQ(blocks.size(), 1u) << "the open entry's block";
    SemanticComponentBlock& block = *blocks[0];
    EXPECT_EQ(block.summary().text(), "All selected people: Entire Person");
    ASSERT_FALSE(block.changePeopleButton().isHidden());
    EXPECT_TRUE(block.selectToChangeNote().isHidden());
    QTest::mouseClick(&block.changePeopleButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(model().semanticMaskEditing());
    // get_if returns null when the intent holds another alternative, so this also proves that the
    // session updates a component instead of adding a layer. The pointer leads into the session
    // and is good only while that lasts.
    const auto* update = std::get_if<WorkspaceModel::SemanticMaskEditIntent::Update>(
        &model().semanticMaskEditing()->intent.value);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->componentID, second.id);
    EXPECT_EQ(model().selectedMaskLayerID(), layer.id);
    // In a button's text a single "&" marks the next character as a shortcut and "&&" draws one
    // "&". The title is therefore compared as it is shown, not as it is stored.
    const test::ShownTitle apply = test::shownTitle(panel().primaryButton().text());
    EXPECT_EQ(apply.text, "Apply People & Regions");
    EXPECT_TRUE(apply.mnemonic.isEmpty()) << "the \"&\" of the title is no mnemonic";

    // A stored selection that did not replay says so under the row, as the model records it.
    WorkspaceModel::SemanticMaskCacheEntry entry;
    // The entry carries the replay key made from the component as it stands and is filed under the
    // frame and the component's id.
    entry.key = brisane::SemanticMaskReplayKey(second);
    entry.status = brisane::SegmentationService::SemanticReplayStatus::noInstances;
    model().modifySemanticMaskCache([&](auto& cache) { cache[frame][second.id] = entry; });
    // No events are run after the cache changes, so the block has to follow the model at once.
    EXPECT_FALSE(block.replayNotice().isHidden());
    EXPECT_EQ(block.replayNotice().text(),
              "No matching instances were found. This component is inactive until you update it.");
    // Found nothing because its detector could not run: the row says that instead.
    entry.couldNotRun = WorkspaceModel::MaskDetectorFailure::detectorFailed;
    // The status is still noInstances and only couldNotRun is new, so the failure text must win
    // over the text for the status.
    model().modifySemanticMaskCache([&](auto& cache) { cache[frame][second.id] = entry; });
    EXPECT_EQ(block.replayNotice().text(),
              "The detector could not run on this frame. This component is inactive until you update it.");

    MaskLayer alone;
    alone.components = {second};
    // This block is never shown, and isVisible() would be false for all its parts. isHidden()
    // tells whether a part was hidden itself.
    SemanticComponentBlock single(model());
    single.showComponent(alone, second, true);
    EXPECT_TRUE(single.changePeopleButton().isHidden());
    EXPECT_FALSE(single.selectToChangeNote().isHidden()) << "a single people component is changed by selecting it";
}

// Removes one class, restores it with the button for all, then tries a change that the model
// refuses. After each step the stored tokens are checked, and the boxes or the button beside them.
TEST_F(PeopleSelectionWindowTest, ASceneClassTickShowsWhatTheModelStoredAlsoWhenItRefused)
{
    MaskLayer layer;
    MaskComponent water(MaskKind::water);
    water.semanticClassTokens = {"sea", "river", "water"};
    layer.components = {water};
    model().modifyJobs([&](auto& jobs) { jobs[0].recipe.maskLayers = {layer}; });
    model().selectMaskLayer(layer.id);
    section().setComponentExpanded(true, water.id);
    QCoreApplication::processEvents();
    const auto pickers = widgetsOf<SceneClassPicker>(section());
    ASSERT_EQ(pickers.size(), 1u);
    SceneClassPicker& picker = *pickers[0];
    ASSERT_EQ(picker.classBoxes().size(), 3u);
    // Returns a copy of the tokens read at the time of the call, so it can be asked again after
    // every click.
    const auto tokens = [&] { return model().activeJob()->recipe.maskLayers[0].components[0].semanticClassTokens; };
    const auto ticks = [&] {
        std::vector<bool> ticked;
        for (QCheckBox* box : picker.classBoxes())
            ticked.push_back(box->isChecked());
        return ticked;
    };
    EXPECT_EQ(picker.classBoxes()[2]->text(), "Other water");
    EXPECT_EQ(ticks(), (std::vector{true, true, true}));
    EXPECT_TRUE(picker.allButton().isHidden());

    QTest::mouseClick(picker.classBoxes()[1], Qt::LeftButton);
    // Clicking box 1 removes "river", the token at index 1: the boxes stand in the order of the
    // tokens.
    EXPECT_EQ(tokens(), (std::vector<std::string>{"sea", "water"}));
    EXPECT_EQ(ticks(), (std::vector{true, false, true}));
    EXPECT_FALSE(picker.allButton().isHidden());
    EXPECT_EQ(picker.allButton().toolTip(), "Select every water element again");
    QTest::mouseClick(&picker.allButton(), Qt::LeftButton);
    // "river" returns to its place in the middle; adding it at the end would fail this comparison.
    EXPECT_EQ(tokens(), (std::vector<std::string>{"sea", "river", "water"}));
    EXPECT_TRUE(picker.allButton().isHidden());

    // While the frame waits for its film base, the model turns the edit down. A check box flips
    // itself on a click, so it has to be set back to the stored value.
    model().setFilmBaseApplyPendingIDs({frame});
    QTest::mouseClick(picker.classBoxes()[0], Qt::LeftButton);
    EXPECT_EQ(tokens(), (std::vector<std::string>{"sea", "river", "water"})) << "refused while waiting";
    EXPECT_TRUE(picker.classBoxes()[0]->isChecked()) << "the box shows what the model kept";
}

// Clicks first in the margin, then between the two objects, then on the second one. The first two
// leave the session open, and only the hit ends it with a new layer.
TEST_F(PeopleSelectionWindowTest, AnObjectClickBesideEveryObjectShowsTheMessageAndOnOneCommitsTheMask)
{
    addFromMenu(MaskKind::object);
    ASSERT_TRUE(model().semanticMaskEditing());
    EXPECT_EQ(panel().title().text(), "SELECT OBJECT");
    EXPECT_TRUE(panel().regionsSection().isHidden());
    auto* surface = layer().findChild<SemanticSelectionSurface*>();
    ASSERT_TRUE(surface);
    ASSERT_TRUE(surface->isVisible());
    EXPECT_EQ(surface->geometry(), layer().rect());

    QTest::mouseMove(surface, at({0.5, 0.5}));
    EXPECT_TRUE(surface->crosshairPushed()) << "over the image";
    const QRectF image = layer().imageRect();
    // A point 20 pixels left of the image at half its height, so only the horizontal position puts
    // it outside.
    QTest::mouseMove(surface, QPoint(int(image.left()) - 20, int(image.center().y())));
    EXPECT_FALSE(surface->crosshairPushed()) << "not in the margin";

    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(int(image.left()) - 20, int(image.center().y())));
    ASSERT_TRUE(model().semanticMaskEditing()->guidancePoint) << "a release in the margin acts on the image's edge";
    // The point is held to the image, so x becomes 0. The nearest object begins at 0.1, so this
    // click cannot commit a mask either.
    EXPECT_EQ(model().semanticMaskEditing()->guidancePoint->x, 0);

    QTest::mouseClick(surface, Qt::LeftButton, {}, at({0.5, 0.5}));
    ASSERT_TRUE(model().semanticMaskEditing());
    EXPECT_EQ(panel().message().text(), "That click did not hit a detected object. Try inside the object.");
    ASSERT_TRUE(surface->scene().marker);
    // A miss still leaves a marker in the scene and adds no layer.
    EXPECT_TRUE(layers().empty());

    // 0.75 by 0.5 lies inside the second object, which spans 0.6 to 0.9 across and 0.2 to 0.8
    // down.
    QTest::mouseClick(surface, Qt::LeftButton, {}, at({0.75, 0.5}));
    settle();
    EXPECT_FALSE(model().semanticMaskEditing());
    ASSERT_EQ(layers().size(), 1u);
    EXPECT_EQ(layers()[0].components.at(0).kind, MaskKind::object);
    // The surface is hidden after the commit, not deleted, so the pointer from above can still be
    // asked.
    EXPECT_FALSE(surface->isVisible());
}

TEST_F(PeopleSelectionWindowTest, CancelEndsTheSelectionAndGivesTheSelectedLayerBack)
{
    MaskLayer sky("Sky");
    sky.components = {MaskComponent(MaskKind::sky)};
    model().modifyJobs([&](auto& jobs) { jobs[0].recipe.maskLayers = {sky}; });
    model().selectMaskLayer(sky.id);
    // A copy, not a reference: a reference would follow the model, and the comparison after Cancel
    // would always hold.
    const brisane::NegativeConversionRecipe before = model().activeJob()->recipe;
    addFromMenu(MaskKind::person);
    ASSERT_TRUE(panel().isVisible());
    // Starting a new layer clears the selection, so the session has to remember the sky layer to
    // bring it back on Cancel.
    EXPECT_FALSE(model().selectedMaskLayerID()) << "a new layer's selection";
    QTest::mouseClick(&panel().cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(model().semanticMaskEditing());
    EXPECT_FALSE(panel().isVisible());
    EXPECT_EQ(model().activeJob()->recipe, before);
    EXPECT_EQ(model().selectedMaskLayerID(), sky.id);
}

// Runs the same failure for people and for objects. Both answers are emptied and the fake is given
// an exception, whose text must appear after the panel's own prefix.
TEST_F(PeopleSelectionWindowTest, AFailedAnalysisShowsItsErrorAndNoLongerSaysItIsAnalysing)
{
    for (const MaskKind kind : {MaskKind::person, MaskKind::object}) {
        SCOPED_TRACE(std::string(brisane::toString(kind)));
        bench.workspace.segmentation->people.reset();
        bench.workspace.segmentation->foreground.reset();
        bench.workspace.segmentation->detectorError = std::make_exception_ptr(std::runtime_error("no detector"));
        addFromMenu(kind);
        ASSERT_TRUE(panel().isVisible());
        EXPECT_EQ(panel().message().text(), "Instance analysis failed: no detector");
        EXPECT_FALSE(panel().guidance().isVisible()) << panel().guidance().text().toStdString();
        // The section has a guidance label of its own beside the panel's. It must show its usual
        // text and not the state of the failed analysis.
        const QLabel* sectionGuidance = section().findChild<QLabel*>("maskGuidance");
        ASSERT_TRUE(sectionGuidance);
        EXPECT_EQ(sectionGuidance->text().toStdString(), addMaskGuidance) << "the panel's own line";
        // Ends the session so that the next kind starts from the menu with a fresh one.
        model().endSemanticMaskSession();
        settle();
    }
}

TEST_F(PeopleSelectionWindowTest, UseDefaultNameRemovesASavedName)
{
    addFromMenu(MaskKind::person);
    // Saves the name through the model without the dialog; the events that follow let the row
    // catch up before its pencil is clicked.
    renamePerson(model(), 1, "Bo");
    QCoreApplication::processEvents();
    QTest::mouseClick(&panel().personRows()[1]->renameButton(), Qt::LeftButton);
    PersonNameDialog* dialog = panel().nameDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->nameField().text(), "Bo") << "the saved name filled in";
    ASSERT_NE(dialog->defaultNameButton(), nullptr);
    QTest::mouseClick(dialog->defaultNameButton(), Qt::LeftButton);
    EXPECT_EQ(panel().nameDialog(), nullptr);
    EXPECT_FALSE(savedPersonName(model(), 1));
    // With the name gone, the main label shows the numbered title again and the second label is
    // hidden, as it would say the same thing.
    EXPECT_EQ(panel().personRows()[1]->nameLabel().text(), "Person 2, Center");
    EXPECT_FALSE(panel().personRows()[1]->numberedTitleLabel().isVisible());

    // Opens the dialog a second time, since the button for the default name depends on whether a
    // name is saved at that moment.
    QTest::mouseClick(&panel().personRows()[1]->renameButton(), Qt::LeftButton);
    ASSERT_NE(panel().nameDialog(), nullptr);
    EXPECT_EQ(panel().nameDialog()->defaultNameButton(), nullptr) << "nothing saved to remove";
    QTest::mouseClick(&panel().nameDialog()->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(panel().renamingPersonOffset());
}

TEST_F(PeopleSelectionWindowTest, ReturnSavesTheTypedNameAndEscapeKeepsTheOldOne)
{
    addFromMenu(MaskKind::person);
    // The ASSERT macros need this lambda to return void. A failed one leaves only the lambda, so
    // the test goes on with the next call.
    const auto typeIntoTheDialog = [&](const char* name, Qt::Key key) {
        QTest::mouseClick(&panel().personRows()[1]->renameButton(), Qt::LeftButton);
        PersonNameDialog* dialog = panel().nameDialog();
        ASSERT_NE(dialog, nullptr);
        // Focus and keys below need a dialog that is really on screen, so this waits for the
        // window system to expose it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        QLineEdit& field = dialog->nameField();
        field.setFocus();
        // The field opens with the saved name. Unless that is selected, typing "Bo" would add to
        // "Ada" and not replace it.
        field.selectAll();
        QTest::keyClicks(&field, name);
        EXPECT_TRUE(dialog->saveButton().isDefault()) << "Save is the button Return presses";
        // The key goes to the field, as it does for someone typing, so the dialog must react to
        // keys while the field has the focus.
        QTest::keyClick(&field, key);
        EXPECT_EQ(panel().nameDialog(), nullptr) << "the key closes the dialog";
        EXPECT_FALSE(panel().renamingPersonOffset());
    };

    typeIntoTheDialog("Ada", Qt::Key_Return);
    EXPECT_EQ(savedPersonName(model(), 1), "Ada");
    typeIntoTheDialog("Bo", Qt::Key_Return);  // now with Use Default Name beside Save
    EXPECT_EQ(savedPersonName(model(), 1), "Bo") << "Return saves, it does not use the default name";
    typeIntoTheDialog("Cy", Qt::Key_Escape);
    EXPECT_EQ(savedPersonName(model(), 1), "Bo") << "Escape keeps the old name";
    EXPECT_EQ(panel().personRows()[1]->nameLabel().text().toStdString(), "Bo");
}

// A QLabel left to guess its format would draw this name in bold, so plain text has to be set. The
// tooltip is rich text, so there the brackets must be escaped as &lt; and &gt;.
TEST_F(PeopleSelectionWindowTest, APersonsNameIsShownAsPlainText)
{
    addFromMenu(MaskKind::person);
    renamePerson(model(), 2, "<b>Bo</b>");
    QCoreApplication::processEvents();
    PersonChoiceRow& row = *panel().personRows()[2];
    EXPECT_EQ(row.nameLabel().text(), "<b>Bo</b>");
    EXPECT_EQ(row.nameLabel().textFormat(), Qt::PlainText);
    EXPECT_TRUE(row.face().toolTip().contains("&lt;b&gt;Bo&lt;/b&gt;")) << row.face().toolTip().toStdString();
}

TEST_F(PeopleSelectionWindowTest, ScreenshotWithThePeopleChooserOpen)
{
    addFromMenu(MaskKind::person);
    // One person is unticked and another named, so the picture shows both of these row states
    // beside the plain one.
    QTest::mouseClick(&panel().personRows()[1]->face(), Qt::LeftButton);
    renamePerson(model(), 0, "Ada");
    QCoreApplication::processEvents();
    const test::ScreenshotFile picture("people-selection.png");
    EXPECT_TRUE(window.grab().save(picture.path()));
}

// Lays out a people block and an object block in a narrow column at the largest text used here and
// checks that labels and button are neither cut off nor overlapping. Each component is alone in
// its layer, which gives the people block its note in place of the change button.
TEST_F(PeopleSelectionWindowTest, AComponentsRowIsWholeInTheColumnAtExtraLargeText)
{
    test::StyleTextSizeKept kept;
    ASSERT_NE(kept.style(), nullptr);
    kept.style()->setTextSize(TextSizeStep::extraLarge);
    MaskComponent people(MaskKind::person);
    people.selectsAllDetectedPeople = true;
    MaskLayer alone;
    alone.components = {people};
    MaskComponent object(MaskKind::object);
    MaskLayer objects;
    objects.components = {object};

    // As wide as the masking panel leaves a component's editor at extra large text.
    constexpr int editorWidth = 307;
    QWidget column;
    auto* rows = new QVBoxLayout(&column);
    rows->setContentsMargins(0, 0, 0, 0);
    auto* peopleBlock = new SemanticComponentBlock(model());
    auto* objectBlock = new SemanticComponentBlock(model());
    // The layout makes the column the parent of both blocks, so they are deleted with it.
    rows->addWidget(peopleBlock);
    rows->addWidget(objectBlock);
    // Takes up the spare height, so the blocks are not stretched and their labels keep the height
    // they ask for.
    rows->addStretch();
    peopleBlock->showComponent(alone, people, true);
    objectBlock->showComponent(objects, object, true);
    column.resize(editorWidth, 600);
    column.show();
    // The height of wrapped text depends on its width, so one layout pass can post another; a
    // single round might stop too early.
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents();
    // A window grows to the smallest size its layout accepts, so a row needing more than 307
    // pixels would show here as a wider column.
    EXPECT_EQ(column.width(), editorWidth) << "no row asks for more than the column";

    for (const QLabel* text : {&peopleBlock->summary(), &peopleBlock->selectToChangeNote()}) {
        EXPECT_TRUE(test::wholeOnScreen(*text)) << text->text().toStdString();
        EXPECT_TRUE(text->wordWrap() || text->fontMetrics().horizontalAdvance(text->text()) <= text->width())
            << text->text().toStdString() << ": on one line it fits, else it wraps";
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->text().toStdString() << ": all its lines";
    }
    EXPECT_EQ(peopleBlock->summary().text(), "All selected people: Entire Person");
    // QRect::right() is the last column inside the rectangle, so labels that touch pass and labels
    // that overlap by two or more columns fail.
    EXPECT_LE(peopleBlock->summary().geometry().right(), peopleBlock->selectToChangeNote().geometry().left());
    // Proves that the width is tight enough to force a second line. If the summary fitted on one,
    // the checks for wrapped text would show little.
    EXPECT_GT(peopleBlock->summary().height(), peopleBlock->summary().fontMetrics().lineSpacing())
        << "it wraps at this width";

    const QPushButton* changeObject = nullptr;
    // findChildren also returns hidden buttons, so the one on show is picked by visibility and its
    // title is checked afterwards.
    for (const QPushButton* button : objectBlock->findChildren<QPushButton*>())
        if (button->isVisible())
            changeObject = button;
    ASSERT_NE(changeObject, nullptr);
    EXPECT_EQ(changeObject->text(), "Change Object…");
    EXPECT_TRUE(test::wholeOnScreen(*changeObject));
    // The size hint has room for the whole title, so a narrower button would cut it off.
    EXPECT_GE(changeObject->width(), changeObject->sizeHint().width()) << "the button keeps its title whole";
}

}  // namespace
}  // namespace quessel
