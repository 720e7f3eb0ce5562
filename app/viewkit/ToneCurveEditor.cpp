/*
 * Joins the channel choice, the curve graph, the point readout and the reset buttons into one
 * editor. Edits on the graph go through logic_ and port_, and the graph's stepped signal brings
 * the readout up to date. A channel choice takes a longer way: chooseMode only stores it, and the
 * setting's changed signal then leads to followMode, which redraws this editor. Model changes to
 * the frames or the active frame come back through the notifier and refresh the curve.
 */
#include "app/viewkit/ToneCurveEditor.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/viewkit/AlertBox.h"
#include "app/viewkit/BorderlessMenuButton.h"
#include "app/viewkit/FirstFittingRow.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/LiteralTitle.h"
#include "app/viewkit/PaletteQt.h"
#include "app/viewkit/WrappedLabel.h"
#include "app/viewkit/SegmentedPicker.h"
#include "app/viewkit/ToneCurveAdjustModeSetting.h"
#include "app/viewkit/ToneCurveGraph.h"
#include "app/workspace/ToneCurveAdjustModeChoices.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"

namespace quessel {

namespace {

constexpr double labelPoints = 10;
const char* const channelHelp =
    "Choose which tone curve to adjust. Luminance curves brightness only, leaving color untouched.";
const char* const hintText =
    "Click to add · drag to move · double-click or Delete removes an interior point · 16 points maximum";

// The length is passed along because a string_view need not end in a null character.
QString qText(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Returns the label it was given, so it can wrap a new label inside the constructor's initialiser
// list.
QLabel* secondaryLabel(QLabel* label)
{
    setInspectorFont(*label, labelPoints);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, toQColor(Palette::textSecondary));
    label->setPalette(palette);
    return label;
}

}  // namespace

// Members are initialised in the order the class declares them, whatever the order here. The
// declarations must therefore keep port_ before logic_, both before graph_, and modeSetting_
// before shownMode_. The scope is moved into port_, so later code asks port_.scope() for it.
ToneCurveEditor::ToneCurveEditor(WorkspaceModel& model, ToneCurveBinding settings,
                                 std::optional<brisane::HistogramData> histogram, ToneCurveEditScope scope,
                                 bool isBlackAndWhite, PreferencesStore& defaults, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , port_(model, std::move(scope), std::move(settings))
    , logic_(port_)
    , modeSetting_(ToneCurveAdjustModeSetting::of(defaults))
    , blackAndWhite_(isBlackAndWhite)
    , shownMode_(modeSetting_.currentMode(isBlackAndWhite))
    , graph_(new ToneCurveGraph(logic_, port_))
    , channelRow_(new FirstFittingRow)
    , fullPicker_(new SegmentedPicker)
    , shortPicker_(new SegmentedPicker)
    , menuButton_(new BorderlessMenuButton(channelHelp, [this](QMenu& menu) { fillChannelMenu(menu); }))
    , readout_(secondaryLabel(new QLabel))
    , resetRow_(new FirstFittingRow)
    , hint_(secondaryLabel(new WrappedLabel(hintText)))
{
    setObjectName("toneCurveEditor");
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);

    // The forms go from widest to narrowest: full titles, short titles, then a single menu button.
    // All three lead to chooseMode.
    channelRow_->addForm(makeChannelForm(fullPicker_));
    channelRow_->addForm(makeChannelForm(shortPicker_));
    menuButton_->setObjectName("toneCurveChannelMenu");
    setInspectorFont(*menuButton_, labelPoints);
    channelRow_->addForm(menuButton_);
    stack->addWidget(channelRow_);

    graph_->setMode(shownMode_, blackAndWhite_);
    graph_->setHistogram(std::move(histogram));
    stack->addWidget(graph_);

    readout_->setObjectName("toneCurveReadout");
    // A label with no text would ask for less height, so one line of the font is reserved for when
    // no point is selected.
    readout_->setMinimumHeight(readout_->fontMetrics().height());
    QPalette readoutPalette = readout_->palette();
    readoutPalette.setColor(QPalette::WindowText, toQColor(Palette::textTertiary));
    readout_->setPalette(readoutPalette);
    stack->addWidget(readout_);

    // The order matters: resetSelectedButton and resetAllCurvesButton take form 1 to be the
    // column. Each form needs its own pair of buttons, since a widget can sit in only one layout.
    resetRow_->addForm(makeResetForm(false, rowResetSelected_, rowResetAll_));
    resetRow_->addForm(makeResetForm(true, columnResetSelected_, columnResetAll_));
    stack->addWidget(resetRow_);

    stack->addWidget(hint_);

    connect(graph_, &ToneCurveGraph::stepped, this, &ToneCurveEditor::stepped);
    // Also fires for a choice made in this editor, which is how chooseMode gets its result on
    // screen.
    connect(&modeSetting_, &ToneCurveAdjustModeSetting::changed, this, &ToneCurveEditor::followMode);
    connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this, [this](WorkspaceProperty property) {
        if (property == WorkspaceProperty::jobs || property == WorkspaceProperty::activeJobID)
            showCurve();
    });
    showChoices();
    showReadout();
}

// The alert is made on the window, not on this editor, so it is closed here. The destructor's body
// runs while logic_ still exists, which the alert's finished handler needs.
ToneCurveEditor::~ToneCurveEditor()
{
    if (alert_)
        alert_->close();
}

QWidget* ToneCurveEditor::makeChannelForm(SegmentedPicker* picker)
{
    auto* form = new QWidget;
    auto* row = new QHBoxLayout(form);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(secondaryLabel(new QLabel("Adjust")), 0, Qt::AlignVCenter);
    picker->setToolTip(channelHelp);
    picker->setAccessibleName("Adjust");
    row->addWidget(picker, 0, Qt::AlignVCenter);
    row->addStretch();
    connect(picker, &SegmentedPicker::segmentChosen, this, &ToneCurveEditor::chooseMode);
    return form;
}

// The two button parameters are references to the caller's members, filled in here. Inside this
// method resetSelected names the button, so the slot has to be written with its class name.
QWidget* ToneCurveEditor::makeResetForm(bool asColumn, QPushButton*& resetSelected, QPushButton*& resetAll)
{
    auto* form = new QWidget;
    // The cast gives both branches of the conditional a common type; the two layout classes do not
    // convert to each other.
    QBoxLayout* box = asColumn ? static_cast<QBoxLayout*>(new QVBoxLayout(form)) : new QHBoxLayout(form);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(asColumn ? 6 : 8);
    resetSelected = new QPushButton("Reset Selected");
    resetSelected->setToolTip("Reset only the currently selected curve");
    resetAll = new QPushButton("Reset All Curves");
    resetAll->setToolTip("Reset every tone curve channel to a straight identity line");
    box->addWidget(resetSelected, 0, Qt::AlignLeft);
    box->addWidget(resetAll, 0, Qt::AlignLeft);
    box->addStretch();
    connect(resetSelected, &QPushButton::clicked, this, &ToneCurveEditor::resetSelected);
    connect(resetAll, &QPushButton::clicked, this, &ToneCurveEditor::resetAllCurves);
    return form;
}

QPushButton& ToneCurveEditor::resetSelectedButton() const
{
    return resetRow_->shownFormIndex() == 1 ? *columnResetSelected_ : *rowResetSelected_;
}

QPushButton& ToneCurveEditor::resetAllCurvesButton() const
{
    return resetRow_->shownFormIndex() == 1 ? *columnResetAll_ : *rowResetAll_;
}

void ToneCurveEditor::setHistogram(std::optional<brisane::HistogramData> histogram)
{
    graph_->setHistogram(std::move(histogram));
}

void ToneCurveEditor::setBlackAndWhite(bool isBlackAndWhite)
{
    if (isBlackAndWhite == blackAndWhite_)
        return;
    // Must be set before followMode, which reads it. The mode in force may change along with it,
    // because the stored mode may not be allowed for the new film type.
    blackAndWhite_ = isBlackAndWhite;
    followMode();
}

void ToneCurveEditor::showCurve()
{
    graph_->update();
    showReadout();
}

// The pickers and the menu list the allowed modes with the current one chosen. The segments and
// entries are made again only when the allowed modes change (the film type) or the menu opens: a
// choice made on one of them must never delete it while it reports the click.
void ToneCurveEditor::showChoices()
{
    const std::vector<ToneCurveAdjustMode> allowed = allowedToneCurveAdjustModes(blackAndWhite_);
    if (allowed != listedModes_) {
        // Has to be stored before the menu is rebuilt, because fillChannelMenu reads listedModes_
        // and not the local list.
        listedModes_ = allowed;
        std::vector<SegmentedPickerChoice> full;
        std::vector<SegmentedPickerChoice> brief;
        for (const ToneCurveAdjustMode mode : allowed) {
            full.push_back({qText(fullTitle(mode)), {}});
            brief.push_back({qText(shortTitle(mode)), {}});
        }
        fullPicker_->setChoices(full);
        shortPicker_->setChoices(brief);
        menuButton_->rebuildMenu();
    }
    // Stays at -1 if the shown mode is not among the allowed ones, and the pickers are then given
    // no valid segment.
    int current = -1;
    const QList<QAction*> entries = menuButton_->menu()->actions();
    for (std::size_t i = 0; i < allowed.size(); ++i) {
        if (allowed[i] == shownMode_)
            current = int(i);
        // Menu entries are matched to modes by position, as fillChannelMenu adds them in list
        // order. The test guards against a menu with fewer entries than modes.
        if (qsizetype(i) < entries.size())
            entries[qsizetype(i)]->setChecked(allowed[i] == shownMode_);
    }
    fullPicker_->setCurrentIndex(current);
    shortPicker_->setCurrentIndex(current);
    menuButton_->setText(literalTitle("Adjust · " + qText(fullTitle(shownMode_))));
    // The button's new text can change the width its form needs, so the row is told after all the
    // texts are set.
    channelRow_->formsChanged();
}

// One entry per allowed mode, the current one checked.
void ToneCurveEditor::fillChannelMenu(QMenu& menu)
{
    for (std::size_t i = 0; i < listedModes_.size(); ++i) {
        QAction* entry = menu.addAction(literalTitle(qText(fullTitle(listedModes_[i]))));
        entry->setCheckable(true);
        entry->setChecked(listedModes_[i] == shownMode_);
        // The entry captures its position, not its mode. chooseMode looks that position up in the
        // list for the current film type.
        connect(entry, &QAction::triggered, this, [this, i] { chooseMode(int(i)); });
    }
}

// Changes nothing on screen itself. It stores the mode, and every editor sharing the setting, this
// one included, follows the signal. An index of -1 or one past the end is ignored.
void ToneCurveEditor::chooseMode(int allowedIndex)
{
    const std::vector<ToneCurveAdjustMode> allowed = allowedToneCurveAdjustModes(blackAndWhite_);
    if (allowedIndex < 0 || allowedIndex >= int(allowed.size()))
        return;
    modeSetting_.setMode(allowed[std::size_t(allowedIndex)]);
}

// The stored mode or the film type changed: show the mode in force; a different one clears the
// selection and ends a press in progress.
void ToneCurveEditor::followMode()
{
    const ToneCurveAdjustMode mode = modeSetting_.currentMode(blackAndWhite_);
    const bool changed = mode != shownMode_;
    shownMode_ = mode;
    if (changed)
        logic_.modeChanged();
    // Runs even when the mode is the same, since the film type passed with it may have changed.
    graph_->setMode(shownMode_, blackAndWhite_);
    showChoices();
    showReadout();
}

void ToneCurveEditor::keepSelection(std::optional<int> index)
{
    logic_.select(index);
    graph_->update();
    showReadout();
}

void ToneCurveEditor::resetSelected()
{
    model_.resetToneCurveChannel(port_.scope(), shownMode_);
    // The selection is an index into the curve's points, and after a reset that index could name a
    // point that is gone.
    logic_.clearSelection();
    showCurve();
}

void ToneCurveEditor::resetAllCurves()
{
    // Curves already at their defaults are not committed again, but the selection is cleared
    // either way.
    if (model_.toneCurveSettings(port_.scope()) != brisane::ToneCurveSettings())
        model_.commitToneCurveChange(port_.scope(), true);
    logic_.clearSelection();
    showCurve();
}

void ToneCurveEditor::stepped()
{
    showReadout();
    // The message stays set until the alert is dismissed, and further steps may arrive before
    // that. The test on alert_ keeps them from opening a second alert.
    if (logic_.pointLimitMessage() && !alert_)
        showPointLimitAlert();
}

void ToneCurveEditor::showReadout()
{
    // Without a selected point the line stays empty rather than hidden, so that the graph and
    // the rows below never move while a press adds or selects a point.
    const std::optional<brisane::ToneCurvePoint> point = logic_.selectedPoint(toneCurveChannel(shownMode_));
    // Three fixed decimals: a point at 0.5 and 0.25 reads "Input 0.500   Output 0.250".
    readout_->setText(point ? QString::asprintf("Input %.3f   Output %.3f", point->x, point->y) : QString());
}

void ToneCurveEditor::showPointLimitAlert()
{
    alert_ = makeAlertBox(window(), QMessageBox::NoIcon, "Point Limit",
                          QString::fromStdString(logic_.pointLimitMessage().value_or(std::string())));
    alert_->setObjectName("toneCurvePointLimitAlert");
    alert_->setWindowTitle("Point Limit");
    QPushButton* ok = alert_->addButton(QMessageBox::Ok);
    ok->setText("OK");
    ok->setToolTip("Dismiss this tone-curve message");
    // open() returns at once, so the message can be cleared only here, when the user closes the
    // alert. Until then it still stands in logic_.
    connect(alert_, &QMessageBox::finished, this, [this] { logic_.dismissPointLimitMessage(); });
    alert_->open();
}

void ToneCurveEditor::hideEvent(QHideEvent* event)
{
    // A spontaneous hide comes from the window system, as when the window is minimised, and leaves
    // the editing state alone. Only a hide made by the program itself is reported to logic_.
    if (!event->spontaneous())
        logic_.disappeared();
    QWidget::hideEvent(event);
}

}  // namespace quessel
