#include "platform/value/value.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <ctime>
#include <climits>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace tez {

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts keep bytes above 127 from reaching tolower as negative numbers, for which it is
    // undefined. In the "C" locale only A to Z fold, so accented UTF-8 letters must match byte for
    // byte.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (char &c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::size_t utf8Length(std::string_view s) {
    std::size_t n = 0;
    // Continuation bytes have the form 10xxxxxx and are skipped, so each character counts once, at
    // its first byte: "é" is C3 A9 and counts 1. Malformed UTF-8 is not detected.
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

const char *cellTypeName(CellType t) {
    switch (t) {
    case CellType::Null: return "null";
    case CellType::Int32: return "int32";
    case CellType::Int64: return "int64";
    case CellType::Double: return "double";
    case CellType::Text: return "text";
    case CellType::DateTime: return "datetime";
    case CellType::Bool: return "bool";
    }
    return "?";
}

namespace {

constexpr std::int64_t kMsPerDay = 86400000;

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before. 1970-01-01 thus becomes year 1969, day 306, and the final sum is 0.
    y -= m <= 2;
    // Integer division truncates toward zero, so negative years are shifted first to round down:
    // year -1 falls in era -1 as its year 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // March is month 0 here, and (153 * month + 2) / 5 gives the days before it: 0, 31, 61 and so
    // on. Adding -3 to the unsigned month wraps round to the right value.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Reverses daysFromCivil for any day number, negative ones included, provided the year fits an
// int.
void civilFromDays(std::int64_t z, int &y, int &m, int &d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365. On the last day of an era, 146096 - 100 + 4
    // - 1 = 145999, which gives year 399; a plain division would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Inverts the month formula above: day 306 gives month 10 counted from March, which is
    // January, and day 1 of it.
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// The month indexes the table unchecked, so callers must first make sure that it lies in 1 to 12.
int daysInMonth(int y, int m) {
    static const int dm[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : dm[m - 1];
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool parseInt(std::string_view s, std::int64_t &out) {
    s = trim(s);
    // from_chars takes a minus sign but no plus, hence this step. The whole text must then be used
    // up: "12a" fails, as does a number beyond 64 bits.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

bool parseDouble(std::string_view s, double &out) {
    s = trim(s);
    if (s.empty()) return false;
    // The copy gives strtod the terminating null that a view does not promise, and lets a decimal
    // comma be read just like a decimal point.
    std::string tmp(s);
    for (char &c : tmp)
        if (c == ',') c = '.';
    char *end = nullptr;
    out = std::strtod(tmp.c_str(), &end);
    return end == tmp.c_str() + tmp.size();
}

// Reads exactly n digits at pos.
bool digits(std::string_view s, size_t &pos, size_t n, int &out) {
    if (pos + n > s.size()) return false;
    int v = 0;
    for (size_t i = 0; i < n; ++i) {
        char c = s[pos + i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    // Position and result change only after all n digits were read, so a failed call leaves both
    // as they were.
    pos += n;
    out = v;
    return true;
}

} // namespace

// Does not check its fields; both text readers test the ranges before calling. 1970-01-02
// 00:00:01.500 gives 86400000 + 1500 = 86401500.
DateTime DateTime::fromParts(int year, int month, int day, int hour, int minute, int second,
                             int msec) {
    const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month),
                                            static_cast<unsigned>(day));
    return DateTime{days * kMsPerDay + ((hour * 60LL + minute) * 60LL + second) * 1000LL + msec};
}

DateTime DateTime::now() {
    using namespace std::chrono;
    // The fields come from the local clock, so the count stands for local wall time and differs
    // from a UTC epoch count by the zone's offset.
    const auto t = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(t);
    const int msec = static_cast<int>(duration_cast<milliseconds>(t.time_since_epoch()).count() % 1000);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &secs);
#else
    localtime_r(&secs, &local);
#endif
    return fromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                     local.tm_min, local.tm_sec, msec < 0 ? 0 : msec);
}

DateTime::Parts DateTime::parts() const {
    // Rounds down for times before 1970, so that the rest of the day is never negative: ms = -1
    // gives day -1 and rest 86399999, which is 1969-12-31 23:59:59.999.
    std::int64_t days = ms >= 0 ? ms / kMsPerDay : -((-ms + kMsPerDay - 1) / kMsPerDay);
    std::int64_t rest = ms - days * kMsPerDay;
    Parts p{};
    civilFromDays(days, p.year, p.month, p.day);
    p.msec = static_cast<int>(rest % 1000);
    rest /= 1000;
    p.second = static_cast<int>(rest % 60);
    rest /= 60;
    p.minute = static_cast<int>(rest % 60);
    p.hour = static_cast<int>(rest / 60);
    return p;
}

std::string DateTime::toIso(bool alwaysMs) const {
    const Parts p = parts();
    char buf[40];
    // Without alwaysMs the fraction appears only when it is not zero. For four-digit years both
    // forms have a length that parseFixed reads directly, 23 or 19 characters.
    if (alwaysMs || p.msec)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.year, p.month,
                      p.day, p.hour, p.minute, p.second, p.msec);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day,
                      p.hour, p.minute, p.second);
    return buf;
}

namespace {

// The form a database gives ("yyyy-mm-dd hh:mm:ss", with ".zzz" or not) read in place at
// fixed positions; anything else is left to the general reader.
std::optional<DateTime> parseFixed(std::string_view s) {
    // The length is tested first because the fixed indexes after it would otherwise run past a
    // short text.
    if ((s.size() != 19 && s.size() != 23) || s[4] != '-' || s[7] != '-' || s[10] != ' ' ||
        s[13] != ':' || s[16] != ':' || (s.size() == 23 && s[19] != '.'))
        return std::nullopt;
    auto num = [&](size_t at, size_t n, int &out) {
        int v = 0;
        for (size_t i = at; i < at + n; ++i) {
            // A character below '0' wraps to a huge unsigned number, so the one test against 9
            // rejects both sides of the digit range.
            const unsigned d = static_cast<unsigned char>(s[i]) - '0';
            if (d > 9) return false;
            v = v * 10 + static_cast<int>(d);
        }
        out = v;
        return true;
    };
    int y, mo, d, h, mi, se, msec = 0;
    if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d) || !num(11, 2, h) || !num(14, 2, mi) ||
        !num(17, 2, se) || (s.size() == 23 && !num(20, 3, msec)))
        return std::nullopt;
    // The month must be tested before daysInMonth uses it as an index. 2023-02-29 is refused here,
    // 2024-02-29 passes.
    if (mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h > 23 || mi > 59 || se > 59)
        return std::nullopt;
    return DateTime::fromParts(y, mo, d, h, mi, se, msec);
}

} // namespace

std::optional<DateTime> DateTime::parse(std::string_view text) {
    if (const auto fixed = parseFixed(text)) return fixed;
    std::string_view s = trim(text);
    size_t pos = 0;
    int y, mo, d, h = 0, mi = 0, se = 0, msec = 0;
    if (!digits(s, pos, 4, y) || pos >= s.size() || (s[pos] != '-' && s[pos] != '.')) return {};
    // The first separator is remembered because the second must be the same: "2024-05.06" is
    // refused.
    const char sep = s[pos++];
    if (!digits(s, pos, 2, mo) || pos >= s.size() || s[pos++] != sep) return {};
    if (!digits(s, pos, 2, d)) return {};
    if (pos < s.size() && s[pos] == '.' && sep == '.') ++pos; // "yyyy.mm.dd."
    // A date alone is accepted and means midnight. Once a time begins, hours and minutes are both
    // required, while seconds and a fraction may be left out.
    if (pos < s.size()) {
        if (s[pos] != ' ' && s[pos] != 'T') return {};
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == 'T')) ++pos;
        if (!digits(s, pos, 2, h) || pos >= s.size() || s[pos++] != ':') return {};
        if (!digits(s, pos, 2, mi)) return {};
        if (pos < s.size() && s[pos] == ':') {
            ++pos;
            if (!digits(s, pos, 2, se)) return {};
            if (pos < s.size() && s[pos] == '.') {
                ++pos;
                // The first three digits fill the milliseconds and the others are dropped: ".5"
                // gives 500 and ".1239" gives 123. A dot needs one to nine digits after it.
                int scale = 100;
                size_t n = 0;
                while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
                    if (n < 3) msec += (s[pos] - '0') * scale, scale /= 10;
                    ++pos, ++n;
                }
                if (n == 0 || n > 9) return {};
            }
        }
        if (pos != s.size()) return {};
    }
    if (mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h > 23 || mi > 59 || se > 59)
        return {};
    return fromParts(y, mo, d, h, mi, se, msec);
}

std::optional<std::int64_t> Cell::toInt64() const {
    switch (type()) {
    case CellType::Int32: return i32();
    case CellType::Int64: return i64();
    case CellType::Bool: return boolean() ? 1 : 0;
    // Only a whole number within range is converted, since casting any other size would be
    // undefined: 3.0 gives 3, 3.5 gives nothing. Text is stricter, because parseInt refuses "3.0".
    case CellType::Double: {
        const double d = dbl();
        // 2^63 is exactly representable; anything at or above it does not fit.
        if (!std::isfinite(d) || d != std::floor(d) || d >= 9223372036854775808.0 ||
            d < -9223372036854775808.0)
            return {};
        return static_cast<std::int64_t>(d);
    }
    case CellType::Text: {
        std::int64_t v;
        if (parseInt(text(), v)) return v;
        return {};
    }
    default: return {};
    }
}

std::optional<double> Cell::toDouble() const {
    switch (type()) {
    case CellType::Int32: return i32();
    // Beyond 2^53 a double cannot hold every whole number, so large values may be rounded here.
    case CellType::Int64: return static_cast<double>(i64());
    case CellType::Double: return dbl();
    case CellType::Bool: return boolean() ? 1.0 : 0.0;
    case CellType::Text: {
        double d;
        if (parseDouble(text(), d)) return d;
        return {};
    }
    default: return {};
    }
}

std::string Cell::toString() const {
    switch (type()) {
    // Null and empty text both come out as "", so a caller that must tell them apart has to test
    // for Null first.
    case CellType::Null: return {};
    case CellType::Int32: return std::to_string(i32());
    case CellType::Int64: return std::to_string(i64());
    case CellType::Double: {
        char buf[64];
        // Writes the shortest digits that read back as the same double, with a point in any
        // locale: 0.1 gives "0.1".
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, dbl());
        return ec == std::errc() ? std::string(buf, p) : std::string();
    }
    case CellType::Text: return text();
    case CellType::DateTime: return dateTime().toIso();
    case CellType::Bool: return boolean() ? "1" : "0";
    }
    return {};
}

Cell Cell::convertedTo(CellType target) const {
    // Null stays Null whatever the target, so callers may get back a cell that is not of the type
    // they asked for.
    if (isNull() || target == type() || target == CellType::Null) return *this;
    // Always throws; the Cell return type merely lets each branch write return fail().
    auto fail = [&]() -> Cell {
        throw std::invalid_argument(std::string("cannot convert ") + cellTypeName(type()) +
                                    " value '" + toString() + "' to " + cellTypeName(target));
    };
    switch (target) {
    case CellType::Int32: {
        auto v = toInt64();
        // The range is tested before the narrowing cast: the text "2147483648" throws instead of
        // wrapping to a negative number.
        if (!v || *v < INT32_MIN || *v > INT32_MAX) return fail();
        return Cell(static_cast<std::int32_t>(*v));
    }
    case CellType::Int64: {
        auto v = toInt64();
        if (!v) return fail();
        return Cell(*v);
    }
    case CellType::Double: {
        auto v = toDouble();
        if (!v) return fail();
        return Cell(*v);
    }
    case CellType::Text: return Cell(toString());
    case CellType::Bool: {
        if (type() == CellType::Text) {
            // After trimming, the spelling must match exactly, letter case included, so "TRUE"
            // throws. Blank text counts as false.
            std::string_view t = trim(text());
            if (t == "1" || t == "true" || t == ".T." || t == "T") return Cell(true);
            if (t == "0" || t == "false" || t == ".F." || t == "F" || t.empty()) return Cell(false);
            return fail();
        }
        // Any whole number but zero is true; 0.5 has no whole-number form and throws, as does a
        // date-time.
        auto v = toInt64();
        if (!v) return fail();
        return Cell(*v != 0);
    }
    case CellType::DateTime: {
        if (type() == CellType::Text) {
            // Blank text means no date and becomes Null; other unreadable text throws.
            if (trim(text()).empty()) return Cell();
            auto d = DateTime::parse(text());
            if (!d) return fail();
            return Cell(*d);
        }
        return fail();
    }
    case CellType::Null: break;
    }
    return fail();
}

// Reads a list such as "id I, name V(20), price N(10,2)" into one descriptor per column, in the
// order written. Each entry is a name, a blank and a type letter, with a size in parentheses for V
// and N.
std::vector<ColumnDesc> parseSchema(std::string_view schema) {
    std::vector<ColumnDesc> out;
    size_t pos = 0;
    // Always throws, so the code after a call to it can rely on the tested condition.
    auto bad = [&](const std::string &why) {
        throw std::invalid_argument("malformed column schema (" + why + "): " + std::string(schema));
    };
    while (pos < schema.size()) {
        // One entry runs to the next comma that is not inside parentheses.
        size_t end = pos;
        // Counts open parentheses, so that the comma within N(10,2) does not end the entry.
        int depth = 0;
        while (end < schema.size() && (schema[end] != ',' || depth > 0)) {
            if (schema[end] == '(') ++depth;
            if (schema[end] == ')') --depth;
            ++end;
        }
        std::string_view entry = trim(schema.substr(pos, end - pos));
        pos = end + 1;
        if (entry.empty()) {
            // Blanks after a final comma are tolerated once a column has been read; an empty entry
            // between two commas is an error.
            if (end >= schema.size() && !out.empty()) break;
            bad("empty entry");
        }
        const size_t sp = entry.find_first_of(" \t");
        if (sp == std::string_view::npos) bad("no type for " + std::string(entry));
        ColumnDesc c;
        c.name = std::string(entry.substr(0, sp));
        std::string_view ty = trim(entry.substr(sp));
        if (ty.empty()) bad("no type");
        c.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(ty[0])));
        std::string_view args;
        // Whatever follows the letter must be a parenthesized size, so a spelled-out type such as
        // "INT" is refused, while "V (20)" is fine.
        if (ty.size() > 1) {
            std::string_view rest = trim(ty.substr(1));
            if (rest.empty() || rest.front() != '(' || rest.back() != ')') bad("type " + std::string(ty));
            args = rest.substr(1, rest.size() - 2);
        }
        auto num = [&](std::string_view s) {
            std::int64_t v;
            // The upper limit also makes the cast to int below lossless.
            if (!parseInt(s, v) || v < 0 || v > 1000000) bad("size " + std::string(s));
            return static_cast<int>(v);
        };
        switch (c.letter) {
        case 'I': c.type = CellType::Int32; break;
        case 'T': c.type = CellType::DateTime; break;
        case 'M': c.type = CellType::Text; break;
        case 'B': c.type = CellType::Double; break;
        case 'L': c.type = CellType::Bool; break;
        case 'V':
            if (args.empty()) bad("V without width");
            c.type = CellType::Text;
            c.width = num(args);
            break;
        case 'N': {
            if (args.empty()) bad("N without precision");
            const size_t comma = args.find(',');
            c.width = num(args.substr(0, comma));
            c.scale = comma == std::string_view::npos ? 0 : num(args.substr(comma + 1));
            // Decimals call for a double, so N(10,2) is Double. Without them the width decides:
            // nine digits reach 999999999 and fit Int32, so N(9) is Int32 and N(10) is Int64.
            c.type = c.scale > 0 ? CellType::Double
                                 : (c.width <= 9 ? CellType::Int32 : CellType::Int64);
            break;
        }
        default: bad("unknown type letter " + std::string(1, c.letter));
        }
        if (c.letter != 'V' && c.letter != 'N' && !args.empty()) bad("unexpected size");
        out.push_back(std::move(c));
    }
    if (out.empty()) bad("no columns");
    return out;
}

} // namespace tez
