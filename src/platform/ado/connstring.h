// Connection strings: "Key=Value;Key=Value", keys without regard to case, values that may be
// quoted so that a password holding ";" or "=" stays one value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tez::ado {

class ConnectionString {
public:
    ConnectionString() = default;

    // Parses "k1=v1;k2=v2". Keys and unquoted values are trimmed; empty parts (";;") are
    // skipped; a value may be quoted as {...} (a "}" inside written "}}"), "..." or '...'
    // (the quote inside doubled). A repeated key keeps its last value.
    // Throws ado::Error (Usage) on a part without "=" or an unclosed quote; the message
    // names the key before the fault, never a value.
    static ConnectionString parse(std::string_view text);

    // The value of a key (any letter case), nullopt when absent.
    std::optional<std::string> get(std::string_view key) const;
    // The value of the first of the keys present (synonyms: "Pwd", "Password").
    std::optional<std::string> getAny(std::initializer_list<std::string_view> keys) const;
    bool has(std::string_view key) const { return get(key).has_value(); }
    // Replaces the value of a key that is present (keeping its place and spelling) or
    // appends the key.
    void set(std::string_view key, std::string_view value);
    void remove(std::string_view key);

    // The pairs in their order, keys as written.
    const std::vector<std::pair<std::string, std::string>> &items() const { return items_; }

    // "k1=v1;k2=v2", a value quoted as {...} when it holds ";", "=", "{", "}", a quote
    // at its start, or blanks at either end.
    std::string toString() const;
    // The same with the values of password keys written as "***" (for logs and messages).
    std::string redacted() const;

    // The password value (keys "Pwd", "Password"), or empty.
    std::string password() const;

private:
    std::vector<std::pair<std::string, std::string>> items_;
};

// Quotes a value for a connection string when it needs it (see toString).
std::string quoteConnectionValue(std::string_view value);

// Whether the key names a password ("Pwd", "Password", any case).
bool isPasswordKey(std::string_view key);

// The SQL Server client providers whose strings are served through ODBC:
// "SQLNCLI" (the default), "SQLNCLI11", "MSOLEDBSQL", "SQLOLEDB" (a ".n" version suffix
// allowed). Letter case does not matter.
bool isSqlServerProvider(std::string_view provider);
// "SQLite" (any case): the embedded database.
bool isSqliteProvider(std::string_view provider);

// The ODBC driver that serves the SQL Server providers unless the setting names another:
// "FreeTDS" elsewhere, "ODBC Driver 17 for SQL Server" on Windows.
std::string defaultOdbcDriver();

// Composes the ODBC string for a SQL Server provider string, for the given ODBC driver:
//   Data Source host[,port]  -> Server (and Port)    Initial Catalog  -> Database
//   Uid / User ID            -> UID                  Pwd / Password   -> PWD
//   Encrypt                  -> encryption           Application Name -> APP
//   Workstation ID           -> WSID                 Connect Timeout  -> (login time-out)
// FreeTDS takes the port as its own key and encryption as "Encryption=require|off";
// Microsoft's drivers take "Server=host,port" and "Encrypt=yes|no". FreeTDS is also told
// "ClientCharset=UTF-8", the encoding of the statement texts. Keys that only the
// OLE DB providers know (Provider, Persist Security Info...) are left out.
std::string composeOdbcString(const ConnectionString &cs, std::string_view odbcDriver);

} // namespace tez::ado
