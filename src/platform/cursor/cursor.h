// A local cursor: the in-memory rows of one table or query, with typed compact column
// storage, a row buffer (pending changes with their original values), index tags, a two-layer
// filter and a row pointer. Cursors usually live in the Registry (registry.h), which gives
// them their program-wide names; grids show them through CursorModel (cursormodel.h).
//
// Words used below:
//   record    a stored row, numbered 0.. in load order (appended rows follow the loaded ones).
//             Record numbers stay fixed until the rows are replaced (beginLoad).
//   visible   the rows a grid shows: not deleted, passing the filter, in the active order.
//   position  an index into the visible order, 0..count()-1.
//
// The visible order is a snapshot: it is rebuilt when the order or a filter is set, when the
// rows are replaced or reverted, and on refresh(). An edit never moves or hides a row under
// the operator's hands; an appended row joins the end of the visible order; a deleted row
// leaves it at once. A row whose edits made it fail the filters leaves the visible order when
// the pointer leaves it (the rows after it move up one, as after a delete), so that a row
// edited out of a filtered list is not worked on further as a member of that list.
#pragma once

// Qt 6.4's moc cannot parse <compare>, which value.h includes; moc needs none of it.
#ifndef Q_MOC_RUN
#include "platform/value/value.h"
#include "platform/value/valuesink.h"
#endif

#include <QObject>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tez::cursor {

enum class RowState : std::uint8_t {
    Clean,    // as loaded, read again or last committed
    Changed,  // values differ from the originals; the originals locate the row at commit
    New,      // appended, not yet committed
    Deleted,  // marked deleted (hidden); the originals locate the row at commit
    Gone,     // no longer a row: a new row deleted or reverted, or a committed deletion.
              // Hidden, never pending, sends nothing.
};

class Cursor;

// A filter: true keeps the record. It may read any column of the record through the cursor
// (value(), intValue(), textValue()...), and must not change the cursor.
using Predicate = std::function<bool(const Cursor &, int record)>;

class Cursor : public QObject {
    Q_OBJECT
public:
    // An open cursor with no rows. A column whose type is Null (a result column of unknown
    // type) holds text. Where two columns share a name, the name finds the first.
    Cursor(std::string name, std::vector<ColumnDesc> columns, QObject *parent = nullptr);
    ~Cursor() override;

    Cursor(const Cursor &) = delete;
    Cursor &operator=(const Cursor &) = delete;

    const std::string &name() const { return name_; }

    // ---- Columns -----------------------------------------------------------------------
    int columnCount() const { return static_cast<int>(columns_.size()); }
    const std::vector<ColumnDesc> &columns() const { return columns_; }
    const ColumnDesc &column(int column) const;
    // The column of that name without regard to case, or -1.
    int columnIndex(std::string_view name) const;
    // The same, raising AppError kFieldNotFound when there is none.
    int requireColumn(std::string_view name) const;

    // ---- Loading (a first load and a re-read alike) -------------------------------------
    // Replaces every row: the rows stream in with loadRow() until endLoad(). The name, the
    // columns, the filter and the tags stay; pending changes are dropped (the owner commits
    // first). expectedRows, when known, saves the growth of the column storage.
    void beginLoad(std::size_t expectedRows = 0);
    // One row: columnCount() cells in column order, converted to the column types (an int64
    // into an int32 column, 1/0 into a logical one...). Raises AppError kTypeMismatch for a
    // value its column cannot hold; the rows loaded so far stay.
    void loadRow(const Cell *cells);
    // The typed path of the same: each row's values in column order, straight into the
    // column storage, then endRow(). Values convert as in loadRow; a value its column cannot
    // hold raises AppError kTypeMismatch and the row begun is dropped. Valid while loading.
    ValueSink &loader();
    // Ends the load, also after a failed loadRow: tags are rebuilt, the visible order is
    // built and the pointer goes to the first visible row. Without a beginLoad it does nothing.
    void endLoad();
    bool loading() const { return loading_; }

    // ---- Records -------------------------------------------------------------------------
    // Every stored record, deleted and gone ones included: record numbers are below this.
    int recordCount() const { return static_cast<int>(state_.size()); }
    RowState rowState(int record) const;
    // The current value (null for a null cell).
    Cell value(int record, int column) const;
    bool isNull(int record, int column) const;
    // Fast typed reads for filters over many rows. intValue: a whole-number, logical or
    // date-time column (date-times as milliseconds); doubleValue: any numeric column;
    // textValue: a text column, valid until the rows are replaced. Null reads as 0 / "".
    // A column of another type raises AppError kTypeMismatch.
    std::int64_t intValue(int record, int column) const;
    double doubleValue(int record, int column) const;
    std::string_view textValue(int record, int column) const;
    // Writes a value into the row buffer: converted to the column type (AppError
    // kTypeMismatch when it cannot be), the row becomes Changed (a New row stays New) and its
    // originals are kept. Writing the value the cell already holds changes nothing. Writing
    // into a Deleted or Gone record raises AppError kRecordOutOfRange.
    void setValue(int record, int column, const Cell &v);
    // The value that locates the row at its next commit: the value loaded, read again or last
    // committed. Equal to value() for a Clean row; null for a New row.
    Cell original(int record, int column) const;
    // The columns among `columns` whose value is not exactly (type and value, whole texts,
    // null against null) their original(): what a commit of the row has to write.
    std::vector<int> changedColumns(int record, const std::vector<int> &columns) const;

    // ---- The visible order -------------------------------------------------------------
    int count() const { return static_cast<int>(visible_.size()); }
    int recordAt(int position) const;  // -1 outside 0..count()-1
    int positionOf(int record) const;  // -1 when the record is not visible
    // Records that are not deleted, ignoring the filter (the count of a scan).
    int liveCount() const;
    // Calls fn for every record that is not deleted, in the active order, ignoring the filter.
    void scan(const std::function<void(int record)> &fn) const;
    // Rebuilds the visible order: edited and appended rows take their places under the order
    // and the filter. The pointer stays on its record when that is still visible.
    void refresh();

    // ---- The row pointer ---------------------------------------------------------------
    // position() is -1 at BOF and count() at EOF; with no visible rows both bof() and eof()
    // hold. When the pointer moves off a record with pending changes, the leave-row handler
    // runs once (after the move). After deleting or reverting the current row the pointer
    // stays on that (now hidden) record: record() still names it, and the next move goes to
    // the row that followed it.
    bool bof() const;
    bool eof() const;
    int position() const { return pos_; }
    int record() const { return rec_; }  // the current record, -1 at BOF/EOF
    void goTop();
    void goBottom();
    // Moves n rows on (n < 0: back); past the last row is EOF, before the first is BOF.
    void skip(int n = 1);
    // Moves to a position; outside the rows it goes to BOF (p < 0) or EOF.
    void goToPosition(int position);
    // Moves to a visible record; false (and no move) when it is not visible.
    bool goToRecord(int record);

    // The current row's fields; null at BOF/EOF. setField raises AppError kRecordOutOfRange
    // at BOF/EOF, and kFieldNotFound for an unknown name.
    Cell field(int column) const;
    Cell field(std::string_view name) const;
    void setField(int column, const Cell &v);
    void setField(std::string_view name, const Cell &v);

    // ---- Row states --------------------------------------------------------------------
    // Appends a row with defaults (numbers 0, texts empty, logical false, date-times null),
    // state New, at the end of the visible order, and moves the pointer onto it. Gives its
    // record number.
    int appendRow();
    // Marks the current row deleted (a New row becomes Gone: nothing to send). It leaves the
    // visible order; the pointer stays on it until moved. Nothing at BOF/EOF.
    void deleteRow();
    void deleteRecord(int record);
    // Revert: a Changed row gets its originals back, a New row becomes Gone, a Deleted row
    // comes back (with its originals) into the visible order. Nothing for a Clean or Gone row.
    void revertRow(int record);
    // Reverts every pending row and rebuilds the visible order.
    void revertAll();
    // The records with pending changes (Changed, New, Deleted) in record order: what a commit
    // sends.
    std::vector<int> pendingRecords() const;
    bool hasPending() const { return !pending_.empty(); }
    bool isPending(int record) const;
    // After a successful commit of the row: Changed and New become Clean (their current values
    // are now the originals), Deleted becomes Gone.
    void markCommitted(int record);

    // ---- Index tags and the order ------------------------------------------------------
    // Builds (or rebuilds) a tag on a column and makes it the active order. Tags are
    // non-unique, ascending unless descending, equal keys in record order. Texts follow the
    // sort order in force (compare.h), trailing blanks aside; whole numbers compare exactly;
    // null sorts first. Tag names are matched without regard to case.
    void addTag(std::string_view tag, std::string_view column, bool descending = false);
    void addTag(std::string_view tag, int column, bool descending = false);
    void dropTag(std::string_view tag);  // the active one: the order goes back to record order
    void dropTags();                     // every tag; the order is record order
    bool hasTag(std::string_view tag) const;
    std::vector<std::string> tagNames() const;
    // Makes a tag the active order (AppError kTagNotFound for an unknown one); an empty name
    // is record order. Rebuilds the visible order.
    void setOrder(std::string_view tag);
    // The active tag's name as it was given, or "" for record order.
    std::string order() const;
    // Moves to the first visible row, in the active order, whose key equals `key` (converted
    // to the column's type; texts equal by textEquals). A miss, or no active tag, leaves the
    // pointer at EOF and gives false.
    bool seek(const Cell &key);
    // The first record, in the order of the named tag (the active one when empty), whose key
    // equals `key`, deleted records aside and ignoring the filter; -1 when there is none or no
    // such tag. The pointer does not move: lookups while a grid paints (the item-name column
    // finding an item's name in the catalogue) use this.
    int findRecord(const Cell &key, std::string_view tag = {}) const;
    // Moves to the first visible row, in the visible order, that satisfies pred; else EOF.
    bool locate(const Predicate &pred);
    // How many records hold `key` in the column as loaded (read again or last committed):
    // their original() equals it. Rows appended and not yet committed, and committed
    // deletions, do not count; a deletion still pending does. The filter does not count.
    // Counting stops at `limit`. Through a tag on the column when there is one, so that the
    // count costs what the key's rows and the pending changes cost, not the whole cursor.
    int originalCount(int column, const Cell &key, int limit = INT_MAX) const;

    // ---- Filters -----------------------------------------------------------------------
    // Two layers ANDed: the screen's filter, and the grid's column conditions. Setting the
    // screen's filter (or clearing it) replaces both layers. Either rebuilds the visible order.
    // A visible row that an edit makes fail them stays until the pointer leaves it.
    void setFilter(Predicate screenFilter);
    void clearFilter();
    void setColumnConditions(Predicate conditions);
    void clearColumnConditions();
    bool hasFilter() const { return bool(filter_); }
    bool hasColumnConditions() const { return bool(conditions_); }
    // True when the record is not deleted and passes both layers.
    bool passes(int record) const;
    // True when the record is not deleted and passes the screen's filter (the column
    // conditions aside): the rows a column condition chooses from.
    bool passesFilter(int record) const;

    // ---- The owner ---------------------------------------------------------------------
    // Runs when the pointer has left a record with pending changes (the owner commits it, or
    // reverts it when the commit fails). The pointer has already moved.
    void setLeaveRowHandler(std::function<void(Cursor &, int record)> handler);
    // Runs when the cursor is closed through the Registry while rows are pending (the owner
    // commits them). The cursor closes afterwards whatever the handler does.
    void setCloseHandler(std::function<void(Cursor &)> handler);
    // The registry calls this; it runs the close handler when rows are pending.
    void notifyClosing();

signals:
    // The visible order is about to be rebuilt / was rebuilt (load, order, filter, revert,
    // refresh). Positions from before mean nothing afterwards.
    void aboutToReset();
    void wasReset();
    // A row joins the visible order at a position (appendRow: at the end; a deleted row
    // reverted: where it belongs).
    void rowAboutToBeShown(int position);
    void rowShown(int position);
    // A row leaves the visible order (deleted, or a New row reverted).
    void rowAboutToBeHidden(int position);
    void rowHidden(int position);
    // A stored value changed (edit, revert).
    void valueChanged(int record, int column);
    // The pointer moved (position() and record() give where).
    void currentChanged(int position);
    // The cursor is about to be destroyed.
    void closing();

private:
    struct Column;
    struct Tag;
    class Loader;

    Cell toColumnType(const Cell &v, int column) const;
    void checkRecord(int record) const;
    // Drops the values of a row begun and not ended (a refused value, a failed fetch).
    void dropPartialRow();
    void writeValue(int record, int column, const Cell &converted);
    Tag *findTag(std::string_view tag) const;
    void buildTag(Tag &t) const;
    // Turns a built tag's order round (its direction already changed): runs of equal keys
    // keep record order, nulls go to the other end.
    void reverseTag(Tag &t) const;
    int compareRecords(const Tag &t, std::uint32_t a, std::uint32_t b) const;
    int compareKey(const Tag &t, std::uint32_t record, const Cell &key) const;
    std::size_t tagPosition(const Tag &t, std::uint32_t record) const;
    void tagErase(std::uint32_t record, int column);
    void tagInsert(std::uint32_t record, int column);
    std::vector<std::uint32_t> buildVisible() const;
    void rebuildVisible();
    void applyVisible(std::vector<std::uint32_t> visible);
    // Shows the rows that pass the filters now set; when a predicate fails, `restore` puts
    // the old filters back and the failure goes on.
    void showFiltered(const std::function<void()> &restore);
    void ensurePositions() const;
    void hideRecord(std::uint32_t record);
    void showRecord(std::uint32_t record);
    void moveTo(int position);
    void leaveNotice(int oldRecord);
    // Hides a record the pointer has just left when an edit made it fail the filters.
    void dropFilteredOut(int record);

    std::string name_;
    std::vector<ColumnDesc> columns_;
    std::vector<std::string> foldedNames_;
    std::vector<std::unique_ptr<Column>> data_;
    std::unique_ptr<Loader> loader_;
    std::vector<RowState> state_;
    // A changed row's values as loaded (or last committed), and which columns were written
    // since: only those can differ.
    struct Original {
        std::vector<Cell> cells;
        std::vector<bool> written;
        const Cell &operator[](std::size_t c) const { return cells[c]; }
    };
    std::unordered_map<std::uint32_t, Original> originals_;  // rows changed since last clean
    std::set<std::uint32_t> pending_;                       // records with pending changes
    std::vector<std::unique_ptr<Tag>> tags_;
    Tag *active_ = nullptr;
    Predicate filter_;
    Predicate conditions_;
    std::vector<std::uint32_t> visible_;
    mutable std::vector<std::int32_t> posOf_;  // record -> position, built on demand
    mutable bool posValid_ = false;
    int pos_ = -1;
    int rec_ = -1;
    bool offRow_ = false;  // the current record left the visible order; pos_ is where it stood
    bool loading_ = false;
    std::function<void(Cursor &, int)> onLeave_;
    std::function<void(Cursor &)> onClose_;
};

} // namespace tez::cursor
