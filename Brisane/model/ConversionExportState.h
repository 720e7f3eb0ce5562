/*
 * Holds the export status of a frame as one variant, so a stage, result paths and an error message
 * cannot exist side by side. The static functions build a state, callers ask for a case by its
 * type, and the hash follows the same case and payload as equality. Moving to another case
 * replaces the whole value, and the former payload goes with it.
 */
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "Brisane/model/ExportStage.h"

namespace brisane {

// Whether and how a frame was exported.
struct ConversionExportState {
    struct NotExported {
        // Even an empty case needs equality, because comparing the variant requires it of each
        // alternative.
        friend bool operator==(const NotExported&, const NotExported&) = default;
    };
    struct Exporting {
        ExportStage stage = ExportStage::reading;
        double progress = 0;  // compared as a number: 0 equals -0
        friend bool operator==(const Exporting&, const Exporting&) = default;
    };
    struct Exported {
        // Either path may be absent, independently of the other.
        std::optional<std::filesystem::path> masterURL;
        std::optional<std::filesystem::path> jpegURL;
        friend bool operator==(const Exported&, const Exported&) = default;
    };
    struct Failed {
        std::string message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    // The cases in declaration order.
    using Value = std::variant<NotExported, Exporting, Exported, Failed>;

    Value value;  // notExported unless given

    static ConversionExportState notExported() { return {NotExported{}}; }
    static ConversionExportState exporting(ExportStage stage, double progress) { return {Exporting{stage, progress}}; }
    static ConversionExportState exported(std::optional<std::filesystem::path> masterURL,
                                          std::optional<std::filesystem::path> jpegURL)
    {
        return {Exported{std::move(masterURL), std::move(jpegURL)}};
    }
    static ConversionExportState failed(std::string message) { return {Failed{std::move(message)}}; }

    template <class Case>
    bool is() const
    {
        // Lookup by type compiles only while each case type occurs once in the variant.
        return std::holds_alternative<Case>(value);
    }
    // The payload of the case, or nullptr.
    template <class Case>
    const Case* get() const
    {
        // The pointer refers into this object and dangles once the state takes another case or is
        // destroyed.
        return std::get_if<Case>(&value);
    }

    friend bool operator==(const ConversionExportState&, const ConversionExportState&) = default;
};

}  // namespace brisane

template <>
struct std::hash<brisane::ConversionExportState> {
    std::size_t operator()(const brisane::ConversionExportState& state) const noexcept;
};
