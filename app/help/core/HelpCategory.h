#pragma once

#include <QString>

#include <array>
#include <optional>

namespace quessel {

// The group a Help topic belongs to in the sidebar and on the home page. Stored in topic files
// by its raw text ("getting-started", …).
enum class HelpCategory { gettingStarted, lessons, reference, troubleshooting, resources };

// Every category in the order the sidebar and the home page show them.
inline constexpr std::array<HelpCategory, 5> allHelpCategories{
    HelpCategory::gettingStarted, HelpCategory::lessons, HelpCategory::reference, HelpCategory::troubleshooting,
    HelpCategory::resources};

QString toString(HelpCategory category);  // the raw text
QString helpCategoryTitle(HelpCategory category);

// Exact, case-sensitive match of a raw text; callers lower-case first.
std::optional<HelpCategory> helpCategoryFromString(const QString& rawValue);

// The category of a topic whose file names none (or one that is not a category). No topic
// falls into the lessons by default: a lesson names its category.
HelpCategory defaultHelpCategory(const QString& topicId);

}  // namespace quessel
