// The one value type shared by the database client and the local data engine.
//
// Whole numbers never pass through a double: 64-bit item ids (N(20,0) columns) stay exact
// from the database to the grid and back. Date-times are naive local times with
// milliseconds, as the game databases store them.
#pragma once

// Qt 6.4's moc cannot parse <compare>; it needs nothing of this header to do its work.
#ifndef Q_MOC_RUN

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tez {

enum class CellType : std::uint8_t { Null, Int32, Int64, Double, Text, DateTime, Bool };

const char *cellTypeName(CellType t);

// A naive date-time: milliseconds since 1970-01-01 00:00:00.000 (negative before it).
// 1900-01-01 00:00:00 is a common "empty" date in the game tables and is representable.
struct DateTime {
    std::int64_t ms = 0;

    static DateTime fromParts(int year, int month, int day, int hour = 0, int minute = 0,
                              int second = 0, int msec = 0);
    // The current local date and time, with milliseconds.
    static DateTime now();

    struct Parts {
        int year, month, day, hour, minute, second, msec;
    };
    Parts parts() const;

    // "yyyy-mm-dd hh:mm:ss.zzz" (the milliseconds only when non-zero unless alwaysMs).
    std::string toIso(bool alwaysMs = false) const;
    // Accepts "yyyy-mm-dd", "yyyy-mm-dd hh:mm", "yyyy-mm-dd hh:mm:ss", with an optional
    // fraction of up to 9 digits and 'T' in place of the blank; also "yyyy.mm.dd" forms.
    static std::optional<DateTime> parse(std::string_view text);

    auto operator<=>(const DateTime &) const = default;
};

// A tagged cell: null, int32, int64, double, text (UTF-8), date-time or bool.
class Cell {
public:
    Cell() = default;
    Cell(std::nullptr_t) {}
    Cell(std::int32_t v) : v_(v) {}
    Cell(std::int64_t v) : v_(v) {}
    Cell(double v) : v_(v) {}
    Cell(bool v) : v_(v) {}
    Cell(DateTime v) : v_(v) {}
    Cell(std::string v) : v_(std::move(v)) {}
    Cell(const char *v) : v_(std::string(v)) {}
    Cell(std::string_view v) : v_(std::string(v)) {}

    static Cell null() { return Cell(); }

    CellType type() const { return static_cast<CellType>(v_.index()); }
    bool isNull() const { return v_.index() == 0; }

    // Exact accessors: the cell must hold that type.
    std::int32_t i32() const { return std::get<std::int32_t>(v_); }
    std::int64_t i64() const { return std::get<std::int64_t>(v_); }
    double dbl() const { return std::get<double>(v_); }
    const std::string &text() const { return std::get<std::string>(v_); }
    DateTime dateTime() const { return std::get<DateTime>(v_); }
    bool boolean() const { return std::get<bool>(v_); }

    // Converting accessors. toInt64 refuses a double that is not a whole number in range,
    // and a text that is not a whole number; nullopt on null or refusal.
    std::optional<std::int64_t> toInt64() const;
    std::optional<double> toDouble() const;
    // Plain text form: whole numbers exact, doubles shortest round-trip, date-times ISO,
    // bools "1"/"0", null "".
    std::string toString() const;

    // Converts to the given column type (used when a value is written into a typed column
    // or bound as a typed parameter). Null stays null. Throws std::invalid_argument when
    // the value cannot be represented (text that is no number, int64 out of int32 range...).
    Cell convertedTo(CellType target) const;

    bool operator==(const Cell &o) const { return v_ == o.v_; }

    using Variant = std::variant<std::monostate, std::int32_t, std::int64_t, double, std::string,
                                 DateTime, bool>;
    const Variant &variant() const { return v_; }

private:
    Variant v_;
};

// A column of a table schema or of a result: the schema letters I, T, V(n), M, B, N(p,s), L.
struct ColumnDesc {
    std::string name;
    CellType type = CellType::Text;
    char letter = 'V';      // schema letter; 0 when the column came from a result without one
    int width = 0;          // V(n): n; N(p,s): p
    int scale = 0;          // N(p,s): s
    bool isMemo() const { return letter == 'M'; }
};

// Letter case of ASCII texts (names, keywords): comparison and folding. Bytes outside
// ASCII are compared and kept as they are.
bool equalsIgnoreCase(std::string_view a, std::string_view b);
std::string lowerAscii(std::string_view s);
std::string upperAscii(std::string_view s);
// Number of characters (code points) in a UTF-8 text.
std::size_t utf8Length(std::string_view s);

// Parses a column schema text "dwUserID I, szUserID V(50), dlID N(20,0), ...".
// N(p,0) is Int32 up to 9 digits and Int64 above; N(p,s>0) and B are Double; M is long text.
// Throws std::invalid_argument on a malformed text.
std::vector<ColumnDesc> parseSchema(std::string_view schema);

} // namespace tez

#endif // Q_MOC_RUN
