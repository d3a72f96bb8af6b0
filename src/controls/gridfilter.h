// The data side of the grid extension's column filters, without widgets: the distinct values
// of a column (the popup's tick list) and a column's filter (ticked values and one condition)
// compiled into a test of a cursor record. The extension ANDs the tests of its columns into
// the cursor's column-condition layer; the screen's own filter is the cursor's other layer.
#pragma once

// Qt first: moc cannot read <compare> when it comes before any Qt header.
#include <QString>

#include "platform/cursor/compare.h"
#include "platform/cursor/cursor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tez::gridfilter {

enum class Condition { None, BeginsWith, Contains, Equals, Greater, Less, Between };

// Which conditions a column takes: texts (and columns that show texts of their own, the
// item-name column) begin with / contain / equal; numbers and date-times equal / greater /
// less / between; logicals equal.
enum class Kind { Text, Number, DateTime, Logical };
Kind kindOf(CellType type, bool showsOwnText);
std::vector<Condition> conditionsFor(Kind kind);
QString conditionCaption(Condition c);

// The text of a null value in the tick list.
QString nullText();

// What a column's filter compares: its field, and how its values show when the column
// shows texts of its own (empty otherwise).
struct ColumnSource {
    int field = -1;
    std::function<QString(const Cell &)> shown;
};

// The distinct values of one column over the records a test keeps, in the order the tick
// list shows them: null first, then ascending (texts in the sort order in force; a column
// that shows texts of its own by those texts). Each value is an entry with a number of its
// own (0..size()-1); entryAt gives the entry at a place of the list. The texts of a text
// column are put in order only as far as the list asks (what it shows, what a search passes
// over), so that a column of a million distinct texts costs their sort keys, not their sort.
// Texts are views into the cursor's storage: valid until its rows are replaced.
class ColumnValues {
public:
    ColumnValues() = default;
    ColumnValues(const cursor::Cursor &c, const ColumnSource &source,
                 const std::function<bool(int record)> &keep);
    // Moves only: the texts may be views into the object's own storage.
    ColumnValues(ColumnValues &&) = default;
    ColumnValues &operator=(ColumnValues &&) = default;
    ColumnValues(const ColumnValues &) = delete;
    ColumnValues &operator=(const ColumnValues &) = delete;

    int size() const { return static_cast<int>(keys_.size() + texts_.size()) + (hasNull_ ? 1 : 0); }
    // The entry at a place of the list (0..size()-1).
    int entryAt(int place) const;

    // By entry:
    bool isNull(int i) const { return hasNull_ && i == 0; }
    Cell value(int i) const;
    QString text(int i) const;
    // The value's key: whole numbers, logicals and date-times as themselves (date-times in
    // milliseconds), doubles by an order-keeping image; texts without trailing blanks.
    std::int64_t key(int i) const { return keys_[static_cast<size_t>(i - (hasNull_ ? 1 : 0))]; }
    std::string_view textKey(int i) const { return texts_[static_cast<size_t>(i - (hasNull_ ? 1 : 0))]; }
    bool textKeyed() const { return type_ == CellType::Text; }

private:
    CellType type_ = CellType::Text;
    bool hasNull_ = false;
    std::vector<std::int64_t> keys_;
    std::vector<std::string_view> texts_;
    std::vector<std::string> own_;  // the shown texts of a column that shows texts of its own
    std::unique_ptr<cursor::LazyTextOrder> order_;  // texts_ not yet in order; else in order
};

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

// A set of a column's values by their keys (ColumnValues::key / textKey).
struct ValueSet {
    std::unordered_set<std::int64_t> keys;
    TextSet texts;
    bool null = false;
};

// What the operator chose for one column in the popup.
struct ColumnFilter {
    // The tick list: when `ticks` is set, a record passes when its value is in `values`
    // (or, with `except`, when it is not).
    bool ticks = false;
    bool except = false;
    std::shared_ptr<const ValueSet> values;
    Condition condition = Condition::None;
    QString first, second;  // the condition's values as typed (second: "between" only)
    bool ignoreCase = true;

    bool active() const { return ticks || condition != Condition::None; }
    bool passesTicks(const ColumnValues &v, int i) const;
};

// A column's filter made into a test of a record; nullopt (with the reason for the operator
// in *error) when a typed value is no value of the column's type.
using Test = std::function<bool(const cursor::Cursor &, int record)>;
std::optional<Test> compile(const cursor::Cursor &c, const ColumnSource &source,
                            const ColumnFilter &filter, QString *error);

// Whether a shown text matches a text condition (for the item-name column and the search).
bool textMatches(Condition c, const QString &text, const QString &pattern, bool ignoreCase);

} // namespace tez::gridfilter
