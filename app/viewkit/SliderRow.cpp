/*
 * Ties a value read and written through a binding to a slider and a text box. Slider changes are
 * written at once, while typed text waits in pendingText_ until it is committed or discarded.
 * During that wait an application-wide event filter and two connections watch for the end of
 * editing. shownValue_ is the value last displayed, and refresh compares the binding with it to
 * notice changes.
 */
#include "app/viewkit/SliderRow.h"

#include <bit>
#include <cstdint>

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>

#include "app/viewkit/InspectorContext.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/SliderHelpText.h"
#include "app/viewkit/SliderName.h"
#include "app/viewkit/SliderValueBox.h"
#include "app/viewkit/TrackSlider.h"
#include "app/viewkit/ValueBoxEditEnding.h"
#include "app/viewkit/ValueBoxNumbers.h"
#include "app/workspace/SliderRowValueBoxEdits.h"

namespace quessel {

namespace {

// Unlike ==, this finds a NaN equal to itself when the bits match, so refreshing an unchanged NaN
// does not discard typed text. It also tells 0.0 from -0.0.
bool sameBits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Pressing Ctrl sends a key event of its own. Without this test it would commit before the second
// key is known, and Ctrl+A could no longer select the pending text.
bool isModifierKey(int key)
{
    return key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt || key == Qt::Key_Meta
           || key == Qt::Key_AltGr;
}

// A Ctrl shortcut commits a pending typed value before it runs; Ctrl with A, deletion or a
// navigation key is text editing and keeps the value pending.
bool commitsPendingValue(const QKeyEvent& key)
{
    if (!(key.modifiers() & Qt::ControlModifier) || isModifierKey(key.key()))
        return false;
    switch (key.key()) {
    case Qt::Key_A:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return false;
    default:
        // Ctrl with a function key keeps the value pending as well; Ctrl+S, for one, gives true.
        return !(key.key() >= Qt::Key_F1 && key.key() <= Qt::Key_F35);
    }
}

}  // namespace

// The label is read from spec_, not from the moved-from parameter, which relies on spec_ being
// declared before name_. The three controls are created without a parent and get this row as
// theirs through the layouts.
SliderRow::SliderRow(SliderRowSpec spec, DoubleBinding binding, InspectorContext* context,
                     std::function<void(bool)> onEditingChanged, QWidget* parent)
    : QWidget(parent)
    , spec_(std::move(spec))
    , binding_(std::move(binding))
    , context_(context)
    , onEditingChanged_(std::move(onEditingChanged))
    , name_(new SliderName(spec_.label))
    , valueBox_(new SliderValueBox)
    , slider_(new TrackSlider)
{
    const double s = inspectorScale();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(name_);
    header->addSpacing(8);
    header->addStretch(1);
    header->addWidget(valueBox_);
    column->addLayout(header);
    auto* sliderLine = new QHBoxLayout;
    sliderLine->setContentsMargins(int(std::lround(10 * s)), 0, int(std::lround(2 * s)), 0);
    sliderLine->addWidget(slider_);
    column->addLayout(sliderLine);

    setInspectorFont(*valueBox_, 10);
    QFont digits = valueBox_->font();
    digits.setStyleHint(QFont::Monospace);
    valueBox_->setFont(digits);
    valueBox_->setFixedWidth(int(std::lround(50 * s)));
    valueBox_->setMinimumHeight(int(std::lround(28 * s)));
    valueBox_->setTextMargins(int(std::lround(4 * s)), int(std::lround(3 * s)), int(std::lround(4 * s)),
                              int(std::lround(3 * s)));
    valueBox_->setAccessibleName(spec_.label + " value");
    valueBox_->setAccessibleDescription(effectiveHelp());
    valueBox_->hasPendingEdit = [this] { return hasPendingEdit(); };
    valueBox_->onEscape = [this] { cancelPendingEdit(); };
    valueBox_->onFocusLost = [this] { commitPendingEdit(); };
    connect(valueBox_, &QLineEdit::textEdited, this, &SliderRow::boxTextEdited);
    connect(valueBox_, &QLineEdit::returnPressed, this, &SliderRow::commitPendingEdit);

    name_->setAccessibleName(spec_.label);
    name_->onDoubleClick = [this] { reset(); };

    slider_->setRange(spec_.lower, spec_.upper);
    slider_->setTrack(spec_.track);
    slider_->setAccessibleName(spec_.label);
    slider_->setAccessibleDescription(effectiveHelp());
    // Reading the binding back after the write lets the box and slider show what the binding
    // holds, and a changed value drops any typed text.
    slider_->onValueChosen = [this](double value) {
        if (binding_.write)
            binding_.write(value);
        refresh();
    };
    slider_->onEditingChanged = [this](bool editing) {
        if (onEditingChanged_)
            onEditingChanged_(editing);
    };

    if (context_)
        connect(context_, &InspectorContext::valueBoxScopeChanged, this, &SliderRow::scopeChanged);
    applyTooltips();
    // Set directly instead of through refresh(), which would return early for a starting value of
    // 0 and leave the box empty.
    shownValue_ = binding_.read ? binding_.read() : spec_.defaultValue;
    showValue();
}

SliderRow::~SliderRow()
{
    // A row destroyed with typed text pending must still match its valueBoxEditBegan with a
    // valueBoxEditEnded.
    removeEndOfEditingMonitor();
}

QWidget& SliderRow::nameLabel() const
{
    return *name_;
}

QString SliderRow::effectiveHelp() const
{
    return spec_.help ? *spec_.help : QString::fromStdString(sliderHelpText(spec_.label.toStdString()));
}

void SliderRow::applyTooltips()
{
    const QString help = effectiveHelp();
    // The reset hint is left out while disabled, since reset() then does nothing.
    const QString rowTip = isEnabled() ? help + " Double-click the name to reset." : help;
    name_->setToolTip(rowTip);
    slider_->setToolTip(rowTip);
    valueBox_->setToolTip(help + " Type a value and press Return.");
    name_->setAccessibleDescription(isEnabled() ? help + " Resets " + spec_.label + " to its default." : help);
}

std::optional<SliderValueBoxScope> SliderRow::currentScope() const
{
    // context_ is a QPointer, so a destroyed context reads as null and gives no scope.
    return context_ ? context_->valueBoxScope() : std::nullopt;
}

QString SliderRow::formattedValue() const
{
    return formatValueBoxText(shownValue_, spec_.format, valueBox_->locale());
}

void SliderRow::showValue()
{
    slider_->setValue(shownValue_);
    if (!pendingText_)
        valueBox_->setText(formattedValue());
}

void SliderRow::refresh()
{
    const double value = binding_.read ? binding_.read() : spec_.defaultValue;
    if (sameBits(value, shownValue_))
        return;
    // Stored before the discard, because discardPendingEdit refills the box from shownValue_.
    shownValue_ = value;
    discardPendingEdit();
    showValue();
}

void SliderRow::boxTextEdited(const QString& text)
{
    // Only the first real change starts an edit and records the scope it belongs to. Later
    // keystrokes just replace the text, even when it matches the shown value again.
    if (!pendingText_) {
        if (text == formattedValue())
            return;
        pendingScope_ = currentScope();
        installEndOfEditingMonitor();
    }
    pendingText_ = text;
}

void SliderRow::installEndOfEditingMonitor()
{
    // Keeps the began and ended calls paired, one of each per edit.
    if (monitorInstalled_)
        return;
    monitorInstalled_ = true;
    sliderRow::valueBoxEditBegan();
    // A filter on the application sees events before the target widget does, so the typed value is
    // written before a click or shortcut acts.
    qApp->installEventFilter(this);
    applicationStateConnection_ = connect(qApp, &QGuiApplication::applicationStateChanged, this,
                                          [this](Qt::ApplicationState state) {
                                              if (state != Qt::ApplicationActive)
                                                  commitPendingEdit();
                                          });
    terminationConnection_ = connect(&ValueBoxEditEnding::instance(), &ValueBoxEditEnding::endEditingForTermination,
                                     this, &SliderRow::commitPendingEdit);
}

void SliderRow::removeEndOfEditingMonitor()
{
    if (!monitorInstalled_)
        return;
    monitorInstalled_ = false;
    qApp->removeEventFilter(this);
    disconnect(applicationStateConnection_);
    disconnect(terminationConnection_);
    sliderRow::valueBoxEditEnded();
}

void SliderRow::discardPendingEdit()
{
    if (!pendingText_ && !monitorInstalled_)
        return;
    pendingText_.reset();
    pendingScope_.reset();
    removeEndOfEditingMonitor();
    // setText does not emit textEdited, so refilling the box cannot start a new edit.
    valueBox_->setText(formattedValue());
}

void SliderRow::cancelPendingEdit()
{
    discardPendingEdit();
}

void SliderRow::scopeChanged()
{
    if (pendingText_ && pendingScope_ != currentScope())
        discardPendingEdit();
}

void SliderRow::commitPendingEdit()
{
    if (!pendingText_)
        return;
    // The text and scope are taken out and the pending state cleared before anything is written.
    // If the write moves focus or otherwise leads back here, the second call finds nothing
    // pending, so the value is written once. The box is refilled too, so rejected text does not
    // stay visible.
    const QString text = *pendingText_;
    const std::optional<SliderValueBoxScope> typedIn = std::move(pendingScope_);
    pendingText_.reset();
    pendingScope_.reset();
    removeEndOfEditingMonitor();
    valueBox_->setText(formattedValue());

    const std::optional<SliderValueBoxScope> scope = currentScope();
    // Both scopes must be absent, or both present and equal; otherwise the typed value is dropped.
    if (typedIn.has_value() != scope.has_value() || (typedIn && *typedIn != *scope))
        return;
    if (typedIn && typedIn->isCurrent && !typedIn->isCurrent())
        return;
    const std::optional<double> parsed = parseValueBoxText(text, valueBox_->locale(), spec_.lower, spec_.upper);
    const double current = binding_.read ? binding_.read() : shownValue_;
    // Text that does not parse, or that equals the current value, adds no undo boundaries.
    if (!parsed || *parsed == current)
        return;
    writeBetweenBoundaries(*parsed);
}

void SliderRow::writeBetweenBoundaries(double value)
{
    // One copy of the scope serves both boundaries, so the closing call goes to the same place
    // even if the write changes the context's scope.
    const std::optional<SliderValueBoxScope> scope = currentScope();
    if (scope && scope->undoBoundary)
        scope->undoBoundary();
    if (binding_.write)
        binding_.write(value);
    if (scope && scope->undoBoundary)
        scope->undoBoundary();
    refresh();
}

// The order is boundary, editing begins, write, editing ends, boundary, so the bracket lies wholly
// inside the undo step. A value already at its default returns before any of it. Text pending in
// the box was committed by the first press of the double-click, through eventFilter.
void SliderRow::reset()
{
    if (!isEnabled())
        return;
    const double current = binding_.read ? binding_.read() : shownValue_;
    if (current == spec_.defaultValue)
        return;
    const std::optional<SliderValueBoxScope> scope = currentScope();
    if (scope && scope->undoBoundary)
        scope->undoBoundary();
    if (onEditingChanged_)
        onEditingChanged_(true);
    if (binding_.write)
        binding_.write(spec_.defaultValue);
    if (onEditingChanged_)
        onEditingChanged_(false);
    if (scope && scope->undoBoundary)
        scope->undoBoundary();
    refresh();
}

bool SliderRow::clickLandsInsideBox(QObject* watched) const
{
    for (auto* widget = qobject_cast<QWidget*>(watched); widget; widget = widget->parentWidget())
        if (widget == valueBox_)
            return true;  // also the field's own context menu, a window of its own
    return false;
}

bool SliderRow::isMainMenuMenu(QObject* watched) const
{
    const auto* menu = qobject_cast<QMenu*>(watched);
    if (!menu)
        return false;
    // Climbs from a submenu through the menus that hold its action. For File > Recent, the action
    // of Recent belongs to File, whose action belongs to the menu bar, so the result is true. A
    // context menu has no such owner and gives false.
    for (QObject* owner : menu->menuAction()->associatedObjects()) {
        if (qobject_cast<QMenuBar*>(owner) || (owner != menu && isMainMenuMenu(owner)))
            return true;
    }
    return false;
}

bool SliderRow::eventFilter(QObject* watched, QEvent* event)
{
    // The application filter also sees events for objects that are not widgets, such as windows;
    // those are skipped.
    if (!pendingText_ || !watched->isWidgetType())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (!clickLandsInsideBox(watched))
            commitPendingEdit();
        break;
    // ShortcutOverride arrives before a matching shortcut runs, so the value is written first. If
    // KeyPress follows, nothing is pending any more.
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        if (commitsPendingValue(*static_cast<QKeyEvent*>(event)))
            commitPendingEdit();
        break;
    case QEvent::Show:
        if (isMainMenuMenu(watched))
            commitPendingEdit();
        break;
    default:
        break;
    }
    return false;  // the event goes on unchanged
}

void SliderRow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())  // a minimised window keeps what was typed
        discardPendingEdit();
}

void SliderRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        applyTooltips();
    // Pending text stays as typed; otherwise the number is written again with the new locale's
    // separators.
    if (event->type() == QEvent::LocaleChange && !pendingText_)
        valueBox_->setText(formattedValue());
}

}  // namespace quessel
