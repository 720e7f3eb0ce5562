/*
 * Arranges a name, a film-type badge and the "already saved" text inside a button by hand, without
 * a layout object. sizeHint adds up what the three labels ask for, and each resize runs
 * placeParts, which keeps the badge whole and lets suggestionTextWidths divide the rest between
 * the two texts. Size hints and placing scale the same padding and spacing constants through
 * inspectorPixels, so a change to one sum has to be made in the other.
 */
#include "app/inspector/FilmBaseSuggestionRow.h"

#include <algorithm>
#include <cmath>

#include <QLabel>

#include "app/viewkit/ElidedLabel.h"
#include "app/viewkit/FilledBadge.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/PaletteQt.h"
#include "app/viewkit/QuesselStyle.h"

namespace quessel {

namespace {

constexpr double sidePadding = 8;      // ·s, the row's own inset left and right
constexpr double verticalPadding = 2;  // ·s
constexpr double spacing = 6;          // ·s, between the name and the badge, and at least before "already saved"
constexpr double badgeSidePadding = 5; // ·s
constexpr double badgeVerticalPadding = 1;
constexpr double badgeCornerRadius = 4;
constexpr double bodyPoints = 10;

// "Color" or "B&W" on a small rounded box of the button fill.
QLabel* filmTypeBadge(const QString& text)
{
    // Made without a parent, as the text lines are; the row's constructor takes them in with
    // setParent and owns them from then on.
    auto* badge = new FilledBadge(Palette::buttonFill, badgeCornerRadius);
    badge->setText(text);
    badge->setAlignment(Qt::AlignCenter);
    setInspectorFont(*badge, bodyPoints);
    setTextColour(*badge, Palette::textPrimary);
    badge->setContentsMargins(inspectorPixels(badgeSidePadding), inspectorPixels(badgeVerticalPadding),
                              inspectorPixels(badgeSidePadding), inspectorPixels(badgeVerticalPadding));
    return badge;
}

ElidedLabel* textLine(const QString& text, SRGBColor colour)
{
    auto* line = new ElidedLabel(text, Qt::ElideRight);
    setInspectorFont(*line, bodyPoints);
    setTextColour(*line, colour);
    return line;
}

}  // namespace

// With hints of 120 and 60, a room of 200 leaves both whole, while a room of 150 gives 90 and 60,
// as 60 is under the half of 75. Hints of 40 and 90 in 100 give 40 and 60; 120 and 90 in 100 give
// 50 each.
SuggestionTextWidths suggestionTextWidths(double nameWidth, double savedWidth, double room)
{
    // The room comes in negative when the row is narrower than its badge and gaps; as zero it
    // leads to widths of zero for texts that need any.
    room = std::max(0.0, room);
    if (nameWidth + savedWidth <= room)
        return {nameWidth, savedWidth};
    const double half = room / 2;
    // The sum is over the room here, so what remains is less than the name asks for: the name
    // shrinks and is never stretched.
    if (savedWidth <= half)
        return {room - savedWidth, savedWidth};
    if (nameWidth <= half)
        return {nameWidth, room - nameWidth};
    return {half, half};
}

FilmBaseSuggestionRow::FilmBaseSuggestionRow(const QString& name, bool isColor, QWidget* parent)
    : QPushButton(parent)
    , name_(textLine(name, Palette::textPrimary))
    , badge_(filmTypeBadge(isColor ? QStringLiteral("Color") : QStringLiteral("B&W")))
    , saved_(textLine(QStringLiteral("already saved"), Palette::labelText))
{
    setObjectName("filmBaseNameSuggestion");
    setButtonLook(*this, ButtonLookKind::row);
    setRowSelected(*this, false);
    setToolTip("Fill the name field with \"" + name + "\". A base by that name is already saved.");
    setAccessibleName(name + ", already saved");
    name_->setObjectName("suggestionName");
    badge_->setObjectName("suggestionBadge");
    saved_->setObjectName("suggestionAlreadySaved");
    // The casts give the braced list a single element type.
    for (QLabel* part : {static_cast<QLabel*>(name_), badge_, static_cast<QLabel*>(saved_)}) {
        part->setParent(this);
        part->setAttribute(Qt::WA_TransparentForMouseEvents);  // the whole row is the target
    }
    // The height stays at the hint, while the width may shrink down to minimumSizeHint.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The button has no text of its own, so the inherited hint would know nothing of the labels.
QSize FilmBaseSuggestionRow::sizeHint() const
{
    const int width = 2 * inspectorPixels(sidePadding) + name_->sizeHint().width() + inspectorPixels(spacing)
                    + badge_->sizeHint().width() + inspectorPixels(spacing) + saved_->sizeHint().width();
    const int height = std::max({name_->sizeHint().height(), badge_->sizeHint().height(), saved_->sizeHint().height()})
                     + 2 * inspectorPixels(verticalPadding);
    return {width, height};
}

QSize FilmBaseSuggestionRow::minimumSizeHint() const
{
    // The badge and the room around it; the texts give way down to nothing.
    return {2 * inspectorPixels(sidePadding) + 2 * inspectorPixels(spacing) + badge_->sizeHint().width(), sizeHint().height()};
}

void FilmBaseSuggestionRow::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    placeParts();
}

void FilmBaseSuggestionRow::placeParts()
{
    const QRect inside = rect().adjusted(inspectorPixels(sidePadding), 0, -inspectorPixels(sidePadding), 0);
    const QSize badge = badge_->sizeHint();
    // Say the inside is 200 wide, the badge 40 and a gap 6: the room is 148. Hints of 120 and 60
    // then become 88 and 60, the badge starts at 94 and ends at 134, and the saved text begins at
    // 140, one gap further on.
    const double room = inside.width() - badge.width() - 2 * inspectorPixels(spacing);
    const SuggestionTextWidths widths =
        suggestionTextWidths(name_->sizeHint().width(), saved_->sizeHint().width(), room);
    const auto placeCentred = [&](QWidget& part, int x, int width) {
        const int height = part.sizeHint().height();
        part.setGeometry(x, inside.top() + (inside.height() - height) / 2, std::max(0, width), height);
    };
    // Rounded down so that the texts cannot outgrow the room: 75 shared evenly is 37.5 each, which
    // gives 37 and 37, where rounding up would take 76.
    const int nameWidth = int(std::floor(widths.name));
    const int savedWidth = int(std::floor(widths.saved));
    placeCentred(*name_, inside.left(), nameWidth);
    placeCentred(*badge_, inside.left() + nameWidth + inspectorPixels(spacing), badge.width());
    // QRect::right() is the last pixel inside, hence the added one. Placed from the right end, the
    // text leaves spare width between itself and the badge.
    placeCentred(*saved_, inside.right() + 1 - savedWidth, savedWidth);
}

}  // namespace quessel
