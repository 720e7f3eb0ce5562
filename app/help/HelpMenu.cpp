/*
 * Builds the Help and application menus and handles the privacy-policy address. Both menus are
 * looked up by object name before being made, so callers can ask for them in any order and share
 * one instance. The legal items differ only in text, name and document and go through one helper.
 * The privacy address is checked when its item is added and again when it is opened.
 */
#include "app/help/HelpMenu.h"

#include "app/help/HelpLinkOpening.h"
#include "app/help/HelpWindowController.h"
#include "app/help/LicenseAgreementWindow.h"

#include "Brisane/platform/Logging.h"
#include "app/viewkit/LiteralTitle.h"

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
    // Only direct children of the bar count, so a menu nested deeper under the same object name is
    // not taken. The name set below is what a second call finds.
    if (auto* menu = menuBar.findChild<QMenu*>(QStringLiteral("help-menu"), Qt::FindDirectChildrenOnly))
        return *menu;
    QMenu* menu = menuBar.addMenu(QStringLiteral("&Help"));
    menu->setObjectName(QStringLiteral("help-menu"));
    menu->setToolTipsVisible(true);  // a disabled item says why
    return *menu;
}

QMenu& applicationMenuOf(QMenuBar& menuBar)
{
    if (auto* menu = menuBar.findChild<QMenu*>(QStringLiteral("application-menu"), Qt::FindDirectChildrenOnly))
        return *menu;
    // The bar is given as parent because insertMenu does not take ownership; it also makes the
    // menu a direct child, which the lookup above needs.
    auto* menu = new QMenu(QStringLiteral("Quessel"), &menuBar);
    menu->setObjectName(QStringLiteral("application-menu"));
    const QList<QAction*> menus = menuBar.actions();
    // A null action makes insertMenu append, so an empty bar works too.
    menuBar.insertMenu(menus.isEmpty() ? nullptr : menus.first(), menu);
    return *menu;
}

namespace {

QAction* addLegalItem(QMenu& menu, const QString& text, const char* name, LicenseWindowSupport::Document document)
{
    QAction* action = menu.addAction(literalTitle(text));
    action->setObjectName(QString::fromLatin1(name));
    // The action is also the context object, so the connection ends with it. The document is
    // captured by value because the parameter is gone by the time of the click.
    QObject::connect(action, &QAction::triggered, action,
                     [document] { LicenseWindowController::showLegalDocument(document); });
    return action;
}

}  // namespace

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
    addLegalItem(menu, QStringLiteral("License Agreement"), "license-agreement",
                 LicenseWindowSupport::Document::licenseAgreement);
    addLegalItem(menu, QStringLiteral("Acknowledgments"), "acknowledgments",
                 LicenseWindowSupport::Document::acknowledgments);

    addPrivacyPolicyItem(menu, privacyPolicyAddress());

    addLegalItem(applicationMenuOf(menuBar), QStringLiteral("Licenses and other information\u2026"),
                 "licenses-and-other-information", LicenseWindowSupport::Document::licenseAgreement);
}

const char* privacyPolicyAddress()
{
    return QUESSEL_PRIVACY_POLICY_URL;
}

bool isPrivacyPolicyAddress(const char* address)
{
    const QString link = QString::fromUtf8(address);
    const QString scheme = QUrl(link, QUrl::StrictMode).scheme().toLower();
    return isLinkForTheSystem(link) && (scheme == u"http" || scheme == u"https");
}

void openPrivacyPolicy(const char* address)
{
    if (!isPrivacyPolicyAddress(address)) {
        brisane::logger(brisane::applicationLogSubsystem, "help")
            ->info("Privacy Policy: this build has no valid privacy-policy address");
        return;
    }
    QDesktopServices::openUrl(QUrl(QString::fromUtf8(address), QUrl::StrictMode));
}

QAction* addPrivacyPolicyItem(QMenu& menu, const char* address)
{
    QAction* privacy = menu.addAction(QStringLiteral("Privacy Policy"));
    privacy->setObjectName(QStringLiteral("privacy-policy"));
    if (!isPrivacyPolicyAddress(address)) {
        privacy->setEnabled(false);
        // The tooltip appears only in a menu with visible tooltips, which helpMenuOf turns on.
        privacy->setToolTip(QStringLiteral("This build of Quessel has no privacy policy address to open"));
        return privacy;
    }
    // Keeps its own copy, as the caller's pointer need not outlive this call. The bytes made again
    // at each click last until openPrivacyPolicy returns.
    const QString kept = QString::fromUtf8(address);
    QObject::connect(privacy, &QAction::triggered, privacy,
                     [kept] { openPrivacyPolicy(kept.toUtf8().constData()); });
    return privacy;
}

}  // namespace quessel
