/*
 * Builds the settings form, keeps it in step with AppSettings, and manages the one window around
 * it. A click or a finished edit writes to the settings object, whose change signals lead back to
 * showSettings or applyTextSize, and these read the stored values again. The controls therefore
 * hold no state of their own beyond text still being typed. The form and the menu item keep
 * references to the settings, so that object must outlive both.
 */
#include "app/shell/SettingsView.h"

#include <cmath>
#include <functional>

#include <QAction>
#include <QButtonGroup>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/help/HelpMenu.h"
#include "app/viewkit/ControlFonts.h"
#include "app/viewkit/ControlMetrics.h"
#include "app/viewkit/DialogContentArea.h"
#include "app/viewkit/LiteralTitle.h"
#include "app/shell/LongEdgeText.h"
#include "app/viewkit/PaletteQt.h"
#include "app/viewkit/WindowForward.h"
#include "app/workspace/persistence/AppSettings.h"
#include "app/viewkit/WrappedLabel.h"

namespace quessel {

namespace {

// Sizes at text scale 1; applyTextSize and formWidth multiply them by the current scale.
constexpr double formFontSize = 13;
constexpr double noteFontSize = 10;
constexpr double formBaseWidth = 460;
constexpr double fieldBaseWidth = 80;

// Rounds to the nearest whole number instead of cutting off: 80 at a scale of 1.17 is 93.6 and
// gives 94, not 93.
int scaled(double points, double scale)
{
    return static_cast<int>(std::lround(points * scale));
}

// The order in these four arrays is shared with the button arrays and the label lists in the
// constructor: one index names the value, its button and its text. With tiff16 at index 1, for
// example, the second raw format button must carry the TIFF label. Reorder or extend them
// together.
constexpr std::array textSizeSteps{TextSizeStep::small, TextSizeStep::medium, TextSizeStep::large,
                                   TextSizeStep::extraLarge};
constexpr std::array exportSizePresets{ExportSizePreset::full, ExportSizePreset::medium, ExportSizePreset::small};
constexpr std::array rawFormats{RawExportFormat::jpegMaximum, RawExportFormat::tiff16};
constexpr std::array jpegQualities{JPEGQualityTier::high, JPEGQualityTier::maximum};

// The position doubles as the button index, so a value missing from the list gives 0: the first
// button is checked and the index stays in range.
template <typename Value, std::size_t count>
int indexOf(const std::array<Value, count>& values, Value value)
{
    for (std::size_t index = 0; index < count; ++index)
        if (values[index] == value)
            return static_cast<int>(index);
    return 0;
}

// A row of radio buttons, one per option, that writes the chosen option's value.
template <typename Value, std::size_t count>
QWidget* radioRow(std::array<QRadioButton*, count>& buttons, const std::array<Value, count>& values,
                  const std::array<const char*, count>& texts, const QString& help,
                  std::function<void(Value)> write, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setToolTip(help);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* group = new QButtonGroup(row);
    for (std::size_t index = 0; index < count; ++index) {
        buttons[index] = new QRadioButton(literalTitle(QString::fromUtf8(texts[index])), row);
        buttons[index]->setToolTip(help);
        // The id is the array index, which the click handler below uses to find the value again.
        group->addButton(buttons[index], static_cast<int>(index));
        layout->addWidget(buttons[index]);
    }
    // idClicked reports clicks, not setChecked, so showing stored values never writes them back.
    // The values and the writer are captured by copy because the handler outlives this call.
    QObject::connect(group, &QButtonGroup::idClicked, row,
                     [values, write](int id) { write(values[static_cast<std::size_t>(id)]); });
    return row;
}

// Only the text colour is set here; the smaller font comes from applyTextSize, as it changes with
// the scale.
QLabel* noteLabel(const QString& text, QWidget* parent)
{
    auto* note = new WrappedLabel(text, parent);
    QPalette palette = note->palette();
    palette.setColor(QPalette::WindowText, toQColor(Palette::textSecondary));
    note->setPalette(palette);
    return note;
}

// QPointer turns null by itself when the window is destroyed, so no caller can meet a stale
// pointer after the user closed it. Returned by reference so that show can store a new window in
// it.
QPointer<QWidget>& settingsWindow()
{
    static QPointer<QWidget> window;
    return window;
}

}  // namespace

// A number field bound to one long edge of the settings: it shows the stored value in the
// field's locale and writes what was typed when editing ends (Return or leaving the field);
// text that is not a whole number changes nothing and the stored value shows again.
class LongEdgeField : public QLineEdit {
public:
    LongEdgeField(std::function<std::int64_t()> read, std::function<void(std::int64_t)> write, QWidget* parent)
        : QLineEdit(parent)
        , read_(std::move(read))
        , write_(std::move(write))
    {
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        connect(this, &QLineEdit::editingFinished, this, &LongEdgeField::commit);
        showStored();
    }

    // setText does not emit editingFinished, so calling this from commit does not start another
    // commit.
    void showStored() { setText(formatLongEdge(read_(), locale())); }

protected:
    void changeEvent(QEvent* event) override
    {
        // The stored number is formatted anew for the new locale; text typed but not yet committed
        // is replaced.
        QLineEdit::changeEvent(event);
        if (event->type() == QEvent::LocaleChange)
            showStored();
    }

private:
    void commit()
    {
        if (const std::optional<std::int64_t> pixels = parseLongEdge(text(), locale()))
            write_(*pixels);
        // Needed after a successful write too: Return leaves the focus in the field, and
        // showSettings passes over a field with focus. Reading back also shows the value the
        // settings really hold, should it differ from the typed one.
        showStored();
    }

    std::function<std::int64_t()> read_;
    std::function<void(std::int64_t)> write_;
};

SettingsView::SettingsView(AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , settings_(settings)
{
    setObjectName(QStringLiteral("settings-view"));
    auto* layout = new QVBoxLayout(this);

    auto* textSection = new QGroupBox(tr("Text Size"), this);
    auto* textForm = new QFormLayout(textSection);
    textForm->addRow(tr("Text size"),
                     radioRow<TextSizeStep, 4>(
                         textSizeOptions_, textSizeSteps, {"Small", "Medium", "Large", "Extra Large"},
                         tr("Choose the text and control size used throughout Quessel"),
                         [&settings](TextSizeStep step) { settings.setTextSize(step); }, textSection));
    notes_[0] = noteLabel(tr("Scales text and controls throughout the app. Small now equals the former Large size."),
                          textSection);
    textForm->addRow(notes_[0]);
    layout->addWidget(textSection);

    auto* exportSection = new QGroupBox(tr("Export"), this);
    auto* exportForm = new QFormLayout(exportSection);
    // The three empty texts are filled by showSettings, because these labels depend on the long
    // edges and must be rebuilt when those change.
    exportForm->addRow(tr("Default export size"),
                       radioRow<ExportSizePreset, 3>(
                           exportSizeOptions_, exportSizePresets, {"", "", ""},
                           tr("Seeds the size in the export dialog the first time it opens; after that it reopens "
                              "with whatever you last used"),
                           [&settings](ExportSizePreset preset) { settings.setExportDefaultSize(preset); },
                           exportSection));
    mediumLongEdge_ = new LongEdgeField([&settings] { return settings.exportMediumLongEdge(); },
                                        [&settings](std::int64_t pixels) { settings.setExportMediumLongEdge(pixels); },
                                        exportSection);
    mediumLongEdge_->setObjectName(QStringLiteral("medium-long-edge"));
    mediumLongEdge_->setToolTip(tr("Set the long edge, in pixels, for Medium exports"));
    exportForm->addRow(tr("Medium long edge"), mediumLongEdge_);
    smallLongEdge_ = new LongEdgeField([&settings] { return settings.exportSmallLongEdge(); },
                                       [&settings](std::int64_t pixels) { settings.setExportSmallLongEdge(pixels); },
                                       exportSection);
    smallLongEdge_->setObjectName(QStringLiteral("small-long-edge"));
    smallLongEdge_->setToolTip(tr("Set the long edge, in pixels, for Small exports"));
    exportForm->addRow(tr("Small long edge"), smallLongEdge_);
    exportForm->addRow(tr("RAW originals at full size"),
                       radioRow<RawExportFormat, 2>(
                           rawFormatOptions_, rawFormats, {"JPEG (maximum quality)", "16-bit TIFF master"},
                           tr("Choose the full-size format used for camera RAW originals"),
                           [&settings](RawExportFormat format) { settings.setExportRawFormat(format); },
                           exportSection));
    exportForm->addRow(tr("JPEG originals at full size"),
                       radioRow<JPEGQualityTier, 2>(
                           jpegQualityOptions_, jpegQualities, {"High (92)", "Maximum (100)"},
                           tr("Choose the JPEG quality used for full-size JPEG originals"),
                           [&settings](JPEGQualityTier tier) { settings.setExportJPEGQuality(tier); },
                           exportSection));
    notes_[1] = noteLabel(tr("\"Open Positive With\u2026\" always hands editors a 16-bit TIFF regardless of these "
                             "choices. Resized exports are JPEG quality 92."),
                          exportSection);
    exportForm->addRow(notes_[1]);
    layout->addWidget(exportSection);

    // One slot refreshes everything for any export change. The text size has its own slot, since
    // it also alters fonts and widths.
    for (AppSettings* source = &settings; auto signal : {&AppSettings::exportDefaultSizeChanged,
                                                         &AppSettings::exportMediumLongEdgeChanged,
                                                         &AppSettings::exportSmallLongEdgeChanged,
                                                         &AppSettings::exportRawFormatChanged,
                                                         &AppSettings::exportJPEGQualityChanged})
        connect(source, signal, this, &SettingsView::showSettings);
    connect(&settings, &AppSettings::textSizeChanged, this, &SettingsView::applyTextSize);
    // Connecting shows nothing by itself, so both run once here. They must stay last: they use the
    // buttons, fields and notes created above without checking for null.
    showSettings();
    applyTextSize();
}

SettingsView::~SettingsView() = default;

int SettingsView::formWidth(double scale)
{
    return scaled(formBaseWidth, scale);
}

QLineEdit& SettingsView::mediumLongEdgeField() const
{
    return *mediumLongEdge_;
}

QLineEdit& SettingsView::smallLongEdgeField() const
{
    return *smallLongEdge_;
}

void SettingsView::showSettings()
{
    // Checking one button unchecks the others in its exclusive group, so the old choice needs no
    // clearing.
    textSizeOptions_[static_cast<std::size_t>(indexOf(textSizeSteps, settings_.textSize()))]->setChecked(true);
    for (std::size_t index = 0; index < exportSizePresets.size(); ++index)
        exportSizeOptions_[index]->setText(QString::fromStdString(settings_.exportSizePresetLabel(exportSizePresets[index])));
    exportSizeOptions_[static_cast<std::size_t>(indexOf(exportSizePresets, settings_.exportDefaultSize()))]->setChecked(true);
    rawFormatOptions_[static_cast<std::size_t>(indexOf(rawFormats, settings_.exportRawFormat()))]->setChecked(true);
    jpegQualityOptions_[static_cast<std::size_t>(indexOf(jpegQualities, settings_.exportJPEGQuality()))]->setChecked(true);
    // A field with focus may hold a half-typed number, which a change elsewhere must not
    // overwrite; its own commit shows the stored value later.
    for (LongEdgeField* field : {mediumLongEdge_, smallLongEdge_})
        if (!field->hasFocus())
            field->showStored();
}

void SettingsView::applyTextSize()
{
    const double scale = textSizeScale(settings_.textSize());
    // textSizeChanged reaches only this slot, so the checked button is updated here as well as in
    // showSettings.
    textSizeOptions_[static_cast<std::size_t>(indexOf(textSizeSteps, settings_.textSize()))]->setChecked(true);
    // Computed from the application font and the base size, not from the current font, so repeated
    // changes do not add up: at scale 1.2 the form gets 15.6 and the notes 12, and back at 1 they
    // are 13 and 10 again.
    setFont(fontOfLogicalSize(QGuiApplication::font(), formFontSize * scale, this));
    // Notes need a font of their own, as they would otherwise inherit the larger one of the form.
    for (QLabel* note : notes_)
        note->setFont(fontOfLogicalSize(QGuiApplication::font(), noteFontSize * scale, note));
    for (LongEdgeField* field : {mediumLongEdge_, smallLongEdge_})
        field->setFixedWidth(scaled(fieldBaseWidth, scale));
    setFixedWidth(formWidth(scale));
    // Lets the surrounding window follow the new form size. During construction without a parent,
    // window() is the view itself and there is nothing to adjust.
    if (QWidget* shown = window(); shown != this)
        shown->adjustSize();
}

// The settings are bound only when the window is made; while it exists, a further call just brings
// it forward. The returned reference is good only until the window is closed.
QWidget& SettingsWindowController::show(AppSettings& settings)
{
    QPointer<QWidget>& window = settingsWindow();
    if (!window) {
        window = new QWidget(nullptr, Qt::Window);
        window->setObjectName(QStringLiteral("settings-window"));
        window->setWindowTitle(QObject::tr("Settings"));
        // Closing destroys the window, so the next request builds a new one from the values stored
        // then.
        window->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSizeConstraint(QLayout::SetFixedSize);  // exactly as large as the form
        // The form scrolls where it is taller or wider than the screen's available area.
        auto* content = new DialogContentArea(window);
        content->column().addWidget(new SettingsView(settings));
        layout->addWidget(content);
    }
    bringWindowForward(*window);
    return *window;
}

QWidget* SettingsWindowController::window()
{
    return settingsWindow();
}

void SettingsWindowController::closeWindow()
{
    // Deleted directly, since close() would only schedule the deletion for the event loop, and the
    // form could then outlive the settings it refers to. With no window open, nothing happens.
    if (QWidget* window = settingsWindow())
        delete window;
}

void addSettingsMenuItem(QMenuBar& menuBar, AppSettings& settings)
{
    QMenu& menu = applicationMenuOf(menuBar);
    menu.addSeparator();
    QAction* item = menu.addAction(QObject::tr("Settings\u2026"));
    item->setObjectName(QStringLiteral("settings"));
    item->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    // The shortcut also works while another window of the program is active, not just the one with
    // this menu bar.
    item->setShortcutContext(Qt::ApplicationShortcut);
    // Without this, Qt on macOS may recognise the item by its text and move it to another place in
    // the menus.
    item->setMenuRole(QAction::NoRole);
    QObject::connect(item, &QAction::triggered, item, [&settings] { SettingsWindowController::show(settings); });
}

}  // namespace quessel
