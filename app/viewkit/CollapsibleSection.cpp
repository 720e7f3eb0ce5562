/*
 * Builds inspector sections that fold their content under a header button, and the boxed panel for
 * a tool's controls. A bound section asks its owner for the open state through readExpanded, hands
 * a flip to writeExpanded, and brings its widgets into line in follow(). CollapsibleSection
 * supplies both functions and sends them through binding(), which picks one of two session flags
 * held in memory or the stored preference. When the state changes other than through toggle(),
 * follow() has to be called for the widgets to show it.
 */
#include "app/viewkit/CollapsibleSection.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTransform>

#include "app/viewkit/ContextualHelpButton.h"
#include "app/viewkit/InspectorContext.h"
#include "app/viewkit/InspectorExpansionKeys.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/InspectorSectionExpansion.h"
#include "app/viewkit/LiteralTitle.h"
#include "app/viewkit/Palette.h"
#include "app/viewkit/PaletteQt.h"
#include "app/viewkit/QuesselStyle.h"
#include "app/viewkit/SymbolTint.h"
#include "app/workspace/persistence/PreferencesStore.h"

namespace quessel {

namespace {

// The chevron points right while closed and down while open; the style draws it in the
// header's symbol colour.
QIcon chevron(bool open)
{
    const QIcon right = symbolIcon(QStringLiteral(":/icons/chevron-right.svg"));
    if (!open)
        return right;
    // The open chevron is the closed one turned a quarter clockwise. Turning gives a plain pixmap,
    // so the new icon goes through asSymbol to be drawn in the symbol colour as well.
    return asSymbol(QIcon(right.pixmap(64, 64).transformed(QTransform().rotate(90), Qt::SmoothTransformation)));
}

std::string storedKey(const std::string& key)
{
    return std::string(inspectorSectionExpansionKeyPrefix) + key;
}

}  // namespace

// The header's text comes from title_, not from the parameter, which has been moved from by then;
// this relies on title_ being declared before header_. `content` must not be null. follow() is not
// called here because the owner's functions are not set yet, so the header has no chevron or
// tooltip until the owner calls it.
BoundCollapsibleSection::BoundCollapsibleSection(QString title, QWidget* content, QWidget* accessory, QWidget* parent)
    : QWidget(parent)
    , title_(std::move(title))
    , header_(new QPushButton(literalTitle(title_)))
    , content_(content)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->addWidget(header_, 1);
    if (accessory)
        headerRow->addWidget(accessory);
    column->addLayout(headerRow);
    column->addWidget(content_);

    // A flat row, selected while open: the title rests grey 181 and the chevron 172, both
    // brightening while the row is emphasised.
    setButtonLook(*header_, ButtonLookKind::row);
    setRestingForeground(*header_, Palette::textSecondary);
    setSymbolRestingForeground(*header_, Palette::textTertiary);
    setInspectorFont(*header_, 10, true);
    // Read back after setInspectorFont, so the letter spacing is added to the size and weight set
    // there.
    QFont font = header_->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    header_->setFont(font);
    const int chevronSide = int(std::lround(10 * inspectorScale()));
    header_->setIconSize(QSize(chevronSide, chevronSide));
    connect(header_, &QPushButton::clicked, this, &BoundCollapsibleSection::toggle);
}

bool BoundCollapsibleSection::isExpanded() const
{
    return readExpanded ? readExpanded() : shownExpanded_;
}

void BoundCollapsibleSection::toggle()
{
    const bool open = !isExpanded();
    // When the owner keeps the state, shownExpanded_ is left alone here, so that follow() can see
    // that the state differs from what is shown.
    if (writeExpanded)
        writeExpanded(open);
    else
        shownExpanded_ = open;
    follow();
}

void BoundCollapsibleSection::follow()
{
    const bool open = isExpanded();
    // Skips the work when the shown state is already right. The first call must get past this:
    // shownExpanded_ starts out false, so a section that begins closed would otherwise keep its
    // content visible and its header without an icon.
    if (followedOnce_ && open == shownExpanded_)
        return;
    followedOnce_ = true;
    shownExpanded_ = open;
    content_->setVisible(open);
    header_->setIcon(chevron(open));
    setRowSelected(*header_, open);
    header_->setToolTip((open ? "Collapse the " : "Expand the ") + title_ + " controls");
    header_->setAccessibleName((open ? "Collapse " : "Expand ") + title_);
}

// `defaults` is held by reference and must outlive the section. `context` may be null, and the
// QPointer becomes null if the context is destroyed first; in both cases the stored state applies.
CollapsibleSection::CollapsibleSection(QString title, std::string key, QWidget* content, PreferencesStore& defaults,
                                       InspectorContext* context, QWidget* accessory, QWidget* parent)
    : BoundCollapsibleSection(std::move(title), content, accessory, parent)
    , key_(std::move(key))
    , defaults_(defaults)
    , context_(context)
{
    // The binding is looked up at each call, not captured once, so a tool starting or ending
    // switches the source of the state without these functions being set again.
    readExpanded = [this] {
        switch (binding()) {
        case Binding::detailSession:
            return detailSessionExpanded_;
        case Binding::sessionOpen:
            return sessionOpenExpanded_;
        case Binding::stored:
            break;
        }
        return storedExpanded();
    };
    writeExpanded = [this](bool open) {
        switch (binding()) {
        case Binding::detailSession:
            detailSessionExpanded_ = open;
            return;
        case Binding::sessionOpen:
            sessionOpenExpanded_ = open;
            return;
        case Binding::stored:
            defaults_.set(storedKey(key_), open);
            return;
        }
    };
    if (context_) {
        // Runs when the flag goes on and when it goes off. At the end of a detail session
        // binding() no longer picks this flag, so follow() returns the section to its stored state
        // or to the one the tool opens.
        connect(context_, &InspectorContext::detailSessionCollapseChanged, this, [this] {
            detailSessionExpanded_ = false;
            follow();
        });
        // Each section with a context sets its flag here, whichever key is named; binding() reads
        // it only in the section whose key matches.
        connect(context_, &InspectorContext::sessionOpenSectionKeyChanged, this, [this] {
            sessionOpenExpanded_ = true;
            follow();
        });
    }
    // Comes last, since it reads the state through the functions set above.
    follow();
}

bool CollapsibleSection::isOpenByDefault(const std::string& key)
{
    return key == inspectorKeys::histogram;
}

bool CollapsibleSection::storedExpanded() const
{
    // The default counts only while nothing is stored: the histogram section starts open, but once
    // the user has closed it the stored false wins.
    return defaults_.flag(storedKey(key_)).value_or(isOpenByDefault(key_));
}

void CollapsibleSection::setSessionStates(SessionStates states)
{
    // Both flags are replaced, but follow() shows a change only if binding() picks one of them
    // now; the other waits until its session applies.
    detailSessionExpanded_ = states.detailSession;
    sessionOpenExpanded_ = states.sessionOpen;
    follow();
}

CollapsibleSection::Binding CollapsibleSection::binding() const
{
    // The detail session is asked first, so while it is active even the section named by the
    // context uses the flag that starts closed.
    if (context_ && context_->detailSessionCollapse())
        return Binding::detailSession;
    if (context_ && context_->sessionOpenSectionKey() == key_)
        return Binding::sessionOpen;
    return Binding::stored;
}

InlineToolBlock::InlineToolBlock(QString title, std::optional<QString> helpTopicID, QWidget* content, QWidget* parent)
    : QWidget(parent)
{
    const double s = inspectorScale();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The block paints the header's band itself, inside its outline (paintEvent).
    auto* header = new QWidget;
    header->setObjectName("inlineToolBlockHeader");
    // Kept because paintEvent takes the band's height from this widget's geometry.
    header_ = header;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(int(std::lround(10 * s)), int(std::lround(7 * s)), int(std::lround(10 * s)),
                                  int(std::lround(7 * s)));
    auto* titleLabel = new QLabel(title);
    setInspectorFont(*titleLabel, 10, true);
    QPalette text = titleLabel->palette();
    text.setColor(QPalette::WindowText, toQColor(Palette::textSecondary));
    titleLabel->setPalette(text);
    headerRow->addWidget(titleLabel);
    headerRow->addStretch(1);
    // Without a topic helpButton_ stays null, so callers of helpButton() have to allow for that.
    if (helpTopicID) {
        helpButton_ = new ContextualHelpButton(*helpTopicID, "Help with " + title.toLower());
        headerRow->addWidget(helpButton_);
    }
    column->addWidget(header);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(int(std::lround(10 * s)), int(std::lround(10 * s)), int(std::lround(10 * s)),
                             int(std::lround(10 * s)));
    body->setSpacing(int(std::lround(8 * s)));
    body->addWidget(content);
    column->addLayout(body);
}

void InlineToolBlock::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Half a pixel in on each side, so the outline, 1 wide and centred on this path, stays within
    // the widget and is not cut off at its edges.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    // The header's band and the content's ground within the rounded shape, the outline over both.
    QPainterPath band;
    // QRect::bottom() is the last row inside the rectangle, hence the 1: a header 30 high at the
    // top has its bottom at 29 and gets a band 30 high.
    band.addRect(QRectF(0, 0, width(), header_->geometry().bottom() + 1));
    // Cutting the rounded shape with the band gives the header rounded top corners and a straight
    // lower edge, and the rest of the shape is left for the content's ground.
    painter.fillPath(shape.intersected(band), toQColor(Palette::panelSurface));
    painter.fillPath(shape.subtracted(band), toQColor(Palette::raisedBackground));
    QColor outline = toQColor(Palette::outline);
    outline.setAlphaF(0.5f);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(shape);
}

}  // namespace quessel
