// What the staff windows (jelszo_modositas, alkalmazott_kezeles, alkalmazott_felvetel) share:
// the staff rows in cusers, read by column name, and their commit through the handle pousers.
#pragma once

#include <QString>

namespace tez {

namespace cursor {
class Cursor;
}

namespace staff {

// The staff cursor cusers while it is open, else nullptr.
cursor::Cursor *users();
// Loads the staff rows (catables.open_users) and gives cusers, nullptr when there is none;
// `owns` tells whether this call opened it (it was not open before).
cursor::Cursor *openUsers(bool *owns);
// A column of a record as text ("" for null) / as a whole number (0 for null).
QString text(const cursor::Cursor &c, int record, const char *column);
int number(const cursor::Cursor &c, int record, const char *column);
void setText(cursor::Cursor &c, int record, const char *column, const QString &value);
void setNumber(cursor::Cursor &c, int record, const char *column, int value);
// Writes every pending row of cusers to the table (over other users' changes). On failure
// the rows stay pending (the caller reverts them) and `why` holds the database's message.
bool commit(QString *why);
// The width of a text column (login_id, full_name: 50).
int width(const cursor::Cursor &c, const char *column);

} // namespace staff
} // namespace tez
