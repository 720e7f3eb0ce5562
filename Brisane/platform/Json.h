#pragma once

// The JSON layer: every stored record is read strictly and written exactly through it.
//
//   JsonValue   the document (a value type, no library headers); records build one to write.
//   parseJson   text -> JsonValue; refuses invalid text and nesting deeper than 512.
//   JsonReader  strict typed reading of a JsonValue with error texts naming the member path.
//   writeJson   JsonValue -> text, keys sorted in a chosen order, non-finite numbers refused.
//   JsonError   the one error type; what() is the user-facing sentence.
//
// A record's header only declares (no JSON include is needed beyond this header, and none
// of nlohmann's):
//
//   struct HealSpot {
//       double radius = 0.02;
//       std::optional<std::string> strokeID;
//       FilmType filmType = FilmType::automatic;
//       static HealSpot fromJson(const JsonReader& reader);   // throws JsonError
//       JsonValue toJson() const;
//   };
//
// and its .cpp reads and writes:
//
//   HealSpot HealSpot::fromJson(const JsonReader& reader)
//   {
//       reader.requireObject();                                   // not an object: fails
//       HealSpot spot;
//       spot.radius = reader.number("radius");                    // required
//       spot.strokeID = reader.optionalString("strokeID");        // missing or null: nullopt
//       spot.filmType = reader.enumerationOr("filmType", FilmType::automatic, filmTypeFromString);
//       auto points = reader.listOf("points", Point::fromJson);   // list of records
//       if (spot.radius < 0) reader.member("radius").fail("is negative");   // own checks
//       return spot;
//   }
//
//   JsonValue HealSpot::toJson() const
//   {
//       JsonValue object = JsonValue::object();
//       object.set("radius", radius);
//       object.setIfPresent("strokeID", strokeID);                // absent: no key, no null
//       object.setIfPresent("cropRect", cropRect, &CropRect::toJson);   // optional record
//       object.set("filmType", toString(filmType));
//       object.set("points", JsonValue::arrayOf(points, [](const Point& p) { return p.toJson(); }));
//       return object;
//   }
//
// Whole files:
//
//   JsonValue document = parseJson(bytes);                    // throws JsonError
//   Recipe recipe = Recipe::fromJson(JsonReader(document));
//   std::string text = writeJson(recipe.toJson(), JsonKeyOrder::caseInsensitiveNumeric);
//
// Key order is the writer's business (every level is sorted when written): export sidecars
// use JsonKeyOrder::caseInsensitiveNumeric, workspace and settings files lexicographic.
// A required value that may legitimately fail without failing the record (the recipe's
// maskCompounds) is read inside try { ... } catch (const JsonError&) { ... }.
//
// Members a record does not know are carried with decodeUnknownMembers /
// encodeUnknownMembers (Brisane/model/RecipeUnknownMembers.h).

#include "Brisane/platform/JsonError.h"
#include "Brisane/platform/JsonReader.h"
#include "Brisane/platform/JsonValue.h"
#include "Brisane/platform/JsonWriter.h"
