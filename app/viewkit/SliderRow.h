#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/viewkit/DoubleBinding.h"
#include "app/viewkit/SliderTrack.h"
#include "app/viewkit/SliderValueBoxScope.h"

class QLabel;

namespace quessel {

class InspectorContext;
class SliderName;
class SliderValueBox;
class TrackSlider;

// What a slider row edits and how it shows it.
struct SliderRowSpec {
    QString label;
    double lower = 0;
    double upper = 1;
    // A printf-style format; it only chooses the value box's fraction digits.
    std::string format = "%.2f";
    double defaultValue = 0;
    // The help sentence; none means the default sentence for the label.
    std::optional<QString> help;
    SliderTrack track = SliderTrack::plain;
};

// The inspector's labelled numeric control: the name, a small value box and a track slider
// under them. A drag is one editing bracket (begin and end through `onEditingChanged`). A
// value typed into the box is committed on Return, focus loss, a click elsewhere (before the
// click is delivered), a Ctrl shortcut (then passed on), the menu bar opening, the
// application losing activation and the ordered shutdown, each between two undo boundaries
// and only into the frame and mask layer it was typed for; Escape drops it; a value changed
// from outside or a new scope discards it. A double-click on the name resets the value.
// The box follows the row's locale().
class SliderRow : public QWidget {
    Q_OBJECT

public:
    SliderRow(SliderRowSpec spec, DoubleBinding binding, InspectorContext* context,
              std::function<void(bool)> onEditingChanged = {}, QWidget* parent = nullptr);
    ~SliderRow() override;

    const SliderRowSpec& spec() const { return spec_; }
    // Reads the value again; a value that changed (bit for bit) discards a pending typed value.
    void refresh();
    bool hasPendingEdit() const { return pendingText_.has_value(); }
    // Commits a pending typed value (what Return, focus loss and the monitor do).
    void commitPendingEdit();
    // Drops a pending typed value (what Escape does).
    void cancelPendingEdit();
    // Writes the default between two undo boundaries in one editing bracket (enabled only).
    void reset();

    // The effective help: the row's own, else the default sentence of its label.
    QString effectiveHelp() const;

    SliderValueBox& valueBox() const { return *valueBox_; }
    TrackSlider& slider() const { return *slider_; }
    QWidget& nameLabel() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::optional<SliderValueBoxScope> currentScope() const;
    QString formattedValue() const;
    void showValue();
    void boxTextEdited(const QString& text);
    void installEndOfEditingMonitor();
    void removeEndOfEditingMonitor();
    void discardPendingEdit();
    void scopeChanged();
    void writeBetweenBoundaries(double value);
    bool clickLandsInsideBox(QObject* watched) const;
    bool isMainMenuMenu(QObject* watched) const;
    void applyTooltips();

    SliderRowSpec spec_;
    DoubleBinding binding_;
    QPointer<InspectorContext> context_;
    std::function<void(bool)> onEditingChanged_;
    SliderName* name_;
    SliderValueBox* valueBox_;
    TrackSlider* slider_;
    double shownValue_ = 0;
    std::optional<QString> pendingText_;
    std::optional<SliderValueBoxScope> pendingScope_;
    bool monitorInstalled_ = false;
    QMetaObject::Connection applicationStateConnection_;
    QMetaObject::Connection terminationConnection_;
};

}  // namespace quessel
