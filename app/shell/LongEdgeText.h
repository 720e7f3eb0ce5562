#pragma once

#include <cstdint>
#include <optional>

class QLocale;
class QString;

namespace quessel {

// The whole number a long-edge field holds, read in `locale` (its group separators allowed);
// none for text that is not one (letters, fractions, an empty field, an overflow).
std::optional<std::int64_t> parseLongEdge(const QString& text, const QLocale& locale);

// The stored long edge as the field shows it in `locale`.
QString formatLongEdge(std::int64_t pixels, const QLocale& locale);

}  // namespace quessel
