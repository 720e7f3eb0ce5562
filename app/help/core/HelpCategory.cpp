/*
 * Maps help categories to their raw text and their display title, and finds a category from a raw
 * text or a topic id. The lookup by raw text runs toString over allHelpCategories, so both
 * directions share one set of strings and cannot drift apart. Topic ids are matched against a
 * small table with a fallback.
 */
#include "app/help/core/HelpCategory.h"

namespace quessel {

QString toString(HelpCategory category)
{
    switch (category) {
    case HelpCategory::gettingStarted: return QStringLiteral("getting-started");
    case HelpCategory::lessons: return QStringLiteral("lessons");
    case HelpCategory::reference: return QStringLiteral("reference");
    case HelpCategory::troubleshooting: return QStringLiteral("troubleshooting");
    case HelpCategory::resources: return QStringLiteral("resources");
    }
    // Reached only by a value outside the enumerators. With no default case, a compiler can warn
    // when a new category lacks a string.
    return {};
}

QString helpCategoryTitle(HelpCategory category)
{
    switch (category) {
    case HelpCategory::gettingStarted: return QStringLiteral("Getting Started");
    case HelpCategory::lessons: return QStringLiteral("Practical Lessons");
    case HelpCategory::reference: return QStringLiteral("Tools and Controls");
    case HelpCategory::troubleshooting: return QStringLiteral("Troubleshooting");
    case HelpCategory::resources: return QStringLiteral("Shortcuts and Glossary");
    }
    return {};
}

std::optional<HelpCategory> helpCategoryFromString(const QString& rawValue)
{
    // A category left out of allHelpCategories would never be found here, even if toString knew
    // it.
    for (HelpCategory category : allHelpCategories) {
        if (toString(category) == rawValue)
            return category;
    }
    return std::nullopt;
}

HelpCategory defaultHelpCategory(const QString& topicId)
{
    struct Default {
        const char* topicId;
        HelpCategory category;
    };
    static constexpr Default defaults[] = {
        {"help-home", HelpCategory::gettingStarted},
        {"getting-started", HelpCategory::gettingStarted},
        {"converting-negatives", HelpCategory::gettingStarted},
        {"film-types-and-profiles", HelpCategory::reference},
        {"tone-color-denoise", HelpCategory::reference},
        {"tone-curve", HelpCategory::reference},
        {"acknowledgments", HelpCategory::resources},
        {"editing-shortcuts-glossary", HelpCategory::resources},
        {"portrait-troubleshooting", HelpCategory::troubleshooting},
    };
    for (const Default& entry : defaults) {
        if (topicId == QLatin1String(entry.topicId))
            return entry.category;
    }
    // An unlisted id lands here; so would "Tone-Curve", since the comparison is case-sensitive.
    return HelpCategory::reference;
}

}  // namespace quessel
