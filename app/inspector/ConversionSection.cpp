/*
 * Builds the section's rows once and from then on only re-reads them: the constructor makes the
 * groups, stacks them with dividers in one column and ends with refresh(), which fills in the
 * values. Choices made in a menu go out through recipe_.edit, while the check boxes and buttons
 * call the model; the rows take a new recipe value when refresh() runs again. The callbacks
 * capture the section and look up the recipe or active frame at the moment they run, so the model
 * and the binding, both held by reference, must outlive it.
 */
#include "app/inspector/ConversionSection.h"

#include <cmath>

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "Brisane/io/InputSourceSelection.h"
#include "Brisane/model/QSPreSaturationDetent.h"
#include "app/inspector/AwaitingFilmBase.h"
#include "app/inspector/ConversionMenuRow.h"
#include "app/inspector/ConversionTexts.h"
#include "app/inspector/DensityInsetControl.h"
#include "app/inspector/FilmBaseControls.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/RecipeBinding.h"
#include "app/inspector/SectionFilmType.h"
#include "app/platform/TaskOwner.h"
#include "app/viewkit/LiteralTitle.h"
#include "app/viewkit/Palette.h"
#include "app/viewkit/PaletteQt.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceProperty.h"

namespace quessel {

namespace {

using brisane::FilmType;
using brisane::NegativeConversionRecipe;
using brisane::QSConversionProfile;
using brisane::QSInputSource;

// The size is passed along because a string_view need not end in a null character.
QString text(std::string_view value)
{
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

// The label starts empty; the refresh methods supply its text and decide whether it is visible.
QLabel* wrappingLine(SRGBColor color)
{
    return wrappedInspectorLabel({}, color);
}

// A leading-aligned group of rows 6·s apart.
QWidget* group(QVBoxLayout*& rows)
{
    // The widget has no parent until the constructor adds it to the column, whose layout then
    // parents it to the section. `rows` hands back the layout, which belongs to the widget.
    auto* widget = new QWidget;
    rows = new QVBoxLayout(widget);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(inspectorPixels(6));
    return widget;
}

// The rule sits inside an outer widget so that the margins above and below it travel with it.
// Those margins go through inspectorPixels, but the rule itself stays 1 high.
QWidget* divider()
{
    auto* line = new QWidget;
    auto* layout = new QVBoxLayout(line);
    layout->setContentsMargins(0, inspectorPixels(2), 0, inspectorPixels(2));
    auto* rule = new QWidget;
    rule->setFixedHeight(1);
    // Without this a plain child widget would not paint its Window colour, and the rule would be
    // invisible.
    rule->setAutoFillBackground(true);
    QPalette colours = rule->palette();
    colours.setColor(QPalette::Window, toQColor(Palette::outline));
    rule->setPalette(colours);
    layout->addWidget(rule);
    return line;
}

// The visible title goes through literalTitle, while the accessible name gets the title as given.
QCheckBox* checkBox(const QString& title, const QString& help)
{
    auto* box = new QCheckBox(literalTitle(title));
    box->setToolTip(help);
    box->setAccessibleName(title);
    setInspectorFont(*box, 10);
    return box;
}

}  // namespace

ConversionSection::ConversionSection(WorkspaceModel& model, const RecipeBinding& recipe, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , recipe_(recipe)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildSourceGroup();
    buildDensityGroup();
    buildReconvertGroup();
    filmBase_ = new FilmBaseControls(model_, recipe_);
    column->addWidget(sourceGroup_);
    column->addWidget(divider());
    column->addWidget(filmBase_);
    column->addWidget(divider());
    column->addWidget(densityGroup_);
    column->addWidget(divider());
    column->addWidget(reconvertGroup_);
    // The area switch shows the boundary, which the model also sets on its own (a frame
    // activated, a tool opened, a crop committed).
    connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this, [this](WorkspaceProperty property) {
        // Only the switch is read again here; the other rows wait for refresh().
        if (property == WorkspaceProperty::showsAnalysisBoundary)
            refreshDensityEndpointArea();
    });
    // Must come last: refresh() dereferences the rows of every group and filmBase_ without null
    // checks.
    refresh();
}

// The film types are the same for every frame, so their menu is set once here. Input source and
// Profile get their items in refreshInputSource and refreshProfile, because what they offer
// depends on the frame and its recipe.
void ConversionSection::buildSourceGroup()
{
    QVBoxLayout* rows = nullptr;
    sourceGroup_ = group(rows);

    inputSource_ = new ConversionMenuRow("Input source", {});
    rows->addWidget(inputSource_);

    filmType_ = new ConversionMenuRow(
        "Film type", "Choose automatic detection, black-and-white negative, or color negative conversion.");
    std::vector<ConversionMenuOption<FilmType>> filmTypes;
    for (FilmType type : {FilmType::automatic, FilmType::blackAndWhite, FilmType::colorNegative})
        filmTypes.push_back({type, text(brisane::displayName(type)), true, {}});
    // The checkmark is worked out from the recipe each time the menu opens, so this list needs no
    // rebuilding when the film type changes.
    setConversionMenuOptions<FilmType>(
        *filmType_, std::move(filmTypes), [this](const FilmType& type) { return recipe_.recipe().filmType == type; },
        [this](const FilmType& type) { recipe_.edit([type](NegativeConversionRecipe& r) { r.filmType = type; }); });
    rows->addWidget(filmType_);

    automaticLine_ = wrappingLine(Palette::labelText);
    rows->addWidget(automaticLine_);

    profile_ = new ConversionMenuRow("Profile", {});
    rows->addWidget(profile_);
    olderRendering_ = wrappingLine(Palette::labelText);
    rows->addWidget(olderRendering_);

    mirror_ = checkBox("Mirror", "Flips the picture left to right. Use it for film that was scanned emulsion side "
                                 "down, so lettering reads correctly again. Export follows.");
    // `clicked` fires for the user's clicks but not for setChecked, so refresh() can set the box
    // without flipping the frame.
    connect(mirror_, &QCheckBox::clicked, this, &ConversionSection::mirrorClicked);
    rows->addWidget(mirror_);
}

// The model flips the frame as an edit of its own (one undo step, the turn and the straighten
// angle with it); the binding never writes `mirrored`. The box then shows what the model did.
void ConversionSection::mirrorClicked(bool mirrored)
{
    // toggleMirror flips whatever state the frame has, so it is called only when that state
    // differs from the one asked for. With the box clicked on and the recipe at false, it runs;
    // with the recipe already at true, a toggle would turn the mirroring off again.
    if (const brisane::NegativeConversionJob* active = model_.activeJob(); active && active->recipe.mirrored != mirrored)
        model_.toggleMirror({active->id()});
    // Qt has already changed the box by the time the click arrives, so it is set back here when
    // there was no active frame or the recipe did not change.
    mirror_->setChecked(recipe_.recipe().mirrored);
}

void ConversionSection::buildDensityGroup()
{
    QVBoxLayout* rows = nullptr;
    densityGroup_ = group(rows);
    preSaturation_ = new ConversionMenuRow(
        "Pre-Saturation", "Density color separation before the positive response. Standard is unchanged.");
    rows->addWidget(preSaturation_);
    // The inset control gets a binding to this one number of the recipe and writes through that,
    // not through a callback of this section.
    densityInset_ = new DensityInsetControl(model_, recipe_.number(&NegativeConversionRecipe::qsAnalysisEdgeExclusion));
    rows->addWidget(densityInset_);
    densityArea_ = checkBox("Show density endpoint area",
                            "Outlines the area used to measure density endpoints. Watch it resize as you move the slider.");
    // Whether the area is shown is state of the model, not of the recipe, so this makes no recipe
    // edit. The box is then read back from the model.
    connect(densityArea_, &QCheckBox::clicked, this, [this](bool shown) {
        model_.setDensityEndpointAreaShown(shown);
        refreshDensityEndpointArea();
    });
    rows->addWidget(densityArea_);
}

void ConversionSection::buildReconvertGroup()
{
    QVBoxLayout* rows = nullptr;
    reconvertGroup_ = group(rows);
    reconvert_ = new QPushButton("Reconvert");
    reconvert_->setToolTip("Runs the automatic conversion analysis again with the current settings. Your edits are kept.");
    // The active frame is looked up at the click, so the button follows a change of frame and does
    // nothing when there is none.
    connect(reconvert_, &QPushButton::clicked, this, [this] {
        if (const std::optional<brisane::Uuid> active = model_.activeJobID())
            model_.reconvertFrame(*active);
    });
    rows->addWidget(reconvert_, 0, Qt::AlignLeft);
    startFresh_ = new QPushButton("Reconvert and Start Fresh…");
    startFresh_->setToolTip("Clears every edit and runs the conversion again. Your film type, profile, and film-base "
                            "choices are kept. Asks first.");
    connect(startFresh_, &QPushButton::clicked, this, [this] {
        // The work that asks and then reconverts is handed to the model's task owner, not kept by
        // this widget; the cast drops what start returns.
        if (const brisane::NegativeConversionJob* active = model_.activeJob())
            (void)model_.tasks().start(model_.confirmReconvertAndStartFresh({active->id()}));
    });
    rows->addWidget(startFresh_, 0, Qt::AlignLeft);
}

// Reads every row again from the recipe and the model. The two conditions are worked out once, so
// Profile and Pre-Saturation appear and disappear together.
void ConversionSection::refresh()
{
    const NegativeConversionRecipe& recipe = recipe_.recipe();
    // The section's film type is used instead of the recipe's own, which may be `automatic` and
    // would then never count as a colour negative.
    const bool colourControls = showsColorControls(recipe, sectionFilmType(model_));
    const bool awaits = activeFrameAwaitsFilmBase(model_);

    refreshInputSource();
    filmType_->setValueText(text(brisane::displayName(recipe.filmType)));
    refreshAutomaticLine();
    refreshProfile(colourControls);
    refreshPreSaturation(colourControls);
    densityInset_->refresh();
    filmBase_->refresh();
    mirror_->setChecked(recipe.mirrored);
    refreshDensityEndpointArea();

    // Disabling a parent disables its children in Qt, so whole groups are switched where
    // everything in them must wait. The density rows are switched one by one, since disabling
    // densityGroup_ would take the area switch with them.
    sourceGroup_->setEnabled(!awaits);
    preSaturation_->setEnabled(!awaits);
    densityInset_->setEnabled(!awaits);
    reconvertGroup_->setEnabled(!awaits);
}

// Shared by refresh(), the notifier and the box's own click; setChecked emits no `clicked`, so
// this cannot call back into the model.
void ConversionSection::refreshDensityEndpointArea()
{
    densityArea_->setChecked(model_.showsAnalysisBoundary());
}

void ConversionSection::refreshInputSource()
{
    const brisane::NegativeConversionJob* job = model_.activeJob();
    inputSource_->setVisible(job && job->rawURL.has_value());
    // The row is hidden by now, so its old value and menu may stay until a frame with a RAW file
    // is active.
    if (!job || !job->rawURL)
        return;
    inputSource_->setValueText(text(brisane::displayName(job->recipe.qsInputSource)));
    const QString help = QString::fromStdString(inputSourceHelp(*job));
    inputSource_->face().setToolTip(help);
    inputSource_->face().setAccessibleDescription(help);
    std::vector<ConversionMenuOption<QSInputSource>> options;
    for (QSInputSource source : {QSInputSource::automatic, QSInputSource::cameraRaw, QSInputSource::rgbScan}) {
        // A source the frame cannot supply stays in the menu, disabled and with a hint saying why,
        // so the list keeps the same three entries. Support depends on the job, which is why the
        // options are rebuilt at each refresh.
        const bool supported = brisane::qsSupportsInputSource(source, *job);
        options.push_back({source, text(brisane::displayName(source)), supported,
                           supported ? QString() : QString::fromStdString(unavailableInputSourceHint(source))});
    }
    setConversionMenuOptions<QSInputSource>(
        *inputSource_, std::move(options),
        [this](const QSInputSource& source) { return recipe_.recipe().qsInputSource == source; },
        [this](const QSInputSource& source) {
            recipe_.edit([source](NegativeConversionRecipe& r) { r.qsInputSource = source; });
        });
}

void ConversionSection::refreshAutomaticLine()
{
    const NegativeConversionRecipe& recipe = recipe_.recipe();
    const bool shown = recipe.conversionStage == brisane::ConversionStage::logDensity
                       && recipe.filmType == FilmType::automatic;
    automaticLine_->setVisible(shown);
    if (!shown)
        return;
    const brisane::NegativeConversionJob* job = model_.activeJob();
    // Without a job this is the end iterator, so the lookup below gives a null detection just as
    // it does for a frame not yet analysed.
    const auto found = job ? model_.analyses().find(job->id()) : model_.analyses().end();
    const brisane::QSFilmTypeDetection* detection =
        found == model_.analyses().end() ? nullptr : &found->second.filmTypeDetection;
    // The preview state passed here is a temporary that lasts for this call only; the returned
    // line holds its own strings.
    const AutomaticFilmTypeLine line =
        frameAutomaticFilmTypeLine(detection, job ? job->previewState : brisane::ConversionPreviewState());
    automaticLine_->setText(QString::fromStdString(line.text));
    automaticLine_->setToolTip(QString::fromStdString(line.tooltip));
    // The label is reused for every state, so colour and weight are set both ways; otherwise a
    // caution colour or a semibold weight would linger on the next frame's line.
    setTextColour(*automaticLine_, line.isCaution ? Palette::caution : Palette::labelText);
    QFont font = automaticLine_->font();
    font.setWeight(line.isSemibold ? QFont::DemiBold : QFont::Normal);
    automaticLine_->setFont(font);
}

void ConversionSection::refreshProfile(bool colourControls)
{
    const NegativeConversionRecipe& recipe = recipe_.recipe();
    profile_->setVisible(colourControls);
    // The qualification is needed because the member olderRenderingNotice(), which returns the
    // label, hides the free function of that name.
    const std::optional<std::string> notice = quessel::olderRenderingNotice(recipe);
    olderRendering_->setVisible(colourControls && notice.has_value());
    if (!colourControls)
        return;
    olderRendering_->setText(notice ? QString::fromStdString(*notice) : QString());
    profile_->setValueText(text(brisane::displayName(recipe.qsConversionProfile)));
    const QString help = QString::fromStdString(conversionProfileHelp(recipe.qsConversionProfile));
    profile_->face().setToolTip(help);
    profile_->face().setAccessibleDescription(help);
    std::vector<ConversionMenuOption<QSConversionProfile>> options;
    for (QSConversionProfile profile : offeredConversionProfiles(recipe.qsConversionProfile))
        options.push_back({profile, text(brisane::displayName(profile)), true, {}});
    setConversionMenuOptions<QSConversionProfile>(
        *profile_, std::move(options),
        [this](const QSConversionProfile& profile) { return recipe_.recipe().qsConversionProfile == profile; },
        [this](const QSConversionProfile& profile) {
            // Choosing a profile also changes its version stamp, so the whole recipe goes through
            // recipeChoosingProfile instead of one field being set.
            recipe_.edit([profile](NegativeConversionRecipe& r) { r = recipeChoosingProfile(std::move(r), profile); });
        });
}

void ConversionSection::refreshPreSaturation(bool colourControls)
{
    preSaturation_->setVisible(colourControls);
    if (!colourControls)
        return;
    const double factor = recipe_.recipe().qsPreSaturation;
    preSaturation_->setValueText(QString::fromStdString(preSaturationValueTitle(factor)));
    std::vector<ConversionMenuOption<double>> options;
    for (brisane::QSPreSaturationDetent detent : brisane::allCases<brisane::QSPreSaturationDetent>())
        options.push_back({brisane::factor(detent), text(brisane::displayName(detent)), true, {}});
    // A factor that matches no detent gets an entry of its own, so the current value can still
    // carry the checkmark. A factor of 1.1 without a detent adds "Custom (1.10×)" at the end, and
    // the entry is gone at the next refresh after a detent is chosen.
    if (!brisane::preSaturationDetent::matching(factor))
        options.push_back({factor, QString::fromStdString(customPreSaturationTitle(factor)), true, {}});
    setConversionMenuOptions<double>(
        *preSaturation_, std::move(options),
        // The checkmark needs the exact factor; the title above allows 1e-9.
        [this](const double& value) { return recipe_.recipe().qsPreSaturation == value; },
        [this](const double& value) { recipe_.edit([value](NegativeConversionRecipe& r) { r.qsPreSaturation = value; }); });
}

}  // namespace quessel
