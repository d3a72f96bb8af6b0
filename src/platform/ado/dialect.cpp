#include "platform/ado/dialect.h"

namespace tez::ado {

const Dialect &Dialect::sqlServer() {
    static const Dialect d(DialectKind::SqlServer);
    return d;
}

const Dialect &Dialect::sqlite() {
    static const Dialect d(DialectKind::Sqlite);
    return d;
}

std::string Dialect::selectTop(long long n, std::string_view rest) const {
    if (kind_ == DialectKind::SqlServer)
        return "SELECT TOP (" + std::to_string(n) + ") " + std::string(rest);
    return "SELECT " + std::string(rest) + " LIMIT " + std::to_string(n);
}

std::string Dialect::withIdentity(std::string_view insertSql) const {
    if (kind_ == DialectKind::SqlServer)
        return "set nocount on;" + std::string(insertSql) + "; select scope_identity() as id;";
    return std::string(insertSql) + "; select last_insert_rowid() as id;";
}

std::string Dialect::updateOne(std::string_view table, std::string_view set,
                               std::string_view where) const {
    const std::string t(table);
    if (kind_ == DialectKind::SqlServer)
        return "UPDATE TOP (1) " + t + " SET " + std::string(set) + " WHERE " + std::string(where);
    return "UPDATE " + t + " SET " + std::string(set) + " WHERE rowid = (SELECT rowid FROM " + t +
           " WHERE " + std::string(where) + " LIMIT 1)";
}

std::string Dialect::deleteOne(std::string_view table, std::string_view where) const {
    const std::string t(table);
    if (kind_ == DialectKind::SqlServer)
        return "DELETE TOP (1) FROM " + t + " WHERE " + std::string(where);
    return "DELETE FROM " + t + " WHERE rowid = (SELECT rowid FROM " + t + " WHERE " +
           std::string(where) + " LIMIT 1)";
}

} // namespace tez::ado
