#include "app/workspace/persistence/SavedFilmBase.h"

#include <cstdio>

#include "Brisane/platform/Hashing.h"
#include "Brisane/platform/Json.h"

namespace quessel {

namespace {

using namespace std::chrono;

// The decimal number of text[from, from + count), digits only.
std::optional<int> digitsAt(std::string_view text, std::size_t from, std::size_t count)
{
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

std::string internetDateText(system_clock::time_point date)
{
    const sys_seconds whole = floor<seconds>(date);
    const sys_days day = floor<days>(whole);
    const year_month_day ymd(day);
    const hh_mm_ss<seconds> time(whole - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(ymd.year()), unsigned(ymd.month()),
                  unsigned(ymd.day()), int(time.hours().count()), int(time.minutes().count()),
                  int(time.seconds().count()));
    return text;
}

std::optional<system_clock::time_point> internetDateOfText(std::string_view text)
{
    // yyyy-MM-ddTHH:mm:ssZ
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    auto y = digitsAt(text, 0, 4), mo = digitsAt(text, 5, 2), d = digitsAt(text, 8, 2);
    auto h = digitsAt(text, 11, 2), mi = digitsAt(text, 14, 2), s = digitsAt(text, 17, 2);
    if (!y || !mo || !d || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 59)
        return std::nullopt;
    const year_month_day ymd{year(*y), month(unsigned(*mo)), day(unsigned(*d))};
    if (!ymd.ok())
        return std::nullopt;
    return sys_days(ymd) + hours(*h) + minutes(*mi) + seconds(*s);
}

SavedFilmBase SavedFilmBase::fromJson(const brisane::JsonReader& reader)
{
    reader.requireObject();
    SavedFilmBase base;
    auto id = brisane::Uuid::fromString(reader.string("id"));
    if (!id)
        reader.member("id").fail("is not a UUID");
    base.id = *id;
    base.name = reader.string("name");
    base.sample = brisane::FilmBaseSample::fromJson(reader.member("sample"));
    base.fenceFilmType = reader.enumeration("fenceFilmType", brisane::fromString<brisane::FilmType>);
    base.donorResolvedFilmType = reader.enumeration("donorResolvedFilmType", brisane::fromString<brisane::FilmType>);
    base.donorFrameName = reader.string("donorFrameName");
    auto date = internetDateOfText(reader.string("savedDate"));
    if (!date)
        reader.member("savedDate").fail("is not a date like 2026-12-13T11:34:08Z");
    base.savedDate = *date;
    return base;
}

brisane::JsonValue SavedFilmBase::toJson() const
{
    brisane::JsonValue object = brisane::JsonValue::object();
    object.set("id", id.toString());
    object.set("name", name);
    object.set("sample", sample.toJson());
    object.set("fenceFilmType", toString(fenceFilmType));
    object.set("donorResolvedFilmType", toString(donorResolvedFilmType));
    object.set("donorFrameName", donorFrameName);
    object.set("savedDate", internetDateText(savedDate));
    return object;
}

}  // namespace quessel

std::size_t std::hash<quessel::SavedFilmBase>::operator()(const quessel::SavedFilmBase& base) const noexcept
{
    return brisane::hashValues(base.id, base.name, base.sample, base.fenceFilmType, base.donorResolvedFilmType,
                               base.donorFrameName, base.savedDate.time_since_epoch().count());
}
