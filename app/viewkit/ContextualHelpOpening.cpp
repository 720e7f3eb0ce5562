/*
 * Keeps one opener for the whole program in a function-local static; installing another replaces
 * it, and an empty one makes clicks do nothing again.
 */
#include "app/viewkit/ContextualHelpOpening.h"

namespace quessel {

namespace {

std::function<void(const QString&)>& installedOpener()
{
    static std::function<void(const QString&)> opener;
    return opener;
}

}  // namespace

void setContextualHelpOpener(std::function<void(const QString& topicId)> opener)
{
    installedOpener() = std::move(opener);
}

void openContextualHelp(const QString& topicId)
{
    if (installedOpener())
        installedOpener()(topicId);
}

}  // namespace quessel
