#pragma once

#include "app/help/core/HelpContentSource.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace quessel {

class AppSettings;
class HelpContentView;
class HelpWindow;
class HelpWindowModel;
class PreferencesStore;
class TaskRuntime;

// What the Help window needs of the program: the runtime its topics load on, where the topics
// are, the preferences holding the Help text scale and the settings holding the text size.
// The program gives it once, before any window can ask for Help; tests give their own.
struct HelpEnvironment {
    TaskRuntime* runtime = nullptr;
    HelpContentSource source;
    PreferencesStore* preferences = nullptr;
    AppSettings* settings = nullptr;
};

// The one Help window of the process with its model. `show` makes them on first use (the
// window centred, inside its screen's available area) and brings them forward afterwards;
// closing the window ends the window, the model and this controller, so the next `show` starts
// afresh and reads the topics again. Main thread only.
class HelpWindowController : public QObject {
    Q_OBJECT

public:
    // The program's Help content: the topics and images compiled in under ":/help".
    static HelpContentSource applicationContent();
    static void setEnvironment(HelpEnvironment environment);
    static const HelpEnvironment& environment();

    // Opens Help at a topic, or at Help home without one.
    static void show(const std::optional<QString>& topicId);
    // The controller of the open window; none when no window is open.
    static HelpWindowController* shared();
    // Closes the window when there is one and ends it at once (the program's shutdown).
    static void closeWindow();

    ~HelpWindowController() override;

    HelpWindow& window() const { return *window_; }
    HelpWindowModel& model() const { return *model_; }
    HelpContentView& contentView() const;

private:
    explicit HelpWindowController(const std::optional<QString>& topicId);
    void windowWillClose();

    // The model outlives the window, whose views read it.
    std::unique_ptr<HelpWindowModel> model_;
    std::unique_ptr<HelpWindow> window_;
};

}  // namespace quessel
