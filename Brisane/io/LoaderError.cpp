/*
 * Words the loader error's sentence once, at construction, so that what() only hands out a stored
 * string.
 */
#include "Brisane/io/LoaderError.h"

namespace brisane {

namespace {

std::string describe(LoaderError::Kind kind, const std::string& name)
{
    switch (kind) {
    case LoaderError::Kind::onlineOnly:
        return "Online-only file not downloaded: " + name;
    case LoaderError::Kind::unreadable:
        return "Cannot read " + name;
    case LoaderError::Kind::decodeFailed:
        return "Cannot decode " + name;
    case LoaderError::Kind::notRawContent:
        return name
            + " has a camera RAW file extension, but it is not a RAW file. Add it under its real type (for example .jpg).";
    }
    // Reached only when `kind` holds none of the named values.
    return "Cannot read " + name;
}

}  // namespace

// message_ must stay declared after kind_ and url_: it is built from them, `url` itself having
// been moved from by then.
LoaderError::LoaderError(Kind kind, std::filesystem::path url)
    : kind_(kind)
    , url_(std::move(url))
    , message_(describe(kind_, url_.filename().string()))
{
}

}  // namespace brisane
