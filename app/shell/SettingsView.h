#pragma once

#include <array>

#include <QWidget>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QMenuBar;
class QRadioButton;

namespace quessel {

class AppSettings;
class LongEdgeField;

// The content of the Settings window: the text size and the defaults of exporting, each
// control bound to its AppSettings property, so a choice takes effect everywhere at once and
// is stored; there is no Apply button. The option labels of the default export size follow the
// long-edge fields, and the whole form (font 13·s, width 460·s) follows the text size at once.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    explicit SettingsView(AppSettings& settings, QWidget* parent = nullptr);
    ~SettingsView() override;

    // The width of the form at the current text size, in points.
    static int formWidth(double scale);

    QRadioButton& textSizeOption(int index) const { return *textSizeOptions_.at(index); }
    QRadioButton& exportSizeOption(int index) const { return *exportSizeOptions_.at(index); }
    QRadioButton& rawFormatOption(int index) const { return *rawFormatOptions_.at(index); }
    QRadioButton& jpegQualityOption(int index) const { return *jpegQualityOptions_.at(index); }
    QLineEdit& mediumLongEdgeField() const;
    QLineEdit& smallLongEdgeField() const;

private:
    void showSettings();
    void applyTextSize();

    AppSettings& settings_;
    std::array<QRadioButton*, 4> textSizeOptions_{};
    std::array<QRadioButton*, 3> exportSizeOptions_{};
    std::array<QRadioButton*, 2> rawFormatOptions_{};
    std::array<QRadioButton*, 2> jpegQualityOptions_{};
    LongEdgeField* mediumLongEdge_;
    LongEdgeField* smallLongEdge_;
    std::array<QLabel*, 2> notes_{};
};

// The one Settings window of the process: a separate dark window around SettingsView, exactly
// as large as the form where the screen's available area has room for it; where it has not, the
// form scrolls inside the area (DialogContentArea). "Settings…" shows it (made on the first request; afterwards brought back
// from minimised, raised and activated).
class SettingsWindowController {
public:
    static QWidget& show(AppSettings& settings);
    // The window while it exists.
    static QWidget* window();
    // Closes and destroys the window (before the settings it is bound to go).
    static void closeWindow();
};

// "Settings…" (Ctrl+,) in the application menu: shows the Settings window.
void addSettingsMenuItem(QMenuBar& menuBar, AppSettings& settings);

}  // namespace quessel
