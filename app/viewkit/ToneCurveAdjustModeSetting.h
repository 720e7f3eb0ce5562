#pragma once

#include <optional>
#include <string>

#include <QObject>

#include "app/workspace/ToneCurveAdjustMode.h"

namespace quessel {

class PreferencesStore;

// The one stored choice of curve that every tone-curve editor shares ("editorToneCurveAdjustMode"
// in the preferences): each editor reads it afresh and follows `changed`, so a choice made in
// one editor shows in all of them at once. One object per preferences store, for the process.
class ToneCurveAdjustModeSetting : public QObject {
    Q_OBJECT

public:
    static ToneCurveAdjustModeSetting& of(PreferencesStore& defaults);

    // The stored raw value, whatever it is; none when nothing is stored.
    std::optional<std::string> storedRawValue() const;
    // The mode in force for a frame: the stored one when it is known and allowed, else Master RGB.
    ToneCurveAdjustMode currentMode(bool isBlackAndWhite) const;
    // Stores the mode's raw value at once and tells every editor.
    void setMode(ToneCurveAdjustMode mode);

Q_SIGNALS:
    void changed();

private:
    explicit ToneCurveAdjustModeSetting(PreferencesStore& defaults);

    PreferencesStore& defaults_;
};

}  // namespace quessel
