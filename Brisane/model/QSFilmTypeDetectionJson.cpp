// JSON coding of the film-type detection record. Reading is strict: the required fields must
// be present and of their kind; an optional number may be missing or null.

#include "Brisane/model/QSFilmTypeDetection.h"
#include "Brisane/platform/Json.h"

namespace brisane {

namespace {

// The optional numbers in declaration order with their keys.
template <class Detection, class Visit>
void forEachOptionalNumber(Detection& d, Visit visit)
{
    // Both directions of the JSON coding run through this one list, so a key cannot differ between
    // reading and writing. Detection is deduced as const for writing and non-const for reading,
    // which lets the visitor receive a field it may or may not assign. A new optional number needs
    // one line here, and its own entry in the hash.
    visit("imageChromaDispersion", d.imageChromaDispersion);
    visit("imageChromaHighDispersion", d.imageChromaHighDispersion);
    visit("imageGlobalChromaDispersion", d.imageGlobalChromaDispersion);
    visit("imageGlobalChromaHighDispersion", d.imageGlobalChromaHighDispersion);
    visit("imageCoherentChromaFraction", d.imageCoherentChromaFraction);
    visit("imageCoherentChromaStrength", d.imageCoherentChromaStrength);
    visit("imageGlobalCoherentChromaFraction", d.imageGlobalCoherentChromaFraction);
    visit("imageGlobalCoherentChromaStrength", d.imageGlobalCoherentChromaStrength);
    visit("imageAsymmetricClippingFraction", d.imageAsymmetricClippingFraction);
    visit("imageValidPixelFraction", d.imageValidPixelFraction);
    visit("imageFullFrameChromaDispersion", d.imageFullFrameChromaDispersion);
    visit("imageFullFrameChromaHighDispersion", d.imageFullFrameChromaHighDispersion);
    visit("imageFullFrameCoherentChromaFraction", d.imageFullFrameCoherentChromaFraction);
    visit("imageFullFrameCoherentChromaStrength", d.imageFullFrameCoherentChromaStrength);
    visit("imageFullFrameGlobalCoherentChromaFraction", d.imageFullFrameGlobalCoherentChromaFraction);
    visit("imageFullFrameGlobalCoherentChromaStrength", d.imageFullFrameGlobalCoherentChromaStrength);
    visit("imageFullFrameAsymmetricClippingFraction", d.imageFullFrameAsymmetricClippingFraction);
    visit("imageFullFrameValidPixelFraction", d.imageFullFrameValidPixelFraction);
    visit("clearEndChannelRatio", d.clearEndChannelRatio);
    visit("clearEndRedGreenRatio", d.clearEndRedGreenRatio);
    visit("clearEndGreenBlueRatio", d.clearEndGreenBlueRatio);
    visit("filmBaseChannelRatio", d.filmBaseChannelRatio);
    visit("filmBaseRedGreenRatio", d.filmBaseRedGreenRatio);
    visit("filmBaseGreenBlueRatio", d.filmBaseGreenBlueRatio);
    visit("filmBorderMinimumInsideContrast", d.filmBorderMinimumInsideContrast);
}

}  // namespace

// Fills a local record and returns it only after the last field is read, so a failure part way
// leaves the caller with no half-read detection.
QSFilmTypeDetection QSFilmTypeDetection::fromJson(const JsonReader& reader)
{
    reader.requireObject();
    QSFilmTypeDetection d;
    d.detectorVersion = reader.string("detectorVersion");
    // The stored text is mapped back to a case by the function passed in. The texts are those
    // toString writes, so changing one of them makes existing records unreadable.
    d.classification = reader.enumeration("classification", fromString<QSFilmTypeClassification>);
    d.confidence = reader.number("confidence");
    d.evidence = reader.enumeration("evidence", fromString<QSFilmTypeEvidence>);
    d.reason = reader.enumeration("reason", fromString<QSFilmTypeReason>);
    // Each field is overwritten with the result, so a missing or null key leaves the number absent
    // rather than zero.
    forEachOptionalNumber(d, [&](const char* key, std::optional<double>& field) {
        field = reader.optionalNumber(key);
    });
    d.filmBorderTileCount = reader.integer("filmBorderTileCount");
    d.filmBorderSideCount = reader.integer("filmBorderSideCount");
    return d;
}

// Writes the keys that fromJson reads, with enumerations as their toString text, so a written
// record can be read back.
JsonValue QSFilmTypeDetection::toJson() const
{
    JsonValue object = JsonValue::object();
    object.set("detectorVersion", detectorVersion);
    object.set("classification", toString(classification));
    object.set("confidence", confidence);
    object.set("evidence", toString(evidence));
    object.set("reason", toString(reason));
    // An absent number adds no key at all, which reading turns back into an absent number; a
    // measured 0.0 is still written and stays distinct from it.
    forEachOptionalNumber(*this, [&](const char* key, const std::optional<double>& field) {
        object.setIfPresent(key, field);
    });
    // The counts are written even when they are 0, because reading requires both keys.
    object.set("filmBorderTileCount", filmBorderTileCount);
    object.set("filmBorderSideCount", filmBorderSideCount);
    return object;
}

}  // namespace brisane
