#pragma once

#include <optional>
#include <string>

#include <QObject>

#include "app/viewkit/SliderValueBoxScope.h"

namespace quessel {

// What the inspector tells the sections inside it, in one small object handed to each: whether
// the detail tool is active (sections start closed while it is), the key of the section the
// active tool opens, the frame and mask layer the value boxes edit, and whether the denoise
// model failed to load. Each change is announced once, only when the value really changed.
class InspectorContext : public QObject {
    Q_OBJECT

public:
    explicit InspectorContext(QObject* parent = nullptr);

    bool detailSessionCollapse() const { return detailSessionCollapse_; }
    void setDetailSessionCollapse(bool collapse);
    const std::optional<std::string>& sessionOpenSectionKey() const { return sessionOpenSectionKey_; }
    void setSessionOpenSectionKey(std::optional<std::string> key);
    // The value boxes' scope; none outside the inspector.
    const std::optional<SliderValueBoxScope>& valueBoxScope() const { return valueBoxScope_; }
    // Keeps the new closures; announced only when the frame or the layer changed.
    void setValueBoxScope(std::optional<SliderValueBoxScope> scope);
    bool mlModelLoadFailed() const { return mlModelLoadFailed_; }
    void setMLModelLoadFailed(bool failed);

Q_SIGNALS:
    void detailSessionCollapseChanged();
    void sessionOpenSectionKeyChanged();
    void valueBoxScopeChanged();
    void mlModelLoadFailedChanged();

private:
    bool detailSessionCollapse_ = false;
    std::optional<std::string> sessionOpenSectionKey_;
    std::optional<SliderValueBoxScope> valueBoxScope_;
    bool mlModelLoadFailed_ = false;
};

}  // namespace quessel
