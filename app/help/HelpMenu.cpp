#include "app/help/HelpMenu.h"

#include "app/help/HelpLinkOpening.h"
#include "app/help/HelpWindowController.h"

#include "Brisane/platform/Logging.h"

#include <QAction>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

#include <spdlog/spdlog.h>

#ifndef QUESSEL_PRIVACY_POLICY_URL
#define QUESSEL_PRIVACY_POLICY_URL ""
#endif

namespace quessel {

QMenu& helpMenuOf(QMenuBar& menuBar)
{
    if (auto* menu = menuBar.findChild<QMenu*>(QStringLiteral("help-menu"), Qt::FindDirectChildrenOnly))
        return *menu;
    QMenu* menu = menuBar.addMenu(QStringLiteral("&Help"));
    menu->setObjectName(QStringLiteral("help-menu"));
    return *menu;
}

void addHelpMenuItems(QMenuBar& menuBar)
{
    QMenu& menu = helpMenuOf(menuBar);
    QAction* help = menu.addAction(QStringLiteral("Quessel Help"));
    help->setObjectName(QStringLiteral("quessel-help"));
    help->setShortcut(QKeySequence(QStringLiteral("Ctrl+?")));
    help->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(help, &QAction::triggered, help, [] { HelpWindowController::show(std::nullopt); });

    QAction* divider = menu.addSeparator();
    divider->setObjectName(QStringLiteral("help-menu-divider"));

    QAction* privacy = menu.addAction(QStringLiteral("Privacy Policy"));
    privacy->setObjectName(QStringLiteral("privacy-policy"));
    QObject::connect(privacy, &QAction::triggered, privacy, [] { openPrivacyPolicy(privacyPolicyAddress()); });
}

const char* privacyPolicyAddress()
{
    return QUESSEL_PRIVACY_POLICY_URL;
}

void openPrivacyPolicy(const char* address)
{
    const QString link = QString::fromUtf8(address);
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!isLinkForTheSystem(link) || (scheme != u"http" && scheme != u"https")) {
        brisane::logger(brisane::applicationLogSubsystem, "help")
            ->info("Privacy Policy: this build has no valid privacy-policy address");
        return;
    }
    QDesktopServices::openUrl(url);
}

}  // namespace quessel
