#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace brisane {

// How far a frame's conversion has come, as the queue shows it.
struct ConversionPreviewState {
    struct Untouched {
        friend bool operator==(const Untouched&, const Untouched&) = default;
    };
    struct Converting {
        friend bool operator==(const Converting&, const Converting&) = default;
    };
    struct Converted {
        friend bool operator==(const Converted&, const Converted&) = default;
    };
    struct Adjusted {
        friend bool operator==(const Adjusted&, const Adjusted&) = default;
    };
    struct Failed {
        std::string message;  // why; not part of the display name
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    // The cases in declaration order.
    using Value = std::variant<Untouched, Converting, Converted, Adjusted, Failed>;

    Value value;  // untouched unless given

    static ConversionPreviewState untouched() { return {Untouched{}}; }
    static ConversionPreviewState converting() { return {Converting{}}; }
    static ConversionPreviewState converted() { return {Converted{}}; }
    static ConversionPreviewState adjusted() { return {Adjusted{}}; }
    static ConversionPreviewState failed(std::string message) { return {Failed{std::move(message)}}; }

    template <class Case>
    bool is() const
    {
        return std::holds_alternative<Case>(value);
    }
    // The payload of `failed`, or nullptr.
    const Failed* failure() const { return std::get_if<Failed>(&value); }

    // "Untouched", "Converting…", "Converted", "Adjusted" or "Failed".
    std::string_view displayName() const;

    friend bool operator==(const ConversionPreviewState&, const ConversionPreviewState&) = default;
};

}  // namespace brisane

template <>
struct std::hash<brisane::ConversionPreviewState> {
    std::size_t operator()(const brisane::ConversionPreviewState& state) const noexcept;
};
