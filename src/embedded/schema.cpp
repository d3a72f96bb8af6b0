#include "embedded/schema.h"

#include "platform/ado/connection.h"

#include <stdexcept>

namespace tez::embedded {

namespace {

// The workstations that use the program: each workstation's latest login or logout
// report, with the staff member's name.
const char *const kLoginsView =
    "CREATE VIEW logins AS "
    "SELECT l.gep_nev AS gep_nev, l.verzio AS verzio, u.full_name AS full_name, "
    "l.datum AS datum, l.aktiv AS aktiv "
    "FROM login_to l LEFT JOIN users u ON u.user_id = l.alk_kod "
    "WHERE l.id = (SELECT max(x.id) FROM login_to x WHERE x.gep_nev = l.gep_nev)";

std::string columnDef(const catalog::TableInfo &t, const ColumnDesc &c) {
    const bool identity = catalog::sameName(c.name, t.key) && !t.isWritten(c.name);
    std::string def = quoteIdent(c.name) + " ";
    if (identity) return def + "INTEGER PRIMARY KEY AUTOINCREMENT";
    def += sqlType(c);
    if (c.letter == 'V' && c.width > 0) {
        const std::string w = std::to_string(c.width);
        def += " CONSTRAINT " +
               quoteIdent(std::string(t.name) + "." + c.name + ": legfeljebb " + w +
                          " karakter") +
               " CHECK (length(" + quoteIdent(c.name) + ") <= " + w + ")";
    }
    return def;
}

std::string createTable(std::string_view qualifiedName, const std::vector<std::string> &defs) {
    std::string sql = "CREATE TABLE " + std::string(qualifiedName) + " (";
    for (size_t i = 0; i < defs.size(); ++i) sql += (i ? ", " : "") + defs[i];
    return sql + ")";
}

bool isDigits(std::string_view s) {
    for (char ch : s)
        if (ch < '0' || ch > '9') return false;
    return !s.empty();
}

} // namespace

const char *catalogName(Catalog c) {
    switch (c) {
    case Catalog::Tool: return "tezdesk";
    case Catalog::TGlobal: return "TGlobal";
    case Catalog::TGame: return "TGame";
    case Catalog::ChatLog: return "TLOG0";
    }
    return "";
}

catalog::Database catalogueDatabase(Catalog c) {
    switch (c) {
    case Catalog::TGlobal: return catalog::Database::TGlobal;
    case Catalog::TGame: return catalog::Database::TGame;
    case Catalog::Tool:
    case Catalog::ChatLog: break;
    }
    return catalog::Database::Tool;
}

std::string sqlType(const ColumnDesc &col) {
    switch (col.letter) {
    case 'I': return "INT";
    case 'T': return "DATETIME";
    case 'V': return "VARCHAR(" + std::to_string(col.width) + ")";
    case 'M': return "TEXT";
    case 'B': return "FLOAT";
    case 'N': return "NUMERIC(" + std::to_string(col.width) + "," + std::to_string(col.scale) + ")";
    case 'L': return "BIT";
    default: break;
    }
    throw std::invalid_argument("no SQLite type for the column " + col.name);
}

std::string quoteIdent(std::string_view name) {
    std::string out = "\"";
    for (char ch : name) {
        if (ch == '"') out += '"';
        out += ch;
    }
    return out + "\"";
}

std::vector<std::string> tableDdl(const catalog::TableInfo &t) {
    std::vector<std::string> defs, out;
    for (const ColumnDesc &c : t.columns()) defs.push_back(columnDef(t, c));
    const std::string table = quoteIdent(t.name);
    out.push_back(createTable(table, defs));
    const bool keyIsIdentity = !t.isWritten(t.key);
    const bool itemTable = t.db == catalog::Database::TGame && catalog::sameName(t.name, "TITEMTABLE");
    if (itemTable)
        out.push_back(itemIdIndexDdl());
    else if (!keyIsIdentity)
        out.push_back("CREATE INDEX " + quoteIdent(std::string(t.name) + "_kulcs") + " ON " +
                      table + " (" + quoteIdent(t.key) + ")");
    // A column the table supplies that is not the key (a post's number, a rank): the next
    // number, when an insert leaves it out.
    for (const ColumnDesc &c : t.columns()) {
        if (t.isWritten(c.name) || catalog::sameName(c.name, t.key)) continue;
        const std::string col = quoteIdent(c.name);
        out.push_back("CREATE TRIGGER " + quoteIdent(std::string(t.name) + "_" + c.name) +
                      " AFTER INSERT ON " + table + " WHEN NEW." + col +
                      " IS NULL BEGIN UPDATE " + table + " SET " + col +
                      " = (SELECT coalesce(max(" + col + "), 0) + 1 FROM " + table +
                      ") WHERE rowid = NEW.rowid; END");
    }
    // An account name is unique among the accounts in use; a soft-deleted account keeps its
    // name behind "{DEL}", so one name may be deleted any number of times.
    if (t.db == catalog::Database::TGlobal && catalog::sameName(t.name, "TACCOUNT"))
        out.push_back("CREATE UNIQUE INDEX \"TACCOUNT_szUserID_egyedi\" ON \"TACCOUNT\" "
                      "(\"szUserID\") WHERE substr(\"szUserID\", 1, 5) <> '{DEL}'");
    // A login name is one member's, as the login dialog looks it up (trimmed, letter case
    // counting); a deleted member's name carries "!" and may repeat, so a deleted name is
    // free again.
    if (t.db == catalog::Database::Tool && catalog::sameName(t.name, "users"))
        out.push_back("CREATE UNIQUE INDEX \"users_login_id_egyedi\" ON \"users\" "
                      "(trim(\"login_id\", ' ')) "
                      "WHERE substr(trim(\"login_id\", ' '), 1, 1) <> '!'");
    return out;
}

std::vector<std::string> catalogDdl(Catalog c) {
    std::vector<std::string> out;
    if (c == Catalog::ChatLog) return out;
    for (const catalog::TableInfo *t : catalog::tablesOf(catalogueDatabase(c))) {
        auto ddl = tableDdl(*t);
        out.insert(out.end(), ddl.begin(), ddl.end());
    }
    if (c == Catalog::Tool) out.push_back(kLoginsView);
    if (c == Catalog::TGame) out.push_back(itemIdCounterDdl());
    return out;
}

std::string itemIdIndexDdl() {
    return "CREATE UNIQUE INDEX IF NOT EXISTS \"TITEMTABLE_dlID_egyedi\" ON \"TITEMTABLE\" "
           "(\"dlID\")";
}

std::string itemIdCounterDdl() {
    return std::string("CREATE TABLE IF NOT EXISTS ") + quoteIdent(kItemIdCounter) +
           " (\"bID\" INTEGER PRIMARY KEY CHECK (\"bID\" = 1), "
           "\"dlLastID\" NUMERIC(20,0) NOT NULL)";
}

void createSchema(ado::Connection &conn, Catalog c) {
    ado::Transaction tx(conn);
    for (const std::string &sql : catalogDdl(c)) conn.execute(sql);
    tx.commit();
}

std::string chatTableName(std::string_view day) { return "TCHATLOG_" + std::string(day); }

std::string chatDayOf(std::string_view name) {
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    if (name.size() < 10) return {};
    return std::string(name.substr(9, 8));
}

const std::vector<ColumnDesc> &chatColumns() {
    static const std::vector<ColumnDesc> cols =
        parseSchema("dDate T, bType I, szSender V(50), szTarget V(50), szMessage M");
    return cols;
}

void createChatDay(ado::Connection &conn, std::string_view day, std::string_view schema) {
    if (day.size() != 8 || !isDigits(day))
        throw std::invalid_argument("a chat-log day is written yyyymmdd");
    std::vector<std::string> defs;
    for (const ColumnDesc &c : chatColumns()) defs.push_back(quoteIdent(c.name) + " " + sqlType(c));
    const std::string prefix = schema.empty() ? std::string() : std::string(schema) + ".";
    conn.execute(createTable(prefix + quoteIdent(chatTableName(day)), defs));
}

} // namespace tez::embedded
