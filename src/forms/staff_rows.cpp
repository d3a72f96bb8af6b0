/*
 * Finds the staff cursor by name in the registry at each request, so no pointer to it is kept here
 * between calls. The readers and writers look a column up by its name and convert between cells
 * and Qt text or int. The setters change the cursor's record, and commit then goes through the
 * handle pousers, which must be open by then.
 */
#include "forms/staff_rows.h"

#include "classes/caclasses.h"
#include "classes/catables.h"
#include "classes/globals.h"
#include "platform/cursor/registry.h"

namespace tez::staff {

cursor::Cursor *users() { return cursor::registry().find("cusers"); }

// Without a table manager `owns` keeps the value the caller gave it.
cursor::Cursor *openUsers(bool *owns) {
    catables *m = globals().catables.get();
    if (!m)
        return nullptr;
    *owns = !users();
    // The look-up above has to come first: after this call the cursor is found whether or not it
    // was open before.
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

} // namespace tez::staff
