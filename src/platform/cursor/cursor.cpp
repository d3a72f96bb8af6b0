/*
 * Keeps a table of typed columns in memory and shows its rows through a filtered, optionally
 * ordered list with one row pointer. Cell values lie in per-column vectors indexed by record
 * number, state_ holds one state per record, and visible_ lists the record numbers shown. A load
 * runs from beginLoad through loadRow or the sink to endLoad, which builds the tags first and the
 * visible list after them. Edits pass through setValue and writeValue, which keep the loaded
 * values aside, mark the record pending and re-place it in its tags. Moving the pointer tells the
 * leave-row handler about a pending row left behind.
 */
#include "platform/cursor/cursor.h"

#include "platform/cursor/compare.h"
#include "platform/cursor/memory.h"
#include "platform/cursor/radix.h"
#include "platform/value/errnums.h"
#include "platform/value/error.h"

#include <QString>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <numeric>
#include <stdexcept>

namespace tez::cursor {

namespace {

// Case-folded form under which column and tag names are compared, so "Name" and "NAME" find the
// same entry. The folding is Unicode's, done on the decoded UTF-8, not just on ASCII letters.
std::string fold(std::string_view name) {
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))
        .toCaseFolded()
        .toStdString();
}

// An order-keeping 64-bit image of a double: a < b exactly when key(a) < key(b).
std::int64_t doubleKey(double d) {
    if (d == 0.0) d = 0.0;  // -0 and +0 are one value
    // A positive double keeps its own bits as the key. A negative one gets its 63 value bits
    // inverted under a set sign bit, because its raw bits grow with the magnitude. So 1.0 gives
    // 0x3FF0000000000000, -1.0 gives 0xC00FFFFFFFFFFFFF and -2.0 gives 0xBFFFFFFFFFFFFFFF, which
    // as signed numbers stand in the order -2, -1, 1.
    std::uint64_t bits = std::bit_cast<std::uint64_t>(d);
    bits = (bits & 0x8000000000000000ULL) ? ~bits : (bits | 0x8000000000000000ULL);
    return static_cast<std::int64_t>(bits ^ 0x8000000000000000ULL);
}

// A record and the unsigned image of its key, for the radix sort of a tag.
struct KeyedRecord {
    std::uint64_t key;
    std::uint32_t record;
};

// Hidden records keep their slot in state_, in the columns and in the tags; they are just left out
// of visible_. Record numbers therefore stay stable until the next load.
bool hidden(RowState s) { return s == RowState::Deleted || s == RowState::Gone; }

// The column name goes both into the message and into the error's own last argument.
AppError mismatch(const std::string &column, const std::string &why) {
    return AppError(errnum::kDataTypeMismatch, "Data type mismatch: " + column + " (" + why + ")", column);
}

} // namespace

// ---- Column storage ----------------------------------------------------------------------

// Bytes of the texts of one column, in chunks that never move, so that a text's bytes stay
// where they are while the cursor lives. A text is (chunk << 32 | offset, length). Chunks
// grow from 4 KB to 1 MB, so a small cursor costs little.
class TextArena {
public:
    static constexpr std::uint32_t kFirstChunk = 1u << 12;
    static constexpr std::uint32_t kChunk = 1u << 20;
    static constexpr std::uint32_t kOwnChunk = 1u << 16;  // longer texts get a chunk each

    // Copies the bytes in and returns their reference, chunk number in the high half and offset in
    // the low half: offset 5 of chunk 2 is 0x200000005. The length is not part of the reference,
    // so the caller has to store it beside it.
    std::uint64_t put(std::string_view s) {
        if (s.empty()) return 0;
        // A long text gets a chunk of exactly its size at offset 0. current_ is left alone, so the
        // room remaining in the chunk being filled is still used by later short texts.
        if (s.size() >= kOwnChunk) {
            chunks_.emplace_back(new char[s.size()]);
            std::memcpy(chunks_.back().get(), s.data(), s.size());
            return static_cast<std::uint64_t>(chunks_.size() - 1) << 32;
        }
        // A text is not split over two chunks; the tail of the old chunk stays unused when the
        // text does not fit. A first text of 10000 bytes starts from 4096 and doubles to 16384.
        if (current_ < 0 || used_ + s.size() > size_) {
            size_ = size_ == 0 ? kFirstChunk : std::min(kChunk, size_ * 2);
            while (size_ < s.size()) size_ *= 2;  // below kOwnChunk, so within kChunk
            chunks_.emplace_back(new char[size_]);
            current_ = static_cast<std::int64_t>(chunks_.size() - 1);
            used_ = 0;
        }
        std::memcpy(chunks_[static_cast<size_t>(current_)].get() + used_, s.data(), s.size());
        const std::uint64_t ref = (static_cast<std::uint64_t>(current_) << 32) | used_;
        used_ += static_cast<std::uint32_t>(s.size());
        return ref;
    }
    std::string_view get(std::uint64_t ref, std::uint32_t len) const {
        // An empty text is stored as reference 0, which may point at no chunk at all, so the
        // length has to be tested before chunks_ is touched.
        if (len == 0) return {};
        return {chunks_[ref >> 32].get() + (ref & 0xffffffffu), len};
    }
    // Ends the life of every view that get has handed out.
    void clear() {
        chunks_.clear();
        current_ = -1;
        used_ = 0;
        size_ = 0;
    }

private:
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::int64_t current_ = -1;
    std::uint32_t used_ = 0;
    std::uint32_t size_ = 0;  // of the current chunk
};

// The values of one column. Just the vector that belongs to the type is filled (ref and len
// together for texts), and its length is the column's row count. A null row still takes a
// placeholder there, so that row numbers index all columns alike.
struct Cursor::Column {
    CellType type;
    std::vector<std::int32_t> i32;  // Int32
    std::vector<std::int64_t> i64;  // Int64, DateTime (ms)
    std::vector<double> f64;        // Double
    std::vector<std::uint8_t> u8;   // Bool
    std::vector<std::uint64_t> ref; // Text
    std::vector<std::uint32_t> len; // Text
    TextArena arena;
    std::vector<std::uint64_t> nulls;  // a bit per row; empty until the first null

    explicit Column(CellType t) : type(t) {}

    void clear() {
        i32 = {};
        i64 = {};
        f64 = {};
        u8 = {};
        ref = {};
        len = {};
        nulls = {};
        arena.clear();
    }
    void reserve(size_t n) {
        switch (type) {
        case CellType::Int32: i32.reserve(n); break;
        case CellType::Int64:
        case CellType::DateTime: i64.reserve(n); break;
        case CellType::Double: f64.reserve(n); break;
        case CellType::Bool: u8.reserve(n); break;
        default: ref.reserve(n), len.reserve(n); break;
        }
    }
    // Gives memory back when the slack is more than a sixteenth of the size plus 64 elements: with
    // 1600 values a capacity above 1764 is trimmed. Smaller slack is not worth the copy that
    // shrinking may cost.
    template <class V> static void fit(V &v) {
        if (v.capacity() > v.size() + v.size() / 16 + 64) v.shrink_to_fit();
    }
    void shrink() {
        fit(i32), fit(i64), fit(f64), fit(u8), fit(ref), fit(len), fit(nulls);
    }
    // Row 70 is bit 6 of word 1. Rows past the end of the bitmap count as not null, so a column
    // without nulls needs no bitmap.
    bool isNull(size_t r) const {
        const size_t w = r >> 6;
        return w < nulls.size() && (nulls[w] >> (r & 63)) & 1;
    }
    void setNull(size_t r, bool on) {
        const size_t w = r >> 6;
        if (w >= nulls.size()) {
            // Clearing a bit that has no word yet needs nothing, so writing ordinary values does
            // not make the bitmap grow.
            if (!on) return;
            nulls.resize(w + 1, 0);
        }
        if (on)
            nulls[w] |= 1ULL << (r & 63);
        else
            nulls[w] &= ~(1ULL << (r & 63));
    }
    void pushNull() {
        // The row number must be taken before the placeholder is pushed, since rows() counts the
        // placeholder afterwards.
        const size_t r = rows();
        switch (type) {
        case CellType::Int32: i32.push_back(0); break;
        case CellType::Int64:
        case CellType::DateTime: i64.push_back(0); break;
        case CellType::Double: f64.push_back(0.0); break;
        case CellType::Bool: u8.push_back(0); break;
        default: ref.push_back(0), len.push_back(0); break;
        }
        setNull(r, true);
    }
    void pushText(std::string_view s) {
        ref.push_back(arena.put(s));
        len.push_back(static_cast<std::uint32_t>(s.size()));
    }
    // Keeps the first n rows.
    void truncate(size_t n) {
        // Cuts off the values of an unfinished row. Columns that the row had not reached yet are
        // already at n and return here.
        if (rows() <= n) return;
        // The min matters for the vectors that this column's type does not use: a plain resize(n)
        // would fill them up from empty.
        i32.resize(std::min(i32.size(), n)), i64.resize(std::min(i64.size(), n));
        f64.resize(std::min(f64.size(), n)), u8.resize(std::min(u8.size(), n));
        ref.resize(std::min(ref.size(), n)), len.resize(std::min(len.size(), n));
        if (nulls.size() > (n + 63) / 64) nulls.resize((n + 63) / 64);
        // Clears the null bits of the dropped rows in the last word kept; for n = 70 the low 6
        // bits survive. Pushing a non-null value does not touch the bitmap, so a stale bit would
        // turn a row loaded later into a null.
        if ((n & 63) && nulls.size() == (n + 63) / 64) nulls.back() &= (1ULL << (n & 63)) - 1;
    }
    // v is null or of the column's type.
    void push(const Cell &v) {
        // Taken before the push, for the null bit set at the end.
        const size_t r = rows();
        switch (type) {
        case CellType::Int32: i32.push_back(v.isNull() ? 0 : v.i32()); break;
        case CellType::Int64: i64.push_back(v.isNull() ? 0 : v.i64()); break;
        case CellType::DateTime: i64.push_back(v.isNull() ? 0 : v.dateTime().ms); break;
        case CellType::Double: f64.push_back(v.isNull() ? 0.0 : v.dbl()); break;
        case CellType::Bool: u8.push_back(v.isNull() ? 0 : v.boolean()); break;
        default: {
            const std::string_view s = v.isNull() ? std::string_view() : std::string_view(v.text());
            ref.push_back(arena.put(s));
            len.push_back(static_cast<std::uint32_t>(s.size()));
        }
        }
        if (v.isNull()) setNull(r, true);
    }
    void set(size_t r, const Cell &v) {
        switch (type) {
        case CellType::Int32: i32[r] = v.isNull() ? 0 : v.i32(); break;
        case CellType::Int64: i64[r] = v.isNull() ? 0 : v.i64(); break;
        case CellType::DateTime: i64[r] = v.isNull() ? 0 : v.dateTime().ms; break;
        case CellType::Double: f64[r] = v.isNull() ? 0.0 : v.dbl(); break;
        case CellType::Bool: u8[r] = v.isNull() ? 0 : v.boolean(); break;
        default: {
            const std::string_view s = v.isNull() ? std::string_view() : std::string_view(v.text());
            // The new bytes are added to the arena and the old ones stay where they were, so views
            // of the earlier text remain readable. The price is that rewriting texts grows the
            // arena until the next load clears it.
            ref[r] = arena.put(s);
            len[r] = static_cast<std::uint32_t>(s.size());
        }
        }
        // Passed both ways, unlike in push: the row may have been null before and then has to lose
        // its bit.
        setNull(r, v.isNull());
    }
    size_t rows() const {
        switch (type) {
        case CellType::Int32: return i32.size();
        case CellType::Int64:
        case CellType::DateTime: return i64.size();
        case CellType::Double: return f64.size();
        case CellType::Bool: return u8.size();
        default: return len.size();
        }
    }
    Cell get(size_t r) const {
        if (isNull(r)) return Cell();
        switch (type) {
        case CellType::Int32: return Cell(i32[r]);
        case CellType::Int64: return Cell(i64[r]);
        case CellType::DateTime: return Cell(DateTime{i64[r]});
        case CellType::Double: return Cell(f64[r]);
        case CellType::Bool: return Cell(u8[r] != 0);
        default: return Cell(std::string(text(r)));
        }
    }
    // get(r) == v, without making the cell.
    bool holds(size_t r, const Cell &v) const {
        // A null row matches a null cell alone; the placeholder under it is not looked at. After
        // this a null cell fails the type test that follows, as no column has the Null type.
        if (isNull(r)) return v.isNull();
        if (v.type() != type) return false;
        switch (type) {
        case CellType::Int32: return v.i32() == i32[r];
        case CellType::Int64: return v.i64() == i64[r];
        case CellType::DateTime: return v.dateTime() == DateTime{i64[r]};
        case CellType::Double: return v.dbl() == f64[r];
        case CellType::Bool: return v.boolean() == (u8[r] != 0);
        default: return v.text() == text(r);
        }
    }
    // The view points into the arena and holds until the column is cleared. For a null row it is
    // empty, so callers that tell null from empty test isNull first.
    std::string_view text(size_t r) const { return arena.get(ref[r], len[r]); }
    // The order key of a numeric column.
    std::int64_t key(size_t r) const {
        // Comparing these signed numbers orders the values: doubles go through doubleKey, bools
        // are 0 and 1. A text column gives 0 for every row, so callers branch on isText before
        // asking.
        switch (type) {
        case CellType::Int32: return i32[r];
        case CellType::Int64:
        case CellType::DateTime: return i64[r];
        case CellType::Double: return doubleKey(f64[r]);
        case CellType::Bool: return u8[r];
        default: return 0;
        }
    }
    bool isText() const { return type == CellType::Text; }
};

// An index over one column: a permutation of the record numbers sorted by key, with equal keys in
// record order in both directions. Filters play no part in it; buildVisible applies them while
// walking the order.
struct Cursor::Tag {
    std::string name;
    std::string folded;
    int column = 0;
    bool descending = false;
    SortOrder textOrder = SortOrder::Machine;  // the sort order of texts it was built under
    bool distinct = false;  // no two non-null keys equal (as built; a record placed since may be)
    // tied[i]: order[i] holds the key of order[i - 1]; empty when not known (after edits).
    std::vector<bool> tied;
    std::vector<std::uint32_t> order;  // every record, deleted ones included
};

// The typed load: each value goes straight into its column when it has the column's type;
// another type converts as loadRow converts it.
class Cursor::Loader final : public ValueSink {
public:
    explicit Loader(Cursor &c) : c_(c) {}

    // A null fits a column of any type and needs no conversion.
    void putNull(std::size_t k) override { col(k).pushNull(); }
    void putInt32(std::size_t k, std::int32_t v) override {
        Column &c = col(k);
        if (c.type == CellType::Int32) c.i32.push_back(v);
        else convert(k, Cell(v));
    }
    void putInt64(std::size_t k, std::int64_t v) override {
        Column &c = col(k);
        if (c.type == CellType::Int64) c.i64.push_back(v);
        else convert(k, Cell(v));
    }
    void putDouble(std::size_t k, double v) override {
        Column &c = col(k);
        if (c.type == CellType::Double) c.f64.push_back(v);
        else convert(k, Cell(v));
    }
    void putBool(std::size_t k, bool v) override {
        Column &c = col(k);
        if (c.type == CellType::Bool) c.u8.push_back(v ? 1 : 0);
        else convert(k, Cell(v));
    }
    void putDateTime(std::size_t k, DateTime v) override {
        Column &c = col(k);
        if (c.type == CellType::DateTime) c.i64.push_back(v.ms);
        else convert(k, Cell(v));
    }
    void putText(std::size_t k, std::string_view v) override {
        Column &c = col(k);
        if (c.isText()) c.pushText(v);
        else convert(k, Cell(v));
    }
    // state_ grows only when the row is complete, which makes its size the count of whole rows.
    // dropPartialRow cuts the columns back to that count.
    void endRow() override { c_.state_.push_back(RowState::Clean); }

private:
    Column &col(std::size_t k) { return *c_.data_[k]; }
    void convert(std::size_t k, const Cell &v) {
        Cell converted;
        try {
            // The values of this row before column k are already in their columns when the
            // conversion is refused. Without the cut the columns would differ in length and later
            // rows would be shifted against each other.
            converted = c_.toColumnType(v, static_cast<int>(k));
        } catch (...) {
            c_.dropPartialRow();
            throw;
        }
        col(k).push(converted);
    }

    Cursor &c_;
};

// ---- Construction ------------------------------------------------------------------------

Cursor::Cursor(std::string name, std::vector<ColumnDesc> columns, QObject *parent)
    : QObject(parent), name_(std::move(name)), columns_(std::move(columns)) {
    // columns_, foldedNames_ and data_ are parallel and indexed by column number. A column
    // described as Null is stored as Text, so no column has the Null type from here on.
    for (ColumnDesc &c : columns_) {
        if (c.type == CellType::Null) c.type = CellType::Text;
        foldedNames_.push_back(fold(c.name));
        data_.push_back(std::make_unique<Column>(c.type));
    }
    setObjectName(QString::fromStdString(name_));
}

// Emitted while the members are still alive, so a listener to this signal can read the columns.
// The close handler is not called from here; that is notifyClosing's work.
Cursor::~Cursor() { emit closing(); }

const ColumnDesc &Cursor::column(int c) const {
    // Several methods call column(c) for this check alone and drop the result; it turns a bad
    // number into an AppError before data_ is indexed.
    if (c < 0 || c >= columnCount())
        throw AppError(errnum::kFieldNotFound, "Column number " + std::to_string(c) + " is not found",
                       name_);
    return columns_[static_cast<size_t>(c)];
}

int Cursor::columnIndex(std::string_view name) const {
    const std::string f = fold(name);
    // A linear search; of two columns whose names fold alike the first one wins.
    for (size_t i = 0; i < foldedNames_.size(); ++i)
        if (foldedNames_[i] == f) return static_cast<int>(i);
    return -1;
}

int Cursor::requireColumn(std::string_view name) const {
    const int c = columnIndex(name);
    if (c < 0)
        throw AppError(errnum::kFieldNotFound,
                       "Variable '" + std::string(name) + "' is not found in " + name_,
                       std::string(name));
    return c;
}

// ---- Loading -----------------------------------------------------------------------------

void Cursor::beginLoad(std::size_t expectedRows) {
    // Listeners hear this before anything is cleared, so they can still read the old rows. The
    // matching wasReset comes from endLoad, and every load begun has to be ended there.
    emit aboutToReset();
    // While this is set, tag upkeep and rebuilding of the visible list are skipped, since tags and
    // list are empty until endLoad builds them.
    loading_ = true;
    for (auto &c : data_) {
        c->clear();
        c->reserve(expectedRows);
    }
    state_ = {};
    state_.reserve(expectedRows);
    originals_.clear();
    pending_.clear();
    visible_ = {};
    posOf_ = {};
    posValid_ = false;
    // The tags keep their names, columns and directions and active_ stays as it is; endLoad sorts
    // each of them anew over the new rows.
    for (auto &t : tags_) t->order = {};
    pos_ = -1;
    rec_ = -1;
    offRow_ = false;
}

// Appends one row; cells must point at columnCount() cells. When every cell is null or already of
// its column's type, the values are pushed directly with no temporary row.
void Cursor::loadRow(const Cell *cells) {
    const int n = columnCount();
    bool exact = true;
    for (int c = 0; c < n && exact; ++c)
        exact = cells[c].isNull() || cells[c].type() == columns_[static_cast<size_t>(c)].type;
    if (exact) {
        for (int c = 0; c < n; ++c) data_[static_cast<size_t>(c)]->push(cells[c]);
    } else {
        // Convert the whole row first so that a refused value leaves no half row behind.
        std::vector<Cell> row;
        row.reserve(static_cast<size_t>(n));
        for (int c = 0; c < n; ++c) row.push_back(toColumnType(cells[c], c));
        for (int c = 0; c < n; ++c) data_[static_cast<size_t>(c)]->push(row[static_cast<size_t>(c)]);
    }
    state_.push_back(RowState::Clean);
}

ValueSink &Cursor::loader() {
    // Made on first use and kept for later loads; it refers back to this cursor, which owns it.
    if (!loader_) loader_ = std::make_unique<Loader>(*this);
    return *loader_;
}

void Cursor::dropPartialRow() {
    // Brings all columns back to the number of whole rows. Columns already at that length are left
    // as they are.
    for (auto &c : data_) c->truncate(state_.size());
}

void Cursor::endLoad() {
    // A call without beginLoad does nothing, so no reset signal goes out without its announcement.
    if (!loading_) return;
    loading_ = false;
    // A load may have stopped in the middle of a row fed through the sink; the tags and filters
    // below must see columns of equal length.
    dropPartialRow();
    for (auto &c : data_) c->shrink();
    if (state_.capacity() > state_.size() + state_.size() / 16 + 64) state_.shrink_to_fit();
    // The tags come before the visible list because buildVisible walks the active tag's order.
    // loading_ is already off, so a filter that runs here sees the cursor in its normal state.
    for (auto &t : tags_) buildTag(*t);
    visible_ = buildVisible();
    posValid_ = false;
    // The pointer starts on the first visible row. With no rows pos_ is 0 and rec_ is -1, and both
    // bof() and eof() are true.
    pos_ = 0;
    rec_ = visible_.empty() ? -1 : static_cast<int>(visible_[0]);
    emit wasReset();
    emit currentChanged(pos_);
}

// ---- Records -----------------------------------------------------------------------------

void Cursor::checkRecord(int record) const {
    if (record < 0 || record >= recordCount())
        throw AppError(errnum::kRecordOutOfRange, "Record is out of range", name_);
}

RowState Cursor::rowState(int record) const {
    checkRecord(record);
    return state_[static_cast<size_t>(record)];
}

Cell Cursor::value(int record, int c) const {
    checkRecord(record);
    // Called for its range check; the record has been checked just above.
    column(c);
    return data_[static_cast<size_t>(c)]->get(static_cast<size_t>(record));
}

bool Cursor::isNull(int record, int c) const {
    checkRecord(record);
    column(c);
    return data_[static_cast<size_t>(c)]->isNull(static_cast<size_t>(record));
}

std::int64_t Cursor::intValue(int record, int c) const {
    checkRecord(record);
    // A bad column number raises std::out_of_range here, not the AppError that value() gives.
    const Column &col = *data_.at(static_cast<size_t>(c));
    const size_t r = static_cast<size_t>(record);
    // Null reads as 0. This comes before the type is looked at, so a null in a text or double
    // column also gives 0 and does not raise the mismatch.
    if (col.isNull(r)) return 0;
    switch (col.type) {
    case CellType::Int32: return col.i32[r];
    case CellType::Int64:
    case CellType::DateTime: return col.i64[r];
    case CellType::Bool: return col.u8[r];
    default: throw mismatch(columns_[static_cast<size_t>(c)].name, "not a whole number");
    }
}

double Cursor::doubleValue(int record, int c) const {
    const Column &col = *data_.at(static_cast<size_t>(c));
    if (col.type == CellType::Double) {
        checkRecord(record);
        return col.isNull(static_cast<size_t>(record)) ? 0.0 : col.f64[static_cast<size_t>(record)];
    }
    // Refused here because intValue would accept a date-time and return its milliseconds.
    if (col.type == CellType::DateTime) throw mismatch(columns_[static_cast<size_t>(c)].name, "not a number");
    // Whole numbers and bools pass through intValue, which checks the record. An int64 beyond 2^53
    // may lose its last digits in the double.
    return static_cast<double>(intValue(record, c));
}

std::string_view Cursor::textValue(int record, int c) const {
    checkRecord(record);
    const Column &col = *data_.at(static_cast<size_t>(c));
    if (!col.isText()) throw mismatch(columns_[static_cast<size_t>(c)].name, "not a text");
    // The view points into the column's arena, without a copy. Null and the empty text look alike
    // here; isNull tells them apart.
    return col.isNull(static_cast<size_t>(record)) ? std::string_view()
                                                    : col.text(static_cast<size_t>(record));
}

Cell Cursor::toColumnType(const Cell &v, int c) const {
    const ColumnDesc &d = columns_[static_cast<size_t>(c)];
    // Null belongs to every type and is passed on unchanged, as is a cell that already has the
    // type.
    if (v.isNull() || v.type() == d.type) return v;
    try {
        return v.convertedTo(d.type);
    } catch (const std::invalid_argument &e) {
        throw mismatch(d.name, e.what());
    }
}

// Puts an already converted value in place without touching the row's state or its kept originals.
// setValue and the revert methods share it.
void Cursor::writeValue(int record, int c, const Cell &converted) {
    const auto r = static_cast<std::uint32_t>(record);
    // The tag is searched by the value the record still holds, so the record has to leave the tag
    // before the column changes and come back after. With the write first, the binary search would
    // look at the place of the new key.
    tagErase(r, c);
    data_[static_cast<size_t>(c)]->set(r, converted);
    tagInsert(r, c);
    emit valueChanged(record, c);
}

void Cursor::setValue(int record, int c, const Cell &v) {
    checkRecord(record);
    column(c);
    const RowState s = state_[static_cast<size_t>(record)];
    if (hidden(s))
        throw AppError(errnum::kRecordOutOfRange, "Record is out of range (deleted)", name_);
    // Converted before anything is recorded, so a refused value leaves state, originals and tags
    // as they were.
    const Cell converted = toColumnType(v, c);
    const Column &col = *data_[static_cast<size_t>(c)];
    // Writing the value that is already there is no edit: a clean row stays clean and no signal
    // goes out.
    if (col.get(static_cast<size_t>(record)) == converted) return;
    const auto r = static_cast<std::uint32_t>(record);
    // The first edit of a clean row sets aside all of its cells, not just the one written, and
    // makes the row pending. Later edits only mark their column as written, so the saved cells
    // remain those from before the first edit.
    if (s == RowState::Clean) {
        Original orig;
        orig.cells.reserve(data_.size());
        for (const auto &d : data_) orig.cells.push_back(d->get(r));
        orig.written.assign(data_.size(), false);
        orig.written[static_cast<size_t>(c)] = true;
        originals_[r] = std::move(orig);
        state_[r] = RowState::Changed;
        pending_.insert(r);
    } else if (auto it = originals_.find(r); it != originals_.end()) {
        it->second.written[static_cast<size_t>(c)] = true;
    }
    writeValue(record, c, converted);
}

Cell Cursor::original(int record, int c) const {
    checkRecord(record);
    column(c);
    const auto r = static_cast<std::uint32_t>(record);
    const RowState s = state_[r];
    // An appended row has no loaded value, so its original is null in every column.
    if (s == RowState::New || s == RowState::Gone) return Cell();
    // A clean row is as loaded (or last committed): only changed and deleted rows keep
    // their loaded values aside.
    if (s == RowState::Clean) return data_[static_cast<size_t>(c)]->get(r);
    // Found for changed rows and for rows that were changed and then deleted. A row deleted while
    // clean has no entry, and its current value is still the loaded one.
    if (auto it = originals_.find(r); it != originals_.end()) return it->second[static_cast<size_t>(c)];
    return data_[static_cast<size_t>(c)]->get(r);
}

// Of the given columns, those whose current value differs from the original. A loaded row is
// compared with its saved cells; an appended one is compared with null, so its default 0 in an
// Int32 column counts as changed and an empty date-time does not.
std::vector<int> Cursor::changedColumns(int record, const std::vector<int> &columns) const {
    checkRecord(record);
    const auto r = static_cast<std::uint32_t>(record);
    const RowState s = state_[r];
    std::vector<int> out;
    const bool unloaded = s == RowState::New || s == RowState::Gone;  // original() is null
    const auto it = unloaded ? originals_.end() : originals_.find(r);
    if (!unloaded && it == originals_.end()) return out;  // as loaded (or a deleted clean row)
    static const Cell null;
    for (int c : columns) {
        column(c);
        const auto k = static_cast<size_t>(c);
        // Skipping the unwritten columns saves the comparison, which for texts reads the bytes.
        if (!unloaded && !it->second.written[k]) continue;  // never written since loaded
        const Cell &o = unloaded ? null : it->second[k];
        // A column that was written and then set back to its loaded value is not listed.
        if (!data_[k]->holds(r, o)) out.push_back(c);
    }
    return out;
}

// ---- The visible order -------------------------------------------------------------------

int Cursor::recordAt(int position) const {
    if (position < 0 || position >= count()) return -1;
    return static_cast<int>(visible_[static_cast<size_t>(position)]);
}

void Cursor::ensurePositions() const {
    // posOf_ is the inverse of visible_ and is built on demand, since each hide or show shifts the
    // places behind it. The size test catches rows appended while the positions were valid.
    if (posValid_ && posOf_.size() == state_.size()) return;
    // Records that are hidden or filtered out keep -1.
    posOf_.assign(state_.size(), -1);
    for (size_t p = 0; p < visible_.size(); ++p) posOf_[visible_[p]] = static_cast<std::int32_t>(p);
    posValid_ = true;
}

int Cursor::positionOf(int record) const {
    if (record < 0 || record >= recordCount()) return -1;
    ensurePositions();
    return posOf_[static_cast<size_t>(record)];
}

int Cursor::liveCount() const {
    // Counts the records that are not deleted, whether a filter shows them or not.
    return static_cast<int>(std::count_if(state_.begin(), state_.end(),
                                          [](RowState s) { return !hidden(s); }));
}

bool Cursor::passes(int record) const {
    if (record < 0 || record >= recordCount() || hidden(state_[static_cast<size_t>(record)]))
        return false;
    // The filter runs before the column conditions, and the conditions are not asked about a
    // record that the filter refuses.
    return (!filter_ || filter_(*this, record)) && (!conditions_ || conditions_(*this, record));
}

// Like passes, but with the column conditions left out, so it also accepts rows that just those
// conditions hide.
bool Cursor::passesFilter(int record) const {
    if (record < 0 || record >= recordCount() || hidden(state_[static_cast<size_t>(record)]))
        return false;
    return !filter_ || filter_(*this, record);
}

// Calls fn for each record not deleted, in the active tag's order or else in record order, without
// regard to filters. States are tested just before each call, so a record that fn deletes ahead of
// the walk is skipped.
void Cursor::scan(const std::function<void(int record)> &fn) const {
    if (active_) {
        // A copy: fn may edit the tag's column, which reorders the tag.
        const std::vector<std::uint32_t> order = active_->order;
        for (std::uint32_t r : order)
            if (r < state_.size() && !hidden(state_[r])) fn(static_cast<int>(r));
    } else {
        // The count is fixed at the start: rows that fn appends are not visited.
        const size_t n = state_.size();
        for (size_t r = 0; r < n && r < state_.size(); ++r)
            if (!hidden(state_[r])) fn(static_cast<int>(r));
    }
}

// Computes the list without storing it. A predicate that throws therefore leaves visible_ and the
// pointer untouched, which showFiltered relies on.
std::vector<std::uint32_t> Cursor::buildVisible() const {
    std::vector<std::uint32_t> v;
    v.reserve(state_.size());
    auto consider = [&](std::uint32_t r) {
        if (hidden(state_[r])) return;
        if (filter_ && !filter_(*this, static_cast<int>(r))) return;
        if (conditions_ && !conditions_(*this, static_cast<int>(r))) return;
        v.push_back(r);
    };
    if (active_)
        for (std::uint32_t r : active_->order) consider(r);
    else
        for (std::uint32_t r = 0; r < state_.size(); ++r) consider(r);
    // Reserved for all records; after a narrow filter the unused rest is given back, with a
    // quarter of the size plus 64 as tolerated slack.
    if (v.capacity() > v.size() + v.size() / 4 + 64) v.shrink_to_fit();
    return v;
}

void Cursor::rebuildVisible() { applyVisible(buildVisible()); }

// Swaps in a new visible list between the two reset signals and keeps the pointer on its record
// when that record is still listed. Otherwise the pointer goes to the first row and the record
// left behind is reported if it is pending.
void Cursor::applyVisible(std::vector<std::uint32_t> v) {
    const int oldRec = rec_;
    emit aboutToReset();
    visible_ = std::move(v);
    // Has to precede the positionOf call below, which would otherwise answer from the old list.
    posValid_ = false;
    offRow_ = false;
    const int p = oldRec >= 0 ? positionOf(oldRec) : -1;
    if (p >= 0) {
        pos_ = p;
        rec_ = oldRec;
    } else {
        pos_ = 0;
        rec_ = visible_.empty() ? -1 : static_cast<int>(visible_[0]);
    }
    emit wasReset();
    emit currentChanged(pos_);
    leaveNotice(oldRec);
}

void Cursor::refresh() { rebuildVisible(); }

void Cursor::hideRecord(std::uint32_t r) {
    const int p = positionOf(static_cast<int>(r));
    if (p < 0) return;
    emit rowAboutToBeHidden(p);
    visible_.erase(visible_.begin() + p);
    posValid_ = false;
    // When the current row is hidden, rec_ stays on it and pos_ names the row that moved up into
    // its place. With records 4, 7, 9 shown and the pointer on 7, hiding 7 leaves 4, 9 with pos_ 1
    // (record 9), rec_ 7 and offRow_ set.
    if (rec_ == static_cast<int>(r)) {
        offRow_ = true;
        pos_ = p;
    } else if (pos_ > p) {
        --pos_;
    }
    emit rowHidden(p);
}

void Cursor::showRecord(std::uint32_t r) {
    if (positionOf(static_cast<int>(r)) >= 0) return;
    // Its place: before the first visible row that follows it in the active order.
    size_t p = visible_.size();
    if (active_) {
        // Ranks turn "follows it in the tag" into a comparison of two numbers. Every record is in
        // the tag, so each gets its rank, at the cost of one pass over all records.
        std::vector<std::int32_t> rank(state_.size(), 0);
        for (size_t i = 0; i < active_->order.size(); ++i)
            rank[active_->order[i]] = static_cast<std::int32_t>(i);
        const auto it = std::find_if(visible_.begin(), visible_.end(),
                                     [&](std::uint32_t x) { return rank[x] > rank[r]; });
        p = static_cast<size_t>(it - visible_.begin());
    } else {
        // Without a tag visible_ is ascending by record number, so a binary search finds the
        // place.
        p = static_cast<size_t>(std::upper_bound(visible_.begin(), visible_.end(), r) - visible_.begin());
    }
    const int pi = static_cast<int>(p);
    emit rowAboutToBeShown(pi);
    visible_.insert(visible_.begin() + pi, r);
    posValid_ = false;
    // The pointer was left on this very record when it was hidden, so it lands on the row again.
    // Any other pointer at or behind the place moves down by one to keep its record.
    if (rec_ == static_cast<int>(r) && offRow_) {
        offRow_ = false;
        pos_ = pi;
    } else if (pos_ >= pi) {
        ++pos_;
    }
    emit rowShown(pi);
}

// ---- The row pointer ---------------------------------------------------------------------

bool Cursor::bof() const { return !offRow_ && (pos_ < 0 || visible_.empty()); }
bool Cursor::eof() const { return !offRow_ && (pos_ >= count() || visible_.empty()); }

// Called after the pointer has moved, so the handler finds the cursor at its new row and gets the
// old record as an argument. Rows without pending edits are left in silence.
void Cursor::leaveNotice(int oldRecord) {
    if (oldRecord >= 0 && oldRecord != rec_ && oldRecord < recordCount() &&
        isPending(oldRecord) && onLeave_)
        onLeave_(*this, oldRecord);
}

// All pointer moves come through here. Positions are clamped to -1 (before the first row) up to
// count() (after the last): with 3 rows, moveTo(7) gives pos_ 3 and rec_ -1.
void Cursor::moveTo(int p) {
    const int n = count();
    if (p < 0) p = -1;
    if (p > n) p = n;
    const int oldRec = rec_;
    const int newRec = (p >= 0 && p < n) ? static_cast<int>(visible_[static_cast<size_t>(p)]) : -1;
    // offRow_ counts as a move, since pos_ may already equal the target while the pointer was
    // still on the hidden record.
    const bool moved = newRec != oldRec || p != pos_ || offRow_;
    pos_ = p;
    rec_ = newRec;
    offRow_ = false;
    if (moved) emit currentChanged(pos_);
    // The notice goes first because the handler may store or revert the row; the filter is checked
    // on what is left after that.
    leaveNotice(oldRec);
    dropFilteredOut(oldRec);
}

void Cursor::dropFilteredOut(int record) {
    // Checked after the leave-row notice: a write that failed has reverted the row, which then
    // meets the filter again and stays.
    if ((!filter_ && !conditions_) || record < 0 || record == rec_ || record >= recordCount())
        return;
    if (positionOf(record) < 0 || passes(record)) return;
    // Hiding a row above the pointer lowers pos_ although the record stays the same, and listeners
    // have to hear of the new position.
    const int before = pos_;
    hideRecord(static_cast<std::uint32_t>(record));
    if (pos_ != before) emit currentChanged(pos_);
}

void Cursor::goTop() { moveTo(0); }
// With no rows the target is 0 and not -1.
void Cursor::goBottom() { moveTo(count() == 0 ? 0 : count() - 1); }

void Cursor::skip(int n) {
    if (n == 0) return;
    int p = pos_;
    // With 4, 9 shown after record 7 between them was hidden, pos_ is 1: skip(1) goes to position
    // 1, record 9, and skip(-1) to position 0, record 4. Without the correction skip(1) would pass
    // over record 9.
    if (offRow_ && n > 0) p -= 1;  // pos_ already names the row that followed
    moveTo(p + n);
}

void Cursor::goToPosition(int position) { moveTo(position); }

bool Cursor::goToRecord(int record) {
    const int p = positionOf(record);
    // A record that is not visible leaves the pointer where it was.
    if (p < 0) return false;
    moveTo(p);
    return true;
}

Cell Cursor::field(int c) const {
    // At either end of the list fields read as null, yet a bad column number still throws. On a
    // row just deleted rec_ is still set, so its values remain readable.
    if (rec_ < 0) {
        column(c);
        return Cell();
    }
    return value(rec_, c);
}

Cell Cursor::field(std::string_view name) const { return field(requireColumn(name)); }

void Cursor::setField(int c, const Cell &v) {
    if (rec_ < 0) throw AppError(errnum::kRecordOutOfRange, "Record is out of range", name_);
    setValue(rec_, c, v);
}

void Cursor::setField(std::string_view name, const Cell &v) { setField(requireColumn(name), v); }

// ---- Row states --------------------------------------------------------------------------

int Cursor::appendRow() {
    // The new record takes the next number, and its cells are filled before the state is pushed.
    const auto r = static_cast<std::uint32_t>(state_.size());
    for (size_t c = 0; c < data_.size(); ++c) {
        Cell d;
        switch (columns_[c].type) {
        case CellType::Int32: d = Cell(std::int32_t(0)); break;
        case CellType::Int64: d = Cell(std::int64_t(0)); break;
        case CellType::Double: d = Cell(0.0); break;
        case CellType::Bool: d = Cell(false); break;
        case CellType::Text: d = Cell(std::string()); break;
        default: break;  // date-times start empty
        }
        data_[c]->push(d);
    }
    state_.push_back(RowState::New);
    pending_.insert(r);
    // The tags take the new record at the place of its default key. A tag's tied marks are not
    // extended, so they no longer match the order in length and reverseTag compares keys.
    for (auto &t : tags_) {
        const size_t at = tagPosition(*t, r);
        t->order.insert(t->order.begin() + static_cast<std::ptrdiff_t>(at), r);
    }
    // The new row is shown last whatever the tag or filter says; it takes its ordered place, or
    // drops out, when the list is rebuilt.
    const int p = count();
    emit rowAboutToBeShown(p);
    visible_.push_back(r);
    // The new last row changes no other position, so valid positions are extended and need no
    // rebuild.
    if (posValid_) posOf_.push_back(p);
    if (pos_ >= p && !offRow_) ++pos_;  // EOF stays past the end
    emit rowShown(p);
    // Makes the new row current, which also sends the leave notice for the row before it.
    moveTo(p);
    return static_cast<int>(r);
}

void Cursor::deleteRow() {
    // Does nothing past the ends or when the current row is already hidden, so a repeated call
    // does not delete the next row.
    if (rec_ < 0 || offRow_) return;
    deleteRecord(rec_);
}

void Cursor::deleteRecord(int record) {
    checkRecord(record);
    const auto r = static_cast<std::uint32_t>(record);
    RowState &s = state_[r];
    if (hidden(s)) return;
    // An appended row that was not committed just disappears and is no longer pending. A loaded
    // row stays pending as Deleted, and its originals are kept for a revert.
    if (s == RowState::New) {
        s = RowState::Gone;
        pending_.erase(r);
    } else {
        s = RowState::Deleted;
        pending_.insert(r);
    }
    hideRecord(r);
}

void Cursor::revertRow(int record) {
    checkRecord(record);
    const auto r = static_cast<std::uint32_t>(record);
    const RowState s = state_[r];
    switch (s) {
    case RowState::Clean:
    case RowState::Gone: return;
    // Reverting an appended row removes it, as there are no loaded values to return to.
    case RowState::New:
        state_[r] = RowState::Gone;
        pending_.erase(r);
        hideRecord(r);
        return;
    case RowState::Changed:
    case RowState::Deleted: break;
    }
    if (auto it = originals_.find(r); it != originals_.end()) {
        // Moved out of the map first, because the entry is erased before the writes below send
        // their signals.
        const std::vector<Cell> orig = std::move(it->second.cells);
        originals_.erase(it);
        state_[r] = RowState::Clean;  // writes below are no edits
        // Only cells that differ are written, so unchanged columns cause no tag work and no
        // signal.
        for (size_t c = 0; c < orig.size(); ++c)
            if (!(data_[c]->get(r) == orig[c])) writeValue(record, static_cast<int>(c), orig[c]);
    }
    state_[r] = RowState::Clean;
    pending_.erase(r);
    // The deletion had taken the row out of the visible list. It returns to its place only if the
    // present filter and conditions accept it.
    if (s == RowState::Deleted && passes(record)) showRecord(r);
}

void Cursor::revertAll() {
    // A copy of the pending set, which is emptied at the end.
    const std::vector<int> rows = pendingRecords();
    if (rows.empty()) return;
    // Appended rows have to leave the list and deleted ones have to return; one rebuild at the end
    // does it for all. Rows that were merely changed get their values back in place and need no
    // rebuild.
    bool reshow = false;
    for (int rec : rows) {
        const auto r = static_cast<std::uint32_t>(rec);
        const RowState s = state_[r];
        if (s == RowState::New) {
            state_[r] = RowState::Gone;
            reshow = true;
            continue;
        }
        if (auto it = originals_.find(r); it != originals_.end()) {
            const std::vector<Cell> orig = std::move(it->second.cells);
            originals_.erase(it);
            for (size_t c = 0; c < orig.size(); ++c)
                if (!(data_[c]->get(r) == orig[c])) writeValue(rec, static_cast<int>(c), orig[c]);
        }
        if (s == RowState::Deleted) reshow = true;
        state_[r] = RowState::Clean;
    }
    pending_.clear();
    if (reshow) rebuildVisible();
}

std::vector<int> Cursor::pendingRecords() const {
    return std::vector<int>(pending_.begin(), pending_.end());
}

bool Cursor::isPending(int record) const {
    return record >= 0 && pending_.count(static_cast<std::uint32_t>(record)) > 0;
}

// Accepts the current values as the loaded ones: changed and new rows become clean, a deleted row
// is finally gone. Clean and gone rows are left alone.
void Cursor::markCommitted(int record) {
    checkRecord(record);
    const auto r = static_cast<std::uint32_t>(record);
    RowState &s = state_[r];
    switch (s) {
    case RowState::Changed:
    case RowState::New: s = RowState::Clean; break;
    case RowState::Deleted: s = RowState::Gone; break;
    default: return;
    }
    // From here original() answers with the current value, and the next edit saves a new set of
    // originals.
    originals_.erase(r);
    pending_.erase(r);
}

// ---- Index tags --------------------------------------------------------------------------

Cursor::Tag *Cursor::findTag(std::string_view tag) const {
    // Tag names are matched case-folded. The pointer stays good until the tag is dropped, since
    // tags_ holds each tag by its own allocation.
    const std::string f = fold(tag);
    for (const auto &t : tags_)
        if (t->folded == f) return t.get();
    return nullptr;
}

// Key order of two records under the tag's direction, then record order.
int Cursor::compareRecords(const Tag &t, std::uint32_t a, std::uint32_t b) const {
    // The result is 0 for a record against itself and for no other pair, so a binary search can
    // find one exact record among equal keys.
    if (a == b) return 0;
    const Column &col = *data_[static_cast<size_t>(t.column)];
    const bool na = col.isNull(a), nb = col.isNull(b);
    int k = 0;
    if (na || nb)
        k = na == nb ? 0 : (na ? -1 : 1);
    else if (col.isText())
        k = compareText(col.text(a), col.text(b));
    else {
        const std::int64_t ka = col.key(a), kb = col.key(b);
        k = ka < kb ? -1 : (ka > kb ? 1 : 0);
    }
    // The direction turns the key order, nulls included, but not the tie below: records 3 and 8
    // with the same key stand as 3, 8 both ways.
    if (k != 0) return t.descending ? -k : k;
    return a < b ? -1 : 1;
}

// Compares a record's key with a given one, with no tie-break by record, so a whole run of equal
// keys gives 0. The key must be null or of the column's type; callers convert it first.
int Cursor::compareKey(const Tag &t, std::uint32_t r, const Cell &key) const {
    const Column &col = *data_[static_cast<size_t>(t.column)];
    const bool nr = col.isNull(r), nk = key.isNull();
    int k = 0;
    if (nr || nk)
        k = nr == nk ? 0 : (nr ? -1 : 1);
    else if (col.isText())
        k = compareText(col.text(r), key.text());
    else {
        std::int64_t kk = 0;
        switch (col.type) {
        case CellType::Int32: kk = key.i32(); break;
        case CellType::Int64: kk = key.i64(); break;
        case CellType::DateTime: kk = key.dateTime().ms; break;
        case CellType::Double: kk = doubleKey(key.dbl()); break;
        case CellType::Bool: kk = key.boolean(); break;
        default: break;
        }
        const std::int64_t kr = col.key(r);
        k = kr < kk ? -1 : (kr > kk ? 1 : 0);
    }
    return t.descending ? -k : k;
}

namespace {

// Whether two records hold the same key of a tag's column (null only with null).
template <class Column> bool sameKey(const Column &col, std::uint32_t a, std::uint32_t b) {
    const bool na = col.isNull(a), nb = col.isNull(b);
    if (na || nb) return na == nb;
    return col.isText() ? textEquals(col.text(a), col.text(b)) : col.key(a) == col.key(b);
}

} // namespace

void Cursor::buildTag(Tag &t) const {
    const Column &col = *data_[static_cast<size_t>(t.column)];
    const auto n = static_cast<std::uint32_t>(state_.size());
    std::vector<std::uint32_t> nulls, order;
    std::vector<bool> tied;  // of the non-null keys in their order
    // Remembered so that addTag can tell whether this order may be turned round or the texts must
    // be sorted again.
    t.textOrder = sortOrder();
    if (col.isText()) {
        // Texts that repeat are ranked, each distinct one collated once, and the rows go
        // in rank order; equal texts in record order.
        std::vector<std::uint32_t> idx;
        // Views into the column's arena, so no text is copied. idx translates a place in this list
        // back to its record: with record 1 null, records 0, 2, 3 become places 0, 1, 2.
        std::vector<std::string_view> texts;
        idx.reserve(n);
        texts.reserve(n);
        for (std::uint32_t r = 0; r < n; ++r) {
            if (col.isNull(r)) {
                nulls.push_back(r);
            } else {
                idx.push_back(r);
                texts.push_back(col.text(r));
            }
        }
        const std::vector<std::uint32_t> sorted = sortedPositions(std::move(texts), t.descending, &tied);
        order.reserve(n);
        for (std::uint32_t p : sorted) order.push_back(idx[p]);
    } else {
        // An order-keeping unsigned image of the key: the sign bit flipped; descending
        // takes its complement, so one ascending stable sort serves both directions and
        // equal keys stay in record order either way.
        const std::uint64_t flip = t.descending ? ~0ULL : 0ULL;
        std::vector<KeyedRecord> keyed;
        keyed.reserve(n);
        // Gathers key images and sets nulls apart in record order. A column with no null bitmap
        // takes the short loop without a test per row.
        auto collect = [&](auto &&keyOf) {
            if (col.nulls.empty()) {
                for (std::uint32_t r = 0; r < n; ++r) keyed.push_back({keyOf(r) ^ flip, r});
                return;
            }
            for (std::uint32_t r = 0; r < n; ++r) {
                if (col.isNull(r))
                    nulls.push_back(r);
                else
                    keyed.push_back({keyOf(r) ^ flip, r});
            }
        };
        auto image = [](std::int64_t k) {
            // Unsigned comparison of the images equals signed comparison of the keys: -1 becomes
            // 0x7FFFFFFFFFFFFFFF and 1 becomes 0x8000000000000001.
            return static_cast<std::uint64_t>(k) ^ 0x8000000000000000ULL;
        };
        switch (col.type) {
        case CellType::Int32: collect([&](std::uint32_t r) { return image(col.i32[r]); }); break;
        case CellType::Int64:
        case CellType::DateTime:
            collect([&](std::uint32_t r) { return image(col.i64[r]); });
            break;
        // Doubles and bools take their key through key().
        default: collect([&](std::uint32_t r) { return image(col.key(r)); }); break;
        }
        radixSort(keyed, [](const KeyedRecord &k) { return k.key; });
        tied.assign(keyed.size(), false);
        // Complementing keeps equal images equal, so this holds in both directions.
        for (std::size_t i = 1; i < keyed.size(); ++i) tied[i] = keyed[i - 1].key == keyed[i].key;
        order.reserve(n);
        for (const KeyedRecord &k : keyed) order.push_back(k.record);
    }
    // Null sorts first, so last when descending.
    if (t.descending)
        order.insert(order.end(), nulls.begin(), nulls.end());
    else
        order.insert(order.begin(), nulls.begin(), nulls.end());
    t.order = std::move(order);
    // Where keys repeat, the runs of equal ones stay marked (as the sort found them), so that
    // turning the order round later compares no keys (texts far apart in memory).
    t.distinct = std::find(tied.begin(), tied.end(), true) == tied.end();
    t.tied.clear();
    if (!t.distinct) {
        // The nulls form one run of equal keys: each is tied to the one before, except the first.
        std::vector<bool> nullRun(nulls.size(), true);
        if (!nullRun.empty()) nullRun[0] = false;
        // The first real key must not be tied to a null in front of it. Ascending, two nulls and
        // the keys 5, 5, 7 give the marks 0 1 0 1 0.
        if (!tied.empty()) tied[0] = false;
        t.tied = t.descending ? tied : nullRun;
        const std::vector<bool> &rest = t.descending ? nullRun : tied;
        t.tied.insert(t.tied.end(), rest.begin(), rest.end());
    }
}

// Turns the order round while equal keys stay in record order. addTag has already stored the new
// direction, so t.descending here tells where the nulls have to be afterwards.
void Cursor::reverseTag(Tag &t) const {
    const Column &col = *data_[static_cast<size_t>(t.column)];
    if (t.distinct) {
        // Only the nulls are equal keys: one run, at the end once turned round.
        std::reverse(t.order.begin(), t.order.end());
        // Records 2 and 6 null, then 1 and 0 by key, read 2 6 1 0 ascending. The plain reversal
        // gives 0 1 6 2, and turning the null run back gives 0 1 2 6.
        if (t.descending) {
            auto nulls = t.order.end();
            while (nulls != t.order.begin() && col.isNull(*(nulls - 1))) --nulls;
            std::reverse(nulls, t.order.end());
        } else {
            auto past = t.order.begin();
            while (past != t.order.end() && col.isNull(*past)) ++past;
            std::reverse(t.order.begin(), past);
        }
        return;
    }
    // The marks are usable only when there is one per record. Edits clear them and an appended row
    // makes the order longer; then the runs are found by comparing neighbours' keys.
    if (t.tied.size() == t.order.size()) {
        reverseMarkedRuns(t.order, t.tied);  // the runs as marked, last first
        return;
    }
    reverseRuns(t.order, [&](std::uint32_t a, std::uint32_t b) { return sameKey(col, a, b); });
}

std::size_t Cursor::tagPosition(const Tag &t, std::uint32_t record) const {
    // The place where the record is, or would go, judged by the key its column holds at this
    // moment. The order must be sorted by the current values of the other records.
    const auto it = std::lower_bound(t.order.begin(), t.order.end(), record,
                                     [&](std::uint32_t x, std::uint32_t r) {
                                         return compareRecords(t, x, r) < 0;
                                     });
    return static_cast<std::size_t>(it - t.order.begin());
}

void Cursor::tagErase(std::uint32_t record, int c) {
    if (loading_) return;
    for (auto &t : tags_) {
        if (t->column != c) continue;
        // Removing a record shifts the marks behind it, so they are given up as a whole.
        t->tied.clear();
        size_t at = tagPosition(*t, record);
        if (at < t->order.size() && t->order[at] == record)
            t->order.erase(t->order.begin() + static_cast<std::ptrdiff_t>(at));
        else {
            // The search can miss the record, for example when the sort order of texts has changed
            // since the tag was built. A walk through the whole order then finds it.
            auto it = std::find(t->order.begin(), t->order.end(), record);
            if (it != t->order.end()) t->order.erase(it);
        }
    }
}

void Cursor::tagInsert(std::uint32_t record, int c) {
    if (loading_) return;
    for (auto &t : tags_) {
        if (t->column != c) continue;
        // The column already holds the new value, so this is the new place.
        const size_t at = tagPosition(*t, record);
        t->order.insert(t->order.begin() + static_cast<std::ptrdiff_t>(at), record);
        t->distinct = false;  // it may equal a neighbour
        t->tied.clear();
    }
}

void Cursor::addTag(std::string_view tag, std::string_view columnName, bool descending) {
    addTag(tag, requireColumn(columnName), descending);
}

void Cursor::addTag(std::string_view tag, int c, bool descending) {
    column(c);
    // Adding a tag under a name that exists redefines that tag in place.
    Tag *t = findTag(tag);
    if (!t) {
        tags_.push_back(std::make_unique<Tag>());
        t = tags_.back().get();
    }
    t->name = std::string(tag);
    t->folded = fold(tag);
    // Judged before the column and direction are overwritten below. Turning round needs the same
    // column, the other direction, an order that covers all records and texts sorted under the
    // rule now in force.
    const bool turnRound = !loading_ && t->column == c && t->descending != descending &&
                           t->order.size() == state_.size() && t->textOrder == sortOrder();
    t->column = c;
    t->descending = descending;
    if (turnRound) {
        reverseTag(*t);  // the same keys the other way: no sort again
    } else {
        buildTag(*t);
        // The sort's own memory goes back to the system, not only to later allocations.
        if (state_.size() * data_.size() >= kLargeCursorValues) releaseFreedMemory();
    }
    // The tag just added becomes the active order. During a load the list is left to endLoad.
    active_ = t;
    if (!loading_) rebuildVisible();
}

void Cursor::dropTag(std::string_view tag) {
    Tag *t = findTag(tag);
    if (!t) return;
    const bool wasActive = active_ == t;
    // active_ is a bare pointer into tags_, so it is cleared before the tag is destroyed. Dropping
    // a tag that is not active changes nothing visible.
    if (wasActive) active_ = nullptr;
    tags_.erase(std::find_if(tags_.begin(), tags_.end(), [t](const auto &p) { return p.get() == t; }));
    if (wasActive && !loading_) rebuildVisible();
}

void Cursor::dropTags() {
    const bool hadOrder = active_ != nullptr;
    active_ = nullptr;
    tags_.clear();
    if (hadOrder && !loading_) rebuildVisible();
}

bool Cursor::hasTag(std::string_view tag) const { return findTag(tag) != nullptr; }

std::vector<std::string> Cursor::tagNames() const {
    std::vector<std::string> names;
    for (const auto &t : tags_) names.push_back(t->name);
    return names;
}

// An empty name goes back to record order. An unknown one throws before active_ is touched, so the
// order in force stays.
void Cursor::setOrder(std::string_view tag) {
    Tag *t = nullptr;
    if (!tag.empty()) {
        t = findTag(tag);
        if (!t)
            throw AppError(errnum::kTagNotFound, "Index tag " + std::string(tag) + " is not found",
                           std::string(tag));
    }
    active_ = t;
    if (!loading_) rebuildVisible();
}

std::string Cursor::order() const { return active_ ? active_->name : std::string(); }

// Moves to the first visible record with the key in the active tag. With no active tag, a key that
// does not convert or no match, the pointer goes past the last row and the result is false.
bool Cursor::seek(const Cell &key) {
    if (!active_) {
        moveTo(count());
        return false;
    }
    Cell k;
    try {
        k = toColumnType(key, active_->column);
    } catch (const AppError &) {
        moveTo(count());
        return false;
    }
    const Tag &t = *active_;
    auto it = std::lower_bound(t.order.begin(), t.order.end(), k,
                               [&](std::uint32_t r, const Cell &x) { return compareKey(t, r, x) < 0; });
    // The loop below reads posOf_ directly, so the positions must be up to date first.
    ensurePositions();
    // The tag also holds deleted and filtered-out records, so the run of equal keys is walked
    // until one has a position. If records 3 and 8 hold the key and 3 is filtered out, the pointer
    // lands on 8.
    for (; it != t.order.end() && compareKey(t, *it, k) == 0; ++it) {
        const int p = posOf_[*it];
        if (p >= 0) {
            moveTo(p);
            return true;
        }
    }
    moveTo(count());
    return false;
}

// Looks a key up without moving the pointer. Unlike seek it accepts records that a filter hides
// and skips only deleted ones; an empty tag name means the active tag.
int Cursor::findRecord(const Cell &key, std::string_view tag) const {
    const Tag *t = tag.empty() ? active_ : findTag(tag);
    if (!t) return -1;
    Cell k;
    try {
        k = toColumnType(key, t->column);
    } catch (const AppError &) {
        return -1;
    }
    auto it = std::lower_bound(t->order.begin(), t->order.end(), k,
                               [&](std::uint32_t r, const Cell &x) { return compareKey(*t, r, x) < 0; });
    for (; it != t->order.end() && compareKey(*t, *it, k) == 0; ++it)
        if (!hidden(state_[*it])) return static_cast<int>(*it);
    return -1;
}

// Tries the visible rows from the top, not from the current one, and ends past the last row when
// none matches.
bool Cursor::locate(const Predicate &pred) {
    for (int p = 0; p < count(); ++p) {
        if (pred(*this, static_cast<int>(visible_[static_cast<size_t>(p)]))) {
            moveTo(p);
            return true;
        }
    }
    moveTo(count());
    return false;
}

// Counts the records whose loaded value equals the key, up to limit. Deleted rows count too, since
// they were loaded; appended ones do not.
int Cursor::originalCount(int c, const Cell &key, int limit) const {
    column(c);
    Cell k;
    try {
        k = toColumnType(key, c);
    } catch (const AppError &) {
        return 0;  // no value of the column's type equals it
    }
    auto loaded = [&](std::uint32_t r) {
        return state_[r] != RowState::New && state_[r] != RowState::Gone;
    };
    // Any tag over the column will do; the active one is preferred. Without a tag all records are
    // compared one by one.
    const Tag *t = active_ && active_->column == c ? active_ : nullptr;
    for (const auto &x : tags_)
        if (!t && x->column == c) t = x.get();
    int n = 0;
    if (!t) {
        for (std::uint32_t r = 0; r < state_.size() && n < limit; ++r)
            if (loaded(r) && cellEquals(original(static_cast<int>(r), c), k)) ++n;
        return n;
    }
    // The tag orders the current values: the rows holding the key now, less those changed
    // away from it, plus the changed rows that held it when loaded.
    auto it = std::lower_bound(t->order.begin(), t->order.end(), k,
                               [&](std::uint32_t r, const Cell &x) { return compareKey(*t, r, x) < 0; });
    for (; it != t->order.end() && n < limit && compareKey(*t, *it, k) == 0; ++it) {
        if (!loaded(*it)) continue;
        const auto o = originals_.find(*it);
        // A row with no saved cells is unchanged, so its current key is the loaded one.
        if (o == originals_.end() || cellEquals(o->second[static_cast<size_t>(c)], k)) ++n;
    }
    // Rows changed away from the key are not in the run above; the last test keeps out those
    // already looked at there. For key 7, with A unchanged at 7, B changed from 7 to 9 and C from
    // 3 to 7, the run counts A and this loop counts B: 2.
    for (auto o = originals_.begin(); o != originals_.end() && n < limit; ++o)
        if (loaded(o->first) && cellEquals(o->second[static_cast<size_t>(c)], k) &&
            compareKey(*t, o->first, k) != 0)
            ++n;
    return n;
}

// ---- Filters -----------------------------------------------------------------------------

void Cursor::setFilter(Predicate screenFilter) {
    // A new filter also drops the column conditions. Both old predicates are held until the new
    // list has been built.
    Predicate oldF = std::move(filter_), oldC = std::move(conditions_);
    filter_ = std::move(screenFilter);
    conditions_ = nullptr;
    showFiltered([&] {
        filter_ = std::move(oldF);
        conditions_ = std::move(oldC);
    });
}

void Cursor::clearFilter() { setFilter(nullptr); }

void Cursor::setColumnConditions(Predicate conditions) {
    // The screen filter stays in force beside the new conditions, and only the conditions are put
    // back on failure.
    Predicate old = std::move(conditions_);
    conditions_ = std::move(conditions);
    showFiltered([&] { conditions_ = std::move(old); });
}

void Cursor::showFiltered(const std::function<void()> &restore) {
    // During a load the predicate is just stored; endLoad builds the list with it.
    if (loading_) return;
    std::vector<std::uint32_t> v;
    try {
        v = buildVisible();
    } catch (...) {
        // A predicate that throws leaves the cursor as it was: the old predicates return and
        // visible_ has not been replaced. The error then goes on to the caller.
        restore();
        throw;
    }
    applyVisible(std::move(v));
}

void Cursor::clearColumnConditions() { setColumnConditions(nullptr); }

// ---- The owner ---------------------------------------------------------------------------

void Cursor::setLeaveRowHandler(std::function<void(Cursor &, int record)> handler) {
    onLeave_ = std::move(handler);
}

void Cursor::setCloseHandler(std::function<void(Cursor &)> handler) { onClose_ = std::move(handler); }

void Cursor::notifyClosing() {
    // The handler runs only when there are pending records. The destructor does not call this, so
    // the owner has to, while the cursor still exists.
    if (hasPending() && onClose_) onClose_(*this);
}

} // namespace tez::cursor
