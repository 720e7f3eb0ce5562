#include <type_traits>

#include "Brisane/model/DehazeSemantics.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/model/NegativeConversionRecipeFields.h"
#include "Brisane/platform/Json.h"

namespace brisane {

namespace {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

// Reads one present, non-null value as a field of type T (strictly: a value of another kind,
// an unknown raw value or a bad nested record throws JsonError naming its path).
template <class T>
T readValue(const JsonReader& reader)
{
    if constexpr (std::is_same_v<T, std::string>) {
        return reader.asString();
    } else if constexpr (std::is_same_v<T, bool>) {
        return reader.asFlag();
    } else if constexpr (std::is_same_v<T, double>) {
        return reader.asNumber();
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return reader.asInteger();
    } else if constexpr (std::is_enum_v<T>) {
        return reader.asEnumeration(fromString<T>);
    } else if constexpr (IsOptional<T>::value) {
        return readValue<typename T::value_type>(reader);
    } else if constexpr (IsVector<T>::value) {
        T list;
        for (const JsonReader& element : reader.elements())
            list.push_back(readValue<typename T::value_type>(element));
        return list;
    } else {
        return T::fromJson(reader);  // the records, the tone curve included
    }
}

template <class T>
JsonValue writeValue(const T& value)
{
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> || std::is_same_v<T, double> ||
                  std::is_same_v<T, std::int64_t>) {
        return JsonValue(value);
    } else if constexpr (std::is_enum_v<T>) {
        return JsonValue(toString(value));
    } else if constexpr (IsVector<T>::value) {
        return JsonValue::arrayOf(value, [](const auto& element) { return writeValue(element); });
    } else {
        return value.toJson();
    }
}

const JsonKeySet& knownKeys()
{
    static const JsonKeySet keys = [] {
        JsonKeySet set;
        recipefields::forEach([&](const auto& field) { set.emplace(field.key); });
        return set;
    }();
    return keys;
}

}  // namespace

const std::vector<std::string_view>& NegativeConversionRecipe::jsonKeys()
{
    static const std::vector<std::string_view> keys = [] {
        std::vector<std::string_view> list;
        recipefields::forEach([&](const auto& field) { list.push_back(field.key); });
        return list;
    }();
    return keys;
}

NegativeConversionRecipe NegativeConversionRecipe::fromJson(const JsonReader& reader)
{
    reader.requireObject();

    // A missing or null key keeps the value it starts with: that of a new recipe, except that a
    // recipe stored without `denoiseChromaOnly` predates the setting and denoised colour only.
    NegativeConversionRecipe recipe;
    recipe.denoiseChromaOnly = true;

    recipefields::forEach([&](const auto& field) {
        using T = typename std::remove_cvref_t<decltype(field)>::Type;
        std::optional<JsonReader> member = reader.optionalMember(field.key);
        if (!member)
            return;
        if constexpr (std::is_same_v<T, std::vector<MaskCompound>>) {
            // Groups are an aid to editing, not part of the rendering: a list that cannot be read
            // (written by a newer version, say) must not fail the recipe. It is kept raw and
            // written back while no groups replace it, so the next save loses nothing.
            try {
                recipe.*field.member = readValue<T>(*member);
            } catch (const JsonError&) {
                recipe.unreadableMaskCompounds = RecipeUnknownValue::tryFromJson(member->value());
            }
        } else {
            recipe.*field.member = readValue<T>(*member);
        }
    });

    // The first dehaze algorithm's recipes render with the second; nothing else is upgraded.
    recipe.dehazeAlgorithmVersion = DehazeSemantics::restamped(recipe.dehazeAlgorithmVersion);

    recipe.unknownMembers = decodeUnknownMembers(reader.value(), knownKeys());
    return recipe;
}

JsonValue NegativeConversionRecipe::toJson() const
{
    JsonValue object = JsonValue::object();
    recipefields::forEach([&](const auto& field) {
        using T = typename std::remove_cvref_t<decltype(field)>::Type;
        const T& value = this->*field.member;
        if constexpr (IsOptional<T>::value) {
            if (value)
                object.set(std::string(field.key), writeValue(*value));
        } else if constexpr (std::is_same_v<T, std::vector<MaskCompound>>) {
            if (value.empty() && unreadableMaskCompounds)
                object.set(std::string(field.key), unreadableMaskCompounds->toJson());
            else
                object.set(std::string(field.key), writeValue(value));
        } else {
            object.set(std::string(field.key), writeValue(value));
        }
    });
    encodeUnknownMembers(unknownMembers, object);
    return object;
}

}  // namespace brisane
