/*
 * Builds the Help window's content, a splitter with the searchable topic list beside the toolbar,
 * article and text-size bar, and keeps it in step with the window model. User actions go to the
 * model, and its change signals refresh the widgets through rebuildSidebar, updateToolbar and
 * updateDetail, so selection, search and history are held in one place. The article's text scale
 * is held here instead: the slider and the stored preference both feed textScale_, and
 * textScaleChanged passes it to the open article. The widgets must be built before the signals are
 * connected and the first refresh runs.
 */
#include "app/help/HelpContentView.h"

#include "app/help/HelpContentRules.h"
#include "app/help/HelpLinkOpening.h"
#include "app/help/HelpQtColor.h"
#include "app/help/HelpSidebarDelegate.h"
#include "app/viewkit/HelpSymbols.h"
#include "app/help/HelpTopicView.h"
#include "app/help/HelpWindow.h"
#include "app/help/HelpWindowController.h"
#include "app/help/core/HelpWindowModel.h"
#include "app/viewkit/BorderlessMenuButton.h"
#include "app/viewkit/ControlFonts.h"
#include "app/viewkit/LiteralTitle.h"
#include "app/workspace/persistence/AppSettings.h"
#include "app/workspace/persistence/PreferencesStore.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace quessel {

namespace {

constexpr double toolbarTitleSize = 13;
constexpr int toolbarSymbolSize = 14;
constexpr int separatorHeight = 18;

// Gives the nearest whole point, so 207.9 becomes 208 where a bare cast would give 207.
int rounded(double points)
{
    return static_cast<int>(std::lround(points));
}

// A bar on the Help panel background with a 1-point divider along one edge.
class HelpBar : public QWidget {
public:
    HelpBar(Qt::Edge dividerEdge, QWidget* parent = nullptr)
        : QWidget(parent)
        , dividerEdge_(dividerEdge)
    {
        // Qt does not clear the background of an opaque widget, so paintEvent has to cover the
        // whole rectangle itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), toQColor(helpPanelBackground));
        // Rows count from 0, so the last row of a bar 40 points high is 39. An edge other than the
        // top one puts the divider at the bottom.
        const int y = dividerEdge_ == Qt::TopEdge ? 0 : height() - 1;
        painter.fillRect(QRect(0, y, width(), 1), toQColor(helpDivider));
    }

private:
    Qt::Edge dividerEdge_;
};

void setButtonTextColour(QWidget& widget, const QColor& colour)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::ButtonText, colour);
    widget.setPalette(palette);
}

void setPanelBackground(QWidget& widget)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, toQColor(helpPanelBackground));
    widget.setPalette(palette);
    // A child widget does not paint its palette's Window colour unless it is told to fill its
    // background.
    widget.setAutoFillBackground(true);
}

// Sets both roles because widgets differ in which one they draw with; labels and plain frame lines
// use WindowText.
void setTextColour(QWidget& widget, const QColor& colour)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget.setPalette(palette);
}

// Renders the symbol at the given pixel ratio for both button states. With its own Disabled pixmap
// the icon shows the same symbol at 30 percent opacity, where Qt would otherwise derive a greyed
// one from the style.
QIcon symbolIcon(const char* resource, double devicePixelRatio)
{
    QIcon icon;
    const QString path = QString::fromLatin1(resource);
    icon.addPixmap(tintedSymbol(path, toQColor(helpBodyText), toolbarSymbolSize, devicePixelRatio), QIcon::Normal);
    QColor disabled = toQColor(helpBodyText);
    disabled.setAlphaF(0.3f);
    icon.addPixmap(tintedSymbol(path, disabled, toolbarSymbolSize, devicePixelRatio), QIcon::Disabled);
    return icon;
}

QToolButton* makeToolbarButton(const char* symbol, const QString& toolTip, const QString& accessibleName,
                               QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(symbolIcon(symbol, parent->devicePixelRatioF()));
    button->setIconSize(QSize(toolbarSymbolSize, toolbarSymbolSize));
    button->setToolTip(toolTip);
    button->setAccessibleName(accessibleName);
    return button;
}

// Stores in the item's data roles what the delegate and the selection code need to know of a row.
// The caller takes ownership by adding the item to the tree or to a header row.
QTreeWidgetItem* makeRow(HelpSidebarRowKind kind, const QString& title, const QString& topicId = {},
                         const QString& summary = {})
{
    auto* item = new QTreeWidgetItem;
    item->setText(0, title);
    item->setData(0, helpRowKindRole, static_cast<int>(kind));
    item->setData(0, helpRowTopicIdRole, topicId);
    item->setData(0, helpRowSummaryRole, summary);
    // Headers stay enabled but cannot be selected, and they carry an empty topic id, which
    // listSelectionChanged treats as no choice.
    if (kind == HelpSidebarRowKind::sectionHeader)
        item->setFlags(Qt::ItemIsEnabled);
    else
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// A tree that lays its rows out again when its width changes, as result rows wrap their summary
// to it.
class HelpTopicList : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QTreeWidget::resizeEvent(event);
        // A change of height alone leaves the wrapping as it was, so the rows are laid out again
        // only for a new width.
        if (event->oldSize().width() != event->size().width())
            scheduleDelayedItemsLayout();
    }
};

}  // namespace

// textScale_ takes the stored number as it is, or the default when none is stored. It is brought
// into range when the view is shown, see clampStoredTextScale.
HelpContentView::HelpContentView(HelpWindowModel& model, PreferencesStore& preferences, AppSettings& settings,
                                 QString contentRoot, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , preferences_(preferences)
    , settings_(settings)
    , contentRoot_(std::move(contentRoot))
    , textScale_(preferences.number(helpTextScaleKey).value_or(defaultHelpTextScale))
{
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(makeSidebar());
    splitter_->addWidget(makeDetail());
    // Extra width goes to the detail side when the window grows, while the sidebar keeps its size.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    // The two sizes add up to the window's initial width.
    splitter_->setSizes({sidebarIdealWidth, HelpWindow::initialWidth - sidebarIdealWidth});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);

    connect(&model_, &HelpWindowModel::topicsChanged, this, [this] {
        rebuildSidebar();
        updateToolbar();
        updateDetail();
    });
    connect(&model_, &HelpWindowModel::isLoadingChanged, this, [this] {
        rebuildSidebar();
        updateToolbar();
        updateDetail();
    });
    connect(&model_, &HelpWindowModel::searchTextChanged, this, [this] {
        // Typing in the field sets the model's text, which leads back here. The comparison leaves
        // the field alone then, as setText would move the cursor to the end in the middle of
        // typing.
        if (searchField_->text() != model_.searchText())
            searchField_->setText(model_.searchText());
        rebuildSidebar();
    });
    // The list is not rebuilt for a new selection; only its highlighted row moves.
    connect(&model_, &HelpWindowModel::selectedTopicIdChanged, this, [this] {
        showModelSelectionInList();
        updateToolbar();
        updateDetail();
    });
    connect(&model_, &HelpWindowModel::historyChanged, this, &HelpContentView::updateToolbar);
    connect(&model_, &HelpWindowModel::historyIndexChanged, this, &HelpContentView::updateToolbar);
    connect(&model_, &HelpWindowModel::findRequestGenerationChanged, this, &HelpContentView::focusSearchField);
    connect(&settings_, &AppSettings::textSizeChanged, this, &HelpContentView::applyTextSizeBarMetrics);
    // An article that is open follows the scale at once. One created later gets textScale_ in its
    // constructor, so nothing is lost when there is no article here.
    connect(this, &HelpContentView::textScaleChanged, this, [this](double scale) {
        if (article_)
            article_->setTextScale(scale);
    });

    // The signals report only later changes, so the state the model already has is shown by hand
    // once.
    rebuildSidebar();
    updateToolbar();
    updateDetail();
    applyTextSizeBarMetrics();
}

HelpContentView::~HelpContentView() = default;

// Returns the sidebar without a parent; the splitter takes ownership of it. The stack holds the
// topic list and the no-results panel, and rebuildSidebar chooses between them.
QWidget* HelpContentView::makeSidebar()
{
    sidebar_ = new QWidget;
    sidebar_->setObjectName(QStringLiteral("help-sidebar"));
    sidebar_->setMinimumWidth(sidebarMinimumWidth);
    sidebar_->setMaximumWidth(sidebarMaximumWidth);
    auto* layout = new QVBoxLayout(sidebar_);
    layout->setContentsMargins(8, 8, 8, 0);
    layout->setSpacing(6);

    searchField_ = new QLineEdit(sidebar_);
    searchField_->setPlaceholderText(QStringLiteral("Search Help"));
    searchField_->setClearButtonEnabled(true);
    searchField_->setAccessibleName(QStringLiteral("Search Help"));
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) { model_.setSearchText(text); });
    connect(searchField_, &QLineEdit::returnPressed, this, &HelpContentView::submitSearch);
    layout->addWidget(searchField_);

    sidebarStack_ = new QStackedWidget(sidebar_);
    topicList_ = new HelpTopicList(sidebarStack_);
    topicList_->setAccessibleName(QStringLiteral("Help topics"));
    topicList_->setHeaderHidden(true);
    // Without branch marks, indentation or expandable items the user cannot fold a section, so the
    // tree looks like a flat list under headers.
    topicList_->setRootIsDecorated(false);
    topicList_->setIndentation(0);
    topicList_->setItemsExpandable(false);
    topicList_->setFrameShape(QFrame::NoFrame);
    topicList_->setSelectionMode(QAbstractItemView::SingleSelection);
    topicList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A view does not own its delegate, so the list is also given as the delegate's parent to have
    // it deleted.
    topicList_->setItemDelegate(new HelpSidebarDelegate(topicList_));
    // The selection model is watched rather than clicks, so moving through the rows with the
    // keyboard opens topics too.
    connect(topicList_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &HelpContentView::listSelectionChanged);
    sidebarStack_->addWidget(topicList_);

    noResultsPanel_ = new QWidget(sidebarStack_);
    auto* noResults = new QVBoxLayout(noResultsPanel_);
    noResults->setContentsMargins(0, 8, 0, 8);
    noResults->setSpacing(10);
    noResultsText_ = new QLabel(noResultsPanel_);
    // The message quotes what the user typed, which must not be read as rich text: a search for
    // "<b>" has to appear as typed.
    noResultsText_->setTextFormat(Qt::PlainText);
    noResultsText_->setWordWrap(true);
    setTextColour(*noResultsText_, toQColor(helpSidebarSecondaryGrey));
    clearSearchButton_ = new QPushButton(QStringLiteral("Clear Search"), noResultsPanel_);
    // Clearing goes through the model, whose change signal then empties the field and brings back
    // the topic list.
    connect(clearSearchButton_, &QPushButton::clicked, this, [this] { model_.setSearchText(QString()); });
    noResults->addWidget(noResultsText_);
    noResults->addWidget(clearSearchButton_, 0, Qt::AlignLeft);
    noResults->addStretch(1);
    sidebarStack_->addWidget(noResultsPanel_);
    layout->addWidget(sidebarStack_, 1);
    return sidebar_;
}

// Stacks the toolbar, the content and the text-size bar, with spare height going to the content.
// The content area shows either the message label or the holder, whose layout receives an article
// page from updateDetail.
QWidget* HelpContentView::makeDetail()
{
    auto* detail = new QWidget;
    auto* layout = new QVBoxLayout(detail);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeToolbarRow());

    detailArea_ = new QStackedWidget(detail);
    detailMessage_ = new QLabel(detailArea_);
    detailMessage_->setObjectName(QStringLiteral("help-detail-message"));
    detailMessage_->setTextFormat(Qt::PlainText);
    detailMessage_->setAlignment(Qt::AlignCenter);
    detailMessage_->setWordWrap(true);
    detailMessage_->setMargin(20);
    setPanelBackground(*detailMessage_);
    setTextColour(*detailMessage_, toQColor(helpSecondaryText));
    detailArea_->addWidget(detailMessage_);
    articleHolder_ = new QWidget(detailArea_);
    auto* articleLayout = new QVBoxLayout(articleHolder_);
    articleLayout->setContentsMargins(0, 0, 0, 0);
    detailArea_->addWidget(articleHolder_);
    layout->addWidget(detailArea_, 1);

    layout->addWidget(makeTextSizeBar());
    return detail;
}

// Builds the row with its buttons still in their default state; updateToolbar sets which are
// enabled, the title and whether the heading menu is visible.
QWidget* HelpContentView::makeToolbarRow()
{
    toolbarRow_ = new HelpBar(Qt::BottomEdge);
    toolbarRow_->setObjectName(QStringLiteral("help-toolbar"));
    toolbarRow_->setFixedHeight(toolbarHeight);
    auto* layout = new QHBoxLayout(toolbarRow_);
    // The bottom margin of 1 keeps the children off the divider that the bar paints there.
    layout->setContentsMargins(12, 0, 12, 1);
    layout->setSpacing(6);

    backButton_ = makeToolbarButton(helpBackSymbol, QStringLiteral("Go back"), QStringLiteral("Back"), toolbarRow_);
    forwardButton_ =
        makeToolbarButton(helpForwardSymbol, QStringLiteral("Go forward"), QStringLiteral("Forward"), toolbarRow_);
    homeButton_ = makeToolbarButton(helpHomeSymbol, QStringLiteral("Help Home"), QStringLiteral("Help Home"), toolbarRow_);
    connect(backButton_, &QToolButton::clicked, this, [this] { model_.goBack(); });
    connect(forwardButton_, &QToolButton::clicked, this, [this] { model_.goForward(); });
    connect(homeButton_, &QToolButton::clicked, this, [this] { model_.goHome(); });
    layout->addWidget(backButton_);
    layout->addWidget(forwardButton_);
    layout->addWidget(homeButton_);

    auto* separator = new QFrame(toolbarRow_);
    separator->setFrameShape(QFrame::VLine);
    separator->setFixedHeight(separatorHeight);
    // A plain frame line is drawn in the WindowText colour, so the text colour helper also colours
    // the separator.
    setTextColour(*separator, toQColor(helpDivider));
    layout->addWidget(separator);

    titleLabel_ = new QLabel(toolbarRow_);
    titleLabel_->setTextFormat(Qt::PlainText);
    QFont titleFont = fontOfLogicalSize(font(), toolbarTitleSize, this);
    titleFont.setWeight(QFont::DemiBold);
    titleLabel_->setFont(titleFont);
    // With its width hint ignored, a long title cannot force the window wider; the label takes
    // whatever space the buttons leave.
    titleLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextColour(*titleLabel_, toQColor(helpPrimaryText));
    layout->addWidget(titleLabel_, 1);

    // The callback fills the menu from the model, so no list of headings has to be kept up to date
    // here.
    onThisPageButton_ = new BorderlessMenuButton(QStringLiteral("Jump to a heading in this topic"),
                                                 [this](QMenu& menu) { fillOnThisPageMenu(menu); }, toolbarRow_);
    onThisPageButton_->setText(QStringLiteral("On This Page"));
    onThisPageButton_->setAccessibleName(QStringLiteral("Headings in this topic"));
    onThisPageButton_->setFont(fontOfLogicalSize(font(), toolbarTitleSize, this));
    setButtonTextColour(*onThisPageButton_, toQColor(helpBodyText));
    layout->addWidget(onThisPageButton_);
    return toolbarRow_;
}

QWidget* HelpContentView::makeTextSizeBar()
{
    textSizeBar_ = new HelpBar(Qt::TopEdge);
    textSizeBar_->setObjectName(QStringLiteral("help-text-size-bar"));
    auto* layout = new QHBoxLayout(textSizeBar_);
    layout->setContentsMargins(14, 8, 14, 7);  // 7 points plus the 1-point divider above
    layout->setSpacing(8);
    // The stretch takes the spare width and pushes the glyphs and slider to the trailing end.
    layout->addStretch(1);
    smallGlyph_ = new QLabel(QStringLiteral("A"), textSizeBar_);
    largeGlyph_ = new QLabel(QStringLiteral("A"), textSizeBar_);
    for (QLabel* glyph : {smallGlyph_, largeGlyph_})
        setTextColour(*glyph, toQColor(helpSecondaryText));
    textScaleSlider_ = new QSlider(Qt::Horizontal, textSizeBar_);
    // The range must be set before the value: a slider starts with a range of 0 to 99, which would
    // cut a position such as 137 to 99.
    textScaleSlider_->setRange(helpTextScaleSliderMinimum, helpTextScaleSliderMaximum);
    textScaleSlider_->setValue(helpTextScaleSliderPosition(textScale_));
    textScaleSlider_->setToolTip(QStringLiteral("Adjust the size of Help article text"));
    textScaleSlider_->setAccessibleName(QStringLiteral("Help text size"));
    // Connected after the first setValue, so building the bar does not write to the preferences.
    connect(textScaleSlider_, &QSlider::valueChanged, this, &HelpContentView::sliderMoved);
    layout->addWidget(smallGlyph_, 0, Qt::AlignVCenter);
    layout->addWidget(textScaleSlider_, 0, Qt::AlignVCenter);
    layout->addWidget(largeGlyph_, 0, Qt::AlignVCenter);
    return textSizeBar_;
}

// Null while the detail area shows a message. The page is replaced when another topic is shown, so
// callers should not hold on to the pointer.
HelpTopicView* HelpContentView::articlePage() const
{
    return article_;
}

// Throws away the rows and makes them anew from the model's present state. The new items carry no
// selection, so the model's is put back at the end.
void HelpContentView::rebuildSidebar()
{
    const HelpSidebarContent content = helpSidebarContent(model_);
    {
        // Replacing the rows is not a choice by the user, so it must not reach
        // listSelectionChanged.
        const QSignalBlocker blocker(topicList_->selectionModel());
        topicList_->clear();
        if (const auto* browsing = std::get_if<HelpSidebarBrowsing>(&content)) {
            for (const HelpSidebarSection& section : browsing->sections) {
                QTreeWidgetItem* header = makeRow(HelpSidebarRowKind::sectionHeader, section.header);
                for (const HelpTopic& topic : section.topics)
                    header->addChild(makeRow(HelpSidebarRowKind::topic, topic.title, topic.id));
                topicList_->addTopLevelItem(header);
            }
        } else if (const auto* results = std::get_if<HelpSidebarResults>(&content)) {
            QTreeWidgetItem* header =
                makeRow(HelpSidebarRowKind::sectionHeader, QString::fromLatin1(helpSearchResultsHeader));
            for (const HelpSearchResult& result : results->results)
                header->addChild(
                    makeRow(HelpSidebarRowKind::result, result.topic.title, result.topic.id, result.topic.summary));
            topicList_->addTopLevelItem(header);
        }
        // New items start collapsed and the user cannot open them, so without this the topics
        // would stay hidden under their headers. It has to follow the adding of the rows.
        topicList_->expandAll();
    }
    if (const auto* nothing = std::get_if<HelpSidebarNoResults>(&content)) {
        noResultsText_->setText(nothing->message);
        sidebarStack_->setCurrentWidget(noResultsPanel_);
    } else {
        sidebarStack_->setCurrentWidget(topicList_);
    }
    showModelSelectionInList();
}

// Makes the highlighted row match the model, going one way only: the blocker and the flag keep
// these changes from coming back as a user's choice. If the selected topic has no row, as when a
// search leaves it out, nothing is highlighted and the model keeps its selection.
void HelpContentView::showModelSelectionInList()
{
    const QSignalBlocker blocker(topicList_->selectionModel());
    showingModelSelection_ = true;
    topicList_->clearSelection();
    if (const std::optional<QString>& selected = model_.selectedTopicId()) {
        for (int section = 0; section < topicList_->topLevelItemCount(); ++section) {
            QTreeWidgetItem* header = topicList_->topLevelItem(section);
            for (int row = 0; row < header->childCount(); ++row) {
                QTreeWidgetItem* item = header->child(row);
                if (item->data(0, helpRowTopicIdRole).toString() == *selected) {
                    item->setSelected(true);
                    // Moves the keyboard position to the row as well, so arrow keys continue from
                    // there. NoUpdate leaves the selection made above as it is.
                    topicList_->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
                    // Ends the outer loop too, since break leaves only the inner one.
                    section = topicList_->topLevelItemCount();
                    break;
                }
            }
        }
    }
    showingModelSelection_ = false;
    // With its signals blocked, the selection model does not tell the view what to repaint.
    topicList_->viewport()->update();
}

// Passes the user's choice of a row to the model.
void HelpContentView::listSelectionChanged()
{
    if (showingModelSelection_)
        return;
    const QList<QTreeWidgetItem*> selected = topicList_->selectedItems();
    const QString topicId = selected.isEmpty() ? QString() : selected.first()->data(0, helpRowTopicIdRole).toString();
    if (topicId.isEmpty()) {
        // An empty selection (a click on empty space or a header): the current topic stays.
        showModelSelectionInList();
        return;
    }
    model_.openTopic(topicId);
    // Shows whatever the model holds after the call, so the list cannot keep a highlight that the
    // model did not take over.
    showModelSelectionInList();
}

// Return opens the best match, as the results are sorted best first. Without results the key does
// nothing.
void HelpContentView::submitSearch()
{
    const std::vector<HelpSearchResult> results = model_.searchResults();
    if (results.empty())
        return;
    model_.openTopic(results.front().topic.id);
}

// Refreshes the whole row from the model, so it may be called after any change and in any order
// with the other updates.
void HelpContentView::updateToolbar()
{
    backButton_->setEnabled(model_.canGoBack());
    forwardButton_->setEnabled(model_.canGoForward());
    homeButton_->setEnabled(true);
    titleLabel_->setText(helpToolbarTitle(model_));

    // Uses the same list that fills the menu, so the button is hidden exactly when the menu would
    // be empty.
    onThisPageButton_->setVisible(!helpHeadingDestinations(model_).empty());
}

// The selected topic's headings as they are when the menu opens.
void HelpContentView::fillOnThisPageMenu(QMenu& menu)
{
    for (const HelpHeadingDestination& destination : helpHeadingDestinations(model_)) {
        QAction* action = menu.addAction(literalTitle(destination.title));
        // Copied for the lambda, because the list of destinations is gone by the time an entry is
        // chosen.
        const QString anchor = destination.anchor;
        connect(action, &QAction::triggered, this, [this, anchor] {
            // The topic is read again when the entry is chosen, and dereferencing an empty
            // selection is avoided.
            if (model_.selectedTopicId())
                model_.navigate(*model_.selectedTopicId(), anchor, false);
        });
    }
}

// Shows the message or the article that helpDetailContent decides on. At most one article page
// exists, and articleTopicId_ names its topic, which tells whether the page can stay.
void HelpContentView::updateDetail()
{
    const HelpDetailContent content = helpDetailContent(model_);
    if (const auto* message = std::get_if<HelpDetailMessage>(&content)) {
        detailMessage_->setText(message->text);
        detailArea_->setCurrentWidget(detailMessage_);
        // Both the pointer and the id are cleared, so the next article is built anew, even for the
        // same topic, and textScaleChanged finds no page to update.
        delete article_;
        article_ = nullptr;
        articleTopicId_.reset();
        return;
    }
    const HelpTopic& topic = std::get<HelpDetailArticle>(content).topic;
    // The page is the topic's: the same topic keeps its page (and its scroll position).
    if (!article_ || articleTopicId_ != topic.id) {
        delete article_;
        // Created without a parent; adding it to the layout below makes articleHolder_ its owner.
        article_ = new HelpTopicView(topic, textScale_, model_, contentRoot_, nullptr,
                                     HelpWindowController::environment().runtime);
        articleHolder_->layout()->addWidget(article_);
        article_->show();
        articleTopicId_ = topic.id;
    }
    detailArea_->setCurrentWidget(articleHolder_);
}

// Sizes the bar by the application's text size, which is separate from the article scale that the
// slider sets.
void HelpContentView::applyTextSizeBarMetrics()
{
    const HelpTextSizeBarMetrics metrics = helpTextSizeBarMetrics(settings_.textSize());
    smallGlyph_->setFont(fontOfLogicalSize(font(), metrics.smallGlyphSize, this));
    largeGlyph_->setFont(fontOfLogicalSize(font(), metrics.largeGlyphSize, this));
    textScaleSlider_->setFixedWidth(rounded(metrics.sliderWidth));
}

// Brings the stored scale into range and writes it back, storing the default if there was none.
// With 3.0 stored, textScale_ starts at 3.0; here 2.0 is stored, the slider goes to 200 and an
// open article is told of 2.0.
void HelpContentView::clampStoredTextScale()
{
    const double scale = clampedHelpTextScale(preferences_.number(helpTextScaleKey).value_or(defaultHelpTextScale));
    preferences_.set(helpTextScaleKey, scale);
    {
        // Without the blocker, sliderMoved would store the slider's rounded value: a stored 1.374
        // puts the slider at 137 and would become 1.37.
        const QSignalBlocker blocker(textScaleSlider_);
        textScaleSlider_->setValue(helpTextScaleSliderPosition(scale));
    }
    if (scale != textScale_) {
        textScale_ = scale;
        Q_EMIT textScaleChanged(textScale_);
    }
}

// Position 145 stores 1.45 and passes it on to the open article. The preference is written before
// the comparison, so it is stored even when the scale in use is already the same.
void HelpContentView::sliderMoved(int position)
{
    const double scale = helpTextScaleAtSliderPosition(position);
    preferences_.set(helpTextScaleKey, scale);
    if (scale == textScale_)
        return;
    textScale_ = scale;
    Q_EMIT textScaleChanged(textScale_);
}

// Runs whenever the model's find request generation changes, so a repeated request brings the
// focus back to the field.
void HelpContentView::focusSearchField()
{
    searchField_->setFocus(Qt::ShortcutFocusReason);
}

void HelpContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Done at each showing, so a value changed in the preferences while the view was hidden is
    // picked up.
    clampStoredTextScale();
}

}  // namespace quessel
