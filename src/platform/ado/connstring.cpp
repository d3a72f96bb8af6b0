/*
 * Splits connection strings into key and value parts, keeps them as an ordered list of pairs and
 * writes them out again, either as they are, with passwords hidden, or translated for an ODBC
 * driver. All reading goes through scanConnectionString, which handles quoting and byte positions;
 * ConnectionString::parse adds the rule that no value may be given twice, even under a synonym.
 * Lookups ignore letter case but not spelling, so callers that accept synonyms list them.
 * composeOdbcString reads one such list and fills a second with the driver's own keys, and
 * toString then quotes the values where needed.
 */
#include "platform/ado/connstring.h"

#include "platform/ado/driver.h"
#include "platform/ado/error.h"

#include <algorithm>
#include <cctype>

namespace tez::ado {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The message names only the last key read, not the offending text, which may be the tail of a
// password: in "Pwd=x;y" the part "y" is reported as standing after the key 'Pwd'.
[[noreturn]] void malformed(const std::string &what, const std::string &afterKey) {
    std::string msg = "The connection string is malformed: " + what;
    msg += afterKey.empty() ? std::string(" at its start.") : " after the key '" + afterKey + "'.";
    throw Error(Error::Kind::Usage, msg);
}

// Keys that name one value: the first of each group stands for all of them.
constexpr std::string_view kSynonyms[][4] = {
    {"pwd", "password"},
    {"uid", "user id", "user"},
    {"data source", "server", "address", "addr"},
    {"initial catalog", "database"},
    {"connect timeout", "connection timeout"},
};

// Gives the first name of the key's synonym group, so "User ID" becomes "uid"; a key outside the
// groups is only lower-cased. Blanks are not trimmed here, so the caller passes a trimmed key.
std::string canonicalKey(std::string_view key) {
    // Groups with fewer than four names are padded with empty views; skipping those keeps an empty
    // key from matching the padding.
    for (const auto &group : kSynonyms)
        for (std::string_view k : group)
            if (!k.empty() && equalsIgnoreCase(k, key)) return std::string(group[0]);
    return lowerAscii(key);
}

} // namespace

std::string canonicalConnectionKey(std::string_view key) { return canonicalKey(trim(key)); }

// Keeps duplicates and the order of the parts, and records byte offsets into the given text so
// that a caller can locate a value in place. For "Pwd={a;b};" the value is "a;b", valueBegin is 4
// and valueEnd is 9, which takes in both braces.
std::vector<ConnectionPart> scanConnectionString(std::string_view text) {
    std::vector<ConnectionPart> parts;
    std::string lastKey;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        while (i < n && (isBlank(text[i]) || text[i] == ';')) ++i;
        if (i >= n) break;
        const size_t keyStart = i;
        while (i < n && text[i] != '=' && text[i] != ';') ++i;
        // The key scan stops at ";" as well as "=", so a part without "=" is refused instead of
        // swallowing the next part's key.
        if (i >= n || text[i] != '=') malformed("a part without \"=\"", lastKey);
        std::string key(trim(text.substr(keyStart, i - keyStart)));
        if (key.empty()) malformed("a value without a key", lastKey);
        ++i; // '='
        while (i < n && isBlank(text[i]) ) ++i;
        ConnectionPart part;
        part.valueBegin = i;
        if (i < n && (text[i] == '{' || text[i] == '"' || text[i] == '\'')) {
            const char open = text[i];
            const char close = open == '{' ? '}' : open;
            ++i;
            if (!detail::readQuoted(text, i, close, part.value))
                malformed("an unclosed quoted value", key);
            part.valueEnd = i;
            while (i < n && isBlank(text[i])) ++i;
            // Only blanks may stand between the closing mark and the next ";". Anything else
            // usually means a mark inside the value was not doubled, so it is refused rather than
            // dropped.
            if (i < n && text[i] != ';') malformed("text after a quoted value", key);
        } else {
            // An unquoted value runs to the next ";", so "=" may stand inside it: "Pwd=a=b" gives
            // "a=b".
            const size_t valueStart = i;
            while (i < n && text[i] != ';') ++i;
            const std::string_view raw = text.substr(valueStart, i - valueStart);
            const std::string_view value = trim(raw);
            part.value = std::string(value);
            // The end leaves out trailing blanks: in "Server= db1 ;" the value begins at 8 and
            // ends at 11. An empty value begins and ends at the same offset.
            part.valueEnd = valueStart + (value.empty() ? 0 : raw.find(value) + value.size());
        }
        lastKey = key;
        part.key = std::move(key);
        parts.push_back(std::move(part));
    }
    return parts;
}

ConnectionString ConnectionString::parse(std::string_view text) {
    ConnectionString cs;
    std::vector<std::string> seen; // the keys so far, canonical
    for (ConnectionPart &part : scanConnectionString(text)) {
        const std::string &key = part.key;
        std::string canonical = canonicalKey(key);
        // Comparing canonical keys makes "Uid" and "User ID" collide although their spellings
        // differ.
        if (std::find(seen.begin(), seen.end(), canonical) != seen.end()) {
            // Finds how the earlier key was spelled, which decides the wording: "Pwd" and "PWD"
            // are one key given twice, "Pwd" and "Password" are two keys for the same value.
            std::string first;
            for (const auto &kv : cs.items_)
                if (canonicalKey(kv.first) == canonical) first = kv.first;
            throw Error(Error::Kind::Usage,
                        equalsIgnoreCase(first, key)
                            ? "The connection string is malformed: the key '" + key +
                                  "' is given twice."
                            : "The connection string is malformed: the keys '" + first +
                                  "' and '" + key + "' name the same value.");
        }
        seen.push_back(std::move(canonical));
        // The key is copied, with its spelling kept, because key still refers into part; only the
        // value is moved out.
        cs.items_.emplace_back(key, std::move(part.value));
    }
    return cs;
}

// Synonyms are not followed: get("Pwd") does not find "Password". Use getAny where either may
// occur.
std::optional<std::string> ConnectionString::get(std::string_view key) const {
    for (const auto &[k, v] : items_)
        if (equalsIgnoreCase(k, key)) return v;
    return std::nullopt;
}

// The order of the argument list decides, not the order in the string. A key with an empty value
// counts as present and ends the search.
std::optional<std::string> ConnectionString::getAny(
    std::initializer_list<std::string_view> keys) const {
    for (std::string_view k : keys)
        if (auto v = get(k)) return v;
    return std::nullopt;
}

// Matches the spelling only, so setting "Pwd" on a list that holds "Password" appends a second
// entry, and parse would refuse the resulting string.
void ConnectionString::set(std::string_view key, std::string_view value) {
    for (auto &[k, v] : items_)
        if (equalsIgnoreCase(k, key)) {
            v = std::string(value);
            return;
        }
    items_.emplace_back(std::string(key), std::string(value));
}

void ConnectionString::remove(std::string_view key) {
    items_.erase(std::remove_if(items_.begin(), items_.end(),
                                [&](const auto &kv) { return equalsIgnoreCase(kv.first, key); }),
                 items_.end());
}

std::string quoteConnectionValue(std::string_view value) {
    // These are the values that would read back differently if written bare: ";" would end them,
    // outer blanks would be trimmed, and a leading quote would open a quoted value. A quote
    // further inside is harmless, and an empty value stays bare.
    const bool needs = value.find_first_of(";={}") != std::string_view::npos ||
                       (!value.empty() && (isBlank(value.front()) || isBlank(value.back()) ||
                                           value.front() == '"' || value.front() == '\''));
    if (!needs) return std::string(value);
    std::string out = "{";
    // Only the closing brace is doubled, as readQuoted expects: "a}b" is written "{a}}b}".
    for (char c : value) {
        out += c;
        if (c == '}') out += '}';
    }
    out += '}';
    return out;
}

// The names here must agree with the "pwd" group of synonyms and with password(); a synonym added
// only there would show its value in redacted().
bool isPasswordKey(std::string_view key) {
    key = trim(key);
    return equalsIgnoreCase(key, "pwd") || equalsIgnoreCase(key, "password");
}

std::string ConnectionString::toString() const {
    std::string out;
    for (const auto &[k, v] : items_) {
        if (!out.empty()) out += ';';
        out += k + "=" + quoteConnectionValue(v);
    }
    return out;
}

std::string ConnectionString::redacted() const {
    std::string out;
    for (const auto &[k, v] : items_) {
        if (!out.empty()) out += ';';
        out += k + "=" + (isPasswordKey(k) ? std::string("***") : quoteConnectionValue(v));
    }
    return out;
}

std::string ConnectionString::password() const {
    return getAny({"Pwd", "Password"}).value_or(std::string());
}

// Accepts one version suffix made of digits, so "SQLNCLI11.1" is checked as "sqlncli11", while
// "SQLNCLI." and "SQLOLEDB.1.2" are refused.
bool isSqlServerProvider(std::string_view provider) {
    std::string p = lowerAscii(trim(provider));
    if (const auto dot = p.find('.'); dot != std::string::npos) {
        const std::string suffix = p.substr(dot + 1);
        if (suffix.empty() || !std::all_of(suffix.begin(), suffix.end(),
                                                [](char c) { return c >= '0' && c <= '9'; })) return false;
        p.resize(dot);
    }
    return p == "sqlncli" || p == "sqlncli11" || p == "msoledbsql" || p == "sqloledb";
}

bool isSqliteProvider(std::string_view provider) { return equalsIgnoreCase(trim(provider), "sqlite"); }

// Searches inside the name, so a library path such as "/usr/lib/libtdsodbc.so" is recognised as
// well.
bool isFreeTdsDriver(std::string_view odbcDriver) {
    const std::string drv = lowerAscii(odbcDriver);
    return drv.find("freetds") != std::string::npos || drv.find("tdsodbc") != std::string::npos;
}

std::string defaultOdbcDriver() {
#ifdef _WIN32
    return "ODBC Driver 17 for SQL Server";
#else
    return "FreeTDS";
#endif
}

namespace {

// "yes"/"true"/"mandatory"/"strict" -> 1, "no"/"false"/"optional" -> 0, other -> -1.
int encryptFlag(std::string_view v) {
    const std::string s = lowerAscii(trim(v));
    if (s == "yes" || s == "true" || s == "mandatory" || s == "strict" || s == "1") return 1;
    if (s == "no" || s == "false" || s == "optional" || s == "0") return 0;
    // The caller passes an unrecognised word on as written, leaving its meaning to the driver.
    return -1;
}

} // namespace

std::string composeOdbcString(const ConnectionString &cs, std::string_view odbcDriver,
                              std::string_view tdsVersion) {
    const bool freeTds = isFreeTdsDriver(odbcDriver);
    ConnectionString out;

    if (auto ds = cs.getAny({"Data Source", "Server", "Address", "Addr"})) {
        std::string host = std::string(trim(*ds));
        std::string port;
        // The port is what follows the last comma: "tcp:db1,1433" splits into "tcp:db1" and
        // "1433". For FreeTDS this ends as Server=db1;Port=1433, for other drivers as
        // Server=tcp:db1,1433.
        if (const auto comma = host.rfind(','); comma != std::string::npos) {
            port = std::string(trim(std::string_view(host).substr(comma + 1)));
            host = std::string(trim(std::string_view(host).substr(0, comma)));
        }
        if (freeTds) {
            if (host.rfind("tcp:", 0) == 0) host.erase(0, 4);
            out.set("Server", host);
            if (!port.empty()) out.set("Port", port);
        } else {
            out.set("Server", port.empty() ? host : host + "," + port);
        }
    }
    if (auto db = cs.getAny({"Initial Catalog", "Database"})) out.set("Database", *db);
    if (auto uid = cs.getAny({"Uid", "User ID", "User"})) out.set("UID", *uid);
    if (auto pwd = cs.getAny({"Pwd", "Password"})) out.set("PWD", *pwd);
    if (auto enc = cs.get("Encrypt")) {
        const int f = encryptFlag(*enc);
        if (freeTds)
            out.set("Encryption", f == 1 ? "require" : f == 0 ? "off" : std::string(trim(*enc)));
        else
            out.set("Encrypt", f == 1 ? "yes" : f == 0 ? "no" : std::string(trim(*enc)));
    }
    if (auto app = cs.get("Application Name")) out.set("APP", *app);
    // Statement texts go to the driver as UTF-8.
    if (freeTds) out.set("ClientCharset", "UTF-8");
    if (auto ws = cs.get("Workstation ID")) out.set("WSID", *ws);
    if (freeTds) {
        // A named version makes FreeTDS keep to the login time-out.
        std::string version(trim(cs.get("TDS_Version").value_or(std::string(tdsVersion))));
        // The tdsVersion argument applies only when the string has no TDS_Version key; a blank
        // value, from either source, falls back to kDefaultTdsVersion.
        out.set("TDS_Version", version.empty() ? std::string(kDefaultTdsVersion) : version);
        // Runs after the last set() so that it covers every value about to be written, the server
        // and application names included.
        for (const auto &[k, v] : out.items()) {
            if (v.find('}') == std::string::npos) continue;
            throw Error(Error::Kind::Usage,
                        k == "UID" || k == "PWD"
                            ? std::string("A user name or password holding \"}\" cannot be "
                                          "passed to the FreeTDS ODBC driver, which would read "
                                          "it altered: choose one without \"}\", or another "
                                          "ODBC driver.")
                            : "The value of '" + k + "' holds \"}\", which the FreeTDS ODBC "
                                                     "driver would read altered.");
        }
    }
    // The driver's name always in braces, as the driver managers expect it.
    std::string driver = "Driver={";
    // A "}" in the driver's name is doubled so that it cannot close the braces early.
    for (char c : odbcDriver) {
        driver += c;
        if (c == '}') driver += '}';
    }
    driver += "}";
    return out.items().empty() ? driver : driver + ";" + out.toString();
}

} // namespace tez::ado
