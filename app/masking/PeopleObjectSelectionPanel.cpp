/*
 * Turns the model's selection session into rows, texts and buttons, and sends clicks back to the
 * model. Person and region rows only report a click; the panel passes it to the model, and
 * refresh() later rewrites the widgets from the session when a relevant property change is
 * announced. Hover colours are the exception, as each row updates them itself from its face.
 * Renaming runs through a separate dialog, whose signals share renamingPersonOffset_ with the
 * panel.
 */
#include "app/masking/PeopleObjectSelectionPanel.h"

#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include "Brisane/model/MaskKind.h"
#include "app/viewkit/QtImageBridge.h"
#include "app/viewkit/HoverIconButton.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/ProgressSpinner.h"
#include "app/masking/ChoiceRowParts.h"
#include "app/masking/PersonNameDialog.h"
#include "app/masking/SemanticChoiceTexts.h"
#include "app/viewkit/LiteralTitle.h"
#include "app/viewkit/PaletteQt.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceProperty.h"
#include "app/workspace/masks/PersonAndObjectChoices.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"

namespace quessel {

namespace {

constexpr SRGBColor grey172 = Palette::textTertiary;
constexpr SRGBColor grey181 = Palette::textSecondary;
constexpr SRGBColor grey224 = Palette::textPrimary;

QString qText(const std::string& text)
{
    return QString::fromStdString(text);
}

// A tooltip shows text that looks like markup (a person's name may) as it stands.
QString plainToolTip(const std::string& text)
{
    const QString plain = QString::fromStdString(text);
    // The conversion escapes the markup, so a person named "<b>Ann</b>" appears with the brackets
    // visible. Text that does not look like markup is passed on unchanged.
    return Qt::mightBeRichText(plain) ? Qt::convertFromPlainText(plain, Qt::WhiteSpaceNormal) : plain;
}

// A row's colour: `resting`, or grey 224 while the row is emphasised.
SRGBColor rowColour(const ChoiceRowFace& face, SRGBColor resting)
{
    return face.isEmphasised() ? grey224 : resting;
}

QPushButton* largeButton(const QString& title, const QString& help)
{
    auto* button = new QPushButton(literalTitle(title));
    button->setToolTip(help);
    setInspectorFont(*button, 13);
    return button;
}

}  // namespace

// --- A person row ---

PersonChoiceRow::PersonChoiceRow(int offset, double textScale, QWidget* parent)
    : QWidget(parent)
    , offset_(offset)
    , face_(new ChoiceRowFace)
    , headshot_(new HeadshotTile(textScale))
    , tick_(new TickMark(13 * textScale * 1.2))
    , name_(inspectorLabel({}, grey224, 13))
    , numbered_(inspectorLabel({}, grey172, 10))
    , rename_(new HoverIconButton(":/icons/pencil.svg", grey181, 16 * textScale))
{
    setObjectName("personChoiceRow");
    QFont medium = name_->font();
    medium.setWeight(QFont::Medium);
    name_->setFont(medium);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* label = new QHBoxLayout(face_);
    label->setContentsMargins(4, 4, 4, 4);
    label->setSpacing(10);
    label->addWidget(headshot_);
    label->addWidget(tick_);
    auto* names = new QVBoxLayout;
    names->setSpacing(3);
    // The stretches above and below keep the name vertically centred when the numbered title is
    // hidden.
    names->addStretch(1);
    names->addWidget(name_);
    names->addWidget(numbered_);
    names->addStretch(1);
    label->addLayout(names, 1);
    row->addWidget(face_, 1);
    // The pencil sits beside the face, not inside it, so pressing it asks for a rename without
    // also toggling the person.
    row->addWidget(rename_);
    connect(face_, &ChoiceRowFace::clicked, this, [this] { Q_EMIT toggled(offset_); });
    // Emphasis changes without any change in the model, so the colours that depend on it are
    // renewed from this signal and not only from showPerson().
    connect(face_, &ChoiceRowFace::emphasisChanged, this, [this] { refreshTick(); });
    connect(rename_, &QAbstractButton::clicked, this, [this] { Q_EMIT renameAsked(offset_); });
}

// Rewrites the whole row from the model. The row keeps nothing but its offset, so after a new
// analysis the same widget can stand for another person.
void PersonChoiceRow::showPerson(const WorkspaceModel& model, bool ticked)
{
    const std::string displayName = personDisplayName(model, offset_);
    const std::string numbered = personNumberedTitle(model, offset_);
    const PersonRowTexts texts = personRowTexts(displayName, numbered, ticked);
    // Has to come before refreshTick() below, which reads the ticked state back from the face.
    face_->setSelected(ticked);
    face_->setToolTip(plainToolTip(texts.help));
    face_->setAccessibleName(qText(displayName));
    face_->setAccessibleDescription(qText(texts.accessibleHint));
    headshot_->show(qImageOf(personHeadshot(model, offset_)), ticked);
    name_->setText(qText(displayName));
    numbered_->setText(qText(numbered));
    numbered_->setVisible(savedPersonName(model, offset_).has_value());
    rename_->setToolTip(plainToolTip(texts.renameHelp));
    rename_->setAccessibleName(qText(texts.renameAccessibleName));
    refreshTick();
}

// Serves both showPerson() and the emphasis signal, which is why it takes the state from the face
// and not from an argument. A ticked mark keeps the accent colour even under emphasis, while an
// unticked one goes from grey 172 to grey 224.
void PersonChoiceRow::refreshTick()
{
    const bool ticked = face_->isSelected();
    tick_->show(ticked, ticked ? Palette::accentLight : rowColour(*face_, grey172));
    setTextColour(*numbered_, rowColour(*face_, grey172));
}

// --- A region row ---

PersonRegionChoiceRow::PersonRegionChoiceRow(brisane::PersonRegion region, QWidget* parent)
    : ChoiceRowFace(parent)
    , region_(region)
    , tick_(new TickMark(13 * inspectorScale()))
    , title_(inspectorLabel(QString::fromUtf8(brisane::displayName(region).data(),
                                              qsizetype(brisane::displayName(region).size())),
                            grey181, 10))
    , availability_(inspectorLabel({}, grey172, 10))
{
    setObjectName("personRegionChoiceRow");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(8);
    row->addWidget(tick_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(title_);
    texts->addWidget(availability_);
    row->addLayout(texts, 1);
    // Help text and name depend on the region alone, so they are set once here; the accessible
    // description follows the availability and is set in showRegion().
    setToolTip(qText(personRegionHelp(region)));
    setAccessibleName(title_->text());
    connect(this, &ChoiceRowFace::emphasisChanged, this, [this] { refreshColours(); });
}

void PersonRegionChoiceRow::showRegion(const WorkspaceModel& model, bool chosen)
{
    const std::optional<std::string> availability = personRegionAvailabilityText(model, region_);
    setSelected(chosen);
    availability_->setVisible(availability.has_value());
    availability_->setText(availability ? qText(*availability) : QString());
    // Kept in a field because refreshColours() also runs on emphasis changes, when the
    // availability text is not at hand. A region without such text never counts as a warning.
    warning_ = availability && availabilityIsWarning(*availability);
    setAccessibleDescription(availability ? qText(*availability) : QString("Select or clear this person region"));
    refreshColours();
}

// Emphasis outranks the warning: a caution-coloured availability line turns grey 224 while the row
// is emphasised and returns to caution afterwards.
void PersonRegionChoiceRow::refreshColours()
{
    tick_->show(isSelected(), isSelected() ? Palette::accentLight : rowColour(*this, grey172));
    setTextColour(*title_, rowColour(*this, grey181));
    setTextColour(*availability_, rowColour(*this, warning_ ? Palette::caution : grey172));
}

// --- The panel ---

PeopleObjectSelectionPanel::PeopleObjectSelectionPanel(WorkspaceModel& model, SelectionPanelHost host,
                                                       double textScale, QWidget* parent)
    : QFrame(parent)
    , model_(model)
    , host_(std::move(host))
    , textScale_(textScale)
{
    setObjectName("peopleObjectSelectionPanel");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(7);

    title_ = inspectorLabel({}, grey181, 10);
    setInspectorFont(*title_, 10, true);
    QFont spaced = title_->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    title_->setFont(spaced);
    title_->setObjectName("selectionPanelTitle");
    column->addWidget(title_);
    guidance_ = wrappedInspectorLabel({}, grey172, 10);
    guidance_->setObjectName("selectionPanelGuidance");
    column->addWidget(guidance_);

    // An empty holder that refreshPeople() fills later. It takes its place in the column now, so
    // rows added at any time stay between the guidance and the regions.
    auto* people = new QWidget;
    peopleLayout_ = new QVBoxLayout(people);
    peopleLayout_->setContentsMargins(0, 0, 0, 0);
    peopleLayout_->setSpacing(7);
    column->addWidget(people);

    regions_ = new QWidget;
    regions_->setObjectName("personRegionsSection");
    auto* regions = new QVBoxLayout(regions_);
    regions->setContentsMargins(0, 0, 0, 0);
    regions->setSpacing(7);
    // The region rows are built once and live as long as the panel; refreshRegions() only updates
    // them. Each handler captures its region by value, since the loop variable is gone by the time
    // of a click.
    for (brisane::PersonRegion region : offeredPersonRegions()) {
        auto* row = new PersonRegionChoiceRow(region);
        connect(row, &ChoiceRowFace::clicked, this, [this, region] { togglePersonRegion(model_, region); });
        regionRows_.push_back(row);
        regions->addWidget(row);
    }
    preparing_ = new QWidget;
    preparing_->setObjectName("preparingRegionsRow");
    auto* preparing = new QHBoxLayout(preparing_);
    preparing->setContentsMargins(0, 0, 0, 0);
    preparing->setSpacing(6);
    preparing->addWidget(new ProgressSpinner(18 * textScale_));
    preparing->addWidget(inspectorLabel("Preparing regions…", grey172, 10), 1);
    regions->addWidget(preparing_);
    chooseRegion_ = inspectorLabel("Choose at least one region.", Palette::caution, 10);
    regions->addWidget(chooseRegion_);
    confirm_ = new QWidget;
    auto* buttons = new QHBoxLayout(confirm_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    // Title and help stay empty here because refreshRegions() sets both from the model.
    primary_ = largeButton({}, {});
    primary_->setObjectName("confirmPersonMask");
    separate_ = largeButton("Separate Masks", "Create one independently adjustable mask for each selected person");
    separate_->setObjectName("confirmSeparatePersonMasks");
    buttons->addStretch(1);
    buttons->addWidget(primary_);
    buttons->addWidget(separate_);
    buttons->addStretch(1);
    regions->addWidget(confirm_);
    column->addWidget(regions_);
    connect(primary_, &QPushButton::clicked, this, [this] { confirm(false); });
    connect(separate_, &QPushButton::clicked, this, [this] { confirm(true); });

    message_ = wrappedInspectorLabel({}, grey172, 10);
    message_->setObjectName("selectionPanelMessage");
    column->addWidget(message_);
    cancel_ = largeButton("Cancel", "Cancel this People or Object selection without changing the photograph");
    cancel_->setObjectName("cancelSelection");
    // Only ends the session. The panel does not hide itself here; refresh() does that once it
    // finds no session.
    connect(cancel_, &QPushButton::clicked, this, [this] { model_.endSemanticMaskSession(); });
    column->addWidget(cancel_, 0, Qt::AlignLeft);

    connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this,
            &PeopleObjectSelectionPanel::modelPropertyChanged);
    // The signal reports later changes only, so the first state is fetched here. It has to be the
    // last step, as refresh() touches widgets created throughout the constructor.
    refresh();
}

void PeopleObjectSelectionPanel::modelPropertyChanged(WorkspaceProperty property)
{
    // Lists the properties that trigger a refresh. If refresh() comes to read another model
    // property, that one needs a case here, or the panel stays stale until a listed one changes.
    switch (property) {
    case WorkspaceProperty::semanticMaskEditing:
    case WorkspaceProperty::personRegionPreparationRunning:
    case WorkspaceProperty::personLabelsByJobID:
    case WorkspaceProperty::activeTool: refresh(); break;
    default: break;
    }
}

void PeopleObjectSelectionPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The panel paints its own background, so the area outside the 6-pixel corners keeps whatever
    // lies behind it.
    QPainterPath face;
    face.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(face, toQColor(Palette::panelBackground));
}

void PeopleObjectSelectionPanel::refresh()
{
    const auto& session = model_.semanticMaskEditing();
    setVisible(session.has_value());
    // refreshPeople() and refreshRegions() dereference the session without testing it, so they may
    // only run after this check. Without a session the old rows stay in place, hidden with the
    // panel.
    if (!session)
        return;
    title_->setText(qText(selectionPanelTitle(model_)));
    const std::string guidance = semanticMaskGuidance(model_);
    guidance_->setText(qText(guidance));
    // Hidden and not just emptied, because an empty label would still take up a line and the
    // column's spacing.
    guidance_->setVisible(!guidance.empty());
    refreshPeople();
    refreshRegions();
    message_->setText(qText(session->message));
    message_->setVisible(!session->message.empty());
    setTextColour(*message_, session->messageIsError ? Palette::caution : grey172);
}

void PeopleObjectSelectionPanel::refreshPeople()
{
    const auto& session = model_.semanticMaskEditing();
    // A single person gets no row, so the count is 0 then. The analysis is dereferenced only when
    // semanticSessionHasSeveralPeople() is true, so that check must imply that an analysis exists.
    const std::size_t count = semanticSessionHasSeveralPeople(model_) ? session->analysis->instances.size() : 0;
    // Rows are reused and only the tail grows or shrinks, which keeps each row's offset equal to
    // its index. Going from 3 people to 5 adds offsets 3 and 4; going from 5 to 2 deletes the last
    // three.
    while (personRows_.size() > count) {
        // Deleting a widget also removes it from its parent and layout, so only the vector entry
        // is left to drop.
        delete personRows_.back();
        personRows_.pop_back();
    }
    while (personRows_.size() < count) {
        auto* row = new PersonChoiceRow(int(personRows_.size()), textScale_);
        connect(row, &PersonChoiceRow::toggled, this, [this](int offset) { togglePersonSelection(model_, offset); });
        connect(row, &PersonChoiceRow::renameAsked, this, [this](int offset) { beginNamingPerson(offset); });
        peopleLayout_->addWidget(row);
        personRows_.push_back(row);
    }
    for (PersonChoiceRow* row : personRows_)
        row->showPerson(model_, session->selectedOffsets.contains(row->offset()));
}

void PeopleObjectSelectionPanel::refreshRegions()
{
    const auto& session = model_.semanticMaskEditing();
    // Unlike the person rows, the regions also appear for a single person: one detected instance
    // is enough.
    const bool people = session->kind == brisane::MaskKind::person && session->analysis
                        && !session->analysis->instances.empty();
    regions_->setVisible(people);
    if (!people)
        return;
    for (PersonRegionChoiceRow* row : regionRows_)
        row->showRegion(model_, session->selectedPersonRegions.contains(row->region()));
    preparing_->setVisible(model_.personRegionPreparationRunning());
    // Gives way to an error: with no region chosen and an error message present, only the message
    // is shown in the caution colour.
    chooseRegion_->setVisible(session->selectedPersonRegions.empty() && !session->messageIsError);
    const PersonConfirmButtons buttons =
        personConfirmButtons(hasSelectedPeople(model_), canCreateSeparatePersonMasks(model_),
                             personChooserConfirmTitle(model_), !session->selectedPersonRegions.empty());
    confirm_->setVisible(buttons.shown);
    primary_->setText(literalTitle(qText(buttons.primaryTitle)));
    primary_->setToolTip(qText(buttons.primaryHelp));
    primary_->setEnabled(buttons.enabled);
    separate_->setVisible(buttons.separateShown);
    // Both buttons share one enabled state; what sets the separate button apart is whether it is
    // shown at all.
    separate_->setEnabled(buttons.enabled);
}

void PeopleObjectSelectionPanel::confirm(bool separate)
{
    // Tests the model again at the click and does not rely on how the buttons were last drawn.
    // Separate masks need the second condition as well.
    if (!hasSelectedPeople(model_) || (separate && !canCreateSeparatePersonMasks(model_)))
        return;
    // The commit is handed over as a function so that the host can act both before and after it.
    // The host's callback must be set, since calling an empty std::function throws.
    host_.openNewComponentAround([this, separate] { model_.commitSemanticMaskSession(separate); });
}

// The draft first, then the person: the dialog opens with the saved name. Whichever way it
// closes, the person it named is forgotten; a session closed meanwhile names nobody.
void PeopleObjectSelectionPanel::beginNamingPerson(int offset)
{
    // Rejecting emits finished at once, and that handler clears the offset and the pointer. It
    // therefore has to happen before the new values are assigned below, or the old dialog would
    // wipe out the person about to be named.
    if (nameDialog_)
        nameDialog_->reject();
    const std::optional<std::string> saved = savedPersonName(model_, offset);
    personNameDraft_ = saved ? qText(*saved) : QString();
    renamingPersonOffset_ = offset;
    nameDialog_ = new PersonNameDialog(personNameDraft_, saved.has_value(), this);
    nameDialog_->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog emits this before it accepts, so the offset is still set when the name arrives.
    // An empty name takes the same path and stands for the default name.
    connect(nameDialog_, &PersonNameDialog::named, this, [this](const QString& name) {
        if (renamingPersonOffset_)
            renamePerson(model_, *renamingPersonOffset_, name.toStdString());
    });
    // The dialog deletes itself on closing, so the pointer is cleared here to keep the next call
    // from rejecting a destroyed dialog.
    connect(nameDialog_, &QDialog::finished, this, [this] {
        renamingPersonOffset_.reset();
        nameDialog_ = nullptr;
    });
    // Returns at once and starts no nested event loop, so the outcome reaches the panel only
    // through the two signals connected above.
    nameDialog_->open();
}

}  // namespace quessel
