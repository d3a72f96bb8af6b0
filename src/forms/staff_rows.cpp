/*
 * Reads and edits the staff rows held in the cursor cusers and decides whether a change may be
 * written. Edits made with setText and setNumber wait in the cursor until commit or commitChecked
 * sends them through the handle pousers. commitChecked first reads the table afresh inside a
 * transaction and passes those rows to the caller's check; saveRefusal and rightsRefusal judge
 * such rows and answer with a message, empty meaning allowed. The logged-in member's number and
 * level come from globals().
 */
#include "forms/staff_rows.h"

#include "classes/caclasses.h"
#include "classes/catables.h"
#include "classes/cutils.h"
#include "classes/game_statements.h"
#include "classes/globals.h"
#include "platform/ado/connection.h"
#include "platform/cursor/registry.h"

namespace tez::staff {

cursor::Cursor *users() { return cursor::registry().find("cusers"); }

// `owns` is settled before open_users runs, because afterwards an open cursor no longer tells who
// opened it. Without a table manager the call returns nullptr and leaves `owns` untouched.
cursor::Cursor *openUsers(bool *owns) {
    catables *m = globals().catables.get();
    if (!m)
        return nullptr;
    *owns = !users();
    m->open_users();
    return users();
}

QString text(const cursor::Cursor &c, int record, const char *column) {
    const Cell v = c.value(record, c.requireColumn(column));
    return v.isNull() ? QString() : QString::fromStdString(v.toString());
}

int number(const cursor::Cursor &c, int record, const char *column) {
    return int(c.value(record, c.requireColumn(column)).toInt64().value_or(0));
}

void setText(cursor::Cursor &c, int record, const char *column, const QString &value) {
    c.setValue(record, c.requireColumn(column), Cell(value.toStdString()));
}

void setNumber(cursor::Cursor &c, int record, const char *column, int value) {
    c.setValue(record, c.requireColumn(column), Cell(std::int32_t(value)));
}

bool commit(QString *why) {
    TableClass *owner = globals().po.get("pousers");
    if (!owner) {
        if (why)
            *why = QStringLiteral("A felhasználók táblája nincs megnyitva.");
        return false;
    }
    return owner->commit(why);
}

int width(const cursor::Cursor &c, const char *column) {
    return c.column(c.requireColumn(column)).width;
}

std::optional<int> StoredRows::level(int userId) const {
    for (const StoredRow &r : rows_)
        if (r.userId == userId)
            return r.level;
    return std::nullopt;
}

// Without `except` every row counts, as for a new member; with it, a member who keeps their name
// does not collide with their own row.
bool StoredRows::loginTaken(const QString &login, std::optional<int> except) const {
    const QString name = trimBlanks(login);
    for (const StoredRow &r : rows_)
        if ((!except || r.userId != *except) && trimBlanks(r.login) == name)
            return true;
    return false;
}

QString notBelowText() {
    return QStringLiteral("Ez az alkalmazott nem módosítható: a jogosultsága nem kisebb a "
                          "tiédnél.");
}

QString takenLoginText(const QString &login) {
    return QStringLiteral("A(z) \u201E%1\u201D felhasználói név már foglalt!").arg(trimBlanks(login));
}

QString saveRefusal(const StoredRows &now, std::optional<int> target, std::optional<int> newLevel,
                    int neededLevel, const QString &login, bool *nameTaken) {
    QString refused = rightsRefusal(now, target, newLevel, neededLevel);
    // The name is looked up only once the rights pass, so a rights refusal reports nameTaken as
    // false.
    const bool taken = refused.isEmpty() && now.loginTaken(login, target);
    if (taken) refused = takenLoginText(login);
    if (nameTaken) *nameTaken = taken;
    return refused;
}

// With an own level of 5, another member at 5 is refused and one at 4 passes; a new level of 5
// passes and 6 is refused. One's own row skips the comparison, since its level would equal *own.
QString rightsRefusal(const StoredRows &now, std::optional<int> target,
                      std::optional<int> newLevel, int neededLevel) {
    const int self = globals().alk_kod;
    // When the table has rows but the member's own is gone, this is nullopt and the write is
    // refused.
    const std::optional<int> own = now.empty() ? globals().alk_jog : now.level(self);
    if (!own || *own < neededLevel)
        return QStringLiteral("Ehhez a funkcióhoz nincs jogosultságod!");
    if (target) {
        const std::optional<int> theirs = now.level(*target);
        if (!theirs)
            return QStringLiteral("Ez az alkalmazott már nincs meg a táblában.");
        if (*target != self && *theirs >= *own)
            return notBelowText();
    }
    if (newLevel && *newLevel > *own)
        return QStringLiteral("Nem adhatsz a sajátodnál (%1) magasabb jogosultságot.").arg(*own);
    return {};
}

Write commitChecked(const std::function<QString(const StoredRows &)> &check, QString *why) {
    TableClass *owner = globals().po.get("pousers");
    if (!owner) {
        if (why)
            *why = QStringLiteral("A felhasználók táblája nincs megnyitva.");
        return Write::Failed;
    }
    ado::Connection &conn = owner->connection();
    try {
        // A transaction already open on the connection is joined and left for its opener to
        // commit. Otherwise `unit` is destroyed uncommitted on every early return or exception,
        // which gives up the write.
        std::optional<ado::Transaction> unit;
        if (!conn.inTransaction())
            unit.emplace(conn);
        const ado::Recordset rs =
            conn.query(gameStatement(conn, GameStatement::StaffRowsForWrite));
        // Cells are taken by position, so the statement must give the id, the login and the level
        // in this order; a null becomes 0 or an empty text.
        std::vector<StoredRow> rows;
        for (const auto &row : rs.rows())
            rows.push_back({int(row.at(0).toInt64().value_or(0)),
                            row.at(1).isNull() ? QString() : QString::fromStdString(row.at(1).toString()),
                            int(row.at(2).toInt64().value_or(0))});
        if (QString refused = check(StoredRows(std::move(rows))); !refused.isEmpty()) {
            if (why)
                *why = refused;
            return Write::Refused;  // the unit rolls back: nothing was written
        }
        if (!owner->commit(why))
            return Write::Failed;
        if (unit) {
            try {
                unit->commit();
            } catch (const std::exception &e) {
                if (why)
                    *why = QString::fromUtf8(e.what());
                // The rollback has to come before reread, or the cursor would be filled from the
                // rows being given up.
                unit.reset();  // rolled back
                // The rows count as written in the cursor, but the table did not keep them:
                // the cursor shows again what the table holds.
                owner->reread();
                if (catables *m = globals().catables.get())
                    m->reindex_users();
                return Write::Failed;
            }
        }
        return Write::Saved;
    } catch (const std::exception &e) {
        if (why)
            *why = QString::fromUtf8(e.what());
        return Write::Failed;
    }
}

} // namespace tez::staff
