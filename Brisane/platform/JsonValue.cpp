/*
 * Covers the operations of a JSON value that inspect or change its one variant, storage_, beyond
 * the plain accessors.
 */
#include "Brisane/platform/JsonValue.h"

#include <cassert>

namespace brisane {

JsonValue JsonValue::inexactNumber(double value)
{
    // Sets the storage directly, since the constructor from double would mark the value as exact.
    JsonValue result;
    result.storage_ = Floating{value, false};
    return result;
}

bool JsonValue::isNumber() const
{
    Kind k = kind();
    return k == Kind::integer || k == Kind::unsignedInteger || k == Kind::number;
}

bool JsonValue::isCarriedExactly() const
{
    const auto* floating = std::get_if<Floating>(&storage_);
    return floating == nullptr || floating->exact;
}

void JsonValue::set(std::string key, JsonValue value)
{
    // Without asserts, members() still throws std::bad_variant_access on a value of another kind.
    assert(isObject());
    members().insert_or_assign(std::move(key), std::move(value));
}

void JsonValue::append(JsonValue value)
{
    assert(isArray());
    elements().push_back(std::move(value));
}

const JsonValue* JsonValue::find(std::string_view key) const
{
    const auto* object = std::get_if<Object>(&storage_);
    if (object == nullptr)
        return nullptr;
    // The map's transparent std::less<> finds a string_view without building a std::string.
    auto it = object->find(key);
    return it == object->end() ? nullptr : &it->second;
}

bool operator==(const JsonValue& a, const JsonValue& b)
{
    return a.storage_ == b.storage_;
}

}  // namespace brisane
