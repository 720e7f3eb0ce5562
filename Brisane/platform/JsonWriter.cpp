/*
 * Turns a JsonValue tree into text by walking it recursively and appending to one string. write()
 * picks the form by kind; arrays and objects call it again for their children. Meanwhile path_
 * records the names and indexes leading to the current value, which gives both the indentation and
 * the place named in error texts. A failure throws out of the whole walk, so the caller never
 * receives partial text.
 */
#include "Brisane/platform/JsonWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "Brisane/platform/FileNameOrder.h"
#include "Brisane/platform/JsonNumberText.h"
#include "Brisane/platform/JsonReader.h"

namespace brisane {

namespace {

// Length of the valid UTF-8 sequence starting at text[i], or 0 if there is none (overlong
// forms, surrogates and code points above U+10FFFF are invalid).
std::size_t utf8SequenceLength(std::string_view text, std::size_t i)
{
    // Reads text[i] unchecked, so i must lie inside the text.
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    std::size_t length = 0;
    // These bounds apply to the second byte only; the lead bytes E0, ED, F0 and F4 narrow them. E0
    // 80 80 fails because 80 is below A0 (overlong), and ED A0 80 because A0 is above 9F (a
    // surrogate).
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80)
        return 1;
    // C0 and C1 could only start overlong forms of ASCII, so they fall through to the 0 below, as
    // do stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // Must come before the reads below, which would otherwise run past the end of a truncated
    // sequence.
    if (i + length > text.size())
        return 0;
    if (byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    return length;
}

class Writer {
public:
    Writer(JsonKeyOrder order, JsonLayout layout) : order_(order), layout_(layout) {}

    // Moves the text out, so it is meant to be called once, after write().
    std::string take() { return std::move(out_); }

    void write(const JsonValue& value)
    {
        switch (value.kind()) {
        case JsonValue::Kind::null:
            out_ += "null";
            break;
        case JsonValue::Kind::boolean:
            out_ += value.boolValue() ? "true" : "false";
            break;
        case JsonValue::Kind::integer:
            appendInteger(value.integerValue());
            break;
        case JsonValue::Kind::unsignedInteger:
            appendInteger(value.unsignedValue());
            break;
        case JsonValue::Kind::number:
            // The exactness mark is not consulted: a value read from 0.1000000000000000000001 is
            // written as 0.1.
            appendDouble(value.numberValue());
            break;
        case JsonValue::Kind::string:
            appendString(value.stringValue());
            break;
        case JsonValue::Kind::array:
            writeArray(value.elements());
            break;
        case JsonValue::Kind::object:
            writeObject(value.members());
            break;
        }
    }

private:
    // One step from the root to the current value: a member name, or an array index when key is
    // null. The key points into the tree being written, which must stay unchanged during the walk.
    struct PathPart {
        const std::string* key = nullptr;
        std::size_t index = 0;
    };

    void writeArray(const JsonValue::Array& elements)
    {
        enter();
        if (elements.empty()) {
            out_ += "[]";
        } else {
            out_ += '[';
            for (std::size_t i = 0; i < elements.size(); ++i) {
                if (i > 0)
                    out_ += ',';
                // The element's own step is not on the path yet, hence the plus one: in a root
                // array, elements get level 1 (two spaces) and the closing bracket level 0.
                newLine(path_.size() + 1);
                path_.push_back(PathPart{nullptr, i});
                write(elements[i]);
                path_.pop_back();
            }
            newLine(path_.size());
            out_ += ']';
        }
        leave();
    }

    void writeObject(const JsonValue::Object& members)
    {
        enter();
        if (members.empty()) {
            out_ += "{}";
        } else {
            // Sorts pointers, so that no member, with its whole subtree, is copied.
            std::vector<const JsonValue::Object::value_type*> sorted;
            sorted.reserve(members.size());
            for (const auto& member : members)
                sorted.push_back(&member);
            // The map already holds byte order; the other order is applied here.
            if (order_ == JsonKeyOrder::caseInsensitiveNumeric)
                std::sort(sorted.begin(), sorted.end(),
                          [](const auto* a, const auto* b) { return naturalLess(a->first, b->first); });
            out_ += '{';
            bool first = true;
            for (const auto* member : sorted) {
                if (!first)
                    out_ += ',';
                first = false;
                newLine(path_.size() + 1);
                // Pushed before the name is written, so that a name with invalid UTF-8 is reported
                // with its own path too.
                path_.push_back(PathPart{&member->first, 0});
                appendString(member->first);
                out_ += layout_ == JsonLayout::pretty ? " : " : ":";
                write(member->second);
                path_.pop_back();
            }
            newLine(path_.size());
            out_ += '}';
        }
        leave();
    }

    // Containers open one level each; the current depth is the length of the path plus one
    // for the container being written.
    void enter()
    {
        // Empty containers count as well: 512 nested levels pass, the 513th throws.
        if (++depth_ > maxJsonNestingDepth)
            throw JsonError("The data is nested too deeply to be written.");
    }
    void leave() { --depth_; }

    void newLine(std::size_t level)
    {
        if (layout_ != JsonLayout::pretty)
            return;
        out_ += '\n';
        out_.append(2 * level, ' ');
    }

    template <class Integer>
    void appendInteger(Integer value)
    {
        // The longest 64-bit values take 20 characters, so to_chars cannot run out of room. It
        // writes no terminator; result.ptr marks the end.
        std::array<char, 32> buffer{};
        auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
        out_.append(buffer.data(), result.ptr);
    }

    void appendDouble(double value)
    {
        if (!std::isfinite(value)) {
            if (path_.empty())
                throw JsonError("A number that is not finite cannot be written.");
            throw JsonError("The number for \"" + pathText() + "\" is not finite and cannot be written.");
        }
        std::string text = shortestNumberText(value);
        // A double 1 comes as "1" and becomes "1.0", which keeps it from being read back as an
        // integer; "1e+20" already shows its kind and stays as it is.
        if (text.find_first_of(".e") == std::string::npos)
            text += ".0";
        out_ += text;
    }

    void appendString(std::string_view text)
    {
        static constexpr char hex[] = "0123456789abcdef";
        out_ += '"';
        std::size_t i = 0;
        while (i < text.size()) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '/': out_ += "\\/"; break;
            case '\b': out_ += "\\b"; break;
            case '\f': out_ += "\\f"; break;
            case '\n': out_ += "\\n"; break;
            case '\r': out_ += "\\r"; break;
            case '\t': out_ += "\\t"; break;
            default:
                if (c < 0x20) {
                    out_ += "\\u00";
                    out_ += hex[c >> 4];
                    out_ += hex[c & 0x0F];
                } else if (c < 0x80) {
                    out_ += static_cast<char>(c);
                } else {
                    std::size_t length = utf8SequenceLength(text, i);
                    if (length == 0)
                        failInvalidText();
                    out_.append(text.substr(i, length));
                    // The whole sequence has been copied, so continue goes on with the while loop
                    // and skips the ++i meant for single bytes.
                    i += length;
                    continue;
                }
            }
            ++i;
        }
        out_ += '"';
    }

    [[noreturn]] void failInvalidText() const
    {
        if (path_.empty())
            throw JsonError("A text that is not valid UTF-8 cannot be written.");
        throw JsonError("The text for \"" + pathText() + "\" is not valid UTF-8 and cannot be written.");
    }

    std::string pathText() const
    {
        std::string text;
        for (const PathPart& part : path_) {
            // A dot goes only between a name and what precedes it: recipe, maskLayers, 2, opacity
            // gives recipe.maskLayers[2].opacity.
            if (part.key != nullptr) {
                if (!text.empty())
                    text += '.';
                text += *part.key;
            } else {
                text += "[" + std::to_string(part.index) + "]";
            }
        }
        return text;
    }

    JsonKeyOrder order_;
    JsonLayout layout_;
    std::string out_;
    std::vector<PathPart> path_;
    std::size_t depth_ = 0;
};

}  // namespace

std::string writeJson(const JsonValue& value, JsonKeyOrder order, JsonLayout layout)
{
    // Each call has its own Writer, so a throw leaves no stale path or depth behind for a later
    // call.
    Writer writer(order, layout);
    writer.write(value);
    return writer.take();
}

}  // namespace brisane
