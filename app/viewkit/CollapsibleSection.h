#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QPointer>
#include <QString>
#include <QWidget>

class QPushButton;

namespace quessel {

class InspectorContext;
class PreferencesStore;

// A titled inspector section whose content shows only while it is open. The header is a row
// button: a chevron turned down while open, the title, and an accessory at its end; its tooltip
// and accessible name say what a press does ("Collapse the TONE controls", "Expand TONE").
// Where the open state lives is the owner's: `readExpanded` and `writeExpanded`.
class BoundCollapsibleSection : public QWidget {
    Q_OBJECT

public:
    BoundCollapsibleSection(QString title, QWidget* content, QWidget* accessory = nullptr, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    bool isExpanded() const;
    // Flips the open state, as a press on the header does.
    void toggle();
    QPushButton& headerButton() const { return *header_; }
    QWidget& content() const { return *content_; }

    std::function<bool()> readExpanded;
    std::function<void(bool)> writeExpanded;

    // Shows the open state the owner holds now.
    void follow();

private:
    QString title_;
    QPushButton* header_;
    QWidget* content_;
    bool shownExpanded_ = false;
    bool followedOnce_ = false;
};

// A section whose open state is stored in the preferences under "inspectorSectionExpanded_"
// + key (only "histogram" opens by default), overridden while certain tools are active: while
// the detail tool is active every section uses a state of its own that starts closed at each
// change of the detail flag; the section the active tool opens (its key named by the context)
// uses one that starts open at each change of that key. Opening or closing a section under an
// override never touches the stored state.
class CollapsibleSection : public BoundCollapsibleSection {
    Q_OBJECT

public:
    CollapsibleSection(QString title, std::string key, QWidget* content, PreferencesStore& defaults,
                       InspectorContext* context, QWidget* accessory = nullptr, QWidget* parent = nullptr);

    const std::string& key() const { return key_; }
    // Whether a section with this key starts open.
    static bool isOpenByDefault(const std::string& key);
    // The stored open state (or the default).
    bool storedExpanded() const;

    // The open states a tool's session uses instead of the stored one (above); they live as long
    // as the section, so a section made anew for the same session (a change of text size) takes
    // them over from the one it replaces.
    struct SessionStates {
        bool detailSession = false;
        bool sessionOpen = true;
    };
    SessionStates sessionStates() const { return {detailSessionExpanded_, sessionOpenExpanded_}; }
    void setSessionStates(SessionStates states);

private:
    enum class Binding { detailSession, sessionOpen, stored };
    Binding binding() const;

    std::string key_;
    PreferencesStore& defaults_;
    QPointer<InspectorContext> context_;
    bool detailSessionExpanded_ = false;
    bool sessionOpenExpanded_ = true;
};

// The boxed panel of an active tool's controls: a header band with the title and, when a help
// topic is given, its help button ("Help with " + the title in lower case); then the content.
// The block draws the band and its own rounded outline: the outline shows over the band.
class InlineToolBlock : public QWidget {
    Q_OBJECT

public:
    InlineToolBlock(QString title, std::optional<QString> helpTopicID, QWidget* content, QWidget* parent = nullptr);

    QWidget* helpButton() const { return helpButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* header_ = nullptr;
    QWidget* helpButton_ = nullptr;
};

}  // namespace quessel
