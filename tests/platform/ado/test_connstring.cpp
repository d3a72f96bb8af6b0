#include "test_support.h"

#include "platform/ado/driver.h"
#include "platform/value/errnums.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <functional>
#include <netinet/in.h>
#include <optional>
#include <sstream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>

using namespace tez::ado;
using namespace tez::ado::test;

TEST(ConnectionString, ParsesKeysAnyCaseAndQuotedValues) {
    struct Case {
        const char *text, *key, *value;
    };
    // Values are trimmed unless quoted, and braces or quotes protect ";" and "=". Inside them a
    // doubled closing sign stands for one, so {a;b=c}}d} is read as a;b=c}d. Empty parts between
    // semicolons are skipped.
    const Case cases[] = {
        {"Provider=SQLite;Data Source=/tmp/a b.db", "data source", "/tmp/a b.db"},
        {"PROVIDER = SQLNCLI ; data source = host,1433 ;", "Data Source", "host,1433"},
        {"Uid=sa;Pwd={a;b=c}}d};Initial Catalog=tezdesk", "PWD", "a;b=c}d"},
        {"Pwd={};Uid=x", "pwd", ""},
        {"Password=\"x\"\"y;z\";Uid=sa", "password", "x\"y;z"},
        {"Password='it''s;=';Uid=sa", "Password", "it's;="},
        {";;Data Source=srv\\inst,1444;;", "Data Source", "srv\\inst,1444"},
        {"Workstation ID=GEP # anna", "workstation id", "GEP # anna"},
    };
    for (const Case &c : cases) {
        const auto cs = ConnectionString::parse(c.text);
        // The "<absent>" text keeps a missing key apart from an empty value: "Pwd={}" must give an
        // empty password, not none.
        EXPECT_EQ(cs.get(c.key).value_or("<absent>"), c.value) << c.text;
    }
    EXPECT_FALSE(ConnectionString::parse("Uid=sa").get("Pwd"));
}

TEST(ConnectionString, MalformedTextsFailWithoutShowingValues) {
    // A key given twice, synonyms counting as one key: which value a reader takes is never
    // left to chance (the password used is the one stored protected).
    const char *cases[] = {"Provider=SQLite;secretjunk", "Pwd={secretjunk", "Pwd={secret}junk;Uid=a",
                           "=secretjunk", "Pwd=secret1;Pwd=secret2", "Uid=secretA;uid=secretB",
                           "Password=secret1;Uid=sa;PWD=secret2", "Pwd={secret;x};password=secret",
                           "User ID=secretA;Uid=secretB", "User=secretA;UID=secretB",
                           "Data Source=secret1;Server=secret2", "Addr=secret1;Address=secret2",
                           "Initial Catalog=secret1;Database=secret2",
                           "Connect Timeout=1;Connection Timeout=secret",
                           "Provider=SQLNCLI;Workstation ID=secret;workstation id=secret"};
    for (const char *text : cases) {
        try {
            ConnectionString::parse(text);
            ADD_FAILURE() << text << " parsed";
        } catch (const Error &e) {
            EXPECT_EQ(e.kind(), Error::Kind::Usage) << text;
            // Each text carries the word "secret" in the part that must stay hidden, so finding it
            // in the message means that a value was shown.
            EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
        }
    }
}

TEST(ConnectionString, BuildsWhatItParsesBack) {
    ConnectionString cs;
    // These values need care when written: one holds the separators and both braces, one has outer
    // blanks that plain parsing would trim, and one begins with a quote.
    const std::pair<const char *, const char *> values[] = {
        {"Provider", "SQLNCLI"}, {"Pwd", "p;w=x}y{z"}, {"Uid", " padded "},
        {"Data Source", "host,1433"}, {"Application Name", "\"quoted"}};
    for (auto [k, v] : values) cs.set(k, v);
    const auto back = ConnectionString::parse(cs.toString());
    for (auto [k, v] : values) EXPECT_EQ(back.get(k).value_or("<absent>"), v) << k;
    // The redacted form keeps the key and puts *** in place of the password, so it can be shown or
    // logged.
    EXPECT_EQ(cs.redacted().find("p;w"), std::string::npos);
    EXPECT_NE(cs.redacted().find("Pwd=***"), std::string::npos);
    cs.set("PWD", "new");  // replaces in place, keeps the key's spelling
    // Items keep the order in which they were first set. Pwd was second, so it is still at index
    // 1, with its first spelling and the new value.
    EXPECT_EQ(cs.items()[1], (std::pair<std::string, std::string>("Pwd", "new")));
}

TEST(ConnectionString, ComposesTheOdbcStringPerDriver) {
    // One ADO string is translated for two drivers that want different keys, so the cases below
    // differ only in the driver.
    const std::string ado =
        "Provider=SQLNCLI;Uid=sa;Pwd={p;w};Initial Catalog=tezdesk;Data Source=10.0.0.5,1433;"
        "Encrypt=yes;Application Name=tezdesk 1.0.0;Workstation ID=GEP # anna";
    struct Case {
        const char *driver, *expected;
    };
    const Case cases[] = {
        {"FreeTDS",
         "Driver={FreeTDS};Server=10.0.0.5;Port=1433;Database=tezdesk;UID=sa;PWD={p;w};"
         "Encryption=require;APP=tezdesk 1.0.0;ClientCharset=UTF-8;WSID=GEP # anna;"
         "TDS_Version=7.4"},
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
              "Driver={FreeTDS};Server=db1;UID=u;PWD=p;ClientCharset=UTF-8;TDS_Version=7.4");
}

// FreeTDS always names its protocol version: the string's own, else the one the caller is
// told (a setting), else 7.4. Microsoft's drivers take none.
TEST(ConnectionString, FreeTdsStringsNameTheProtocolVersion) {
    struct Case {
        const char *ado, *driver, *told, *expected;  // expected: "" for no TDS_Version
    };
    // The second row shows that FreeTDS is also recognised by its library's path and that an empty
    // setting falls back to 7.4. The fifth shows the string's own version winning, with its key in
    // any case and its blanks trimmed.
    const Case cases[] = {
        {"Data Source=db1", "FreeTDS", kDefaultTdsVersion, "7.4"},
        {"Data Source=db1", "/usr/lib/odbc/libtdsodbc.so", "", "7.4"},
        {"Data Source=db1", "FreeTDS", "7.2", "7.2"},
        {"Data Source=db1;TDS_Version=7.3", "FreeTDS", "7.2", "7.3"},
        {"Data Source=db1;tds_version= 8.0 ", "FreeTDS", kDefaultTdsVersion, "8.0"},
        {"Data Source=db1;TDS_Version=7.3", "ODBC Driver 18 for SQL Server", "7.2", ""},
    };
    for (const Case &c : cases) {
        const std::string odbc = composeOdbcString(ConnectionString::parse(c.ado), c.driver, c.told);
        // The result is parsed again instead of searched as text, so the check does not depend on
        // where the key stands.
        const auto got = ConnectionString::parse(odbc).get("TDS_Version");
        EXPECT_EQ(got.value_or(""), c.expected) << c.ado << " / " << c.driver << ": " << odbc;
    }
}

// FreeTDS does not read "}}" inside {...} back as "}": a password holding "}" would reach the
// server altered, or end its value early and add keys of its own. For FreeTDS it is refused
// before anything is sent, without showing it; Microsoft's drivers keep the "}}" escape.
TEST(ConnectionString, FreeTdsRefusesValuesHoldingAClosingBrace) {
    struct Case {
        const char *uid, *pwd, *refusedKey;  // refusedKey: nullptr when accepted
    };
    // Only the closing brace is a problem. The last row holds "{", ";" and "=" and is accepted,
    // because braces around the value are enough to protect those.
    const Case cases[] = {
        {"sa", "x};Server=evil;Port=1;A={", "PWD"},
        {"sa", "ab}cd", "PWD"},
        {"sa}", "plain", "UID"},
        {"sa", "a{b;c=d", nullptr},
    };
    for (const Case &c : cases) {
        ConnectionString cs;
        cs.set("Uid", c.uid);
        cs.set("Pwd", c.pwd);
        cs.set("Data Source", "db1,1433");
        // The trace uses the redacted form, so a failing case does not print its password.
        SCOPED_TRACE(cs.redacted());
        try {
            const std::string odbc = composeOdbcString(cs, "FreeTDS");
            // Getting this far means that the string was composed, which is right only for the row
            // with no refused key.
            EXPECT_EQ(c.refusedKey, nullptr) << odbc;
            const auto back = ConnectionString::parse(odbc);
            EXPECT_EQ(back.get("PWD").value_or(""), c.pwd);
            EXPECT_EQ(back.get("Server").value_or(""), "db1");
        } catch (const Error &e) {
            ASSERT_NE(c.refusedKey, nullptr) << e.what();
            EXPECT_EQ(e.kind(), Error::Kind::Usage);
            const std::string what = e.what();
            EXPECT_NE(what.find("user name or password"), std::string::npos) << what;
            EXPECT_NE(what.find("FreeTDS"), std::string::npos) << what;
            // The message names the kind of value and the driver, but the password itself must not
            // be in it.
            EXPECT_EQ(what.find(c.pwd), std::string::npos) << what;
        }
        // Microsoft's driver reads the escape back whole: the same keys, the same values.
        const auto ms = ConnectionString::parse(composeOdbcString(cs, "ODBC Driver 18 for SQL Server"));
        EXPECT_EQ(ms.get("PWD").value_or(""), c.pwd);
        EXPECT_EQ(ms.get("UID").value_or(""), c.uid);
        EXPECT_EQ(ms.get("Server").value_or(""), "db1,1433");
        // Exactly Driver, Server, UID and PWD. A fifth key would mean that part of the password
        // was read as a key of its own.
        EXPECT_EQ(ms.items().size(), 4u);
    }
    // Nothing reaches the driver: the refusal comes before the connect.
    TempDir dir;
    registerOdbcDrivers(dir);
    Connection conn;
    OpenOptions o;
    o.odbcDriver = "FreeTDS";
    try {
        // The braces parse to the password "x};Server=evil", which FreeTDS could not be given
        // whole.
        conn.open("Provider=SQLNCLI;Uid=sa;Pwd={x}};Server=evil};Data Source=127.0.0.1,1", o);
        ADD_FAILURE() << "connected";
    } catch (const Error &e) {
        EXPECT_EQ(e.kind(), Error::Kind::Usage) << e.what();
        // An error that comes from the driver carries an SQL state. The empty one shows that the
        // refusal was made before the driver was asked.
        EXPECT_TRUE(e.sqlState().empty()) << e.what();
    }
}

// The parts as the parser reads them, with the place of each value as written, so that a
// password can be replaced in the text without touching anything else.
TEST(ConnectionString, ScansPartsWithTheirValuesPlaces) {
    struct Case {
        const char *text;
        std::vector<std::pair<std::string, std::string>> parts;  // key, value as written
    };
    const Case cases[] = {
        {"A=1;B=2", {{"A", "1"}, {"B", "2"}}},
        {" A = x y ; B=;C= {p;q}}} ", {{"A", "x y"}, {"B", ""}, {"C", "{p;q}}}"}}},
        {"Uid={x;Pwd=y};Pwd=t", {{"Uid", "{x;Pwd=y}"}, {"Pwd", "t"}}},
        {"Pwd='a''b';pwd=\"c\"", {{"Pwd", "'a''b'"}, {"pwd", "\"c\""}}},  // twice: both given
        {"K=\xC5\x91\xC5\xB1", {{"K", "\xC5\x91\xC5\xB1"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        const auto parts = scanConnectionString(text);
        ASSERT_EQ(parts.size(), c.parts.size());
        for (std::size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].key, c.parts[i].first);
            EXPECT_EQ(text.substr(parts[i].valueBegin, parts[i].valueEnd - parts[i].valueBegin),
                      c.parts[i].second);
        }
    }
    EXPECT_EQ(scanConnectionString("C={p;q}}}")[0].value, "p;q}");
    EXPECT_EQ(canonicalConnectionKey(" Password "), "pwd");
    EXPECT_EQ(canonicalConnectionKey("Server"), "data source");
    EXPECT_THROW(scanConnectionString("A=1;B"), Error);
}

TEST(ConnectionString, RecognisesTheProviders) {
    // Case, outer blanks, a version number and a ".1" ending do not matter.
    for (const char *p : {"SQLNCLI", "sqlncli11", "MSOLEDBSQL", "SQLOLEDB", "SQLOLEDB.1", " SQLNCLI11.1 "})
        EXPECT_TRUE(isSqlServerProvider(p)) << p;
    // Starting with a known name is not enough: SQLNCLIX is refused because letters follow it, not
    // a version.
    for (const char *p : {"SQLite", "MSDASQL", "Microsoft.Jet.OLEDB.4.0", "SQLNCLIX", ""})
        EXPECT_FALSE(isSqlServerProvider(p)) << p;
    EXPECT_TRUE(isSqliteProvider("sqlite"));
}

TEST(Error, StripsVendorPrefixes) {
    // Only bracketed parts at the very start are removed, however many there are, and a trailing
    // line break goes too. Brackets later in the text belong to the message and stay.
    EXPECT_EQ(stripVendorPrefixes("[unixODBC][FreeTDS][SQL Server]Login failed for user 'sa'."),
              "Login failed for user 'sa'.");
    EXPECT_EQ(stripVendorPrefixes("[Microsoft][ODBC Driver 17 for SQL Server]Query timeout expired\n"),
              "Query timeout expired");
    EXPECT_EQ(stripVendorPrefixes("plain [not a prefix]"), "plain [not a prefix]");
}

namespace {

// A port on 127.0.0.1 that nothing listens on.
int closedPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which asks the system for a free one. The number
    // must be read back before the socket is closed; after that nothing listens on it.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// A listening socket on 127.0.0.1 at a free port, which `port` gets.
int listenOnLoopback(int &port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::listen(fd, 16);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

// A listener on 127.0.0.1 that lets clients connect (the system completes the handshake)
// and never says a word: a server that hangs.
class SilentServer {
public:
    SilentServer() { fd_ = listenOnLoopback(port_); }
    ~SilentServer() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace

// A server that accepts the connection and never answers: FreeTDS's connect gives up with a
// time-out error once the login time-out has passed, for the strings the client composes
// and for a FreeTDS string of the caller's own.
TEST(Connection, SilentServerEndsInATimeOutWithinTheLoginTimeOut) {
    TempDir dir;
    registerOdbcDrivers(dir);
    SilentServer server;
    // With 2 seconds for the login, the child is killed after 12, and the measured time must stay
    // under 7.
    constexpr int kLoginTimeout = 2;
    const std::string address = "127.0.0.1," + std::to_string(server.port());
    const std::string strings[] = {
        "Provider=SQLNCLI;Uid=sa;Pwd=x;Initial Catalog=tezdesk;Data Source=" + address,
        "Driver={FreeTDS};Server=127.0.0.1;Port=" + std::to_string(server.port()) +
            ";UID=sa;PWD=x;",
    };
    for (const std::string &text : strings) {
        SCOPED_TRACE(text);
        // The child reports its outcome as text and the parent does the checking, because a
        // failure recorded in the child process would be lost with it.
        const auto got = runBounded(kLoginTimeout + 10, [&] {
            Connection conn;
            OpenOptions o;
            o.odbcDriver = "FreeTDS";
            o.loginTimeoutSeconds = kLoginTimeout;
            const auto t0 = std::chrono::steady_clock::now();
            try {
                conn.open(text, o);
                return std::string("connected");
            } catch (const Error &e) {
                const double s =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                return std::string(e.kind() == Error::Kind::Connect ? "connect" : "other") + " " +
                       e.sqlState() + " " + std::to_string(s) + " " + e.what();
            }
        });
        ASSERT_TRUE(got.has_value()) << "the connect still waited after " << kLoginTimeout + 10
                                     << " s";
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the report begins with these words.
        EXPECT_EQ(got->rfind("connect HYT00 ", 0), 0u) << *got;  // the time-out's state
        std::istringstream in(*got);
        // Only the first three words are read back: the kind, the state and the seconds. The
        // message after them may hold blanks.
        std::string kind, state;
        double seconds = 0;
        in >> kind >> state >> seconds;
        EXPECT_LT(seconds, kLoginTimeout + 5.0) << *got;
    }
}

namespace {

// A listener on 127.0.0.1 that speaks enough of SQL Server's login exchange to read what a
// client logs in with: it answers the client's pre-login with "no encryption", reads the
// login packet, decodes its user name and password (UTF-16, the password with the
// protocol's nibble swap and mask undone) and hangs up. One client, then it is done.
class TdsLoginListener {
public:
    TdsLoginListener() {
        fd_ = listenOnLoopback(port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~TdsLoginListener() {
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    // What the login packet held; call after the client's attempt has ended.
    struct Login {
        bool seen = false;
        std::string user, password;
    };
    Login login() {
        if (thread_.joinable()) thread_.join();
        return login_;
    }

private:
    // Reads one packet (its 8-byte header and payload); false on a timeout or a hang-up.
    static bool readPacket(int s, unsigned char &type, std::string &payload) {
        auto readAll = [s](char *p, size_t n) {
            while (n > 0) {
                pollfd w{s, POLLIN, 0};
                if (::poll(&w, 1, 10000) <= 0) return false;
                const ssize_t got = ::read(s, p, n);
                if (got <= 0) return false;
                p += got, n -= size_t(got);
            }
            return true;
        };
        char header[8];
        if (!readAll(header, 8)) return false;
        type = static_cast<unsigned char>(header[0]);
        const size_t length = (size_t(static_cast<unsigned char>(header[2])) << 8) |
                              static_cast<unsigned char>(header[3]);
        if (length < 8) return false;
        payload.assign(length - 8, '\0');
        return readAll(payload.data(), payload.size());
    }

    // The UTF-16LE text of `chars` characters at `offset` of the login record, as UTF-8;
    // `masked` undoes the password's mask (each byte XOR 0xA5, then its nibbles swapped).
    static std::string textAt(const std::string &rec, size_t offset, size_t chars, bool masked) {
        std::u16string u;
        for (size_t i = 0; i < chars && offset + 2 * i + 1 < rec.size(); ++i) {
            unsigned char lo = static_cast<unsigned char>(rec[offset + 2 * i]);
            unsigned char hi = static_cast<unsigned char>(rec[offset + 2 * i + 1]);
            if (masked) {
                auto unmask = [](unsigned char b) {
                    b ^= 0xA5;
                    return static_cast<unsigned char>((b << 4) | (b >> 4));
                };
                lo = unmask(lo), hi = unmask(hi);
            }
            u.push_back(static_cast<char16_t>(lo | (hi << 8)));
        }
        return tez::ado::detail::utf16ToUtf8(u);
    }

    void serve() {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 15000) <= 0) return;
        const int s = ::accept(fd_, nullptr, nullptr);
        if (s < 0) return;
        unsigned char type = 0;
        std::string payload;
        if (readPacket(s, type, payload) && type == 0x12) {
            // Pre-login answer: VERSION (6 bytes) and ENCRYPTION = not supported.
            const unsigned char body[] = {0x00, 0x00, 0x0B, 0x00, 0x06, 0x01, 0x00, 0x11, 0x00,
                                          0x01, 0xFF, 0x0C, 0x00, 0x07, 0xD0, 0x00, 0x00, 0x02};
            std::string reply = {char(0x04), char(0x01), char(0x00), char(8 + sizeof body),
                                 char(0x00), char(0x00), char(0x01), char(0x00)};
            reply.append(reinterpret_cast<const char *>(body), sizeof body);
            (void)!::write(s, reply.data(), reply.size());
            if (!readPacket(s, type, payload)) type = 0;
        }
        if (type == 0x10 && payload.size() >= 36 + 12) {
            auto u16 = [&](size_t at) {
                return size_t(static_cast<unsigned char>(payload[at])) |
                       (size_t(static_cast<unsigned char>(payload[at + 1])) << 8);
            };
            // After the 36-byte fixed part: host name, user name, password (offset, length).
            login_.user = textAt(payload, u16(40), u16(42), false);
            login_.password = textAt(payload, u16(44), u16(46), true);
            login_.seen = true;
        }
        ::close(s);
    }

    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    Login login_;
};

} // namespace

// A user name and password reach the server exactly as typed, accents and connection-string
// punctuation included: the driver gets the connection string through the wide call.
TEST(Connection, UserNameAndPasswordReachTheServerIntact) {
    TempDir dir;
    registerOdbcDrivers(dir);
    struct Case {
        const char *user, *password;
    };
    const Case cases[] = {
        {"Árvíztűrő", "á;é=ő{"},
        {"á;é=ő{", "Árvíztűrő"},
        {"operator", "Titok123"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.user);
        TdsLoginListener server;
        ConnectionString cs;
        cs.set("Provider", "SQLNCLI");
        cs.set("Uid", k.user);
        cs.set("Pwd", k.password);
        cs.set("Initial Catalog", "tezdesk");
        cs.set("Data Source", "127.0.0.1," + std::to_string(server.port()));
        Connection conn;
        OpenOptions o;
        o.odbcDriver = "FreeTDS";
        o.loginTimeoutSeconds = 5;
        EXPECT_THROW(conn.open(cs.toString(), o), Error);  // the listener hangs up
        const auto got = server.login();
        ASSERT_TRUE(got.seen) << "no login packet arrived";
        EXPECT_EQ(got.user, k.user);
        EXPECT_EQ(got.password, k.password);
    }
}

// Each SQL Server provider goes through ODBC (FreeTDS here); a closed port fails at once
// with the driver's number and text, and the password appears nowhere.
TEST(Connection, ClosedPortFailsFastWithNumberAndTextButNoPassword) {
    TempDir dir;
    registerOdbcDrivers(dir);
    // The password holds ";", "=" and "{", so it must be quoted on the way. It has no "}", which
    // FreeTDS would refuse before connecting.
    const std::string password = "Titok;={jelszo";
    for (const char *provider : {"SQLNCLI", "SQLNCLI11", "MSOLEDBSQL", "SQLOLEDB"}) {
        ConnectionString cs;
        cs.set("Provider", provider);
        cs.set("Uid", "sa");
        cs.set("Pwd", password);
        cs.set("Initial Catalog", "tezdesk");
        // A fresh port is taken for each provider just before it is used, which keeps the time
        // short in which another program could claim it.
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
            EXPECT_LT(s, 10.0) << provider;
            EXPECT_EQ(e.kind(), Error::Kind::Connect);
            // A number from the driver, and the state below, show that the attempt really reached
            // it and was not turned down beforehand.
            EXPECT_NE(e.nativeNumber(), 0) << e.what();
            EXPECT_FALSE(e.sqlState().empty());
            EXPECT_FALSE(std::string(e.what()).empty());
            EXPECT_EQ(std::string(e.what()).find("["), std::string::npos) << e.what();
            // The single records are checked as well as the combined text, since a caller can read
            // and log either.
            for (const auto &r : e.records())
                EXPECT_EQ(r.message.find("Titok"), std::string::npos) << r.message;
            EXPECT_EQ(std::string(e.what()).find("Titok"), std::string::npos) << e.what();
        }
        // A failed open leaves the connection closed, not half open.
        EXPECT_FALSE(conn.isOpen());
    }
}

TEST(Connection, OpenFailuresAreClear) {
    TempDir dir;
    struct Case {
        std::string text;
        Error::Kind kind;
    };
    // A missing file is a connect error, because nothing asked for it to be created. A string
    // without a data source, or with an unsupported provider, is a usage error.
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
            // Failures found on this side carry the client's own error number, which tells them
            // from a server's.
            EXPECT_EQ(e.number(), tez::errnum::kClientError);
            EXPECT_EQ(std::string(e.what()).find("Titok"), std::string::npos);
        }
    }
}

TEST(Error, PasswordsAreCutFromDriverMessages) {
    struct Case {
        const char *message, *password, *expected;
    };
    // The password is cut wherever it stands as plain text, and also after its key in any quoting.
    // In "Pwd={a}};b}" the written form differs from the password "a};b", so a plain search would
    // miss it. A quote that is never closed is cut to the end of the message, and an empty
    // password changes nothing.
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
