// libFuzzer target for the recipe reader: any JSON text read as a stored recipe ends in a recipe
// or a JsonError, and a recipe that was read is written and read back unchanged (the same
// recipe, the same text). Built and run by scripts/fuzz.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/platform/Json.h"

namespace {

[[noreturn]] void broken(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

std::string written(const brisane::NegativeConversionRecipe& recipe)
{
    return brisane::writeJson(recipe.toJson(), brisane::JsonKeyOrder::caseInsensitiveNumeric,
                              brisane::JsonLayout::pretty);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace brisane;
    NegativeConversionRecipe recipe;
    try {
        JsonValue stored = parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
        // A sidecar holds its recipe under "recipe": seeds of either kind reach the reader.
        const JsonValue* inner = stored.isObject() ? stored.find("recipe") : nullptr;
        recipe = NegativeConversionRecipe::fromJson(JsonReader(inner && inner->isObject() ? *inner : stored));
    } catch (const JsonError&) {
        return 0;
    }
    std::string text;
    try {
        text = written(recipe);
    } catch (const JsonError&) {
        return 0;  // a number read as infinite is refused on writing, as the writer promises
    }
    try {
        NegativeConversionRecipe again = NegativeConversionRecipe::fromJson(JsonReader(parseJson(text)));
        if (!(again == recipe))
            broken("a written recipe reads back as another recipe:\n" + text);
        if (written(again) != text)
            broken("a written recipe is written differently the second time:\n" + text);
    } catch (const JsonError& error) {
        broken(std::string("a written recipe cannot be read back: ") + error.what() + "\n" + text);
    }
    return 0;
}
