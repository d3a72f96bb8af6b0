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
    // (the quote inside doubled).
    // Throws ado::Error (Usage) on a part without "=", an unclosed quote, or a key given
    // twice, synonyms counting as one key ("Pwd" and "Password", "Uid", "User ID" and
    // "User", ...): which of two passwords a reader takes is never left to chance. The
    // message names the keys, never a value.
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

// One "key=value" part of a connection string and where its value stands in the text: the
// value as written (its quotes included, the blanks around it not), in bytes.
struct ConnectionPart {
    std::string key;    // trimmed, as written
    std::string value;  // unquoted
    std::size_t valueBegin = 0;
    std::size_t valueEnd = 0;
};
// The parts of a connection string in their order, a key given twice included: the one
// reading of the text that ConnectionString::parse also makes. Throws ado::Error (Usage) on
// a part without "=", an unclosed quote or text after a quoted value.
std::vector<ConnectionPart> scanConnectionString(std::string_view text);

// The key that stands for a key and its synonyms ("password" -> "pwd", "Server" ->
// "data source"), in lower case.
std::string canonicalConnectionKey(std::string_view key);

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

// Whether an ODBC driver name (or its library's file) is FreeTDS's.
bool isFreeTdsDriver(std::string_view odbcDriver);

// The protocol version FreeTDS strings name unless told another. FreeTDS probes for the
// version when none is named, and that probe waits on a silent server past the login
// time-out, for ever.
inline constexpr const char *kDefaultTdsVersion = "7.4";

// Composes the ODBC string for a SQL Server provider string, for the given ODBC driver:
//   Data Source host[,port]  -> Server (and Port)    Initial Catalog  -> Database
//   Uid / User ID            -> UID                  Pwd / Password   -> PWD
//   Encrypt                  -> encryption           Application Name -> APP
//   Workstation ID           -> WSID                 Connect Timeout  -> (login time-out)
// FreeTDS takes the port as its own key and encryption as "Encryption=require|off";
// Microsoft's drivers take "Server=host,port" and "Encrypt=yes|no". FreeTDS is also told
// "ClientCharset=UTF-8", the encoding of the statement texts, and "TDS_Version": the
// string's own "TDS_Version" key, else `tdsVersion`, else kDefaultTdsVersion. Keys that
// only the OLE DB providers know (Provider, Persist Security Info...) are left out.
// FreeTDS does not read a doubled "}" inside a {...} value back as one "}", so a value
// holding "}" (a user name, a password...) would reach the server altered or end its
// value early and add keys of its own: for FreeTDS such a value throws Error (Usage),
// naming its key, before anything is sent. Microsoft's drivers take the "}}" escape.
std::string composeOdbcString(const ConnectionString &cs, std::string_view odbcDriver,
                              std::string_view tdsVersion = kDefaultTdsVersion);

} // namespace tez::ado
