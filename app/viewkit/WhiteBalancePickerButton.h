#pragma once

#include <cstdint>

#include <QAbstractButton>
#include <QString>

#include "app/workspace/WhiteBalanceEditScope.h"

namespace quessel {

class WorkspaceModel;
enum class WorkspaceProperty : std::uint8_t;

// The eyedropper square's measures in points: its side follows the text size (28·s), the two
// rounded rectangles' radii and the inner one's inset do not.
struct WhiteBalancePickerMetrics {
    double side = 0;
    double outerRadius = 5;
    double innerRadius = 3;
    double inset = 3;
};
WhiteBalancePickerMetrics whiteBalancePickerMetrics(double textScale);

// The eyedropper button that arms the white-balance pick for its scope (the frame, or one mask
// layer), a chip in the icon look drawn by the style. It shows selected exactly while the
// eyedropper is the active tool for that scope: a grey square with a white inset over the chip
// and the symbol resting dark; otherwise the symbol rests light grey. A click arms its scope,
// also when already selected (it never disarms). Disabled while a measurement or an automatic
// starting point's analysis runs, keeping its look; the host may disable it too.
class WhiteBalancePickerButton : public QAbstractButton {
    Q_OBJECT

public:
    WhiteBalancePickerButton(WorkspaceModel& model, WhiteBalanceEditScope scope, const QString& help,
                             QWidget* parent = nullptr);

    const WhiteBalanceEditScope& scope() const { return scope_; }
    bool isSelected() const;
    // "Selected" or "Not selected", as assistive tools hear it.
    QString accessibleValue() const;
    // Whether the host lets it be used (the button is enabled when this holds and nothing is sampling).
    void setHostEnabled(bool enabled);
    void refresh();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;

private:
    void modelPropertyChanged(WorkspaceProperty property);

    WorkspaceModel& model_;
    WhiteBalanceEditScope scope_;
    bool hostEnabled_ = true;
};

}  // namespace quessel
