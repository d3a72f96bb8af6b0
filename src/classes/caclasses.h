// The table class: one generic class that every table of the three databases is an instance
// of, created by the name "ca" + table ("caTACCOUNT", "cabug", "cattemplevel") through the
// registry of class modules. An object loads its table's fixed column list into the local
// cursor "c" + table, reads it again on request, and writes the cursor's buffered rows back.
//
//   auto obj = tez::ClassModules::create("caTACCOUNT", "where szUserID not like '{DEL}%'");
//   tez::cursor::Cursor *c = obj->cursor();          // cTACCOUNT, columns as the catalogue
//   ...edit c...; QString why; obj->commit(&why);    // all pending rows, all or nothing
//   obj->reread();                                   // the same statement again
//
// Writing back. Only the table's written-back columns are ever sent. An inserted row sends
// them and the table supplies the rest (identity keys). A changed row writes those of them
// whose value differs from the one loaded (exactly: type and value, null against null) to
// the row it was loaded from, so that what others wrote meanwhile into the other columns
// stays; a changed row in which none differs writes nothing, but its row must still be there.
// A deleted row removes that row. The row is found by the key it was loaded with when the
// table's definition makes that key name one row (a key the table numbers, a primary key or
// a unique index on the key alone) and the key names one of the cursor's loaded rows;
// otherwise by the key together with the loaded values of every other column, long texts
// included (a null matched as null), so that only the row loaded can match, and at most one
// row is ever touched. A row that is no longer there (or no longer as loaded, where the key
// is shared) is a failed commit, never a silent success and never a write onto another row. On SQLite a text longer than its V(n) width is
// refused at commit (SQL Server refuses it itself); nothing is cut. Once a row is written, the
// columns no commit writes show what the table holds again: their loaded values, or nothing
// on a new row until a re-read brings the table's (a typed key never redirects a later change).
//
// The cursor's owner hooks: when the row pointer leaves a row with pending changes that row
// is committed; a failure goes to the error handler and the row reverts (the pointer has
// moved on). When the cursor is closed with pending rows they are committed first; a failure
// goes to the error handler and the rows revert. Either failure is then also shown as
// table_update shows its own, posted to the event loop so that it comes after the row change
// or the close has finished.
#pragma once

#include "classes/catalog.h"
#include "classes/condition.h"
#include "platform/ado/dialect.h"
#include "platform/value/value.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tez {

namespace ado {
class Connection;
class ResultSink;
}
namespace cursor {
class Cursor;
class Registry;
}

// An argument that the callers may pass as a text, as something else, or not at all: a WHERE
// or TOP text of a load. Only a text counts; a number, a logical, null or a missing argument
// is "no text".
//   open_TACCOUNT();  open_TACCOUNT("where bCheck=1");  open_TACCOUNT(QString(...));
//   open_TACCOUNT(Cell(5))  // a number: no WHERE text
class TextArg {
public:
    TextArg() = default;
    TextArg(std::nullopt_t) {}
    TextArg(const QString &s) : text_(s) {}
    TextArg(const char *s) : text_(s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt) {}
    TextArg(const std::string &s) : text_(QString::fromStdString(s)) {}
    TextArg(const std::optional<QString> &s) : text_(s) {}
    // A cell counts only when it holds text.
    TextArg(const Cell &c);

    bool isText() const { return text_.has_value(); }
    // The text, or the empty text when the argument is no text.
    QString text() const { return text_.value_or(QString()); }

private:
    std::optional<QString> text_;
};

class TableClass {
public:
    // Use ClassModules::create; this only sets the object up (no load).
    TableClass(const catalog::TableInfo &table, ado::Connection &conn, cursor::Registry &cursors);
    ~TableClass();  // detaches from its cursor (which the manager has closed, or leaves open)
    TableClass(const TableClass &) = delete;
    TableClass &operator=(const TableClass &) = delete;

    // Creation, in order: keep `pwhere` / `ptop` as swhereclause / stopclause when they are
    // texts (else the empty text), build the select list, the schema and the written-back
    // list, and fill the cursor. A failure of the fill goes to the error handler
    // (handleError, program "CA<TABLE>.INIT") and leaves no cursor of the name; creation
    // still ends normally. Gives whether the cursor was filled.
    bool init(const TextArg &pwhere = {}, const TextArg &ptop = {});
    // The same with a condition the program has read (condition.h) in place of a WHERE text:
    // the object writes it out in its connection's dialect, every literal a bound parameter,
    // and the load and each re-read send that clause with those values.
    bool init(const condition::Node &where, const TextArg &ptop = {});

    const catalog::TableInfo &table() const { return table_; }
    QString className() const;   // "ca" + table
    QString cursorName() const;  // "c" + table
    ado::Connection &connection() const { return conn_; }

    const QString &swhereclause() const { return where_; }
    // The values of the "?" markers of swhereclause(), in order (a condition's literals).
    const std::vector<Cell> &whereParams() const { return whereParams_; }
    const QString &stopclause() const { return top_; }
    // "a, b, c from t"; "a I, b V(50), c T"; "b, c" (catalogue order).
    const QString &selectList() const { return selectList_; }
    const QString &schema() const { return schema_; }
    const QString &writtenList() const { return writtenList_; }

    // The statement of a load from this object's texts (see composeStatement).
    QString statement() const;
    // "SELECT " [+ top + " "] + selectList [+ " " + where]. A clause that is empty or holds
    // only blanks, tabs and line breaks is absent; a present clause goes in untrimmed.
    static QString composeStatement(const QString &selectList, const QString &top,
                                    const QString &where);
    // Whether a clause counts as present.
    static bool isClause(const QString &clause);
    // The condition "the column equals a bound value" that locates a row at a commit, in the
    // dialect's form: "c = ?"; on SQLite date-times compared to the millisecond through
    // strftime; on SQL Server long texts compared as nvarchar(max).
    static std::string equalsBound(ado::DialectKind kind, const ColumnDesc &column);

    // The cursor this object filled, while it is open; nullptr otherwise.
    cursor::Cursor *cursor() const;

    // Runs the statement of the load again into the same cursor (the rows are replaced; the
    // name, the filter and the tags stay; the manager rebuilds the index afterwards). Rows
    // still pending are committed first. A failure goes to the error handler
    // ("CA<TABLE>.REREAD"); the rows are then those read so far, or the old ones when the
    // statement never ran. Gives whether the read ran to its end. Without an open cursor it
    // does nothing and gives false.
    bool reread();

    // Writes every pending row of the cursor in one unit of work: all of them or none. On
    // failure the unit is rolled back, the rows stay pending (the caller reverts them) and
    // `error` (if given) gets the message. True when there was nothing to write.
    bool commit(QString *error = nullptr);

    // Whether the row a record was loaded from (or last committed as) is in the table now,
    // located as a commit locates it: for a change that writes nothing. False with `error`
    // (if given) set to the commit's message for a row that is gone.
    bool rowExists(int record, QString *error = nullptr);

    // A check of the program's own that a new or changed row must pass at its write: run in
    // the commit's unit of work just before the row is sent, on the connection the commit
    // writes on. It refuses the row by throwing; the unit is then undone and the exception's
    // message is the commit's failure. An empty check removes it.
    using WriteCheck = std::function<void(ado::Connection &, const cursor::Cursor &, int record)>;
    void setWriteCheck(WriteCheck check);

    // The key of the last new row this object wrote, once its unit of work was committed:
    // the identity the table gave it (SQLite's rowid, SQL Server's scope_identity() of the
    // insert's own batch) when the table supplies the key, else the key the row holds. Null
    // after forgetInsertedKey() until another new row is written, and when the table gave
    // none. A screen that goes on with the row it added finds it by this, never by a value
    // another writer's row may share.
    const Cell &insertedKey() const { return insertedKey_; }
    void forgetInsertedKey() { insertedKey_ = Cell(); }

private:
    struct Plan;
    class LoadedKeys;
    bool setUp(const TextArg &ptop);
    // Runs the load's statement into the sink: one statement that only reads.
    void load(ado::ResultSink &sink);
    void fill();
    void attach(cursor::Cursor &c);
    // Writes one pending record. `keys`, when given, counts the loaded keys (built once for a
    // commit of many rows); without it the cursor counts them itself.
    void writeRecord(cursor::Cursor &c, int record, const LoadedKeys *keys = nullptr);
    // The records of a commit of many rows, each written with one count of the loaded keys.
    void writeAll(cursor::Cursor &c, const std::vector<int> &records);
    // Marks a written record committed, the columns no commit writes put back first.
    void settle(cursor::Cursor &c, int record);
    void onLeaveRow(cursor::Cursor &c, int record);
    void onClose(cursor::Cursor &c);
    // Whether the key alone may locate a row (asked of the table once per object).
    bool keyIsUnique();

    const catalog::TableInfo &table_;
    ado::Connection &conn_;
    cursor::Registry &cursors_;
    QString where_;
    std::vector<Cell> whereParams_;
    QString top_;
    QString selectList_;
    QString schema_;
    QString writtenList_;
    QPointer<cursor::Cursor> cursor_;
    std::unique_ptr<Plan> plan_;  // the written columns and their positions
    std::optional<bool> keyUnique_;
    WriteCheck writeCheck_;
    std::unordered_map<int, Cell> newKeys_;  // keys of the new rows the current unit wrote
    Cell insertedKey_;
};

// The registry of class modules: the table classes, looked up by class name (without regard
// to case) in the modules' fixed order TGame, TGlobal, tool database. So "caTITEMCHART" and
// "caTMONSTERCHART" are always the TGame classes over poconntgame, whichever manager creates
// them; the TGlobal catalogue rows of these two names are never instantiated.
class ClassModules {
public:
    struct Module {
        const char *name;            // "tgame_classes", "tglobal_classes", "caclasses"
        catalog::Database db;
    };
    // The modules in lookup order.
    static const std::vector<Module> &modules();

    // The catalogue row that a class name denotes: "ca" + table, the first module that has
    // the table; nullptr when none does.
    static const catalog::TableInfo *find(std::string_view className);

    // Creates and loads an object of the named class (see TableClass::init) over its
    // database's connection and the program's cursor registry. nullptr for an unknown name.
    static std::unique_ptr<TableClass> create(std::string_view className,
                                              const TextArg &pwhere = {},
                                              const TextArg &ptop = {});
    // The same with a condition the program has read, over the class's own table.
    static std::unique_ptr<TableClass> create(std::string_view className,
                                              const condition::Node &where,
                                              const TextArg &ptop = {});
};

} // namespace tez
