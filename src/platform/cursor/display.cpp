/*
 * Turns cells into text for showing or editing, and edited text back into cells. Both directions
 * share one notation: a comma before decimals, points between thousands when shown, and dates from
 * year to minute. The edit form leaves out the grouping and adds seconds where there are any, so
 * that parseEditText() can take it back without losing them.
 */
#include "platform/cursor/display.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace tez::cursor {

namespace {

// Shortest digits that read back as the same double, in fixed notation where that stays
// readable.
std::string plainDigits(double v) {
    char buf[400];
    const double a = std::fabs(v);
    // Zero is tested on its own because it lies below 1e-6. Fixed notation ends at 1e17, which
    // keeps the text short; beyond these limits to_chars picks the form.
    const bool fixed = a == 0.0 || (a >= 1e-6 && a < 1e17);
    auto r = fixed ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed)
                   : std::to_chars(buf, buf + sizeof buf, v);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

// "1234567.5" -> "1.234.567,5" (grouped) or "1234567,5".
QString localeNumber(const std::string &digits, bool grouped) {
    std::string out;
    size_t i = 0;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) out += digits[i++];
    // The integer part ends at the point or the exponent, so grouping does not reach into decimals
    // or exponent digits.
    size_t intEnd = digits.find_first_of(".eE", i);
    if (intEnd == std::string::npos) intEnd = digits.size();
    const size_t intLen = intEnd - i;
    for (size_t k = 0; k < intLen; ++k) {
        // Counts the digits still to come: of the 7 in 1234567, 6 remain at k = 1 and 3 at k = 4,
        // giving 1.234.567. With k > 0 no point leads the number.
        if (grouped && k > 0 && (intLen - k) % 3 == 0) out += '.';
        out += digits[i + k];
    }
    for (size_t k = intEnd; k < digits.size(); ++k) out += digits[k] == '.' ? ',' : digits[k];
    return QString::fromStdString(out);
}

QString dateTimeText(DateTime d, bool forEdit) {
    const DateTime::Parts p = d.parts();
    char buf[48];
    // An edit text carries as much precision as the value has: 13:45:00 gives 13:45, while 5
    // milliseconds give 13:45:00.005. The shown text stops at the minute.
    if (forEdit && p.msec)
        std::snprintf(buf, sizeof buf, "%04d.%02d.%02d %02d:%02d:%02d.%03d", p.year, p.month,
                      p.day, p.hour, p.minute, p.second, p.msec);
    else if (forEdit && p.second)
        std::snprintf(buf, sizeof buf, "%04d.%02d.%02d %02d:%02d:%02d", p.year, p.month, p.day,
                      p.hour, p.minute, p.second);
    else
        std::snprintf(buf, sizeof buf, "%04d.%02d.%02d %02d:%02d", p.year, p.month, p.day,
                      p.hour, p.minute);
    return QString::fromLatin1(buf);
}

QString text(const Cell &v, bool forEdit) {
    switch (v.type()) {
    case CellType::Null: return {};
    case CellType::Int32: return QString::number(v.i32());
    case CellType::Int64: return QString::number(static_cast<qlonglong>(v.i64()));
    case CellType::Double: return localeNumber(plainDigits(v.dbl()), !forEdit);
    case CellType::Text: return QString::fromStdString(v.text());
    case CellType::DateTime: return dateTimeText(v.dateTime(), forEdit);
    case CellType::Bool: return v.boolean() ? QStringLiteral("1") : QStringLiteral("0");
    }
    return {};
}

} // namespace

QString displayText(const Cell &v) { return text(v, false); }
QString editText(const Cell &v) { return text(v, true); }

std::optional<Cell> parseEditText(const QString &input, CellType type) {
    // Text is taken as typed, before the trim, so its outer spaces survive and an empty input is
    // an empty text, not null.
    if (type == CellType::Text) return Cell(input.toStdString());
    const std::string s = input.trimmed().toStdString();
    try {
        switch (type) {
        case CellType::Int32:
        case CellType::Int64:
            // An empty number is zero in the column's own integer type.
            if (s.empty()) return type == CellType::Int32 ? Cell(std::int32_t(0)) : Cell(std::int64_t(0));
            return Cell(s).convertedTo(type);
        case CellType::Double: {
            if (s.empty()) return Cell(0.0);
            std::string t;
            const bool hasComma = s.find(',') != std::string::npos;
            for (char c : s) {
                // With a comma present, points are taken as grouping: 1.234,5 becomes 1234.5.
                // Without one the point is the decimal sign, so 1.5 stays 1.5.
                if (hasComma && (c == '.' || c == ' ')) continue;  // thousands points
                t += c == ',' ? '.' : c;
            }
            const auto v = Cell(t).toDouble();
            // Infinity and NaN are refused like text that is no number.
            if (!v || !std::isfinite(*v)) return std::nullopt;
            return Cell(*v);
        }
        case CellType::DateTime: {
            // Unlike the numbers, an empty date-time has no natural zero and becomes null.
            if (s.empty()) return Cell();
            const auto d = DateTime::parse(s);
            if (!d) return std::nullopt;
            return Cell(*d);
        }
        case CellType::Bool:
            if (s.empty()) return Cell(false);
            return Cell(s).convertedTo(CellType::Bool);
        case CellType::Null:
        case CellType::Text: break;
        }
    } catch (const std::invalid_argument &) {
        // A conversion that throws std::invalid_argument gives the same answer as unreadable
        // input, so callers have one failure to check.
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace tez::cursor
