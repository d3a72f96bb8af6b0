/*
 * Checks how connection strings are parsed, built and turned into ODBC strings, how providers are
 * recognised, how driver messages are cleaned, and how opening a connection fails. Most tests run
 * a table of cases through one loop and name the failing case in the message. The connection tests
 * need no server: they use a closed loopback port, a missing file or unusable settings. Several
 * tests share one rule, that a password must not show up in an error's text.
 */
#include "test_support.h"

#include "platform/ado/driver.h"
#include "platform/value/errnums.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>

using namespace tez::ado;
using namespace tez::ado::test;

TEST(ConnectionString, ParsesKeysAnyCaseAndQuotedValues) {
    struct Case {
        const char *text, *key, *value;
    };
    // In {a;b=c}}d} the separators are plain text and the doubled brace stands for one, giving
    // a;b=c}d. Doubled quotes work the same way inside quoted values. A repeated key takes its
    // last value, and empty segments are skipped.
    const Case cases[] = {
        {"Provider=SQLite;Data Source=/tmp/a b.db", "data source", "/tmp/a b.db"},
        {"PROVIDER = SQLNCLI ; data source = host,1433 ;", "Data Source", "host,1433"},
        {"Uid=sa;Pwd={a;b=c}}d};Initial Catalog=tezdesk", "PWD", "a;b=c}d"},
        {"Pwd={};Uid=x", "pwd", ""},
        {"Password=\"x\"\"y;z\";Uid=sa", "password", "x\"y;z"},
        {"Password='it''s;=';Uid=sa", "Password", "it's;="},
        {"Uid=first;uid=second", "UID", "second"},
        {";;Data Source=srv\\inst,1444;;", "Data Source", "srv\\inst,1444"},
        {"Workstation ID=GEP # anna", "workstation id", "GEP # anna"},
    };
    for (const Case &c : cases) {
        const auto cs = ConnectionString::parse(c.text);
        // The "<absent>" fallback keeps a missing key apart from one that is present but empty, as
        // in Pwd={}.
        EXPECT_EQ(cs.get(c.key).value_or("<absent>"), c.value) << c.text;
    }
    EXPECT_FALSE(ConnectionString::parse("Uid=sa").get("Pwd"));
}

TEST(ConnectionString, MalformedTextsFailWithoutShowingValues) {
    // Each text breaks a different rule: a segment without "=", an unclosed brace, text after the
    // closing brace, and an empty key. All contain "secret", so one search shows whether the
    // message repeats the input.
    const char *cases[] = {"Provider=SQLite;secretjunk", "Pwd={secretjunk", "Pwd={secret}junk;Uid=a",
                           "=secretjunk"};
    for (const char *text : cases) {
        try {
            ConnectionString::parse(text);
            ADD_FAILURE() << text << " parsed";
        } catch (const Error &e) {
            EXPECT_EQ(e.kind(), Error::Kind::Usage) << text;
            EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
        }
    }
}

TEST(ConnectionString, BuildsWhatItParsesBack) {
    ConnectionString cs;
    // The values are chosen to need care when written out: separators and braces, outer spaces
    // that plain text would lose, a comma, and a leading quote.
    const std::pair<const char *, const char *> values[] = {
        {"Provider", "SQLNCLI"}, {"Pwd", "p;w=x}y{z"}, {"Uid", " padded "},
        {"Data Source", "host,1433"}, {"Application Name", "\"quoted"}};
    for (auto [k, v] : values) cs.set(k, v);
    const auto back = ConnectionString::parse(cs.toString());
    for (auto [k, v] : values) EXPECT_EQ(back.get(k).value_or("<absent>"), v) << k;
    EXPECT_EQ(cs.redacted().find("p;w"), std::string::npos);
    EXPECT_NE(cs.redacted().find("Pwd=***"), std::string::npos);
    cs.set("PWD", "new");  // replaces in place, keeps the key's spelling
    // Pwd was set second, so index 1 also shows that replacing a value keeps the order of the
    // items.
    EXPECT_EQ(cs.items()[1], (std::pair<std::string, std::string>("Pwd", "new")));
}

TEST(ConnectionString, ComposesTheOdbcStringPerDriver) {
    const std::string ado =
        "Provider=SQLNCLI;Uid=sa;Pwd={p;w};Initial Catalog=tezdesk;Data Source=10.0.0.5,1433;"
        "Encrypt=yes;Application Name=tezdesk 1.0.0;Workstation ID=GEP # anna";
    struct Case {
        const char *driver, *expected;
    };
    const Case cases[] = {
        {"FreeTDS",
         "Driver={FreeTDS};Server=10.0.0.5;Port=1433;Database=tezdesk;UID=sa;PWD={p;w};"
         "Encryption=require;APP=tezdesk 1.0.0;ClientCharset=UTF-8;WSID=GEP # anna"},
        {"ODBC Driver 17 for SQL Server",
         "Driver={ODBC Driver 17 for SQL Server};Server=10.0.0.5,1433;Database=tezdesk;UID=sa;"
         "PWD={p;w};Encrypt=yes;APP=tezdesk 1.0.0;WSID=GEP # anna"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(composeOdbcString(ConnectionString::parse(ado), c.driver), c.expected);
    // Synonyms, no port, no encryption.
    EXPECT_EQ(composeOdbcString(ConnectionString::parse(
                                    "Provider=SQLOLEDB;User ID=u;Password=p;Data Source=db1"),
                                "FreeTDS"),
              "Driver={FreeTDS};Server=db1;UID=u;PWD=p;ClientCharset=UTF-8");
}

TEST(ConnectionString, RecognisesTheProviders) {
    // Letter case, outer spaces, a version number and a ".1" suffix must not matter. SQLNCLIX
    // below shows that merely beginning with a known name is not enough.
    for (const char *p : {"SQLNCLI", "sqlncli11", "MSOLEDBSQL", "SQLOLEDB", "SQLOLEDB.1", " SQLNCLI11.1 "})
        EXPECT_TRUE(isSqlServerProvider(p)) << p;
    for (const char *p : {"SQLite", "MSDASQL", "Microsoft.Jet.OLEDB.4.0", "SQLNCLIX", ""})
        EXPECT_FALSE(isSqlServerProvider(p)) << p;
    EXPECT_TRUE(isSqliteProvider("sqlite"));
}

TEST(Error, StripsVendorPrefixes) {
    EXPECT_EQ(stripVendorPrefixes("[unixODBC][FreeTDS][SQL Server]Login failed for user 'sa'."),
              "Login failed for user 'sa'.");
    EXPECT_EQ(stripVendorPrefixes("[Microsoft][ODBC Driver 17 for SQL Server]Query timeout expired\n"),
              "Query timeout expired");
    // Only brackets at the start count as prefixes; later ones belong to the message.
    EXPECT_EQ(stripVendorPrefixes("plain [not a prefix]"), "plain [not a prefix]");
}

namespace {

// A port on 127.0.0.1 that nothing listens on.
int closedPort() {
    // The port is left at 0, so bind lets the system pick a free one and getsockname reads back
    // which. Closing the socket without ever listening leaves a port that refuses connections.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

} // namespace

// Each SQL Server provider goes through ODBC (FreeTDS here); a closed port fails at once
// with the driver's number and text, and the password appears nowhere.
TEST(Connection, ClosedPortFailsFastWithNumberAndTextButNoPassword) {
    TempDir dir;
    registerOdbcDrivers(dir);
    // The semicolon, equals sign and brace force toString to quote the password; unquoted, it
    // would split into further keys.
    const std::string password = "Titok;=}jelszo";
    for (const char *provider : {"SQLNCLI", "SQLNCLI11", "MSOLEDBSQL", "SQLOLEDB"}) {
        ConnectionString cs;
        cs.set("Provider", provider);
        cs.set("Uid", "sa");
        cs.set("Pwd", password);
        cs.set("Initial Catalog", "tezdesk");
        cs.set("Data Source", "127.0.0.1," + std::to_string(closedPort()));
        Connection conn;
        OpenOptions o;
        o.odbcDriver = "FreeTDS";
        o.loginTimeoutSeconds = 5;
        const auto t0 = std::chrono::steady_clock::now();
        try {
            conn.open(cs.toString(), o);
            ADD_FAILURE() << provider << " connected to a closed port";
        } catch (const Error &e) {
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            // The limit is twice the login timeout of 5 seconds, so a slow machine passes but a
            // hanging connect does not.
            EXPECT_LT(s, 10.0) << provider;
            EXPECT_EQ(e.kind(), Error::Kind::Connect);
            EXPECT_NE(e.nativeNumber(), 0) << e.what();
            EXPECT_FALSE(e.sqlState().empty());
            EXPECT_FALSE(std::string(e.what()).empty());
            // A bracket here would mean that the driver's vendor prefixes had not been stripped.
            EXPECT_EQ(std::string(e.what()).find("["), std::string::npos) << e.what();
            // The records are searched as well as what(), since each carries a message of its own.
            for (const auto &r : e.records())
                EXPECT_EQ(r.message.find("Titok"), std::string::npos) << r.message;
            EXPECT_EQ(std::string(e.what()).find("Titok"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(conn.isOpen());
    }
}

TEST(Connection, OpenFailuresAreClear) {
    TempDir dir;
    struct Case {
        std::string text;
        Error::Kind kind;
    };
    // A missing database file is a failed connection, so opening must not create it. A missing
    // data source and an unsupported provider are usage errors, and the last case carries a
    // password to show that the message does not repeat it.
    const Case cases[] = {
        {"Provider=SQLite;Data Source=" + dir.file("missing.db"), Error::Kind::Connect},
        {"Provider=SQLite", Error::Kind::Usage},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb;Pwd=Titok", Error::Kind::Usage},
    };
    for (const Case &c : cases) {
        Connection conn;
        try {
            conn.open(c.text);
            ADD_FAILURE() << c.text;
        } catch (const Error &e) {
            EXPECT_EQ(e.kind(), c.kind) << c.text << ": " << e.what();
            // The number is the same for both kinds of failure, so only kind() tells them apart.
            EXPECT_EQ(e.number(), tez::errnum::kClientError);
            EXPECT_EQ(std::string(e.what()).find("Titok"), std::string::npos);
        }
    }
}

TEST(Error, PasswordsAreCutFromDriverMessages) {
    struct Case {
        const char *message, *password, *expected;
    };
    // The password may appear bare or as a quoted value. For a};b the message holds a}};b, which a
    // plain search for the password would miss, so the escaped forms must be recognised too. The
    // quotes or braces go with the value, an unclosed quote is cut to the end of the text, and an
    // empty password leaves the message unchanged.
    const Case cases[] = {
        {"Login failed for Titok123", "Titok123", "Login failed for ***"},
        {"bad string 'UID=sa;PWD=abc;Server=x'", "abc", "bad string 'UID=sa;PWD=***;Server=x'"},
        {"Password={a;b};x", "a;b", "Password=***;x"},
        {"Pwd={a}};b};x", "a};b", "Pwd=***;x"},
        {"PWD=\"a;b\";x", "a;b", "PWD=***;x"},
        {"pwd='a'';b';x", "a';b", "pwd=***;x"},
        {"pwd=\"a;b", "a;b", "pwd=***"},
        {"nothing to hide", "", "nothing to hide"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(detail::scrubPassword(c.message, c.password), c.expected) << c.message;
}
