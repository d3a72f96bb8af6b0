// The shapes of SQL that differ between the database servers, in one place: a select of at
// most n rows, an insert that answers its identity, and a change or removal of at most one
// row. Callers take them from their connection's dialect. Statements of the program's own
// (the game's tables) are the callers' business, not this layer's.
#pragma once

#include <string>
#include <string_view>

namespace tez::ado {

enum class DialectKind { SqlServer, Sqlite };

class Dialect {
public:
    static const Dialect &sqlServer();
    static const Dialect &sqlite();

    DialectKind kind() const { return kind_; }

    // A select of at most n rows: `rest` is everything after the word SELECT ("a, b from t
    // where x=1"). SQL Server: "SELECT TOP (n) " + rest; SQLite: "SELECT " + rest + " LIMIT n".
    std::string selectTop(long long n, std::string_view rest) const;

    // A batch that runs the insert and answers the identity it created as column "id":
    // SQL Server "set nocount on;" + insert + "; select scope_identity() as id;",
    // SQLite insert + "; select last_insert_rowid() as id;".
    std::string withIdentity(std::string_view insertSql) const;

    // Changes at most one row of `table` that satisfies `where` ("a = ? AND b IS NULL"):
    // SQL Server "UPDATE TOP (1) t SET s WHERE w"; SQLite through the row's rowid.
    std::string updateOne(std::string_view table, std::string_view set,
                          std::string_view where) const;
    // Removes at most one row of `table` that satisfies `where`.
    std::string deleteOne(std::string_view table, std::string_view where) const;

private:
    explicit Dialect(DialectKind k) : kind_(k) {}
    DialectKind kind_;
};

} // namespace tez::ado
