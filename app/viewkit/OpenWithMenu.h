#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include <vector>

#include <QMenu>

#include "app/viewkit/OpenWithApplications.h"

namespace quessel {

// A menu of the applications that open a file of `extension` (each by its entry's name, as
// plain text), a divider and "Other…", which picks any application's desktop entry. Listed
// afresh each time the menu opens; the choice is reported as the entry's path.
class OpenWithMenu : public QMenu {
    Q_OBJECT

public:
    using ApplicationLister = std::function<std::vector<DesktopApplication>(const QString& extension)>;

    OpenWithMenu(QString extension, const QString& title,
                 std::function<void(std::filesystem::path application)> openWith, QWidget* parent = nullptr,
                 ApplicationLister lister = applicationsToOpen);

    // Lists the applications again (done when the menu is about to show).
    void rebuild();

    // Asks for an application's desktop entry; nothing when cancelled or not an application.
    static std::optional<std::filesystem::path> chooseApplication(QWidget* parent);

private:
    QString extension_;
    std::function<void(std::filesystem::path)> openWith_;
    ApplicationLister lister_;
};

}  // namespace quessel
