#include "classes/catables.h"

#include "classes/errors.h"
#include "classes/globals.h"
#include "classes/manager_operations.h"
#include "classes/refusal.h"
#include "classes/settings_store.h"
#include "classes/tgame_tables.h"
#include "classes/tglobal_tables.h"
#include "platform/ado/command.h"
#include "platform/ado/connection.h"
#include "platform/ado/error.h"
#include "platform/cursor/cursor.h"
#include "platform/cursor/registry.h"
#include "platform/ui/ui.h"
#include "platform/value/errnums.h"
#include "platform/value/error.h"

#include <algorithm>
#include <climits>
#include <set>

namespace tez {

namespace {

const QString kCr = QStringLiteral("\r");

// "Line: " and the step of the routine, right-aligned in ten characters.
QString lineText(int step) { return QStringLiteral("Line: ") + QStringLiteral("%1").arg(step, 10); }

// The text of what() is taken as UTF-8, which keeps accented messages thrown from this code
// readable in the message box.
QString messageOf(const std::exception &e) { return QString::fromUtf8(e.what()); }

void exclaim(const QString &text, const QString &title) {
    ui::message(text, ui::Icon::Exclamation, ui::Buttons::Ok, title);
}

// A time-out argument counts only when it is a (whole) number.
std::optional<std::int64_t> secondsOf(const Cell &v) {
    switch (v.type()) {
    case CellType::Int32:
    case CellType::Int64:
    case CellType::Double: return v.toInt64();
    // A text such as "300" is not converted: it ends here like a null, and the command keeps its
    // default time-out.
    default: return std::nullopt;
    }
}

// The date and clock fields are copied as they read, down to the millisecond; a time zone or
// offset of the QDateTime is not carried over.
DateTime toDateTime(const QDateTime &v) {
    const QDate d = v.date();
    const QTime t = v.time();
    return DateTime::fromParts(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(),
                               t.msec());
}

// A missing argument and a null one both give an empty text, so an operation called by name with
// too few arguments never reads past the end of the vector.
QString textArg(const std::vector<Cell> &args, std::size_t i) {
    if (i >= args.size() || args[i].isNull()) return QString();
    return QString::fromStdString(args[i].toString());
}

std::vector<Cell> argsFrom(const std::vector<Cell> &args, std::size_t first) {
    // The check comes first because an iterator moved beyond end() is undefined. With three
    // arguments and first = 2 one parameter is left; with one argument and first = 2 there are
    // none.
    if (first >= args.size()) return {};
    return std::vector<Cell>(args.begin() + static_cast<std::ptrdiff_t>(first), args.end());
}

} // namespace

Cell toParam(const QString &v) { return Cell(v.toStdString()); }
Cell toParam(const char *v) { return v ? Cell(v) : Cell(); }
Cell toParam(const std::string &v) { return Cell(v); }
// An invalid date-time, which a default-constructed QDateTime is too, has no usable parts, so it
// becomes a null parameter instead of going through toDateTime.
Cell toParam(const QDateTime &v) { return v.isValid() ? Cell(toDateTime(v)) : Cell(); }

const QString TableManager::kLoading = QStringLiteral("Letöltés...");
const QString TableManager::kLoadFailed = QStringLiteral("A letöltés nem sikerült!");
const QString TableManager::kCommitFailed =
    QStringLiteral("Hiba tortent a rekord mentesekor. A hibauzenet: ");

TableManager::TableManager(catalog::Database db, QString objectName)
    : db_(db), objectName_(std::move(objectName)), tables_(catalog::tablesOf(db)) {}

TableManager::~TableManager() = default;

// Looked up at each call rather than stored, so a statement uses whatever connection globals()
// holds at that moment.
ado::Connection &TableManager::connection() const { return *connectionOf(db_); }

// ---- Life ----------------------------------------------------------------------------------------

void TableManager::release() {
    try {
        close_tables();
    } catch (...) {
        // The shutdown goes on whatever a release meets.
    }
}

void TableManager::close_tables() {
    close_ini();
    // A table whose cursor is not open returns early from closeTable, so the whole catalogue list
    // can be walked without asking which tables were opened.
    for (const catalog::TableInfo *t : tables_) closeTable(t->name);
}

// ---- The settings record -------------------------------------------------------------------------

void TableManager::open_ini() {
    if (iniOpened_) return;
    guard(objectName_ + QStringLiteral(".OPEN_INI"), [this] {
        SettingsStore *s = globals().settings;
        if (!s)
            throw AppError(errnum::kFileNotFound,
                           "A beállítások fájlja nem olvasható: nincs beállítástár megadva.");
        s->open();
        // Reached only when open() has returned; a throw skips it, so a later open_ini tries again
        // instead of returning at the top.
        iniOpened_ = true;
    });
}

void TableManager::save_ini() {
    if (!iniOpened_) return;
    guard(objectName_ + QStringLiteral(".SAVE_INI"), [] {
        SettingsStore *s = globals().settings;
        // The flag belongs to this manager but the store is shared through globals(), so the store
        // may have been closed elsewhere while the flag is still set. That case is raised as an
        // error here, whereas close_ini returns quietly.
        if (!s || !s->isOpen())
            throw AppError(errnum::kFileNotOpen, "A beállítások rekordja nincs nyitva.");
        s->save();
    });
}

void TableManager::close_ini() {
    SettingsStore *s = globals().settings;
    if (!iniOpened_ || !s || !s->isOpen()) return;
    // A save that fails keeps the record open and the flag set: what it holds is not lost.
    const bool saved = guard(objectName_ + QStringLiteral(".CLOSE_INI"), [s] { s->save(); });
    if (!saved) return;
    s->close();
    iniOpened_ = false;
}

// ---- Statements ----------------------------------------------------------------------------------

bool TableManager::execute(const QString &pcommand, const Cell &timeoutSeconds,
                           const std::vector<Cell> &params) {
    // The step tells the user where a failure arose: 1 is building the command, 2 the time-out and
    // the parameters, 3 the run itself. A value that cannot be bound is therefore reported as step
    // 2.
    int step = 1;
    try {
        ado::Command cmd(connection(), pcommand.toStdString());
        step = 2;
        // A negative number is ignored and leaves the default time-out, while 0 is passed on.
        // Larger values are capped before the cast to int, which could not hold them: 3000000000
        // becomes 2147483647.
        if (const auto n = secondsOf(timeoutSeconds); n && *n >= 0)
            cmd.setTimeout(static_cast<int>(std::min<std::int64_t>(*n, INT32_MAX)));
        cmd.bindAll(params);
        step = 3;
        cmd.execute();
        return true;
    } catch (const std::exception &e) {
        exclaim(QStringLiteral("Hiba t?rt?nt!") + kCr + lineText(step) + kCr + messageOf(e),
                QStringLiteral("execute_sql_command HIBA"));
    }
    return false;
}

Cell TableManager::execute_sql_command_ex(const QString &pcommand) {
    // The steps count differently from those in execute: 1 covers the connection and the wrapped
    // statement text, 2 the query, 3 reading the identity from the first row.
    int step = 1;
    try {
        ado::Connection &conn = connection();
        ado::Command cmd(conn, conn.dialect().withIdentity(pcommand.toStdString()));
        step = 2;
        const ado::Recordset rs = cmd.query();
        step = 3;
        return rs.at(0, "id");
    } catch (const std::exception &e) {
        exclaim(lineText(step) + kCr + messageOf(e), QStringLiteral("execute_sql_command_ex HIBA"));
    }
    return Cell();
}

// A null result alone does not tell a failure from a database null; only the message shown in the
// catch block sets them apart.
Cell TableManager::scalar(const QString &pcommand, const std::vector<Cell> &params) {
    Cell result;
    try {
        ado::Command cmd(connection(), pcommand.toStdString());
        cmd.bindAll(params);
        result = cmd.scalar();
    } catch (const std::exception &e) {
        exclaim(messageOf(e), QStringLiteral("execute_scalar_sql_command HIBA"));
        result = Cell();
    }
    return result;
}

namespace {

// Streams the first result set of a query into a cursor of its own, made when the result's
// columns are known; later result sets are dropped. The rows go from the driver into the
// cursor's column storage one at a time: nothing holds the whole result as cells meanwhile.
class QueryCursorSink final : public ado::ResultSink {
public:
    explicit QueryCursorSink(std::string name) : name_(std::move(name)) {}

    void columns(const std::vector<ColumnDesc> &result) override {
        // The counter becomes 1 with the first result set and 2 or more with later ones. The other
        // methods test for exactly 1, so this increment is what shuts the cursor to every later
        // set.
        if (sets_++ > 0) return;
        // Every column gets a name of its own: an unnamed one is exp_<n>, a repeated one
        // <name>_<n>, n its position.
        std::vector<ColumnDesc> cols = result;
        // Names are compared in lower case because cursor columns are matched without regard to
        // case. Columns "", "id" and "ID" become "exp_1", "id" and "ID_3": the third collides with
        // "id" and takes its position as suffix.
        std::set<std::string> seen;
        for (std::size_t i = 0; i < cols.size(); ++i) {
            std::string &n = cols[i].name;
            if (n.empty()) n = "exp_" + std::to_string(i + 1);
            if (!seen.insert(catalog::lower(n)).second) {
                n += "_" + std::to_string(i + 1);
                // The changed name is recorded as well, so a later column that carries it by
                // itself is seen as a repeat: "x", "x", "x_2" become "x", "x_2", "x_2_3".
                seen.insert(catalog::lower(n));
            }
        }
        cursor_ = std::make_unique<cursor::Cursor>(name_, std::move(cols));
        // Starts the load that rows and values are written into. It must be matched by one
        // endLoad, which end() or, failing that, take() supplies.
        cursor_->beginLoad();
    }
    void row(std::span<Cell> cells) override {
        // Only the address of the cells is passed on, so a row has to hold one cell for each
        // column announced in columns().
        if (sets_ == 1 && cursor_) cursor_->loadRow(cells.data());
    }
    // The driver puts the values straight into the cursor's columns, as a table load does.
    ValueSink *values() override { return sets_ == 1 && cursor_ ? &cursor_->loader() : nullptr; }
    void end() override {
        if (sets_ == 1 && cursor_ && cursor_->loading()) cursor_->endLoad();
    }

    // The filled cursor; one without columns when the command gave no result set.
    std::unique_ptr<cursor::Cursor> take() {
        if (!cursor_) cursor_ = std::make_unique<cursor::Cursor>(name_, std::vector<ColumnDesc>{});
        // Covers a load that end() did not finish, for instance when end() comes only after a
        // second result set has raised the counter to 2.
        if (cursor_->loading()) cursor_->endLoad();
        return std::move(cursor_);
    }

private:
    std::string name_;
    std::unique_ptr<cursor::Cursor> cursor_;
    int sets_ = 0;
};

} // namespace

bool TableManager::queryToCursor(const QString &psql, const QString &pcursorname,
                                 const std::vector<Cell> &params) {
    try {
        ado::Command cmd(connection(), psql.toStdString());
        cmd.bindAll(params);
        return streamToCursor(cmd, pcursorname);
    } catch (const std::exception &e) {
        exclaim(messageOf(e), QStringLiteral("sql_query_to_cursor HIBA"));
    }
    // The answer is whether the name is open, not whether this query ran: a failure keeps
    // the cursor already open under the name.
    return cursors().isOpen(pcursorname.toStdString());
}

bool TableManager::sql_procedure_to_cursor(const QString &pprocedure, const QString &pcursorname,
                                           std::vector<ado::Parameter> params) {
    try {
        ado::Command cmd(connection(), pprocedure.toStdString(), ado::CommandType::StoredProcedure);
        for (ado::Parameter &p : params) cmd.addParameter(std::move(p));
        return streamToCursor(cmd, pcursorname);
    } catch (const std::exception &e) {
        exclaim(messageOf(e), QStringLiteral("sql_query_to_cursor HIBA"));
    }
    // The answer is whether the name is open, not whether this query ran: a failure keeps
    // the cursor already open under the name.
    return cursors().isOpen(pcursorname.toStdString());
}

bool TableManager::streamToCursor(ado::Command &cmd, const QString &pcursorname) {
    const std::string name = pcursorname.toStdString();
    // The rows fill a cursor outside the registry: only a query that ran to its end replaces
    // a cursor of that name, a failing one leaves it as it was.
    QueryCursorSink sink(name);
    cmd.execute(sink);
    std::unique_ptr<cursor::Cursor> filled = sink.take();
    cursor::Registry &reg = cursors();
    // The old cursor is closed first so that its name is free for the new one. If closing throws,
    // the filled cursor is still owned here and is destroyed with this scope, and the calling
    // routine shows the message and returns false.
    if (reg.isOpen(name)) reg.close(name);
    reg.adopt(std::move(filled));
    return reg.isOpen(name);
}

bool TableManager::close_table(const QString &ctable) {
    cursor::Registry &reg = cursors();
    cursor::Cursor *before = reg.current();
    try {
        cursor::Cursor *c = reg.find(ctable.toStdString());
        if (!c) return true;
        // The inner try keeps a failed close from skipping the step below that restores the
        // current cursor.
        try {
            reg.close(ctable.toStdString());
        } catch (...) {
        }
        // After the close c may point to a destroyed cursor, so it is only compared by address and
        // not dereferenced. The earlier cursor is set again only when it is a different one and
        // hence was not the one closed.
        if (before && before != c) reg.setCurrent(before);
    } catch (...) {
    }
    return true;
}

void TableManager::showCommitFailure(const QString &why, const QString &table) {
    exclaim(kCommitFailed + kCr + refusalText(why, table), QStringLiteral("HIBA"));
}

bool TableManager::table_update(const QString &stable) {
    try {
        cursor::Cursor *c = cursors().find(stable.toStdString());
        if (!c) return false;
        if (!c->hasPending()) return true;
        TableClass *owner = this->owner(*c);
        if (!owner) return false;
        QString why;
        if (owner->commit(&why)) return true;
        c->revertAll();
        showCommitFailure(why, QString::fromLatin1(owner->table().name));
    } catch (...) {
    }
    return false;
}

// ---- Per table -----------------------------------------------------------------------------------

const catalog::TableInfo &TableManager::require(std::string_view table) const {
    // The per-table operations call this before anything else, so an unknown name throws while
    // cursors, records and flags are still untouched.
    const catalog::TableInfo *t = catalog::find(db_, table);
    if (!t)
        throw AppError(errnum::kFieldNotFound,
                       objectName_.toStdString() + " has no table " + std::string(table),
                       std::string(table));
    return *t;
}

bool TableManager::opened(std::string_view table) const {
    const OpenTable *r = record(table);
    // A table without a record counts as not opened, which is what allows prune to erase records
    // that hold nothing.
    return r && r->opened;
}

// ---- The open-table records ----------------------------------------------------------------------

cursor::Cursor *OpenTable::cursor() const { return object ? object->cursor() : nullptr; }

namespace {
// The managers of the program that exist, in the order start-up makes them.
std::vector<TableManager *> programManagers() {
    Globals &g = globals();
    std::vector<TableManager *> out;
    // The casts give the braced list one element type; the three pointers have different classes,
    // and the loop could not deduce a type from them.
    for (TableManager *m : {static_cast<TableManager *>(g.catables.get()),
                            static_cast<TableManager *>(g.catgame_tables.get()),
                            static_cast<TableManager *>(g.catglobal_tables.get())})
        if (m) out.push_back(m);
    return out;
}
} // namespace

// The map is keyed by table name, so a search by handle or cursor name has to go through all
// records; nameOf selects which of the two is compared. The const_cast lets the const look-ups and
// dropObject, which changes the record, share this one search.
OpenTable *TableManager::findRecord(std::string_view name,
                                    std::string (OpenTable::*nameOf)() const) const {
    for (const auto &[key, r] : records_)
        if (catalog::sameName((r.*nameOf)(), name)) return const_cast<OpenTable *>(&r);
    return nullptr;
}

const OpenTable *TableManager::record(std::string_view table) const {
    const auto it = records_.find(catalog::lower(table));
    return it == records_.end() ? nullptr : &it->second;
}

const OpenTable *TableManager::recordByHandle(std::string_view handle) const {
    return findRecord(handle, &OpenTable::handleName);
}

const OpenTable *TableManager::recordByCursor(std::string_view cursorName) const {
    return findRecord(cursorName, &OpenTable::cursorName);
}

TableClass *TableManager::objectOf(std::string_view handle) {
    for (TableManager *m : programManagers())
        if (const OpenTable *r = m->recordByHandle(handle); r && r->object) return r->object.get();
    return nullptr;
}

TableClass *TableManager::owner(const cursor::Cursor &c) const {
    auto ownedBy = [&c](const TableManager &m) -> TableClass * {
        const OpenTable *r = m.recordByCursor(c.name());
        // The name alone does not prove ownership: sql_query_to_cursor can put a new cursor under
        // a table's cursor name. Comparing addresses makes sure that the object's own cursor is
        // the one asked about.
        return r && r->cursor() == &c ? r->object.get() : nullptr;
    };
    // This manager is asked first, which also covers one that is not held in globals() and so is
    // absent from the list below.
    if (TableClass *t = ownedBy(*this)) return t;
    for (TableManager *m : programManagers())
        if (TableClass *t = ownedBy(*m)) return t;
    return nullptr;
}

void TableManager::dropObject(const std::string &handle) {
    std::vector<TableManager *> ms = programManagers();
    // A manager that globals() does not hold would be missed by the list, so it is put in front
    // and its own record is searched too.
    if (std::find(ms.begin(), ms.end(), this) == ms.end()) ms.insert(ms.begin(), this);
    for (TableManager *m : ms) {
        OpenTable *r = m->findRecord(handle, &OpenTable::handleName);
        if (!r || !r->object) continue;
        // Taken from the record now because prune may erase the record; the reference is to the
        // catalogue entry, not to the record.
        const catalog::TableInfo &t = *r->table;
        // The object is moved out before it is destroyed, so the handle already reads as empty
        // while its destructor runs. The emptied pointer is also what lets prune erase the record
        // when the flag is clear.
        std::unique_ptr<TableClass> old = std::move(r->object);
        old.reset();
        m->prune(t);
    }
}

void TableManager::prune(const catalog::TableInfo &t) {
    const auto it = records_.find(catalog::lower(t.name));
    if (it != records_.end() && !it->second.object && !it->second.opened) records_.erase(it);
}

namespace {
// The key of the class a table's name denotes (the TGame one for the shared names).
std::string keyOf(const catalog::TableInfo &t) {
    const catalog::TableInfo *cls = ClassModules::find(t.className());
    return cls ? cls->key : t.key;
}
} // namespace

void TableManager::openTable(std::string_view table, const TextArg &swhere, const TextArg &stop) {
    const catalog::TableInfo &t = require(table);
    const std::string cname = t.cursorName();
    cursor::Registry &reg = cursors();
    if (reg.isOpen(cname)) return;

    // The item catalogue's WHERE text comes from stored data (a menu row's argument of the
    // catalogue screen): it is read as a condition over the class's own columns and written
    // out again, and a text that is none is refused before anything is sent.
    std::optional<condition::Node> where;
    const bool stored = takesStoredCondition(t) && swhere.isText();
    if (stored) {
        const catalog::TableInfo *own = ClassModules::find(t.className());
        condition::Parsed p = condition::parse(swhere.text(), own ? *own : t);
        if (!p.ok()) throw AppError(errnum::kOther, p.error.toStdString(), t.cursorName());
        where = std::move(p.root);
    }

    ui::showWait(kLoading);
    std::unique_ptr<TableClass> object =
        where ? ClassModules::create(t.className(), *where, stop)
              : ClassModules::create(t.className(), stored ? TextArg() : swhere, stop);
    // A handle holds one object: one left from before (its cursor closed by close_table) goes
    // once the new one is made.
    dropObject(t.handleName());
    OpenTable &r = records_[catalog::lower(t.name)];
    r.table = &t;
    r.object = std::move(object);
    cursor::Cursor *c = reg.find(cname);
    if (!c) {
        ui::clearWait();
        dropObject(t.handleName());
        ui::message(kLoadFailed, ui::Icon::Stop, ui::Buttons::Ok, QStringLiteral("HIBA"));
        quitProgram();
        return;
    }
    reg.setCurrent(c);
    c->addTag("id", keyOf(t));
    // The tag keeps the pointer on the first row loaded, wherever the order puts it: a
    // screen opens at the top of its order instead.
    c->goTop();
    r.opened = true;
    ui::clearWait();
}

bool TableManager::takesStoredCondition(const catalog::TableInfo &t) {
    return catalog::sameName(t.name, "TITEMCHART");
}

void TableManager::reindexTable(std::string_view table) {
    const catalog::TableInfo &t = require(table);
    cursor::Registry &reg = cursors();
    cursor::Cursor *c = reg.find(t.cursorName());
    if (!c) return;
    reg.setCurrent(c);
    // The old tags go before the new one is added, so "id" is not defined twice. Unlike openTable,
    // this routine does not then send the pointer to the first row.
    c->dropTags();
    c->addTag("id", keyOf(t));
}

void TableManager::closeTable(std::string_view table) {
    const catalog::TableInfo &t = require(table);
    cursor::Registry &reg = cursors();
    // When close_table has already closed the cursor, this return leaves the object and the flag
    // as they are; the object stays in its record until the next openTable replaces it.
    if (!reg.isOpen(t.cursorName())) return;
    try {
        reg.close(t.cursorName());  // pending rows are committed by the object first
    } catch (...) {
        // A failed commit of the last rows has gone to the error handler; the cursor is closed.
    }
    // Must follow the close, since the object is what commits the pending rows.
    dropObject(t.handleName());
    // The record is looked up afresh because dropObject may have erased it if the flag was clear.
    // If the flag was set the record survived that call, and clearing the flag here lets the prune
    // below remove it.
    if (const auto it = records_.find(catalog::lower(t.name)); it != records_.end())
        it->second.opened = false;
    prune(t);
}

// ---- Login report --------------------------------------------------------------------------------

Cell TableManager::loginTo(bool aktiv) {
    const Globals &g = globals();
    // The whole number 0, not false, marks that nothing was sent, so a caller can tell it from a
    // call that failed.
    if (g.alk_kod == 0) return Cell(std::int32_t(0));
    try {
        ado::Command cmd(connection(), "dbo.LoginTo", ado::CommandType::StoredProcedure);
        cmd.addParameter("@gep_nev", ado::ParamType::VarChar, 64, toParam(workstationIdentity()));
        cmd.addParameter("@verzio", ado::ParamType::VarChar, 10, toParam(g.verzioszam));
        cmd.addParameter("@alk_kod", ado::ParamType::Integer, 4, Cell(std::int32_t(g.alk_kod)));
        cmd.addParameter("@alk_jog", ado::ParamType::Integer, 4, Cell(std::int32_t(g.alk_jog)));
        // The time sent is the local clock of the workstation, not that of the server.
        cmd.addParameter("@datum", ado::ParamType::Date, 8,
                         Cell(toDateTime(QDateTime::currentDateTime())));
        cmd.addParameter("@aktiv", ado::ParamType::Boolean, 2, Cell(aktiv));
        cmd.execute();
        return Cell(true);
    } catch (...) {
        return Cell(false);
    }
}

// ---- By name -------------------------------------------------------------------------------------

bool TableManager::hasOperation(std::string_view operation) const {
    // Passing hasLogin() lets the look-up take into account whether this manager has login and
    // logout; call() passes the same value, so both agree on what exists.
    return findOperation(db_, operation, hasLogin()).has_value();
}

std::optional<Cell> TableManager::call(std::string_view operation, const std::vector<Cell> &args) {
    const auto found = findOperation(db_, operation, hasLogin());
    if (!found) return std::nullopt;
    // An argument that was not given reads as a null cell, which stands for no time-out in execute
    // and is handed to openTable as a null text argument.
    auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : Cell(); };

    switch (found->info->op) {
    // The comma runs the void routine first and then yields a null cell as the operation's result;
    // the cases below do the same.
    case Operation::Init: return init(), Cell();
    case Operation::Release: return release(), Cell();
    case Operation::CloseTables: return close_tables(), Cell();
    case Operation::OpenIni: return open_ini(), Cell();
    case Operation::SaveIni: return save_ini(), Cell();
    case Operation::CloseIni: return close_ini(), Cell();
    case Operation::ExecuteSqlCommand:
        // The second argument means different things by manager. With a statement, 300 and 5, a
        // manager that takes a time-out waits 300 seconds and binds 5; the others bind both 300
        // and 5 to the statement's markers.
        if (takesTimeout()) return Cell(execute(textArg(args, 0), arg(1), argsFrom(args, 2)));
        return Cell(execute(textArg(args, 0), Cell(), argsFrom(args, 1)));
    case Operation::ExecuteSqlCommandEx: return execute_sql_command_ex(textArg(args, 0));
    case Operation::ExecuteScalarSqlCommand: return scalar(textArg(args, 0), argsFrom(args, 1));
    case Operation::SqlQueryToCursor:
        return Cell(queryToCursor(textArg(args, 0), textArg(args, 1), argsFrom(args, 2)));
    case Operation::CloseTable: return Cell(close_table(textArg(args, 0)));
    case Operation::TableUpdate: return Cell(table_update(textArg(args, 0)));
    case Operation::Login: return loginTo(true);
    case Operation::Logout: return loginTo(false);
    case Operation::OpenTable:
        // The table comes from the resolved operation name, not from the arguments, so the first
        // two arguments are free for the two texts.
        openTable(found->table->name, TextArg(arg(0)), TextArg(arg(1)));
        break;
    case Operation::ReindexTable: reindexTable(found->table->name); break;
    case Operation::CloseNamedTable: closeTable(found->table->name); break;
    }
    return Cell();
}

// ---- The three managers --------------------------------------------------------------------------

catables::catables() : TableManager(catalog::Database::Tool, QStringLiteral("CATABLES")) {}

// Construction only stores the database and name and reads the catalogue list. The connection is
// first asked for when a statement runs, so a manager can be made before its connection exists.
tgame_tables::tgame_tables()
    : GameTableManager(catalog::Database::TGame, QStringLiteral("CATGAME_TABLES")) {}

tglobal_tables::tglobal_tables()
    : GameTableManager(catalog::Database::TGlobal, QStringLiteral("CATGLOBAL_TABLES")) {}

} // namespace tez
