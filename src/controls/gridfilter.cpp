/*
 * Reduces a grid column to its distinct values for a tick list, and a filter on that column to a
 * test that decides one row at a time. ColumnValues reads the kept records once; compile checks
 * the condition, parses the typed values into a Range and packs both with the ticks into a
 * Matcher, which is then called per row. The two sides meet in the form of a value: recordKey
 * gives the same 64-bit key to both, and a column with texts of its own is trimmed by trimmedUtf8
 * in both. A change to either form must reach both sides, or ticked values stop finding their
 * rows.
 */
#include "controls/gridfilter.h"

#include "platform/cursor/compare.h"
#include "platform/cursor/display.h"
#include "platform/cursor/radix.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <unordered_map>

namespace tez::gridfilter {

using cursor::Cursor;
using cursor::trimTrailing;

namespace {

// The sign bit of a 64-bit word. Flipping it turns signed order into unsigned order and back: -1
// becomes 0x7FFFFFFFFFFFFFFF and 0 becomes 0x8000000000000000, just above it.
constexpr std::uint64_t kSign = 0x8000000000000000ULL;

// An order-keeping 64-bit image of a double (-0 and +0 one value), and back.
std::int64_t doubleKey(double d) {
    // -0.0 compares equal to 0.0, so it is overwritten with +0.0 and gets key 0. Its own bits
    // would give key -1 and a second zero in the list.
    if (d == 0.0) d = 0.0;
    std::uint64_t bits = std::bit_cast<std::uint64_t>(d);
    // The bits of negative doubles grow as the value falls, so they are all inverted; the others
    // get the sign bit set, which puts them above. After the last flip 1.0 has key
    // 0x3FF0000000000000 and -1.0 has 0xC00FFFFFFFFFFFFF, a negative integer.
    bits = (bits & kSign) ? ~bits : (bits | kSign);
    return static_cast<std::int64_t>(bits ^ kSign);
}

double fromDoubleKey(std::int64_t key) {
    std::uint64_t bits = static_cast<std::uint64_t>(key) ^ kSign;
    // After the flip above, a set sign bit marks a double that was not negative, the reverse of
    // the raw format; each branch undoes its counterpart in doubleKey.
    bits = (bits & kSign) ? (bits & ~kSign) : ~bits;
    return std::bit_cast<double>(bits);
}

// Callers deal with null and with text columns first; what arrives here is a number, logical or
// date-time value.
std::int64_t recordKey(const Cursor &c, int record, int field, CellType type) {
    return type == CellType::Double ? doubleKey(c.doubleValue(record, field))
                                    : c.intValue(record, field);
}

// trimTrailing gives a view into the temporary string, so the copy has to be made within this one
// expression.
std::string trimmedUtf8(const QString &s) { return std::string(trimTrailing(s.toStdString())); }

// order[i] is the old position of the element that goes to place i. Each position may occur only
// once, because the element is moved out of v.
template <class T> void permute(std::vector<T> &v, const std::vector<std::uint32_t> &order) {
    std::vector<T> out;
    out.reserve(v.size());
    for (std::uint32_t p : order) out.push_back(std::move(v[p]));
    v = std::move(out);
}

} // namespace

Kind kindOf(CellType type, bool showsOwnText) {
    if (showsOwnText) return Kind::Text;
    switch (type) {
    case CellType::Int32:
    case CellType::Int64:
    case CellType::Double: return Kind::Number;
    case CellType::DateTime: return Kind::DateTime;
    case CellType::Bool: return Kind::Logical;
    default: return Kind::Text;
    }
}

std::vector<Condition> conditionsFor(Kind kind) {
    switch (kind) {
    case Kind::Text: return {Condition::None, Condition::BeginsWith, Condition::Contains, Condition::Equals};
    case Kind::Logical: return {Condition::None, Condition::Equals};
    default:
        return {Condition::None, Condition::Equals, Condition::Greater, Condition::Less,
                Condition::Between};
    }
}

QString conditionCaption(Condition c) {
    switch (c) {
    case Condition::None: return QStringLiteral("(nincs feltétel)");
    case Condition::BeginsWith: return QStringLiteral("Kezdődik");
    case Condition::Contains: return QStringLiteral("Tartalmazza");
    case Condition::Equals: return QStringLiteral("Egyenlő");
    case Condition::Greater: return QStringLiteral("Nagyobb, mint");
    case Condition::Less: return QStringLiteral("Kisebb, mint");
    case Condition::Between: return QStringLiteral("Között");
    }
    return {};
}

QString nullText() { return QStringLiteral("(üres)"); }

// An empty pattern matches every text under BeginsWith and Contains, while Equals then accepts
// only texts that are empty or all blanks. The ordering conditions give false here; they are
// decided by inRange.
bool textMatches(Condition c, const QString &text, const QString &pattern, bool ignoreCase) {
    const Qt::CaseSensitivity cs = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    switch (c) {
    case Condition::None: return true;
    case Condition::BeginsWith: return text.startsWith(pattern, cs);
    case Condition::Contains: return text.contains(pattern, cs);
    case Condition::Equals: {
        // Trailing blanks do not count, as everywhere in the program.
        auto trimmed = [](const QString &s) {
            qsizetype n = s.size();
            while (n > 0 && s[n - 1] == QLatin1Char(' ')) --n;
            // A view, not a copy: it points into text or pattern, which both outlive the
            // comparison.
            return QStringView(s).left(n);
        };
        return trimmed(text).compare(trimmed(pattern), cs) == 0;
    }
    default: return false;
    }
}

// ---- ColumnValues ------------------------------------------------------------------------

ColumnValues::ColumnValues(const Cursor &c, const ColumnSource &source,
                           const std::function<bool(int)> &keep) {
    const int field = source.field;
    type_ = c.column(field).type;
    const int n = c.recordCount();
    if (source.shown) {
        // Grouped by the text the column shows (two numbers may show one name): each
        // distinct value is shown once, then the texts are made distinct.
        std::unordered_map<std::int64_t, bool> seenKeys;
        // seenTexts holds raw values already converted, so that source.shown runs once per
        // distinct value; shown holds the results. If codes 1 and 2 both show "Cash", shown is
        // called twice and the list gets one entry.
        TextSet seenTexts, shown;
        bool seenNull = false;
        for (int r = 0; r < n; ++r) {
            if (!keep(r)) continue;
            if (c.isNull(r, field)) {
                // Null becomes an ordinary text entry here and hasNull_ is not set.
                // Matcher::byShownText follows suit and looks up the shown text of a null row, not
                // the null flag.
                if (!seenNull) shown.insert(trimmedUtf8(source.shown(Cell())));
                seenNull = true;
            } else if (type_ == CellType::Text) {
                const std::string_view t = trimTrailing(c.textValue(r, field));
                if (seenTexts.find(t) == seenTexts.end()) {
                    seenTexts.emplace(t);
                    shown.insert(trimmedUtf8(source.shown(c.value(r, field))));
                }
            } else if (seenKeys.emplace(recordKey(c, r, field, type_), true).second) {
                shown.insert(trimmedUtf8(source.shown(c.value(r, field))));
            }
        }
        // From here on the column counts as text, whatever the cursor stores, so value() and
        // text() take their text paths.
        type_ = CellType::Text;
        own_.assign(shown.begin(), shown.end());
        for (const std::string &s : own_) texts_.push_back(s);
        // These texts are sorted at once and order_ stays unset, so entryAt returns a place
        // unchanged.
        const auto order = cursor::sortedPositions(texts_);
        permute(texts_, order);
        return;
    }
    if (type_ == CellType::Text) {
        std::vector<std::string_view> kept;
        kept.reserve(static_cast<size_t>(n));
        for (int r = 0; r < n; ++r) {
            if (!keep(r)) continue;
            if (c.isNull(r, field))
                hasNull_ = true;
            else
                kept.push_back(c.textValue(r, field));
        }
        texts_ = cursor::distinctTexts(kept);
        // Entries of a plain text column stay in the order distinctTexts gave them; only entryAt
        // knows the sorted order, and asks for it place by place.
        order_ = std::make_unique<cursor::LazyTextOrder>(texts_);
        return;
    }
    keys_.reserve(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r) {
        if (!keep(r)) continue;
        if (c.isNull(r, field))
            hasNull_ = true;
        else
            keys_.push_back(recordKey(c, r, field, type_));
    }
    // The keys' sign bit flipped gives their order as unsigned numbers.
    cursor::radixSort(keys_, [](std::int64_t k) { return static_cast<std::uint64_t>(k) ^ kSign; });
    // unique drops equal neighbours only, so it relies on the sort above. dateTimeEntryText relies
    // on the same order.
    keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
}

// Translates a place in the displayed list into an entry index. Null, when present, holds place 0
// and entry 0: with it, place 3 asks for sorted text 2, and if that is text 7 the result is entry
// 8. A place out of range comes back as it is.
int ColumnValues::entryAt(int place) const {
    if (!order_ || place < 0 || place >= size()) return place;
    const int null = hasNull_ ? 1 : 0;
    if (place < null) return place;
    return null + static_cast<int>(order_->at(static_cast<std::uint32_t>(place - null)));
}

Cell ColumnValues::value(int i) const {
    if (isNull(i)) return Cell();
    if (textKeyed()) return Cell(std::string(textKey(i)));
    // Reverses recordKey by column type; Int32 narrows without loss because the key came from a
    // 32-bit column.
    const std::int64_t k = key(i);
    switch (type_) {
    case CellType::Int32: return Cell(static_cast<std::int32_t>(k));
    case CellType::Double: return Cell(fromDoubleKey(k));
    case CellType::Bool: return Cell(k != 0);
    case CellType::DateTime: return Cell(DateTime{k});
    default: return Cell(k);
    }
}

namespace {

// A date-time of the tick list to the minute, with the seconds, or the seconds and the
// milliseconds, where the entry next to it would show alike without them.
QString dateTimeEntryText(const std::vector<std::int64_t> &keys, size_t at) {
    const std::int64_t k = keys[at];
    auto alike = [&](std::int64_t unit) {
        // Division rounded down, also before the epoch of the key: -1 ms falls in minute -1, not
        // in minute 0 together with +1 ms.
        auto in = [unit](std::int64_t v) { return v / unit - (v % unit < 0 ? 1 : 0); };
        // Keys are sorted, so entries of the same minute or second are adjacent and checking both
        // neighbours is enough.
        return (at > 0 && in(keys[at - 1]) == in(k)) ||
               (at + 1 < keys.size() && in(keys[at + 1]) == in(k));
    };
    const DateTime::Parts p = DateTime{k}.parts();
    QString t = QString::asprintf("%04d.%02d.%02d %02d:%02d", p.year, p.month, p.day, p.hour, p.minute);
    // 12:30:05 beside 12:30:40 gets seconds; 12:30:05.100 beside 12:30:05.200 gets milliseconds as
    // well. Two entries in one second also share the minute, so milliseconds never appear without
    // seconds.
    if (alike(60000)) t += QString::asprintf(":%02d", p.second);
    if (alike(1000)) t += QString::asprintf(".%03d", p.msec);
    return t;
}

} // namespace

QString ColumnValues::text(int i) const {
    if (isNull(i)) return nullText();
    if (type_ == CellType::DateTime)
        return dateTimeEntryText(keys_, static_cast<size_t>(i - (hasNull_ ? 1 : 0)));
    if (textKeyed()) {
        const std::string_view t = textKey(i);
        // A non-empty own_ marks a column with shown texts. In a plain text column an empty text
        // stays empty, which keeps it apart from the null entry.
        if (t.empty() && !own_.empty()) return nullText();  // a shown text that is empty
        return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
    }
    return cursor::displayText(value(i));
}

// Answers for a list entry what Matcher::ticked answers for a row, so the two must agree. With
// except set, values holds the entries left out: {A} passes everything but A. When ticks is set,
// values must be too.
bool ColumnFilter::passesTicks(const ColumnValues &v, int i) const {
    if (!ticks) return true;
    bool in = false;
    if (v.isNull(i))
        in = values->null;
    else if (v.textKeyed())
        in = values->texts.find(v.textKey(i)) != values->texts.end();
    else
        in = values->keys.count(v.key(i)) > 0;
    return in != except;
}

// ---- Compiled tests ----------------------------------------------------------------------

namespace {

// An inclusive range of keys, or a range of doubles with open or closed ends.
struct Range {
    // Non-double columns use lo and hi, double columns dlo and dhi. The defaults are unbounded, so
    // makeRange sets only the ends its condition limits.
    std::int64_t lo = std::numeric_limits<std::int64_t>::min();
    std::int64_t hi = std::numeric_limits<std::int64_t>::max();
    double dlo = -std::numeric_limits<double>::infinity();
    double dhi = std::numeric_limits<double>::infinity();
    bool loOpen = false, hiOpen = false;
};

// A typed value of a number, logical or date-time column, as the range of keys it stands
// for: a date without a time is that whole day, a time without seconds that whole minute.
struct Typed {
    std::int64_t lo = 0, hi = 0;
    double d = 0;
};

std::optional<Typed> parseTyped(const QString &text, CellType type, QString *error) {
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        *error = QStringLiteral("Adjon meg egy értéket!");
        return std::nullopt;
    }
    std::optional<Cell> v;
    switch (type) {
    case CellType::Double: v = cursor::parseEditText(t, CellType::Double); break;
    case CellType::DateTime: v = cursor::parseEditText(t, CellType::DateTime); break;
    case CellType::Bool: v = cursor::parseEditText(t, CellType::Bool); break;
    // Int32 columns are parsed as 64-bit too, so a typed 3000000000 is a usable bound instead of
    // an invalid value.
    default: v = cursor::parseEditText(t, CellType::Int64); break;
    }
    if (!v || v->isNull()) {
        *error = QStringLiteral("Érvénytelen érték: %1").arg(t);
        return std::nullopt;
    }
    Typed out;
    switch (type) {
    case CellType::Double: out.d = v->dbl(); break;
    case CellType::Bool: out.lo = out.hi = v->boolean() ? 1 : 0; break;
    case CellType::DateTime: {
        const std::int64_t ms = v->dateTime().ms;
        const qsizetype colons = t.count(QLatin1Char(':'));
        // No colon means a date alone, a span of 86400000 ms: the range runs from midnight to
        // 86399999 ms later.
        std::int64_t span = 86400000;
        if (colons == 1)
            span = 60000;
        else if (colons >= 2)
            span = t.indexOf(QLatin1Char('.'), t.lastIndexOf(QLatin1Char(':'))) >= 0 ? 1 : 1000;
        out.lo = ms;
        out.hi = ms + span - 1;
        break;
    }
    default: out.lo = out.hi = v->i64(); break;
    }
    return out;
}

// Gives no range when a needed value does not parse, with the reason left in *error by parseTyped.
// The second value is read for Between only.
std::optional<Range> makeRange(const ColumnFilter &f, CellType type, QString *error) {
    const auto a = parseTyped(f.first, type, error);
    if (!a) return std::nullopt;
    std::optional<Typed> b;
    if (f.condition == Condition::Between) {
        b = parseTyped(f.second, type, error);
        if (!b) return std::nullopt;
    }
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    Range r;
    switch (f.condition) {
    case Condition::Equals:
        r.lo = a->lo, r.hi = a->hi;
        r.dlo = r.dhi = a->d;
        break;
    case Condition::Greater:
        // Greater starts after the whole typed span: a typed day lets in rows from the next
        // midnight on. At the largest key adding 1 would overflow, so lo 1 and hi 0 make a range
        // that holds nothing.
        if (a->hi == kMax) r.lo = 1, r.hi = 0;  // nothing is greater
        else r.lo = a->hi + 1;
        r.dlo = a->d, r.loOpen = true;
        break;
    case Condition::Less:
        if (a->lo == kMin) r.lo = 1, r.hi = 0;
        else r.hi = a->lo - 1;
        r.dhi = a->d, r.hiOpen = true;
        break;
    case Condition::Between: {
        Typed x = *a, y = *b;
        // The ends may be typed in either order: 10 and 5 become 5 to 10. With dates the range
        // runs from the start of the earlier to the end of the later, so both days count in full.
        if (type == CellType::Double ? y.d < x.d : y.lo < x.lo) std::swap(x, y);
        r.lo = x.lo, r.hi = y.hi;
        r.dlo = x.d, r.dhi = y.d;
        break;
    }
    default: break;
    }
    return r;
}

bool inRange(const Range &r, std::int64_t key, CellType type) {
    if (type != CellType::Double) return key >= r.lo && key <= r.hi;
    // Compared as doubles, since an open end is just a strict comparison here. NaN fails these
    // comparisons and so lies in no range.
    const double d = fromDoubleKey(key);
    return (r.loOpen ? d > r.dlo : d >= r.dlo) && (r.hiOpen ? d < r.dhi : d <= r.dhi);
}

// Caps the memo of plain text columns at 65536 texts; later ones are compared again on each row.
// byShownText does not apply this cap.
constexpr size_t kMemoTexts = 1 << 16;

// Decisions remembered per distinct text or key, so that a text condition costs one
// comparison per distinct value, not per row.
struct Memo {
    // TextHash with equal_to<> lets a string_view be looked up without building a string for each
    // row.
    std::unordered_map<std::string, bool, TextHash, std::equal_to<>> texts;
    std::unordered_map<std::int64_t, bool> keys;
    std::optional<bool> null;
};

struct Matcher {
    int field = -1;
    CellType type = CellType::Text;
    std::function<QString(const Cell &)> shown;
    ColumnFilter filter;
    Range range;
    // Copies of a Matcher share one memo, and the const call operator can write to it through the
    // pointer. Remembered decisions hold for this filter only, so a changed filter needs a new
    // compile.
    std::shared_ptr<Memo> memo = std::make_shared<Memo>();

    bool ticked(bool isNull, std::string_view text, std::int64_t key, bool byText) const {
        if (!filter.ticks) return true;
        const ValueSet &v = *filter.values;
        const bool in = isNull ? v.null
                        : byText ? v.texts.find(text) != v.texts.end()
                                 : v.keys.count(key) > 0;
        return in != filter.except;
    }
    bool textCondition(std::string_view text) const {
        return textMatches(filter.condition,
                           QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                           filter.first, filter.ignoreCase);
    }
    // A column that shows texts of its own: everything is decided on the shown text.
    bool byShownText(const Cursor &c, int r) const {
        const bool isNull = c.isNull(r, field);
        // Remembers ticks and condition as one decision, whereas the plain text path in operator()
        // remembers the condition alone and checks the ticks each time.
        auto decide = [&] {
            const std::string s = trimmedUtf8(shown(c.value(r, field)));
            return ticked(false, s, 0, true) && textCondition(s);
        };
        if (isNull) {
            if (!memo->null) memo->null = decide();
            return *memo->null;
        }
        if (type == CellType::Text) {
            const std::string_view t = trimTrailing(c.textValue(r, field));
            if (auto it = memo->texts.find(t); it != memo->texts.end()) return it->second;
            return memo->texts.emplace(std::string(t), decide()).first->second;
        }
        const std::int64_t k = recordKey(c, r, field, type);
        if (auto it = memo->keys.find(k); it != memo->keys.end()) return it->second;
        return memo->keys.emplace(k, decide()).first->second;
    }
    bool operator()(const Cursor &c, int r) const {
        if (shown) return byShownText(c, r);
        // A null row passes only when no condition is set and the ticks admit null.
        if (c.isNull(r, field))  // no condition holds for null
            return ticked(true, {}, 0, false) && filter.condition == Condition::None;
        if (type == CellType::Text) {
            const std::string_view t = trimTrailing(c.textValue(r, field));
            if (!ticked(false, t, 0, true)) return false;
            if (filter.condition == Condition::None) return true;
            if (auto it = memo->texts.find(t); it != memo->texts.end()) return it->second;
            const bool yes = textCondition(t);
            // Texts that hardly repeat would only fill the memo.
            if (memo->texts.size() < kMemoTexts) memo->texts.emplace(std::string(t), yes);
            return yes;
        }
        const std::int64_t k = recordKey(c, r, field, type);
        if (!ticked(false, {}, k, false)) return false;
        return filter.condition == Condition::None || inRange(range, k, type);
    }
};

} // namespace

std::optional<Test> compile(const Cursor &c, const ColumnSource &source,
                            const ColumnFilter &filter, QString *error) {
    Matcher m;
    m.field = source.field;
    m.type = c.column(source.field).type;
    m.shown = source.shown;
    m.filter = filter;
    // Ticks without a value set get an empty one, so ticked() can dereference it: no row passes
    // then, or every row when except is set.
    if (filter.ticks && !filter.values) m.filter.values = std::make_shared<ValueSet>();
    // A number column that shows texts of its own takes the text conditions, and its typed value
    // is not parsed as a number.
    const Kind kind = kindOf(m.type, bool(source.shown));
    if (filter.condition != Condition::None) {
        const auto allowed = conditionsFor(kind);
        // Refused here with a message; a condition such as Greater on a text column would
        // otherwise reach textMatches, which gives false, and hide every row.
        if (std::find(allowed.begin(), allowed.end(), filter.condition) == allowed.end()) {
            *error = QStringLiteral("Ez a feltétel ennél az oszlopnál nem használható.");
            return std::nullopt;
        }
        if (kind != Kind::Text) {
            // Typed values are parsed once, before any row is tested, so a bad one is reported
            // without a test being made.
            const auto r = makeRange(filter, m.type, error);
            if (!r) return std::nullopt;
            m.range = *r;
        }
    }
    return Test(std::move(m));
}

} // namespace tez::gridfilter
