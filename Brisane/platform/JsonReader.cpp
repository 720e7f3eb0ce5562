/*
 * Turns JSON text into a JsonValue tree and gives typed, path-aware reading of that tree.
 * parseJson first collects the text of each number token, then lets nlohmann's event parser drive
 * a DocumentBuilder, whose number events take those texts one by one so that sign and exactness
 * survive. Finished values go straight into the innermost open container, and the root is handed
 * out only after a successful parse. A JsonReader then points at one value and carries its path;
 * its accessors check the kind, step down to members or elements with a longer path, and throw
 * JsonError on a mismatch.
 */
#include "Brisane/platform/JsonReader.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include <nlohmann/json.hpp>

#include "Brisane/platform/JsonNumberText.h"

namespace brisane {

namespace {

bool isNumberStart(char c)
{
    return c == '-' || (c >= '0' && c <= '9');
}

// Deliberately looser than the JSON grammar: a run such as 1-2 would be taken as one token.
// Refusing malformed numbers is left to the parser; the scan only has to find where a valid number
// ends.
bool isNumberPart(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// The texts of the number tokens of a JSON text, in document order. nlohmann hands integers
// over as values only (so "-0" would arrive as 0) and float texts with the locale's decimal
// point; this scan gives every number its own lexeme. For valid JSON the tokens line up one
// to one with the parser's number events: numbers are the only tokens outside strings that
// start with '-' or a digit.
std::vector<std::string_view> scanNumberLexemes(std::string_view text)
{
    std::vector<std::string_view> lexemes;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        char c = text[i];
        if (c == '"') {
            ++i;
            // A backslash skips the character after it too, so an escaped quote does not end the
            // string and digits behind it are not mistaken for a number. The skip can step past
            // the end of the text, which the bounds tests here and below allow for.
            while (i < n && text[i] != '"')
                i += (text[i] == '\\') ? 2 : 1;
            if (i < n)
                ++i;
        } else if (isNumberStart(c)) {
            std::size_t start = i;
            while (i < n && isNumberPart(text[i]))
                ++i;
            lexemes.push_back(text.substr(start, i - start));
        } else {
            ++i;
        }
    }
    return lexemes;
}

std::string parseErrorText(const std::string& libraryText)
{
    // "[json.exception.parse_error.101] parse error at line 1, column 4: ..." -> the part after "] ".
    std::string detail = libraryText;
    // rfind with position 0 is a starts-with test. Text without the library's prefix is kept
    // whole, even if it contains "] " somewhere.
    if (auto bracket = detail.find("] "); bracket != std::string::npos && detail.rfind("[json.", 0) == 0)
        detail = detail.substr(bracket + 2);
    return "The data is not valid JSON: " + detail;
}

using Sax = nlohmann::json_sax<nlohmann::json>;

// Receives the parser's events in document order. A handler that returns false stops the parse,
// and error() then tells why, if a reason was recorded.
class DocumentBuilder final : public Sax {
public:
    // The lexemes are views into the text, so the text must outlive the builder.
    explicit DocumentBuilder(std::string_view text) : lexemes_(scanNumberLexemes(text)) {}

    // Moves the tree out, so it is called once, after the parse has succeeded.
    JsonValue takeRoot() { return std::move(root_); }
    const std::string& error() const { return error_; }

    bool null() override { return put(JsonValue()) != nullptr; }
    bool boolean(bool value) override { return put(JsonValue(value)) != nullptr; }

    bool number_integer(number_integer_t value) override
    {
        auto lexeme = nextLexeme();
        if (!lexeme)
            return false;
        // An integer has no negative zero, so "-0" is stored as the double -0.0 to keep its sign.
        if (value == 0 && !lexeme->empty() && lexeme->front() == '-')
            return put(JsonValue(-0.0)) != nullptr;
        return put(JsonValue(static_cast<std::int64_t>(value))) != nullptr;
    }

    bool number_unsigned(number_unsigned_t value) override
    {
        // The text itself is not needed here, but it must still be consumed, or every later number
        // would be paired with the wrong lexeme.
        if (!nextLexeme())
            return false;
        return put(JsonValue(static_cast<std::uint64_t>(value))) != nullptr;
    }

    bool number_float(number_float_t libraryValue, const string_t&) override
    {
        // Whole numbers too large for 64 bits also arrive as this event. The value is read again
        // from the lexeme with from_chars, which does not depend on the locale.
        auto lexeme = nextLexeme();
        if (!lexeme)
            return false;
        double value = 0;
        auto [end, ec] = std::from_chars(lexeme->data(), lexeme->data() + lexeme->size(), value);
        if (ec == std::errc::result_out_of_range) {
            // from_chars leaves its output untouched when the result is out of range, so without
            // this the initial 0 would be stored.
            value = libraryValue;  // overflow to infinity, underflow to zero
        } else if (ec != std::errc() || end != lexeme->data() + lexeme->size()) {
            return fail("The data is not valid JSON: a number could not be read.");
        }
        // For example, 0.1 is exact, while 0.10000000000000000001 reads as the same double, whose
        // shortest text is 0.1, and is therefore marked inexact. asNumber accepts such a value,
        // asInteger does not.
        bool exact = doubleCarriesDecimalText(value, *lexeme);
        return put(exact ? JsonValue(value) : JsonValue::inexactNumber(value)) != nullptr;
    }

    bool string(string_t& value) override { return put(JsonValue(std::move(value))) != nullptr; }
    bool binary(binary_t&) override { return fail("The data is not valid JSON."); }

    bool start_object(std::size_t) override { return open(JsonValue::object()); }
    bool key(string_t& value) override
    {
        // Held until the next put(). A container is put when it opens, so its key is used up
        // before the keys inside it arrive.
        pendingKey_ = std::move(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(JsonValue::array()); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override
    {
        // The first recorded error wins, so a more specific earlier message is not overwritten.
        if (error_.empty())
            error_ = parseErrorText(error.what());
        return false;
    }

private:
    std::optional<std::string_view> nextLexeme()
    {
        if (nextLexeme_ >= lexemes_.size()) {
            fail("The data is not valid JSON.");
            return std::nullopt;
        }
        return lexemes_[nextLexeme_++];
    }

    bool fail(const std::string& message)
    {
        if (error_.empty())
            error_ = message;
        return false;
    }

    // Stores a finished value in its parent (or as the root); returns where it now lives.
    JsonValue* put(JsonValue value)
    {
        if (stack_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        JsonValue* parent = stack_.back();
        if (parent->isArray()) {
            parent->elements().push_back(std::move(value));
            return &parent->elements().back();
        }
        // A repeated key replaces the earlier value: {"a":1,"a":2} leaves a = 2.
        auto [it, inserted] = parent->members().insert_or_assign(std::move(pendingKey_), std::move(value));
        pendingKey_.clear();
        return &it->second;
    }

    // Containers are placed in their parent when they open, so pointers to the open ones stay
    // valid: a parent's element list grows only after the child on top of it has closed.
    bool open(JsonValue container)
    {
        // Tested before the container is stored: exactly maxJsonNestingDepth containers may be
        // open at once, and the next one is refused.
        if (stack_.size() >= maxJsonNestingDepth)
            return fail("The data is nested too deeply to be read.");
        stack_.push_back(put(std::move(container)));
        return true;
    }

    bool close()
    {
        // Only the pointer is dropped; the container already lives in its parent or in root_.
        stack_.pop_back();
        return true;
    }

    std::vector<std::string_view> lexemes_;
    std::size_t nextLexeme_ = 0;
    JsonValue root_;
    std::vector<JsonValue*> stack_;
    std::string pendingKey_;
    std::string error_;
};

std::string inQuotes(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

}  // namespace

JsonValue parseJson(std::string_view text)
{
    DocumentBuilder builder(text);
    bool parsed = false;
    try {
        // The two flags make the parser refuse anything after the first value ("1 2" fails) and
        // refuse comments. The number scan relies on the latter, since digits inside a comment
        // would shift the lexemes.
        parsed = nlohmann::json::sax_parse(text.data(), text.data() + text.size(), &builder,
                                           nlohmann::json::input_format_t::json, true, false);
    } catch (const nlohmann::json::exception& error) {
        throw JsonError(parseErrorText(error.what()));
    }
    if (!parsed)
        throw JsonError(builder.error().empty() ? std::string("The data is not valid JSON.") : builder.error());
    return builder.takeRoot();
}

// Keeps a pointer, not a copy: the value must outlive this reader and all readers derived from it.
JsonReader::JsonReader(const JsonValue& value, std::string path) : value_(&value), path_(std::move(path)) {}

// Throws on both branches, which the accessors rely on when they call it in place of a return. An
// empty path means the root value, which has no name to quote.
void JsonReader::fail(const std::string& problem) const
{
    if (path_.empty())
        throw JsonError("The value " + problem + ".");
    throw JsonError("The value for " + inQuotes(path_) + " " + problem + ".");
}

void JsonReader::failUnknownRawValue(const std::string& text) const
{
    fail("is " + inQuotes(text) + ", which is not a known value");
}

std::string JsonReader::childPath(std::string_view key) const
{
    if (path_.empty())
        return std::string(key);
    return path_ + "." + std::string(key);
}

// Integers beyond 2^53 are rounded to the nearest double: 9007199254740993 gives 9007199254740992.
double JsonReader::asNumber() const
{
    switch (value_->kind()) {
    case JsonValue::Kind::integer:
        return static_cast<double>(value_->integerValue());
    case JsonValue::Kind::unsignedInteger:
        return static_cast<double>(value_->unsignedValue());
    case JsonValue::Kind::number:
        if (!std::isfinite(value_->numberValue()))
            fail("is out of range");
        return value_->numberValue();
    default:
        fail("is not a number");
    }
}

// The spelling does not matter, only the value: 3.0 gives 3 and 1e3 gives 1000, while 2.5 is
// refused.
std::int64_t JsonReader::asInteger() const
{
    switch (value_->kind()) {
    case JsonValue::Kind::integer:
        return value_->integerValue();
    case JsonValue::Kind::unsignedInteger:
        fail("is out of range");
    case JsonValue::Kind::number: {
        double number = value_->numberValue();
        if (!std::isfinite(number))
            fail("is out of range");
        // The exactness test matters for texts like 2.00000000000000000001, which read as the
        // double 2 and would otherwise pass as whole.
        if (!value_->isCarriedExactly() || std::trunc(number) != number)
            fail("is not a whole number");
        // [-2^63, 2^63): both bounds are exact doubles.
        if (number < -9223372036854775808.0 || number >= 9223372036854775808.0)
            fail("is out of range");
        // Converting an out-of-range double to an integer is undefined behaviour, so the range
        // tests must come first.
        return static_cast<std::int64_t>(number);
    }
    default:
        fail("is not a number");
    }
}

bool JsonReader::asFlag() const
{
    if (!value_->isBool())
        fail("is not true or false");
    return value_->boolValue();
}

std::string JsonReader::asString() const
{
    if (!value_->isString())
        fail("is not a string");
    return value_->stringValue();
}

void JsonReader::requireObject() const
{
    if (!value_->isObject())
        fail("is not an object");
}

// The i-th reader extends the path by its zero-based index, as in points[3]. Null elements are
// kept, and fail only when read as some kind.
std::vector<JsonReader> JsonReader::elements() const
{
    if (!value_->isArray())
        fail("is not an array");
    std::vector<JsonReader> result;
    const auto& elements = value_->elements();
    result.reserve(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i)
        result.emplace_back(elements[i], path_ + "[" + std::to_string(i) + "]");
    return result;
}

// Unlike optionalMember, this also returns members whose value is null.
std::vector<std::pair<std::string, JsonReader>> JsonReader::entries() const
{
    requireObject();
    std::vector<std::pair<std::string, JsonReader>> result;
    for (const auto& [name, member] : value_->members())
        result.emplace_back(name, JsonReader(member, childPath(name)));
    return result;
}

bool JsonReader::has(std::string_view key) const
{
    requireObject();
    const JsonValue* found = value_->find(key);
    return found != nullptr && !found->isNull();
}

// Throws directly instead of through fail(), which would name this object's path rather than the
// child's.
JsonReader JsonReader::member(std::string_view key) const
{
    requireObject();
    const JsonValue* found = value_->find(key);
    if (found == nullptr)
        throw JsonError("The value for " + inQuotes(childPath(key)) + " is missing.");
    if (found->isNull())
        throw JsonError("The value for " + inQuotes(childPath(key)) + " is null.");
    return JsonReader(*found, childPath(key));
}

// Basis of the optional and fallback reads below. Only a missing or null member counts as absent;
// one of the wrong kind still throws, so a fallback never hides bad data.
std::optional<JsonReader> JsonReader::optionalMember(std::string_view key) const
{
    requireObject();
    const JsonValue* found = value_->find(key);
    if (found == nullptr || found->isNull())
        return std::nullopt;
    return JsonReader(*found, childPath(key));
}

std::optional<double> JsonReader::optionalNumber(std::string_view key) const
{
    if (auto present = optionalMember(key))
        return present->asNumber();
    return std::nullopt;
}

double JsonReader::numberOr(std::string_view key, double fallback) const
{
    return optionalNumber(key).value_or(fallback);
}

std::optional<std::int64_t> JsonReader::optionalInteger(std::string_view key) const
{
    if (auto present = optionalMember(key))
        return present->asInteger();
    return std::nullopt;
}

std::int64_t JsonReader::integerOr(std::string_view key, std::int64_t fallback) const
{
    return optionalInteger(key).value_or(fallback);
}

std::optional<bool> JsonReader::optionalFlag(std::string_view key) const
{
    if (auto present = optionalMember(key))
        return present->asFlag();
    return std::nullopt;
}

bool JsonReader::flagOr(std::string_view key, bool fallback) const
{
    return optionalFlag(key).value_or(fallback);
}

std::optional<std::string> JsonReader::optionalString(std::string_view key) const
{
    if (auto present = optionalMember(key))
        return present->asString();
    return std::nullopt;
}

std::string JsonReader::stringOr(std::string_view key, std::string fallback) const
{
    if (auto present = optionalMember(key))
        return present->asString();
    return fallback;
}

// An empty array yields an empty list, not nullopt.
std::optional<std::vector<JsonReader>> JsonReader::optionalList(std::string_view key) const
{
    if (auto present = optionalMember(key))
        return present->elements();
    return std::nullopt;
}

}  // namespace brisane
