// The table managers. One generic mechanism, TableManager, serves the three databases; the
// managers catables (tool database, over poconn), tglobal_tables (TGlobal, poconntglobal) and
// tgame_tables (TGame, poconntgame) are thin subclasses that add their named per-table
// operations (generated from the catalogue) and their own forms of execute_sql_command,
// login and logout.
//
// Per table T (T as the catalogue spells it):
//   open_T(swhere, stop)  unless cursor cT is open (whoever loaded it): shows "Letöltés...",
//                         creates the class caT with the two texts into this manager's
//                         record of T (seen through the handle po<t>; TITEMCHART's WHERE
//                         text read as a condition first, see openTable);
//                         without a cursor cT afterwards: "A letöltés nem sikerült!" (stop,
//                         "HIBA") and the program ends (quitProgram); else tag "id" on the
//                         key as the order, the pointer on the first row of that order,
//                         sets this manager's flag <t>_opened, clears the notice. cT is then
//                         the current cursor.
//   reindex_T()           if cT is open: current, every tag dropped, tag "id" again, order.
//   close_T()             if cT is open: closes it (pending rows are committed first),
//                         disposes of the object in po<t> (whichever manager's record holds
//                         it), empties the handle, clears this manager's flag. Else nothing.
// Operation and cursor names are matched without regard to case.
//
// The statement routines take the values of the statement's "?" markers after their own
// arguments, in order, and bind them as typed parameters; nothing is pasted into the text:
//   catglobal_tables.execute_scalar_sql_command(
//       "select COUNT(*) from TACCOUNT where szUserID = ?", typedName);
// Their failures are shown with the messages below and reported by the result:
//   execute_sql_command         exclamation, "execute_sql_command HIBA",
//                               "Hiba t?rt?nt!" CR "Line: " + step right-aligned in ten CR msg
//                               -> false
//   execute_sql_command_ex      exclamation, "execute_sql_command_ex HIBA",
//                               "Line: " + step (ten) CR message -> null
//   execute_scalar_sql_command  exclamation, "execute_scalar_sql_command HIBA", message
//                               (a query without a row included) -> null
//   sql_query_to_cursor         exclamation, "sql_query_to_cursor HIBA", message -> whether
//                               a cursor of that name is still open (the one kept)
//   table_update                exclamation, "HIBA",
//                               "Hiba tortent a rekord mentesekor. A hibauzenet: " CR message
//                               -> false, every pending row of the cursor reverted
#pragma once

#include "classes/caclasses.h"
#include "classes/catalog.h"
#include "platform/ado/command.h"
#include "platform/value/value.h"

#include <QDateTime>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tez {

// A statement parameter from a C++ value: texts (QString, const char *, std::string) as
// text, whole numbers, doubles, logicals, date-times and cells as they are.
Cell toParam(const QString &v);
Cell toParam(const char *v);
Cell toParam(const std::string &v);
Cell toParam(const QDateTime &v);
inline Cell toParam(const Cell &v) { return v; }
inline Cell toParam(int v) { return Cell(std::int32_t(v)); }
inline Cell toParam(long v) { return Cell(std::int64_t(v)); }
inline Cell toParam(long long v) { return Cell(std::int64_t(v)); }
inline Cell toParam(double v) { return Cell(v); }
inline Cell toParam(bool v) { return Cell(v); }
inline Cell toParam(DateTime v) { return Cell(v); }

template <class... P>
std::vector<Cell> toParams(const P &...p) {
    return std::vector<Cell>{toParam(p)...};
}

namespace cursor {
class Cursor;
}

// One open table of a manager: what its open_T made and its close_T disposes of. The record
// is the one place the table's object lives; its handle po<t> and its cursor c<T> are reached
// from it. The object goes when the cursor is closed through any manager (the shared game
// tables have one handle for both game databases); the flag only through this manager's own
// close, as before.
struct OpenTable {
    const catalog::TableInfo *table = nullptr;  // this manager's catalogue entry
    std::unique_ptr<TableClass> object;          // the table-class object, or none
    bool opened = false;                         // the manager's flag <t>_opened

    std::string handleName() const { return table->handleName(); }
    std::string cursorName() const { return table->cursorName(); }
    // The cursor the object filled, while it is open.
    cursor::Cursor *cursor() const;
};

class TableManager {
public:
    // The messages and titles of the routines (the system's own texts).
    static const QString kLoading;          // "Letöltés..."
    static const QString kLoadFailed;       // "A letöltés nem sikerült!"
    static const QString kCommitFailed;     // "Hiba tortent a rekord mentesekor. A hibauzenet: "

    virtual ~TableManager();
    TableManager(const TableManager &) = delete;
    TableManager &operator=(const TableManager &) = delete;

    catalog::Database database() const { return db_; }
    // The manager's object name in capitals for error sites ("CATABLES", ...).
    const QString &objectName() const { return objectName_; }
    // The manager's tables in catalogue order.
    const std::vector<const catalog::TableInfo *> &tables() const { return tables_; }
    // The connection every routine uses (from globals()).
    ado::Connection &connection() const;

    // ---- Life -----------------------------------------------------------------------------
    void init() {}            // does nothing
    void release();           // runs close_tables; never throws
    // close_ini, then close_<T> for every table in catalogue order.
    void close_tables();

    // ---- The settings record (globals().settings) -----------------------------------------
    // open_ini: unless ini_opened, open the record and set the flag. save_ini: if ini_opened,
    // save. close_ini: if ini_opened and the record is open, save, close, clear the flag.
    // Failures go to the error handler ("<OBJECT>.OPEN_INI", ...); a failed open leaves the
    // flag clear, a failed save leaves the record open and the flag set.
    void open_ini();
    void save_ini();
    void close_ini();
    bool ini_opened() const { return iniOpened_; }

    // ---- Statements -----------------------------------------------------------------------
    // "set nocount on;" + pcommand + "; select scope_identity() as id;" (the connection's
    // dialect on SQLite): the identity the statement created, or null after the message.
    Cell execute_sql_command_ex(const QString &pcommand);

    // The first column of the first row, in its own type (a database null: null, no
    // message), or null after the message.
    template <class... P>
    Cell execute_scalar_sql_command(const QString &pcommand, const P &...params) {
        return scalar(pcommand, toParams(params...));
    }
    // Fills a new local cursor of that name from every row of the result, columns named and
    // typed after the result's; it belongs to no table and is never written back. When a
    // cursor of that name is open already it is replaced by a successful query and left as it
    // was by a failing one. True when a cursor of that name is open afterwards: after a
    // failure too, when the one kept is.
    template <class... P>
    bool sql_query_to_cursor(const QString &psql, const QString &pcursorname,
                             const P &...params) {
        return queryToCursor(psql, pcursorname, toParams(params...));
    }
    // The same for a stored procedure called with typed parameters (its name as the server
    // knows it, "TLOG0..GetChatLog"; a parameter {"@datum", VarChar, 8, day}): its first
    // result set fills the cursor; a failure is shown under "sql_query_to_cursor HIBA".
    bool sql_procedure_to_cursor(const QString &pprocedure, const QString &pcursorname,
                                 std::vector<ado::Parameter> params);
    // Closes the cursor of that name if one is open and makes the cursor that was current
    // before current again (none when it was the closed one); errors are ignored. Always
    // true. Touches no handle and no flag.
    bool close_table(const QString &ctable);
    // Commits every pending row of the cursor in one unit of work; when that fails, every
    // pending row is reverted, the message shown, false. No cursor of that name, or a cursor
    // that no table class owns with rows pending: false without a message. Nothing pending:
    // true.
    bool table_update(const QString &stable);
    // The message of a failed commit as table_update shows it (exclamation, "HIBA",
    // kCommitFailed CR the server's message, a usual refusal told in Hungarian before it,
    // naming the table written when the server does not); a row left or a cursor closed
    // with a failed write shows the same.
    static void showCommitFailure(const QString &why, const QString &table = {});

    // ---- Per table, by name (the named members call these) --------------------------------
    // Tables are this manager's catalogue names, without regard to case; an unknown name
    // throws AppError (kFieldNotFound).
    // The item catalogue (TITEMCHART) reads its WHERE text as a stored condition
    // (condition.h): a text that is no condition of the language throws AppError (kOther,
    // the refusal's text) and nothing is loaded or sent; an accepted one is written out again
    // by the program with its literals bound.
    void openTable(std::string_view table, const TextArg &swhere = {}, const TextArg &stop = {});
    // Whether a table's WHERE text is read as a stored condition.
    static bool takesStoredCondition(const catalog::TableInfo &t);
    void reindexTable(std::string_view table);
    void closeTable(std::string_view table);
    // This manager's flag <t>_opened.
    bool opened(std::string_view table) const;

    // ---- The open-table records -----------------------------------------------------------
    // This manager's record of a table, by the table's, the handle's or the cursor's name
    // (without regard to case); nullptr when it has none.
    const OpenTable *record(std::string_view table) const;
    const OpenTable *recordByHandle(std::string_view handle) const;
    const OpenTable *recordByCursor(std::string_view cursorName) const;
    // The object in a handle: the one record of the program's managers that holds it.
    static TableClass *objectOf(std::string_view handle);
    // The table-class object that owns a cursor: this manager's record of it, else the
    // record of another of the program's managers; nullptr when none does.
    TableClass *owner(const cursor::Cursor &c) const;

    // ---- By name, for stored commands -----------------------------------------------------
    // Runs a public operation (the table of manager_operations.h) named without regard to
    // case: "open_tlevelchart", "init",
    // "table_update", "execute_sql_command"... with the arguments in order (texts as text
    // cells; for the statement routines the values after their own arguments are the
    // parameters). Gives the operation's result (null for those without one), or nullopt when
    // the manager has no operation of that name.
    std::optional<Cell> call(std::string_view operation, const std::vector<Cell> &args = {});
    bool hasOperation(std::string_view operation) const;

protected:
    TableManager(catalog::Database db, QString objectName);

    // execute_sql_command: a time-out (seconds) when `timeoutSeconds` holds a number, else
    // the client's default.
    bool execute(const QString &pcommand, const Cell &timeoutSeconds,
                 const std::vector<Cell> &params);
    Cell scalar(const QString &pcommand, const std::vector<Cell> &params);
    bool queryToCursor(const QString &psql, const QString &pcursorname,
                       const std::vector<Cell> &params);
    // Streams the command's first result set into a new cursor of that name, which replaces
    // an open one only when the command has run to its end.
    bool streamToCursor(ado::Command &cmd, const QString &pcursorname);
    // dbo.LoginTo with the six typed values (aktiv true: login). 0 while alk_kod is 0; false
    // when the call failed (no message); true when it ran.
    Cell loginTo(bool aktiv);

    // Whether execute_sql_command takes a time-out (catables) and whether login and logout
    // exist (catables, tgame_tables): for call().
    virtual bool takesTimeout() const { return false; }
    virtual bool hasLogin() const { return false; }

private:
    const catalog::TableInfo &require(std::string_view table) const;
    OpenTable *findRecord(std::string_view name, std::string (OpenTable::*nameOf)() const) const;
    // Disposes of the object in a handle, whichever of the program's managers holds it.
    void dropObject(const std::string &handle);
    // Forgets a record that holds neither an object nor a set flag.
    void prune(const catalog::TableInfo &t);

    catalog::Database db_;
    QString objectName_;
    std::vector<const catalog::TableInfo *> tables_;
    std::map<std::string, OpenTable> records_;  // key: the table's name in lower case
    bool iniOpened_ = false;
};

// A manager whose execute_sql_command takes no time-out: the game databases' managers.
class GameTableManager : public TableManager {
public:
    // Runs the command with the client's default time-out; the values after it are the
    // statement's parameters.
    template <class... P>
    bool execute_sql_command(const QString &pcommand, const P &...params) {
        return execute(pcommand, Cell(), toParams(params...));
    }

protected:
    using TableManager::TableManager;
};

// The named operations of one table T (flag t##_opened), as every manager declares them
// for its tables from the catalogue.
#define TEZ_TABLE_OPERATIONS(T, t)                                                            \
    void open_##T(const TextArg &swhere = {}, const TextArg &stop = {}) {                     \
        openTable(#T, swhere, stop);                                                          \
    }                                                                                         \
    void reindex_##T() { reindexTable(#T); }                                                  \
    void close_##T() { closeTable(#T); }                                                      \
    bool t##_opened() const { return opened(#T); }

// The tool database's manager (object `catables`, over poconn).
class catables : public TableManager {
public:
    catables();

    // Runs the command (rows it returns are dropped); `ptimeoutseconds`, when it is a number,
    // is the command's time-out in seconds, else the client's 30 seconds. The values after it
    // are the statement's parameters:
    //   catables.execute_sql_command("EXEC StopServices", 300);
    //   catables.execute_sql_command("delete from users where user_id = ?", Cell(), id);
    bool execute_sql_command(const QString &pcommand) { return execute(pcommand, Cell(), {}); }
    template <class T, class... P>
    bool execute_sql_command(const QString &pcommand, const T &ptimeoutseconds,
                             const P &...params) {
        return execute(pcommand, toParam(ptimeoutseconds), toParams(params...));
    }

    // The login and logout report (dbo.LoginTo on poconn).
    Cell login() { return loginTo(true); }
    Cell logout() { return loginTo(false); }

#define TEZ_TOOL_TABLE(T, t) TEZ_TABLE_OPERATIONS(T, t)
#include "classes/catalog_tables.inc"
#undef TEZ_TOOL_TABLE

protected:
    bool takesTimeout() const override { return true; }
    bool hasLogin() const override { return true; }
};

} // namespace tez
