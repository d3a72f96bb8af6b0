// A database's refusal of a write in the operator's words: the driver's usual refusals (a
// unique index or key, NOT NULL, CHECK, a foreign key, a lock or busy time-out), as SQLite
// and SQL Server word them, become a Hungarian sentence that names the table and the column
// (or the constraint, where the server names no column) and says what to do; the server's
// own text follows it on the next line. Any other text comes back unchanged.
#pragma once

#include <QString>

namespace tez {

// `table` names the table written when the server's text does not (SQLite's foreign-key
// and lock refusals); empty when unknown.
QString refusalText(const QString &serverText, const QString &table = {});

} // namespace tez
