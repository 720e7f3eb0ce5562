/*
 * Keeps members this version does not know alive across a load and a save. Collecting takes them
 * out of the loaded document, together with the path and bookmark that identify each job. Merging
 * later pairs those entries with the job elements of the document to be saved, and writes the
 * members into the paired elements. Its result is meant to replace the job entries for the next
 * save, so an entry that finds no job once is not tried again.
 */
#include "app/workspace/persistence/CarriedMembers.h"

#include "Brisane/platform/JsonValue.h"
#include "app/workspace/persistence/WorkspaceStateStore.h"

namespace quessel {

using brisane::JsonValue;

namespace {

const JsonValue* stringMember(const JsonValue& object, std::string_view key)
{
    const JsonValue* member = object.find(key);
    return member && member->isString() ? member : nullptr;
}

bool hasSourcePath(const JsonValue& element, const std::optional<std::string>& sourcePath)
{
    const JsonValue* path = stringMember(element, "sourcePath");
    // A path missing on either side is no match, so two jobs without paths do not pair here.
    return sourcePath && path && path->stringValue() == *sourcePath;
}

bool hasBookmark(const JsonValue& element, const brisane::RecipeUnknownValue& bookmark)
{
    const JsonValue* stored = element.find("sourceBookmark");
    return stored && *stored == bookmark.toJson();
}

// Path and bookmark agree, or neither side has a bookmark.
bool pairsStrictly(const UnknownJobMembers& entry, const JsonValue& element)
{
    if (!hasSourcePath(element, entry.sourcePath))
        return false;
    if (!entry.sourceBookmark)
        return element.find("sourceBookmark") == nullptr;
    return hasBookmark(element, *entry.sourceBookmark);
}

// The path agrees, or the bookmark does: a job whose bookmark was made anew still pairs
// through its path, a job whose file moved through its bookmark.
bool pairsLoosely(const UnknownJobMembers& entry, const JsonValue& element)
{
    return hasSourcePath(element, entry.sourcePath) ||
           (entry.sourceBookmark && hasBookmark(element, *entry.sourceBookmark));
}

}  // namespace

CarriedMembers collectCarriedMembers(const JsonValue& document, const std::set<std::size_t>& unreadablePositions)
{
    CarriedMembers carried;
    if (!document.isObject())
        return carried;
    const JsonValue* version = document.find("version");
    // A missing or non-integer version does not stop the collection.
    if (version && version->kind() == JsonValue::Kind::integer &&
        version->integerValue() > WorkspaceStateStore::currentVersion)
        return carried;  // a newer version's members are not ours to carry

    carried.topLevel = brisane::decodeUnknownMembers(document, WorkspaceStateStore::State::jsonKeys());
    const JsonValue* jobs = document.find("jobs");
    if (!jobs || !jobs->isArray())
        return carried;
    for (std::size_t i = 0; i < jobs->elements().size(); ++i) {
        const JsonValue& element = jobs->elements()[i];
        if (unreadablePositions.contains(i) || !element.isObject())
            continue;
        UnknownJobMembers entry;
        entry.members = brisane::decodeUnknownMembers(element, WorkspaceStateStore::PersistedJob::jsonKeys());
        if (entry.members.empty())
            continue;
        if (const JsonValue* path = stringMember(element, "sourcePath"))
            entry.sourcePath = path->stringValue();
        // If no value can be made from the bookmark, the field stays empty and the entry can pair
        // only through its path.
        if (const JsonValue* bookmark = element.find("sourceBookmark"))
            entry.sourceBookmark = brisane::RecipeUnknownValue::tryFromJson(*bookmark);
        carried.jobs.push_back(std::move(entry));
    }
    return carried;
}

std::vector<UnknownJobMembers> mergeCarriedMembers(JsonValue& document, const CarriedMembers& carried,
                                                   const std::set<std::size_t>& carriedSlots)
{
    // Without an object to merge into, no pairing was tried, so the entries are handed back
    // unchanged rather than dropped.
    if (carried.empty() || !document.isObject())
        return carried.jobs;
    brisane::encodeUnknownMembers(carried.topLevel, document);

    auto jobs = document.members().find("jobs");
    if (jobs == document.members().end() || !jobs->second.isArray())
        return {};
    JsonValue::Array& elements = jobs->second.elements();

    std::vector<std::optional<std::size_t>> entryOfElement(elements.size());
    std::vector<bool> entryPaired(carried.jobs.size(), false);
    // The strict pass must finish for all elements before the loose one starts. Take entries (/a,
    // X) and (/a, Y), and elements (/a, Y) and (/a, X): strictly, the first element gets the
    // second entry and the other the first. Loose pairing alone would match by path and swap them.
    for (auto pairs : {pairsStrictly, pairsLoosely}) {
        for (std::size_t i = 0; i < elements.size(); ++i) {
            if (entryOfElement[i] || carriedSlots.contains(i) || !elements[i].isObject())
                continue;
            for (std::size_t j = 0; j < carried.jobs.size(); ++j) {
                // An entry serves one element at most, so of two jobs with the same path and
                // bookmark each takes its own entry, in file order.
                if (!entryPaired[j] && pairs(carried.jobs[j], elements[i])) {
                    entryOfElement[i] = j;
                    entryPaired[j] = true;
                    break;
                }
            }
        }
    }
    for (std::size_t i = 0; i < elements.size(); ++i)
        if (entryOfElement[i])
            brisane::encodeUnknownMembers(carried.jobs[*entryOfElement[i]].members, elements[i]);

    // Collected by entry, not by element, so the entries keep their order even when the jobs were
    // rearranged.
    std::vector<UnknownJobMembers> paired;
    for (std::size_t j = 0; j < carried.jobs.size(); ++j)
        if (entryPaired[j])
            paired.push_back(carried.jobs[j]);
    return paired;
}

}  // namespace quessel
