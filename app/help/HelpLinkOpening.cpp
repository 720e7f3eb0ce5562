/*
 * Routes a Help link: the model gets the first try, and a link it declines goes to the desktop
 * only when it passes the scheme check.
 */
#include "app/help/HelpLinkOpening.h"

#include "app/help/core/HelpWindowModel.h"

#include "Brisane/platform/Logging.h"

#include <QDesktopServices>
#include <QUrl>

#include <spdlog/spdlog.h>

namespace quessel {

bool isLinkForTheSystem(const QString& link)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https")
        return !url.host().isEmpty();
    return scheme == u"mailto" && !url.path().isEmpty();
}

void openLinkFromHelp(HelpWindowModel* model, const QString& link)
{
    if (model && model->openHelpLink(link))
        return;
    if (!isLinkForTheSystem(link)) {
        brisane::logger(brisane::applicationLogSubsystem, "help")
            ->warn("A Help link that is neither a Help topic nor a web or mail address was not opened: {}",
                   link.toStdString());
        return;
    }
    QDesktopServices::openUrl(QUrl(link.trimmed(), QUrl::StrictMode));
}

}  // namespace quessel
