#include "app/viewkit/ToneCurveAdjustModeSetting.h"

#include <map>
#include <memory>

#include "app/workspace/ToneCurveAdjustModeChoices.h"
#include "app/workspace/persistence/PreferencesStore.h"

namespace quessel {

ToneCurveAdjustModeSetting& ToneCurveAdjustModeSetting::of(PreferencesStore& defaults)
{
    // Main thread only, like every view. The object holds nothing but the store's address and
    // reads it afresh, so a later store made at the same address is served correctly.
    static std::map<PreferencesStore*, std::unique_ptr<ToneCurveAdjustModeSetting>> settings;
    std::unique_ptr<ToneCurveAdjustModeSetting>& setting = settings[&defaults];
    if (!setting)
        setting.reset(new ToneCurveAdjustModeSetting(defaults));
    return *setting;
}

ToneCurveAdjustModeSetting::ToneCurveAdjustModeSetting(PreferencesStore& defaults)
    : defaults_(defaults)
{
}

std::optional<std::string> ToneCurveAdjustModeSetting::storedRawValue() const
{
    return defaults_.string(toneCurveAdjustModeKey);
}

ToneCurveAdjustMode ToneCurveAdjustModeSetting::currentMode(bool isBlackAndWhite) const
{
    return currentToneCurveAdjustMode(storedRawValue(), isBlackAndWhite);
}

void ToneCurveAdjustModeSetting::setMode(ToneCurveAdjustMode mode)
{
    defaults_.set(std::string(toneCurveAdjustModeKey), std::string(rawValue(mode)));
    Q_EMIT changed();
}

}  // namespace quessel
