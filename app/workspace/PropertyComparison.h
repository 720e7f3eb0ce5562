#pragma once

// How an assignment to a model property is compared with the stored value, to decide whether
// observers are told. Values compare with their equality (field by field, element by element,
// order mattering for lists), images by identity (`isSameImage`: comparing never touches
// pixels), services and tasks by identity. A type without equality (caches, task records,
// sessions), or a collection or optional of one, never compares equal: every assignment is
// announced.

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Brisane/platform/Image.h"

namespace quessel {

template <typename T>
struct PropertyEquality {
    static constexpr bool exists = requires(const T& a, const T& b) {
        { a == b } -> std::convertible_to<bool>;
    };
    static bool same(const T& a, const T& b) { return a == b; }
};

template <>
struct PropertyEquality<brisane::Image> {
    static constexpr bool exists = true;
    static bool same(const brisane::Image& a, const brisane::Image& b) { return a.isSameImage(b); }
};

template <typename T>
struct PropertyEquality<std::shared_ptr<T>> {
    static constexpr bool exists = true;
    static bool same(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) { return a.get() == b.get(); }
};

template <typename T>
struct PropertyEquality<std::optional<T>> {
    static constexpr bool exists = PropertyEquality<T>::exists;
    static bool same(const std::optional<T>& a, const std::optional<T>& b)
    {
        if (a.has_value() != b.has_value())
            return false;
        return !a || PropertyEquality<T>::same(*a, *b);
    }
};

template <typename T, typename A>
struct PropertyEquality<std::vector<T, A>> {
    static constexpr bool exists = PropertyEquality<T>::exists;
    static bool same(const std::vector<T, A>& a, const std::vector<T, A>& b)
    {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!PropertyEquality<T>::same(a[i], b[i]))
                return false;
        return true;
    }
};

template <typename K, typename V, typename H, typename E, typename A>
struct PropertyEquality<std::unordered_map<K, V, H, E, A>> {
    static constexpr bool exists = PropertyEquality<V>::exists;
    static bool same(const std::unordered_map<K, V, H, E, A>& a, const std::unordered_map<K, V, H, E, A>& b)
    {
        if (a.size() != b.size())
            return false;
        for (const auto& [key, value] : a) {
            auto other = b.find(key);
            if (other == b.end() || !PropertyEquality<V>::same(value, other->second))
                return false;
        }
        return true;
    }
};

// Whether assigning `b` over `a` leaves the property as it was (so nobody is told).
template <typename T>
bool isSamePropertyValue(const T& a, const T& b)
{
    if constexpr (PropertyEquality<T>::exists)
        return PropertyEquality<T>::same(a, b);
    else
        return false;
}

}  // namespace quessel
