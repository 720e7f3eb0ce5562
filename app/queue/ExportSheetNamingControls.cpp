/*
 * Lets the user edit the name pattern, counter width and date style, with the sheet state holding
 * the values. User actions write to the state and refresh() copies the state back into the
 * widgets, so a token added by a button shows in the field only once refresh() has run.
 * setTextSize() rescales the block and ends in a refresh, which is also how the constructor fills
 * the widgets for the first time.
 */
#include "app/queue/ExportSheetNamingControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

#include "app/queue/ExportItemsSheetState.h"
#include "app/queue/ExportSegmentRow.h"
#include "app/queue/ExportSheetText.h"
#include "app/viewkit/ControlMetrics.h"
#include "app/viewkit/LiteralTitle.h"

namespace quessel {

namespace {

// Positions match the titles given to the counter width row, and the chosen index reads this array
// directly. The titles, this list and the loop bound in refresh() have to change together.
constexpr std::int64_t counterWidths[] = {2, 3, 4, 5};
constexpr ExportDateFormat dateStyles[] = {ExportDateFormat::isoHyphens, ExportDateFormat::compact,
                                           ExportDateFormat::underscores};

int rounded(double points)
{
    return static_cast<int>(std::lround(points));
}

std::vector<QString> dateStyleTitles(std::chrono::system_clock::time_point today)
{
    // Built in the order of dateStyles, so a segment's index is also the index of its style.
    std::vector<QString> titles;
    for (ExportDateFormat style : dateStyles)
        titles.push_back(QString::fromStdString(exportDateString(style, today)));
    return titles;
}

QPushButton* tokenButton(const char* token, const char* tooltip)
{
    auto* button = new QPushButton(literalTitle(QString::fromUtf8(token)));
    // Cuts off the braces, so "{name}" gives "export-token-name".
    button->setObjectName(QStringLiteral("export-token-") + QString::fromUtf8(token).mid(1).chopped(1));
    button->setToolTip(QString::fromUtf8(tooltip));
    return button;
}

QHBoxLayout* row(QWidget* host)
{
    // Passing the host installs the layout on it, so widgets added later become the host's
    // children.
    auto* layout = new QHBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

}  // namespace

ExportSheetNamingControls::ExportSheetNamingControls(ExportItemsSheetState& state, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , label_(new QLabel(QStringLiteral("Name")))
    , pattern_(new QLineEdit)
    , name_(tokenButton("{name}", "Insert the image's own name"))
    , counter_(tokenButton("{counter}", "Insert a counter that runs 1\u2026N down the list as you see it"))
    , date_(tokenButton("{date}", "Insert the export run's date"))
    , counterWidth_(new ExportSegmentRow("Counter width", {"2", "3", "4", "5"}, false,
                                         {"Counter width, 2 digits", "Counter width, 3 digits",
                                          "Counter width, 4 digits", "Counter width, 5 digits"}))
    , dateStyle_(new ExportSegmentRow("Date format", dateStyleTitles(state.now()), false))
{
    setObjectName("export-naming");
    setSheetTextColour(*label_, Palette::textSecondary);
    pattern_->setObjectName("export-pattern");
    pattern_->setPlaceholderText(QStringLiteral("{name}_positive"));
    pattern_->setToolTip(QStringLiteral(
        "Literal text plus the tokens {name}, {counter} and {date}; the file extension is added for you"));
    counterWidth_->setObjectName("export-counter-width");
    counterWidth_->setToolTip(QStringLiteral(
        "Set the counter's fixed length: 4 writes 0001, 0002, 0003, so the files sort correctly"));
    dateStyle_->setObjectName("export-date-style");
    dateStyle_->setToolTip(QStringLiteral("Choose how {date} is written"));

    auto* nameRow = new QWidget;
    QHBoxLayout* nameLayout = row(nameRow);
    nameLayout->addWidget(label_);
    nameLayout->addWidget(pattern_, 1);
    auto* counterRow = new QWidget;
    QHBoxLayout* counterLayout = row(counterRow);
    counterLayout->addWidget(name_);
    counterLayout->addWidget(counter_);
    counterLayout->addWidget(counterWidth_);
    counterLayout->addStretch(1);
    auto* dateRow = new QWidget;
    QHBoxLayout* dateLayout = row(dateRow);
    dateLayout->addWidget(date_);
    dateLayout->addWidget(dateStyle_);
    dateLayout->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(nameRow);
    layout->addWidget(counterRow);
    layout->addWidget(dateRow);

    // textEdited fires for typing but not for setText(), so refresh() cannot send its own text
    // back to the state.
    connect(pattern_, &QLineEdit::textEdited, this, [this](const QString& text) { state_.setPattern(text.toStdString()); });
    connect(name_, &QPushButton::clicked, this, [this] { state_.appendToken("{name}"); });
    connect(counter_, &QPushButton::clicked, this, [this] { state_.appendToken("{counter}"); });
    connect(date_, &QPushButton::clicked, this, [this] { state_.appendToken("{date}"); });
    connect(counterWidth_, &ExportSegmentRow::chosen, this,
            [this](int index) { state_.setCounterWidth(counterWidths[index]); });
    connect(dateStyle_, &ExportSegmentRow::chosen, this, [this](int index) { state_.setDateFormat(dateStyles[index]); });
    // Comes last because it walks the layouts built above.
    setTextSize(TextSizeStep::small);
}

void ExportSheetNamingControls::setTextSize(TextSizeStep step)
{
    const double s = textSizeScale(step);
    setSheetFont(*label_, 10 * s);
    counterWidth_->setTextSize(step);
    dateStyle_->setTextSize(step);
    // The casts here and below hold because the constructor installs a vertical layout and row()
    // gives each line a horizontal one.
    static_cast<QVBoxLayout*>(layout())->setSpacing(rounded(6 * s));
    for (int index = 0; index < layout()->count(); ++index) {
        QWidget* line = layout()->itemAt(index)->widget();
        // The pattern line is index 0 and gets the wider gap. At a scale of 1.25 its gap is 10,
        // while the 7.5 of the other lines rounds to 8.
        if (line && line->layout())
            static_cast<QHBoxLayout*>(line->layout())->setSpacing(rounded((index == 0 ? 8 : 6) * s));
    }
    refresh();
}

void ExportSheetNamingControls::refresh()
{
    const QString pattern = QString::fromStdString(state_.pattern());
    // setText() moves the cursor to the end, so it is skipped when the text already matches, and
    // typing in the middle of the pattern is not disturbed.
    if (pattern_->text() != pattern)
        pattern_->setText(pattern);
    // Stays -1 for a width that has no segment, which leaves the row with nothing selected. Width
    // 4 gives index 2.
    int width = -1;
    for (int index = 0; index < 4; ++index) {
        if (counterWidths[index] == state_.counterWidth())
            width = index;
    }
    counterWidth_->setSelectedIndex(width);
    // The time is read on each refresh, so the titles move on once the day has changed.
    dateStyle_->setTitles(dateStyleTitles(state_.now()));
    for (int index = 0; index < 3; ++index) {
        if (dateStyles[index] == state_.dateFormat())
            dateStyle_->setSelectedIndex(index);
    }
}

}  // namespace quessel
