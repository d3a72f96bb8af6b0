// What the staff windows (jelszo_modositas, alkalmazott_kezeles, alkalmazott_felvetel) share:
// the staff rows in cusers, read by column name, and their commit through the handle pousers.
#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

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

// The staff rows as the table holds them at a write, read in the write's own unit of work.
struct StoredRow {
    int userId = 0;
    QString login;
    int level = 0;
};
class StoredRows {
public:
    explicit StoredRows(std::vector<StoredRow> rows) : rows_(std::move(rows)) {}
    // The member's level now; nullopt when the row is gone.
    std::optional<int> level(int userId) const;
    bool empty() const { return rows_.empty(); }
    // Whether a row other than `except` has this login name, as the login dialog looks
    // names up (both trimmed, letter case counting). A deleted member's "!" name is its own.
    bool loginTaken(const QString &login, std::optional<int> except) const;

private:
    std::vector<StoredRow> rows_;
};

// "Ez az alkalmazott nem módosítható: ...": a member at or above one's own level.
QString notBelowText();
// The refusal of a login name another row already has.
QString takenLoginText(const QString &login);

// Why the logged-in member (`alk_kod`) may not make a write by the levels the table holds
// now, empty when they may: their own level must reach `neededLevel`; another member's
// (`target`) must be below their own; a level given (`newLevel`) must not be above their
// own. Only a table without any row (its first member being added) leaves their level the
// one of the login (`alk_jog`).
QString rightsRefusal(const StoredRows &now, std::optional<int> target,
                      std::optional<int> newLevel, int neededLevel);

// Why a save that gives `target` (none: a new member) the name `login` and maybe a level is
// refused by the table as it is now, empty when it may go on: the rights first, then the
// name. `nameTaken`, when given, tells whether the name was the reason.
QString saveRefusal(const StoredRows &now, std::optional<int> target, std::optional<int> newLevel,
                    int neededLevel, const QString &login, bool *nameTaken = nullptr);

// How a checked write ended.
enum class Write { Saved, Refused, Failed };
// Writes the pending rows of cusers in one unit of work that first reads the staff rows
// and asks `check` about them: a non-empty answer refuses the write (nothing is written,
// the rows stay pending for the caller to revert) and lands in `why`; so does the
// database's message of a failed write.
Write commitChecked(const std::function<QString(const StoredRows &)> &check, QString *why);

} // namespace staff
} // namespace tez
