/*
 * Builds the inspector: a masking header and a film-base banner above one scroll view, whose page
 * holds either the regular sections in fixed slots or the masking panel. Model changes come in
 * through the notifier and lead to refresh(), which builds a new page when masking starts or ends
 * and then passes the model's state to headers, slots and sections. A new text size also replaces
 * the page, but first saves what the model does not hold and the scroll place. The section
 * pointers belong to the current page, so they must not be kept across a rebuild.
 */
#include "app/inspector/InspectorView.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>

#include "app/viewkit/ContextualHelpButton.h"
#include "app/inspector/AwaitingFilmBase.h"
#include "app/inspector/InspectorContentWidth.h"
#include "app/viewkit/CollapsibleSection.h"
#include "app/viewkit/ColorGradingControls.h"
#include "app/viewkit/ElidedLabel.h"
#include "app/inspector/ColorGradingSection.h"
#include "app/inspector/ColorSection.h"
#include "app/inspector/ColorSectionControls.h"
#include "app/inspector/ConversionSection.h"
#include "app/inspector/CropToolBlock.h"
#include "app/inspector/ExportSection.h"
#include "app/inspector/FilmBaseControls.h"
#include "app/inspector/HealToolBlock.h"
#include "app/inspector/HistogramSection.h"
#include "app/viewkit/InspectorContext.h"
#include "app/viewkit/InspectorExpansionKeys.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/inspector/LoupePanel.h"
#include "app/viewkit/PopupEscapeGuard.h"
#include "app/viewkit/RecipeBinding.h"
#include "app/inspector/PresenceSection.h"
#include "app/inspector/SectionFilmType.h"
#include "app/inspector/ToneCurveSection.h"
#include "app/viewkit/ToneCurveEditor.h"
#include "app/inspector/SliderSection.h"
#include "app/viewkit/SliderValueBoxScope.h"
#include "app/inspector/ToneSection.h"
#include "app/inspector/ToneStartingPointRow.h"
#include "app/inspector/ToolButtonRow.h"
#include "app/platform/TaskOwner.h"
#include "app/viewkit/Palette.h"
#include "app/viewkit/PaletteQt.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceProperty.h"
#include "app/workspace/persistence/AppSettings.h"

namespace quessel {

namespace {

// Shows the heal tool's panel in its slot while the heal tool is active, else takes it away.
void showHealToolBlock(WorkspaceModel& model, QWidget& slot, bool shown)
{
    // The slot's direct children are the record of whether the panel shows, so repeated refreshes
    // with the same answer neither remake the panel nor lose what is in it.
    HealToolBlock* block = slot.findChild<HealToolBlock*>(QString(), Qt::FindDirectChildrenOnly);
    if (shown == (block != nullptr))
        return;
    if (shown) {
        slot.layout()->addWidget(new HealToolBlock(model));
        slot.show();
        return;
    }
    // Done and Escape reach here from within the panel's own handlers.
    block->hide();
    // Detached at once, so that the next search of the slot does not find a panel that is only
    // waiting to be deleted.
    block->setParent(nullptr);
    block->deleteLater();
    slot.hide();
}

// Shows the detail loupe's panel in its slot while the detail tool is active, else takes it away.
void showLoupePanel(WorkspaceModel& model, InspectorContext* context, QWidget& slot, bool shown)
{
    LoupePanel* panel = slot.findChild<LoupePanel*>(QString(), Qt::FindDirectChildrenOnly);
    if (shown == (panel != nullptr))
        return;
    if (shown) {
        slot.layout()->addWidget(new LoupePanel(model, context));
        slot.show();
        return;
    }
    // OK, Cancel and Escape reach here from within the panel's own handlers. Until it is
    // deleted, the panel no longer follows the model.
    QObject::disconnect(&model.notifier(), nullptr, panel, nullptr);
    panel->hide();
    panel->setParent(nullptr);
    panel->deleteLater();
    slot.hide();
}

using Tool = WorkspaceModel::Tool;

void paint(QWidget& widget, SRGBColor background)
{
    // A plain child widget does not fill its background by itself, so the palette colour alone
    // would not show.
    widget.setAutoFillBackground(true);
    QPalette colours = widget.palette();
    colours.setColor(QPalette::Window, toQColor(background));
    widget.setPalette(colours);
}

QLabel* textLabel(const QString& text, double points, SRGBColor colour)
{
    auto* label = new QLabel(text);
    setInspectorFont(*label, points);
    setTextColour(*label, colour);
    return label;
}

// A header's title: one line, cut short with an ellipsis when the row leaves it too little room.
ElidedLabel* headerTitle(const QString& text)
{
    auto* title = new ElidedLabel(text, Qt::ElideRight);
    setTextColour(*title, Palette::textSecondary);
    return title;
}

// The title's type at the present text size: 10·s, semibold, spaced 0.8 apart.
void sizeHeaderTitle(QLabel& title)
{
    setInspectorFont(title, 10, true);
    QFont font = title.font();
    // Absolute spacing stays at 0.8 whatever the text size, while the point size set above follows
    // it.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    title.setFont(font);
}

void sizeHeaderRow(QHBoxLayout& row)
{
    row.setContentsMargins(inspectorPixels(12), inspectorPixels(8), inspectorPixels(12), inspectorPixels(8));
    row.setSpacing(inspectorPixels(10));
}

QWidget* divider()
{
    auto* line = new QWidget;
    line->setFixedHeight(1);
    paint(*line, Palette::panelBackground);
    return line;
}

}  // namespace

const char* const InspectorView::awaitingFilmBaseText = awaitingFilmBaseHelp;

// The initialiser of recipe_ reads model_, so model_ must stay declared ahead of it. In the body,
// the headers come before the scroll area because the layout stacks widgets in the order they are
// added, and refresh() comes last because it touches all of them.
InspectorView::InspectorView(WorkspaceModel& model, AppSettings& settings, MaskingPanelMaker makeMaskingPanel,
                             QWidget* parent)
    : QWidget(parent)
    , model_(&model, [](WorkspaceModel*) {})  // not owned: expires with this view
    , settings_(settings)
    , makeMaskingPanel_(std::move(makeMaskingPanel))
    , context_(new InspectorContext(this))
    , recipe_(std::make_unique<RecipeBinding>(*model_))
    , layout_(new QVBoxLayout(this))
{
    setObjectName("inspector");
    paint(*this, Palette::panelSurface);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    buildHeaders(*layout_);
    // Scroll bars that are not transient take room beside the content. The flag has to be set
    // before buildScrollArea(), which ends by applying the content width from it.
    usesLegacyScrollers_ = style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this) == 0;
    buildScrollArea();

    // Escape leaves masking here; a tool panel takes Escape for itself while it shows.
    guardPopupEscapes();  // an Escape that closes an open list or menu is not this one
    // The shortcut works only while the focus is in this view or one of its children, and
    // refresh() keeps it disabled outside masking so that it does not compete with a tool panel
    // for the key.
    maskingEscape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(maskingEscape_, &QShortcut::activated, this, [this] {
        if (isMasking())
            model_->exitMaskTool();
    });
    connect(&model_->notifier(), &WorkspaceModelNotifier::propertyChanged, this, &InspectorView::modelPropertyChanged);
    // The sections are sized by the text size when they are made: a new size makes them anew,
    // and sizes the headers again, once the main window has given the style the new size.
    connect(
        &settings_, &AppSettings::textSizeChanged, this,
        [this] {
            // The place must be read while the old page still stands. It is restored after
            // refresh(), because that decides which slots are visible and so how far down each
            // section lies.
            const ScrollPlace place = scrollPlace();
            sizeHeaders();
            remakeSectionsAtTextSize();
            refresh();
            returnToScrollPlace(place);
        },
        Qt::QueuedConnection);
    refresh();
}

// Defined here because destroying recipe_ needs the complete RecipeBinding type.
InspectorView::~InspectorView() = default;

// Both headers are made once and stay for the life of the view: refresh() shows or hides them, and
// sizeHeaders() restyles them. Only the page below is ever replaced.
void InspectorView::buildHeaders(QVBoxLayout& layout)
{
    // The masking header.
    maskingHeader_ = new QWidget;
    maskingHeader_->setObjectName("maskingHeader");
    auto* masking = new QVBoxLayout(maskingHeader_);
    masking->setContentsMargins(0, 0, 0, 0);
    masking->setSpacing(0);
    auto* maskingBand = new QWidget;
    paint(*maskingBand, Palette::raisedBackground);
    maskingRow_ = new QHBoxLayout(maskingBand);
    maskingTitle_ = headerTitle("MASKING WORKSPACE");
    // The stretch gives the title all spare width, which pushes the help and Done buttons to the
    // right edge.
    maskingRow_->addWidget(maskingTitle_, 1);
    maskingRow_->addWidget(new ContextualHelpButton("subject-mask-controls", "Help with mask controls"));
    auto* done = new QPushButton("Done");
    done->setToolTip("Finish masking and return to the main image adjustments");
    done->setAccessibleDescription("Closes the complete masking workflow in one action");
    connect(done, &QPushButton::clicked, this, [this] { model_->exitMaskTool(); });
    maskingRow_->addWidget(done);
    masking->addWidget(maskingBand);
    masking->addWidget(divider());
    layout.addWidget(maskingHeader_);

    // The film-base banner.
    filmBaseBanner_ = new QWidget;
    filmBaseBanner_->setObjectName("filmBaseBanner");
    auto* banner = new QVBoxLayout(filmBaseBanner_);
    banner->setContentsMargins(0, 0, 0, 0);
    banner->setSpacing(0);
    auto* bannerBand = new QWidget;
    paint(*bannerBand, Palette::raisedBackground);
    auto* bannerColumn = new QVBoxLayout(bannerBand);
    bannerColumn->setContentsMargins(0, 0, 0, 0);
    bannerColumn->setSpacing(0);
    bannerRow_ = new QHBoxLayout;
    bannerTitle_ = headerTitle("APPLYING FILM BASE");
    bannerRow_->addWidget(bannerTitle_, 1);
    stopApplying_ = new QPushButton("Stop Applying");
    stopApplying_->setToolTip("Stops the batch after the frame in progress. Frames already applied keep the base; the "
                              "summary says how far it got.");
    stopApplying_->setAccessibleDescription("Stops the film-base batch after the frame in progress");
    connect(stopApplying_, &QPushButton::clicked, this, [this] { model_->cancelFilmBaseApply(); });
    bannerRow_->addWidget(stopApplying_);
    bannerColumn->addLayout(bannerRow_);
    bannerWaitingLine_ = wrappedInspectorLabel(awaitingFilmBaseText, Palette::textSecondary);
    // Kept in its place when it does not apply, so the banner keeps its height.
    QSizePolicy keepsPlace = bannerWaitingLine_->sizePolicy();
    keepsPlace.setRetainSizeWhenHidden(true);
    bannerWaitingLine_->setSizePolicy(keepsPlace);
    bannerColumn->addWidget(bannerWaitingLine_);
    banner->addWidget(bannerBand);
    banner->addWidget(divider());
    layout.addWidget(filmBaseBanner_);
    // Needs the titles and rows of both headers and the waiting line, so it can run only after all
    // of them are made.
    sizeHeaders();
}

// The headers stay while the text size changes: their type and insets follow it in place.
void InspectorView::sizeHeaders()
{
    for (QLabel* title : {maskingTitle_, bannerTitle_})
        sizeHeaderTitle(*title);
    for (QHBoxLayout* row : {maskingRow_, bannerRow_})
        sizeHeaderRow(*row);
    setInspectorFont(*bannerWaitingLine_, 10);
    // No top inset, since the banner's row above already ends with a bottom inset of 8.
    bannerWaitingLine_->setContentsMargins(inspectorPixels(12), 0, inspectorPixels(12), inspectorPixels(8));
}

// Reads the state out of the old sections, builds the new ones, then writes it back. The reading
// has to come first because buildSections() clears the section pointers. While masking, the
// pointers to the regular sections are null, so those steps are passed over and the masking
// section is handed to its successor instead.
void InspectorView::remakeSectionsAtTextSize()
{
    // What the person typed, chose and opened that the model does not hold goes over to the new
    // sections: the film-base name being typed with the lines of the last save, the grading
    // focus, the sections opened or closed during a tool's session, the curve's selected point,
    // and in the masking panel its open entries and choices.
    std::optional<FilmBaseFormState> form;
    if (conversion_)
        form = conversion_->filmBaseGroup().formState();
    std::optional<ColorGradingFocus> gradingFocus;
    if (colorGrading_)
        gradingFocus = colorGrading_->controls().gradingFocus();
    // Keyed by section key, because the section objects change while their keys carry over. The
    // search also reaches sections nested deeper in the column.
    std::map<std::string, CollapsibleSection::SessionStates> sessions;
    for (const CollapsibleSection* section : sectionColumn_->findChildren<CollapsibleSection*>())
        sessions.emplace(section->key(), section->sessionStates());
    std::optional<int> selectedPoint;
    if (toneCurve_)
        selectedPoint = toneCurve_->editor().logic().selectedPointIndex();
    // The pointer is passed by value, so it survives buildSections() clearing maskingSection_. The
    // old section itself still exists, as its page is deleted only once control is back in the
    // event loop.
    buildScrollArea(maskingSection_);
    // Both are tested, here and below: a rebuild can end in masking mode, which leaves the new
    // pointers null.
    if (form && conversion_)
        conversion_->filmBaseGroup().restoreFormState(*form);
    if (gradingFocus && colorGrading_)
        colorGrading_->controls().setGradingFocus(*gradingFocus);
    // sectionColumn_ now points to the new column, so this search finds the new sections and not
    // the old ones.
    for (CollapsibleSection* section : sectionColumn_->findChildren<CollapsibleSection*>()) {
        if (const auto kept = sessions.find(section->key()); kept != sessions.end())
            section->setSessionStates(kept->second);
    }
    if (selectedPoint && toneCurve_)
        toneCurve_->editor().keepSelection(selectedPoint);
}

// Notes the section at the upper edge and how far into it the view has scrolled, as a fraction,
// because a pixel offset means another spot once the text size changes. With a section top at 300,
// a height of 200 and a scroll value of 350, the fraction is 0.25. If the section then starts at
// 360 and is 240 high, returnToScrollPlace() scrolls to 360 + 60 = 420.
InspectorView::ScrollPlace InspectorView::scrollPlace() const
{
    ScrollPlace place;
    place.value = scrollArea_->verticalScrollBar()->value();
    // At the very top, or with the sections hidden, there is no section to tie the place to.
    if (place.value <= 0 || !sectionColumn_->isVisible())
        return place;
    const QLayout& column = *sectionColumn_->layout();
    const QWidget& page = *scrollArea_->widget();
    for (int at = 0; at < column.count(); ++at) {
        const QWidget* part = column.itemAt(at)->widget();
        // Hidden slots take no room and spacer items have no widget, so neither can be at the
        // upper edge. The height test also keeps the division below from dividing by zero.
        if (!part || !part->isVisible() || part->height() <= 0)
            continue;
        const int top = part->mapTo(&page, QPoint(0, 0)).y();
        // The parts are visited from top to bottom, so the first one whose lower edge lies below
        // the scroll value is the one at the upper edge.
        if (place.value < top + part->height()) {
            // Above its top (in the spacing before it): the part's top.
            place.part = at;
            place.into = std::max(0, place.value - top) / double(part->height());
            break;
        }
    }
    return place;
}

// The index noted in the old column also fits the new one, because buildScrollArea() fills each
// column with the same slots in the same order.
void InspectorView::returnToScrollPlace(const ScrollPlace& place)
{
    // The new sections settle their sizes in a few rounds of layout (wrapped texts take their
    // height once they have their width).
    for (int round = 0; round < 3; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The old pixel value is the fallback when no section was noted or the noted one is now
    // hidden.
    int value = place.value;
    const QLayout& column = *sectionColumn_->layout();
    if (place.part >= 0 && place.part < column.count()) {
        const QWidget* part = column.itemAt(place.part)->widget();
        if (part && part->isVisible()) {
            const int top = part->mapTo(scrollArea_->widget(), QPoint(0, 0)).y();
            value = top + int(std::lround(place.into * part->height()));
        }
    }
    // The scroll bar limits the value to its range, so on a page that became shorter this ends at
    // the bottom.
    scrollArea_->verticalScrollBar()->setValue(value);
}

// Replaces the page, and the scroll view as well if the mode has changed. The caller has to save
// beforehand whatever the old sections hold; only the masking panel can take over from its
// predecessor here, through the argument.
void InspectorView::buildScrollArea(const MaskingSection* replacedMaskingPanel)
{
    const bool masking = isMasking();
    // The mode is unchanged when only the text size is new. Entering or leaving masking takes the
    // other branch, since the scroll view carries a different object name in each mode and should
    // not inherit the other's scroll position.
    if (scrollArea_ && masking == scrollAreaIsMasking_) {
        // The same scroll view shows the sections made anew; the old ones go once the new ones
        // have taken over what they held. A focus inside them is let go first, so that it does
        // not pass on to another control as they are taken out (the new sections give it back
        // where it belongs).
        if (QWidget* focused = QApplication::focusWidget(); focused && scrollArea_->isAncestorOf(focused))
            focused->clearFocus();
        // takeWidget() hands over ownership, so the page has to be deleted here. Deferring that
        // keeps the replaced masking section alive while its successor is being made.
        if (QWidget* old = scrollArea_->takeWidget())
            old->deleteLater();
    } else {
        if (scrollArea_) {
            layout_->removeWidget(scrollArea_);
            // The change of tool may come from a control inside this scroll view, which has to
            // outlive its own handler.
            scrollArea_->deleteLater();
        }
        scrollArea_ = new QScrollArea;
        scrollArea_->setObjectName(masking ? "mask-inspector" : "global-inspector");
        scrollArea_->setFrameShape(QFrame::NoFrame);
        scrollArea_->setWidgetResizable(true);
        scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The filter reports width changes to setScrollColumnWidth(), which fixes the column's
        // width where scroll bars take room.
        scrollArea_->installEventFilter(this);
        layout_->addWidget(scrollArea_, 1);
    }
    // Set before buildSections(), which reads it to choose between the masking panel and the
    // regular sections.
    scrollAreaIsMasking_ = masking;

    auto* page = new QWidget;
    paint(*page, Palette::panelSurface);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);

    emptyText_ = textLabel("Select an image to adjust", 12, Palette::textTertiary);
    emptyText_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    emptyText_->setContentsMargins(0, inspectorPixels(40), 0, 0);
    pageLayout->addWidget(emptyText_);

    sectionColumn_ = new QWidget;
    sectionColumn_->setObjectName("sectionColumn");
    auto* column = new QVBoxLayout(sectionColumn_);
    column->setContentsMargins(inspectorPixels(12), inspectorPixels(12), inspectorPixels(12), inspectorPixels(12));
    column->setSpacing(18);
    // All slots are made in masking mode too, though most stay empty there, because refresh()
    // addresses some of them in both modes. A slot's enum value is its index, so the order of the
    // values is the order on screen.
    for (std::size_t at = 0; at < inspectorSlotCount; ++at) {
        auto* place = new QWidget;
        auto* placeLayout = new QVBoxLayout(place);
        placeLayout->setContentsMargins(0, 0, 0, 0);
        placeLayout->setSpacing(0);
        place->hide();  // an empty place takes no room until its section arrives
        slots_[at] = place;
        column->addWidget(place);
    }
    pageLayout->addWidget(sectionColumn_);
    pageLayout->addStretch(1);

    selectionLine_ = wrappedInspectorLabel({}, Palette::textTertiary);
    slot(InspectorSlot::selectionLine).layout()->addWidget(selectionLine_);

    resetAllEdits_ = new QPushButton("Reset All Edits…");
    connect(resetAllEdits_, &QPushButton::clicked, this, [this] {
        // The active frame is looked up when the button is pressed, as it may have changed since
        // the page was built, or there may be none.
        if (const brisane::NegativeConversionJob* active = model_->activeJob())
            (void)model_->tasks().start(model_->confirmReconvertAndStartFresh({active->id()}));
    });
    // The cast gives access to the addWidget() overload that takes an alignment. It holds because
    // the loop above gives every slot a QVBoxLayout.
    static_cast<QVBoxLayout*>(slot(InspectorSlot::resetAllEdits).layout())->addWidget(resetAllEdits_, 0, Qt::AlignLeft);
    slot(InspectorSlot::resetAllEdits).show();
    buildSections(replacedMaskingPanel);

    // The page goes in only when it has its layout and contents. The new column starts without a
    // fixed width, so that has to be applied again.
    scrollArea_->setWidget(page);
    applyContentWidth();
}

// Clears all the section pointers before making anything, since they point into the page being
// replaced. In masking mode the regular ones stay null, and refreshSections() and
// remakeSectionsAtTextSize() rely on that to skip them.
void InspectorView::buildSections(const MaskingSection* replacedMaskingPanel)
{
    conversionFrame_ = nullptr;
    conversion_ = nullptr;
    tone_ = color_ = presence_ = nullptr;
    exportFrame_ = nullptr;
    export_ = nullptr;
    toolRow_ = nullptr;
    cropBlock_ = nullptr;
    histogram_ = nullptr;
    toneCurve_ = nullptr;
    colorGrading_ = nullptr;
    toneStartingPoint_ = nullptr;
    colorControls_ = nullptr;
    maskingSection_ = nullptr;
    maskingPanel_ = nullptr;
    // While masking, the masking panel takes the place of the regular sections; it is made
    // afresh each time the mask tool is entered.
    if (scrollAreaIsMasking_) {
        const MaskingPanel panel =
            makeMaskingPanel_(*model_, inspectorScale(), context_, &settings_.defaults(), replacedMaskingPanel);
        // The section is kept apart from its widget because it is what the next rebuild hands over
        // as the replaced panel.
        maskingSection_ = panel.section;
        maskingPanel_ = panel.widget;
        // The panel stands after the slots in the column; refresh() hides the selection line and
        // the reset button, so no slot shows above it.
        sectionColumn_->layout()->addWidget(maskingPanel_);
        return;
    }
    PreferencesStore& defaults = settings_.defaults();
    // The tone, color, presence and grading sections share this callback. It holds its own copy of
    // the model pointer and does not refer to this view.
    const auto streams = [model = model_](bool active) { model->setSliderStreamActive(active); };
    histogram_ = new HistogramSection(*model_, settings_, context_);
    putInSlot(InspectorSlot::histogram, histogram_);
    toolRow_ = new ToolButtonRow(*model_);
    putInSlot(InspectorSlot::toolButtonRow, toolRow_);
    conversion_ = new ConversionSection(*model_, *recipe_);
    conversionFrame_ = new CollapsibleSection("CONVERSION", inspectorKeys::conversion, conversion_, defaults, context_);
    tone_ = new SliderSection("TONE", inspectorKeys::tone, toneSectionRows(*recipe_), streams, defaults, context_);
    color_ = new SliderSection("COLOR", inspectorKeys::color, colorSectionRows(*recipe_), streams, defaults, context_);
    presence_ = new SliderSection("PRESENCE", inspectorKeys::presence, presenceSectionRows(*recipe_), streams, defaults,
                                  context_);
    toneStartingPoint_ = new ToneStartingPointRow(*model_, *recipe_);
    tone_->addAboveRows(toneStartingPoint_);
    colorControls_ = new ColorSectionControls(*model_, *recipe_);
    color_->addAboveRows(colorControls_);
    // The order of these calls does not matter for the screen: each section appears where its slot
    // stands in the column.
    putInSlot(InspectorSlot::conversion, conversionFrame_);
    putInSlot(InspectorSlot::tone, tone_);
    // The film type given here is only the starting value; refreshSections() passes on later
    // changes through setBlackAndWhite().
    toneCurve_ = new ToneCurveSection(*model_, frameToneCurveBinding(*recipe_), ToneCurveEditScope::global(),
                                      sectionFilmType(*model_) == brisane::FilmType::blackAndWhite, defaults, context_);
    putInSlot(InspectorSlot::toneCurve, toneCurve_);
    putInSlot(InspectorSlot::color, color_);
    putInSlot(InspectorSlot::presence, presence_);
    colorGrading_ = new ColorGradingSection(*recipe_, streams, defaults, context_);
    putInSlot(InspectorSlot::colorGrading, colorGrading_);
    export_ = new ExportSection(*model_, settings_);
    exportFrame_ = new CollapsibleSection("EXPORT", inspectorKeys::exportSection, export_, defaults, context_);
    putInSlot(InspectorSlot::exportSection, exportFrame_);
}

// cropBlock_ itself records whether the panel shows, so calls that change nothing return early.
// While masking, a request to show it is ignored.
void InspectorView::showCropToolBlock(bool shown)
{
    if (shown == (cropBlock_ != nullptr) || (shown && scrollAreaIsMasking_))
        return;
    if (shown) {
        cropBlock_ = new CropToolBlock(*model_);
        putInSlot(InspectorSlot::cropToolBlock, cropBlock_);
        return;
    }
    // Later: Done and Escape reach here from within the panel's own handlers.
    cropBlock_->hide();
    cropBlock_->deleteLater();
    // Cleared at once, so a call that comes before the deferred deletion sees no panel and can
    // make a new one.
    cropBlock_ = nullptr;
    slot(InspectorSlot::cropToolBlock).hide();
}

void InspectorView::putInSlot(InspectorSlot place, QWidget* section)
{
    slot(place).layout()->addWidget(section);
    // Slots start hidden, so a section put in without this would not appear.
    slot(place).show();
}

// Brings the regular sections in line with the model. The three tool panels are each tied to a
// different active tool, so at most one of them shows at a time.
void InspectorView::refreshSections(bool awaits)
{
    // tone_ stands for all the regular sections: buildSections() makes them together, or leaves
    // them all null while masking.
    if (!tone_)
        return;
    toolRow_->refresh();
    showCropToolBlock(model_->activeTool() == Tool::crop);
    if (!scrollAreaIsMasking_)
        showHealToolBlock(*model_, slot(InspectorSlot::healToolBlock), model_->activeTool() == Tool::brush);
    showLoupePanel(*model_, context_, slot(InspectorSlot::loupePanel),
                   !scrollAreaIsMasking_ && model_->activeTool() == Tool::detail);
    const brisane::FilmType filmType = sectionFilmType(*model_);
    const bool colour = filmType == brisane::FilmType::colorNegative;
    conversion_->refresh();
    tone_->refresh();
    toneCurve_->setBlackAndWhite(filmType == brisane::FilmType::blackAndWhite);
    toneStartingPoint_->refresh();
    // The colour slots ask for colorNegative while the curve asks for blackAndWhite, so a film
    // type that is neither would hide these slots without switching the curve.
    slot(InspectorSlot::color).setVisible(colour);
    // The colour section holds only its own controls: "Done" and the texts stay usable.
    for (SliderRow* row : color_->rows())
        row->setEnabled(!awaits);
    color_->refresh();
    colorControls_->refresh();
    showPresenceRowsFor(*presence_, filmType);
    presence_->refresh();
    slot(InspectorSlot::colorGrading).setVisible(colour);
    colorGrading_->refresh();
    export_->refresh();
}

// Valid only after buildScrollArea() has filled slots_; the reference goes stale with the next
// rebuild.
QWidget& InspectorView::slot(InspectorSlot place) const
{
    return *slots_[static_cast<std::size_t>(place)];
}

// Tells what the model wants now, whereas scrollAreaIsMasking_ tells what the page was built for.
// refresh() compares the two to decide on a rebuild. With no active tool this is false.
bool InspectorView::isMasking() const
{
    return model_->activeTool() == Tool::mask;
}

// Only the properties listed lead to a refresh, so if refresh() comes to depend on another one, it
// has to be added here. The histogram is left out because its section follows the notifier itself.
void InspectorView::modelPropertyChanged(WorkspaceProperty property)
{
    switch (property) {
    case WorkspaceProperty::activeJobID:
    case WorkspaceProperty::activeTool:
    case WorkspaceProperty::selectedJobIDs:
    case WorkspaceProperty::filmBaseApplyProgress:
    case WorkspaceProperty::filmBaseApplyPendingIDs:
    case WorkspaceProperty::analyses:
    case WorkspaceProperty::jobs:
    case WorkspaceProperty::selectedMaskLayerID:
    case WorkspaceProperty::denoiseAvailable:
    case WorkspaceProperty::denoiseModelLoadFinished:
        refresh();
        break;
    default:
        break;
    }
}

// Sets everything from the model's present state and keeps no record of what changed, so it can be
// called at any time after the page is built, and repeatedly.
void InspectorView::refresh()
{
    // Comes first, because everything below writes to widgets of the current page, and a rebuild
    // replaces them.
    if (isMasking() != scrollAreaIsMasking_)
        buildScrollArea();

    const brisane::NegativeConversionJob* active = model_->activeJob();
    const std::optional<Tool>& tool = model_->activeTool();
    const bool awaits = activeFrameAwaitsFilmBase(*model_);

    context_->setDetailSessionCollapse(tool == Tool::detail);
    // White balance and film base each work with controls of one section, so that section's key is
    // passed on while the tool is active; with other tools the key is cleared.
    context_->setSessionOpenSectionKey(tool == Tool::whiteBalance ? std::optional<std::string>("color")
                                       : tool == Tool::filmBase   ? std::optional<std::string>("conversion")
                                                                  : std::nullopt);
    context_->setValueBoxScope(inspectorValueBoxScope(model_));
    // Counts as failed only when the model is bundled, loading has finished and it still is not
    // available. Before loading finishes, being unavailable only means that it is not ready yet.
    context_->setMLModelLoadFailed(model_->denoiseBundled() && model_->denoiseModelLoadFinished()
                                   && !model_->denoiseAvailable());

    maskingEscape_->setEnabled(isMasking());
    maskingHeader_->setVisible(tool == Tool::mask && active);
    filmBaseBanner_->setVisible(model_->filmBaseApplyProgress().has_value());
    bannerWaitingLine_->setVisible(awaits);
    if (maskingPanel_)
        maskingPanel_->setEnabled(!awaits);

    // The hint and the section column take turns: exactly one of them is shown, depending on
    // whether a frame is active.
    emptyText_->setVisible(!active);
    sectionColumn_->setVisible(active != nullptr);
    const std::size_t selected = model_->selectedJobIDs().size();
    // With 3 frames selected the line reads "3 selected. …"; with one or none it is hidden, though
    // its text is still set.
    slot(InspectorSlot::selectionLine).setVisible(!scrollAreaIsMasking_ && selected >= 2);
    selectionLine_->setText(QString::number(selected) + " selected. Adjustments apply to the active image only.");

    // While the frame waits for a film base, what would edit it is disabled.
    for (InspectorSlot place : {InspectorSlot::tone, InspectorSlot::toneCurve, InspectorSlot::presence,
                                InspectorSlot::colorGrading, InspectorSlot::resetAllEdits})
        slot(place).setEnabled(!awaits);
    // The row is held only when no tool is active. With a tool open during the wait, its buttons
    // stay usable.
    const bool toolRowHeld = awaits && !tool;
    slot(InspectorSlot::toolButtonRow).setEnabled(!toolRowHeld);
    slot(InspectorSlot::toolButtonRow).setToolTip(toolRowHeld ? awaitingFilmBaseText : QString());
    // buildScrollArea() shows this slot in both modes, so it has to be hidden here while masking.
    slot(InspectorSlot::resetAllEdits).setVisible(!scrollAreaIsMasking_);
    refreshSections(awaits);
    resetAllEdits_->setToolTip(awaits ? awaitingFilmBaseText
                                      : "Returns this image to its original automatic conversion after confirmation. "
                                        "Undo (Ctrl+Z) brings your edits back.");
}

std::optional<double> InspectorView::contentColumnWidth() const
{
    const double scrollerWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scrollArea_);
    return inspectorContentColumnWidth(scrollColumnWidth_, usesLegacyScrollers_, scrollerWidth);
}

void InspectorView::setScrollColumnWidth(double width)
{
    scrollColumnWidth_ = width;
    applyContentWidth();
}

void InspectorView::setUsesLegacyScrollers(bool legacy)
{
    usesLegacyScrollers_ = legacy;
    applyContentWidth();
}

void InspectorView::applyContentWidth()
{
    // Where bars take room, the bar is shown even for a short page, so the width set aside for it
    // matches what is on screen.
    scrollArea_->setVerticalScrollBarPolicy(usesLegacyScrollers_ ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    if (const std::optional<double> width = contentColumnWidth())
        sectionColumn_->setFixedWidth(int(std::lround(*width)));
    else {
        // setFixedWidth() sets both the minimum and the maximum, so both have to be undone before
        // the column can follow the scroll view again.
        sectionColumn_->setMinimumWidth(0);
        sectionColumn_->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

bool InspectorView::eventFilter(QObject* watched, QEvent* event)
{
    // A replaced scroll view that still waits for deletion no longer equals scrollArea_, so its
    // resizes are ignored.
    if (watched == scrollArea_ && event->type() == QEvent::Resize) {
        const double width = scrollArea_->width();
        // A change of height alone needs no new column width.
        if (width != scrollColumnWidth_)
            setScrollColumnWidth(width);
    }
    // The event is only observed, so it goes on to the scroll view, which needs it to lay out its
    // page.
    return QWidget::eventFilter(watched, event);
}

}  // namespace quessel
