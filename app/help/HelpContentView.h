#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QSplitter;
class QStackedWidget;
class QToolButton;
class QTreeWidget;

namespace quessel {

class AppSettings;
class BorderlessMenuButton;
class HelpTopicView;
class HelpWindowModel;
class PreferencesStore;

// The content of the Help window: a splitter with the sidebar (the search field and the topics
// list: the categories' topics, the search results, or the text that nothing matched) and the
// detail column (the toolbar row with Back, Forward, Home, the title and "On This Page"; the
// article of the selected topic or a message; the text-size bar). It keeps no Help state of
// its own: it shows the model and hands every action to it. Its own state is the Help text
// scale, stored in the preferences, and the search field's focus.
class HelpContentView : public QWidget {
    Q_OBJECT

public:
    static constexpr int sidebarMinimumWidth = 220;
    static constexpr int sidebarIdealWidth = 270;
    static constexpr int sidebarMaximumWidth = 360;
    static constexpr int toolbarHeight = 38;

    // `contentRoot` is where the articles' images are found.
    HelpContentView(HelpWindowModel& model, PreferencesStore& preferences, AppSettings& settings,
                    QString contentRoot, QWidget* parent = nullptr);
    ~HelpContentView() override;

    HelpWindowModel& model() const { return model_; }
    // The Help text scale in force (1.3 to 2.0 once the view has been shown).
    double textScale() const { return textScale_; }

    // The parts, for tests and the article page.
    QSplitter& splitter() const { return *splitter_; }
    QWidget& sidebar() const { return *sidebar_; }
    QLineEdit& searchField() const { return *searchField_; }
    QTreeWidget& topicList() const { return *topicList_; }
    QWidget& noResultsPanel() const { return *noResultsPanel_; }
    QLabel& noResultsText() const { return *noResultsText_; }
    QPushButton& clearSearchButton() const { return *clearSearchButton_; }
    QWidget& toolbarRow() const { return *toolbarRow_; }
    QToolButton& backButton() const { return *backButton_; }
    QToolButton& forwardButton() const { return *forwardButton_; }
    QToolButton& homeButton() const { return *homeButton_; }
    QLabel& titleLabel() const { return *titleLabel_; }
    BorderlessMenuButton& onThisPageButton() const { return *onThisPageButton_; }
    QStackedWidget& detailArea() const { return *detailArea_; }
    QLabel& detailMessage() const { return *detailMessage_; }
    // The article of the selected topic while one is shown; none otherwise.
    HelpTopicView* articlePage() const;
    QWidget& textSizeBar() const { return *textSizeBar_; }
    QSlider& textScaleSlider() const { return *textScaleSlider_; }
    QLabel& smallGlyph() const { return *smallGlyph_; }
    QLabel& largeGlyph() const { return *largeGlyph_; }

Q_SIGNALS:
    void textScaleChanged(double scale);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeSidebar();
    QWidget* makeDetail();
    QWidget* makeToolbarRow();
    QWidget* makeTextSizeBar();

    void rebuildSidebar();
    void showModelSelectionInList();
    void listSelectionChanged();
    void submitSearch();
    void updateToolbar();
    void fillOnThisPageMenu(QMenu& menu);
    void updateDetail();
    void applyTextSizeBarMetrics();
    void clampStoredTextScale();
    void sliderMoved(int position);
    void focusSearchField();

    HelpWindowModel& model_;
    PreferencesStore& preferences_;
    AppSettings& settings_;
    QString contentRoot_;
    double textScale_;
    bool showingModelSelection_ = false;
    std::optional<QString> articleTopicId_;

    QSplitter* splitter_ = nullptr;
    QWidget* sidebar_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QStackedWidget* sidebarStack_ = nullptr;
    QTreeWidget* topicList_ = nullptr;
    QWidget* noResultsPanel_ = nullptr;
    QLabel* noResultsText_ = nullptr;
    QPushButton* clearSearchButton_ = nullptr;
    QWidget* toolbarRow_ = nullptr;
    QToolButton* backButton_ = nullptr;
    QToolButton* forwardButton_ = nullptr;
    QToolButton* homeButton_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    BorderlessMenuButton* onThisPageButton_ = nullptr;
    QStackedWidget* detailArea_ = nullptr;
    QLabel* detailMessage_ = nullptr;
    QWidget* articleHolder_ = nullptr;
    HelpTopicView* article_ = nullptr;
    QWidget* textSizeBar_ = nullptr;
    QSlider* textScaleSlider_ = nullptr;
    QLabel* smallGlyph_ = nullptr;
    QLabel* largeGlyph_ = nullptr;
};

}  // namespace quessel
