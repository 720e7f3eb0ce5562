// The JSON form of the workspace file's records.
#include "app/workspace/persistence/WorkspaceStateStore.h"

#include "Brisane/model/UuidJson.h"
#include "Brisane/platform/Base64.h"
#include "Brisane/platform/Json.h"

namespace quessel {

using brisane::JsonReader;
using brisane::JsonValue;

namespace {

std::optional<std::vector<std::uint8_t>> optionalBookmark(const JsonReader& job, std::string_view key)
{
    const std::optional<JsonReader> member = job.optionalMember(key);
    if (!member)
        return std::nullopt;
    auto bytes = brisane::base64Decode(member->asString());
    if (!bytes)
        member->fail("is not Base64 text");
    return bytes;
}

void setBookmarkIfPresent(JsonValue& object, std::string key, const std::optional<std::vector<std::uint8_t>>& bookmark)
{
    if (bookmark)
        object.set(std::move(key), brisane::base64Encode(*bookmark));
}

}  // namespace

PersistedPersonLabel PersistedPersonLabel::fromJson(const JsonReader& reader)
{
    reader.requireObject();
    PersistedPersonLabel label;
    label.anchor = brisane::SemanticInstanceAnchor::fromJson(reader.member("anchor"));
    label.ordinal = reader.integer("ordinal");
    label.position = reader.optionalString("position");
    label.customName = reader.optionalString("customName");
    return label;
}

JsonValue PersistedPersonLabel::toJson() const
{
    JsonValue object = JsonValue::object();
    object.set("anchor", anchor.toJson());
    object.set("ordinal", ordinal);
    object.setIfPresent("position", position);
    object.setIfPresent("customName", customName);
    return object;
}

WorkspaceStateStore::PersistedJob WorkspaceStateStore::PersistedJob::fromJson(const JsonReader& reader)
{
    reader.requireObject();
    PersistedWorkspaceJob job;
    job.sourcePath = reader.string("sourcePath");
    job.rawPath = reader.optionalString("rawPath");
    job.sourceBookmark = optionalBookmark(reader, "sourceBookmark");
    job.rawBookmark = optionalBookmark(reader, "rawBookmark");
    job.recipe = brisane::NegativeConversionRecipe::fromJson(reader.member("recipe"));
    if (auto labels = reader.optionalList("personLabels")) {
        job.personLabels.emplace();
        for (const JsonReader& label : *labels)
            job.personLabels->push_back(PersistedPersonLabel::fromJson(label));
    }
    if (auto id = reader.optionalMember("appliedFilmBaseID"))
        job.appliedFilmBaseID = brisane::uuidFromJson(*id);
    job.appliedFilmBaseName = reader.optionalString("appliedFilmBaseName");
    job.masterPath = reader.optionalString("masterPath");
    job.jpegPath = reader.optionalString("jpegPath");
    return job;
}

JsonValue WorkspaceStateStore::PersistedJob::toJson() const
{
    JsonValue object = JsonValue::object();
    object.set("sourcePath", sourcePath);
    object.setIfPresent("rawPath", rawPath);
    setBookmarkIfPresent(object, "sourceBookmark", sourceBookmark);
    setBookmarkIfPresent(object, "rawBookmark", rawBookmark);
    object.set("recipe", recipe.toJson());
    if (personLabels)
        object.set("personLabels", JsonValue::arrayOf(*personLabels, [](const PersistedPersonLabel& label) {
                       return label.toJson();
                   }));
    if (appliedFilmBaseID)
        object.set("appliedFilmBaseID", brisane::uuidToJson(*appliedFilmBaseID));
    object.setIfPresent("appliedFilmBaseName", appliedFilmBaseName);
    object.setIfPresent("masterPath", masterPath);
    object.setIfPresent("jpegPath", jpegPath);
    return object;
}

const brisane::JsonKeySet& WorkspaceStateStore::PersistedJob::jsonKeys()
{
    static const brisane::JsonKeySet keys = {"sourcePath",     "rawPath",           "sourceBookmark",
                                             "rawBookmark",    "recipe",            "personLabels",
                                             "appliedFilmBaseID", "appliedFilmBaseName", "masterPath",
                                             "jpegPath"};
    return keys;
}

WorkspaceStateStore::State WorkspaceStateStore::State::fromJson(const JsonReader& reader)
{
    reader.requireObject();
    State state;
    state.version = reader.integer("version");
    state.jobs = reader.listOf("jobs", PersistedJob::fromJson);
    state.activeSourcePath = reader.optionalString("activeSourcePath");
    return state;
}

JsonValue WorkspaceStateStore::State::toJson() const
{
    JsonValue object = JsonValue::object();
    object.set("version", version);
    object.set("jobs", JsonValue::arrayOf(jobs, [](const PersistedJob& job) { return job.toJson(); }));
    object.setIfPresent("activeSourcePath", activeSourcePath);
    return object;
}

const brisane::JsonKeySet& WorkspaceStateStore::State::jsonKeys()
{
    static const brisane::JsonKeySet keys = {"version", "jobs", "activeSourcePath"};
    return keys;
}

}  // namespace quessel

std::size_t std::hash<quessel::PersistedPersonLabel>::operator()(
    const quessel::PersistedPersonLabel& label) const noexcept
{
    std::size_t seed = std::hash<brisane::SemanticInstanceAnchor>{}(label.anchor);
    auto combine = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    combine(std::hash<std::int64_t>{}(label.ordinal));
    combine(std::hash<std::optional<std::string>>{}(label.position));
    combine(std::hash<std::optional<std::string>>{}(label.customName));
    return seed;
}
