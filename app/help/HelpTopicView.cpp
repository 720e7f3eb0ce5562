/*
 * Builds a topic's parsed blocks into a centred scrolling column and keeps a requested place at
 * the top while the blocks settle their heights. A scroll request, or a new text scale, sets a
 * pending target; height changes and resizes then schedule a zero-delay step that fits the page to
 * its blocks and scrolls to it again. The reader's own scrolling clears the target, which ends
 * this. The list of elements with their targets is shared by scrolling, by the reading position
 * reported to the model and by the rebuild, so it must match the widgets in the column.
 */
#include "app/help/HelpTopicView.h"

#include "app/help/HelpArticleBlocks.h"
#include "app/help/HelpArticleLayout.h"
#include "app/help/HelpHomeHero.h"
#include "app/help/HelpImagePreviewDialog.h"
#include "app/help/HelpLinkOpening.h"
#include "app/help/HelpQtColor.h"
#include "app/help/HelpTextView.h"
#include "app/help/core/HelpBlockParser.h"
#include "app/help/core/HelpWindowModel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace quessel {

namespace {

int rounded(double points)
{
    // Halves round away from zero, so 12.5 becomes 13.
    return static_cast<int>(std::lround(points));
}

}  // namespace

HelpTopicView::HelpTopicView(HelpTopic topic, double textScale, HelpWindowModel& model, QString contentRoot,
                             QWidget* parent, TaskRuntime* runtime)
    : QScrollArea(parent)
    , topic_(std::move(topic))
    , textScale_(textScale)
    , model_(model)
    , contentRoot_(std::move(contentRoot))
    , runtime_(runtime)
{
    setObjectName(QStringLiteral("help-article-page"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, toQColor(helpPanelBackground));
    setPalette(palette);
    // The viewport paints the background and the page above it stays unfilled, so the colour also
    // covers the area around the column.
    viewport()->setAutoFillBackground(true);
    viewport()->setPalette(palette);

    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(rounded(helpArticleSidePadding), rounded(helpArticleTopPadding),
                                   rounded(helpArticleSidePadding), rounded(helpArticleBottomPadding));
    pageLayout->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    column_ = new QWidget(page);
    column_->setObjectName(QStringLiteral("help-article-column"));
    column_->setMaximumWidth(rounded(helpArticleMaximumWidth));
    // A block that changes its height moves the place asked for.
    column_->installEventFilter(this);
    column_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    columnLayout_ = new QVBoxLayout(column_);
    columnLayout_->setContentsMargins(0, 0, 0, 0);
    columnLayout_->setSpacing(rounded(helpArticleSpacing));
    // The column's large stretch gives it nearly all the width until it reaches its maximum; the
    // rest is then shared by the two sides. With 1000 points available and a maximum of 720, 140
    // are left on each side.
    row->addStretch(1);
    row->addWidget(column_, 1000);
    row->addStretch(1);
    pageLayout->addLayout(row);
    // Takes up the spare height below a short article, so its blocks stay at the top instead of
    // spreading out.
    pageLayout->addStretch(1);
    setWidget(page);

    // The blocks are built before the scroll bar is connected, so nothing is reported to the model
    // while the element list is still being filled.
    build();
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &HelpTopicView::reportReadingPosition);
    // The scroll bar sends this signal for actions such as dragging the handle or clicking the
    // arrows, not for setValue. The page's own scrolling therefore leaves the pending target in
    // place.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { pendingTarget_.reset(); });
    connect(&model_, &HelpWindowModel::scrollRequestChanged, this, &HelpTopicView::carryOutScrollRequest);
}

HelpTopicView::~HelpTopicView() = default;

void HelpTopicView::build()
{
    // Deleting a widget also takes it out of the column's layout and ends its signal connections.
    // The welcome card is not in the element list and has to be deleted separately.
    for (auto& [element, target] : elements_)
        delete element;
    elements_.clear();
    delete homeHero_;
    homeHero_ = nullptr;

    // This thin widget gives the top of the article a target of its own, above the welcome card
    // and even when the topic has no blocks.
    auto* marker = new QWidget(column_);
    marker->setFixedHeight(1);
    columnLayout_->addWidget(marker);
    elements_.emplace_back(marker, helpTopScrollTarget(topic_.id));
    if (model_.homeTopicId() == topic_.id) {
        homeHero_ = new HelpHomeHero(topic_, textScale_, model_, column_);
        columnLayout_->addWidget(homeHero_);
    }

    HelpBlockContext context;
    context.scale = textScale_;
    // The context only points at the ratios inside this view's own topic, so the pointer holds as
    // long as the view does.
    context.aspectRatios = &topic_.imageAspectRatios;
    context.contentRoot = contentRoot_;
    // The link callback is handed to the blocks and may be called later, so it holds a guarded
    // pointer, which turns null if the model is destroyed first.
    QPointer<HelpWindowModel> model(&model_);
    context.openArticleLink = [model](const QString& link) { openLinkFromHelp(model.data(), link); };
    context.runtime = runtime_;
    context.openImagePreview = [this](const QString& file, const QString& alt,
                                      const std::optional<HelpAttributedText>& caption) {
        openImagePreview({file, alt, caption});
    };
    const std::vector<HelpBlock> blocks = parseHelpBlocks(topic_.body, textScale_);
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        QWidget* block = makeHelpArticleBlock(blocks[index], context);
        block->setParent(column_);
        columnLayout_->addWidget(block);
        // A heading is addressed by its anchor, any other block by its index among all blocks,
        // headings included: a paragraph after an opening heading has index 1. Since the targets
        // come from the parsed text and not from the widgets, setTextScale can look up the same
        // place after a rebuild.
        const auto* heading = std::get_if<HelpHeading>(&blocks[index]);
        elements_.emplace_back(block, heading ? helpHeadingScrollTarget(topic_.id, heading->anchor)
                                              : helpBlockScrollTarget(topic_.id, static_cast<int>(index)));
        // findChildren looks only below the block, so a block that is itself a text view is
        // connected separately after the loop.
        for (HelpTextView* text : block->findChildren<HelpTextView*>())
            connect(text, &HelpTextView::heightPublished, this, &HelpTopicView::keepPendingPlace);
        if (auto* text = qobject_cast<HelpTextView*>(block))
            connect(text, &HelpTextView::heightPublished, this, &HelpTopicView::keepPendingPlace);
    }
}

HelpImagePreviewDialog* HelpTopicView::imagePreview() const
{
    return imagePreview_.data();
}

// The larger view over the Help window, one at a time; closing it in any way ends it.
void HelpTopicView::openImagePreview(HelpImagePreview preview)
{
    // Without a runtime there is no larger view, and a second request while one is open is
    // ignored.
    if (!runtime_ || imagePreview_)
        return;
    imagePreview_ = new HelpImagePreviewDialog(*runtime_, std::move(preview), window());
    // Closing deletes the dialog, which sets the guarded pointer back to null and so allows the
    // next preview to open.
    imagePreview_->setAttribute(Qt::WA_DeleteOnClose);
    imagePreview_->open();
}

void HelpTopicView::setTextScale(double scale)
{
    // An unchanged scale returns early, which spares parsing the topic and making every block
    // again.
    if (scale == textScale_)
        return;
    // The reader's place stays in view while every block is drawn again.
    const std::optional<QString> place = pendingTarget_ ? pendingTarget_ : [this]() -> std::optional<QString> {
        std::vector<std::pair<QString, double>> edges;
        for (const auto& [element, target] : elements_)
            edges.emplace_back(target, topEdgeOf(*element));
        return helpReadingPosition(edges);
    }();
    // The place has to be worked out before this point, because build deletes the elements whose
    // edges it is read from. A target still pending is preferred over the current position, which
    // may not have reached it yet.
    textScale_ = scale;
    // The column is hidden while its blocks are replaced: each block shown into a visible column
    // would lay out the whole column again, and old blocks leave without repainting anything.
    widget()->setUpdatesEnabled(false);
    column_->hide();
    build();
    column_->show();
    widget()->setUpdatesEnabled(true);
    // The top marker needs no scroll request of its own; any other place becomes the pending
    // target and is followed until the new blocks have settled.
    if (place && *place != helpTopScrollTarget(topic_.id))
        scrollTo(*place);
}

QWidget* HelpTopicView::elementWithTarget(const QString& target) const
{
    // If two elements share a target, such as headings with the same anchor, the first one in the
    // article is found.
    for (const auto& [element, elementTarget] : elements_) {
        if (elementTarget == target)
            return element;
    }
    return nullptr;
}

double HelpTopicView::topEdgeOf(const QWidget& element) const
{
    // An element 900 points down the page is at 250 when the page is scrolled by 650; the value
    // turns negative once its top has gone above the visible area.
    return element.mapTo(widget(), QPoint(0, 0)).y() - verticalScrollBar()->value();
}

void HelpTopicView::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    // A request made before the page existed sent its signal too early to be heard, so it is
    // picked up at the first show. Later shows must not repeat it, or they would pull the reader
    // away from the place reached since.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    carryOutScrollRequest();
}

void HelpTopicView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    keepPendingPlace();
    reportReadingPosition();
}

bool HelpTopicView::eventFilter(QObject* watched, QEvent* event)
{
    // The column is only observed: the event goes on to the base class, whose own filter needs the
    // resize events of the page.
    if (watched == column_ && event->type() == QEvent::Resize)
        keepPendingPlace();
    return QScrollArea::eventFilter(watched, event);
}

void HelpTopicView::wheelEvent(QWheelEvent* event)
{
    // Cleared before the base class scrolls, so a step already waiting finds no target and does
    // not undo the reader's movement.
    pendingTarget_.reset();
    QScrollArea::wheelEvent(event);
}

void HelpTopicView::keyPressEvent(QKeyEvent* event)
{
    pendingTarget_.reset();
    QScrollArea::keyPressEvent(event);
}

void HelpTopicView::carryOutScrollRequest()
{
    const std::optional<HelpScrollRequest>& request = model_.scrollRequest();
    // The model's signal reaches every open page, so a request for another topic, or one without
    // an anchor, is passed over.
    if (!request || request->topicId != topic_.id || !request->anchor)
        return;
    scrollTo(*request->anchor);
}

void HelpTopicView::scrollTo(const QString& target)
{
    pendingTarget_ = target;
    // Forces a new step even if one is already waiting, so the scroll comes after the events
    // queued so far. Both steps read the target when they run, so the earlier one goes to the new
    // place as well.
    keepScheduled_ = false;
    keepPendingPlace();
}

// Once laid out, in a step of its own, the pending place's top goes to the top of the visible
// area; blocks that publish their heights later bring it back there until the reader scrolls.
void HelpTopicView::keepPendingPlace()
{
    // Many blocks can publish their heights in the same turn; the flag merges them into a single
    // step.
    if (!pendingTarget_ || keepScheduled_)
        return;
    keepScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // Reset before the page is fitted, because fitting can resize the column and that must be
        // able to schedule another step. The steps end once nothing changes size any more.
        keepScheduled_ = false;
        if (!pendingTarget_)
            return;
        QWidget* element = elementWithTarget(*pendingTarget_);
        if (!element)
            return;
        // Must come before the scroll: the element's place and the scroll bar's range are both out
        // of date until the page has its new height. The bar limits the value to its range, so an
        // element near the end may stay below the top.
        fitPageToBlocks();
        verticalScrollBar()->setValue(element->mapTo(widget(), QPoint(0, 0)).y());
        // The scroll bar signals only an actual change of value, so the position is also reported
        // here for the case where the content moved but the value stayed the same.
        reportReadingPosition();
    });
}

// The page takes the height its blocks need now, before a place in it is measured, rather than
// when the scroll area next handles the layout requests its blocks posted.
void HelpTopicView::fitPageToBlocks()
{
    // Heights published since the last layout pass are still waiting in posted layout requests.
    for (QLayout* nested : widget()->findChildren<QLayout*>())
        nested->invalidate();
    // A column shown again keeps the size it was last measured at until told otherwise.
    column_->updateGeometry();
    QLayout* layout = widget()->layout();
    layout->invalidate();
    // The page is never shorter than the visible area: blocks needing 300 points in a 600-point
    // viewport give 600, blocks needing 2400 give 2400.
    const int needed = std::max(layout->sizeHint().height(), viewport()->height());
    if (widget()->height() != needed || widget()->width() != viewport()->width())
        widget()->resize(viewport()->width(), needed);
    // Places the blocks at once, so the caller can read their positions straight away instead of
    // after the next layout pass.
    layout->activate();
}

void HelpTopicView::reportReadingPosition()
{
    std::vector<std::pair<QString, double>> edges;
    edges.reserve(elements_.size());
    for (const auto& [element, target] : elements_)
        edges.emplace_back(target, topEdgeOf(*element));
    // If no element counts as being read, the position the model last recorded stays.
    if (std::optional<QString> position = helpReadingPosition(edges))
        model_.recordReadingPosition(topic_.id, *position);
}

}  // namespace quessel
