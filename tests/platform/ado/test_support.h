// Fixtures of the client tests: a temporary folder, and the ODBC drivers registered in an
// odbcinst.ini that the test writes itself.
#pragma once

#include "platform/ado/ado.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace tez::ado::test {

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tezado-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string &name) const { return (path_ / name).string(); }
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Writes odbcinst.ini with the SQLite ODBC driver as "TezSQLite3" and FreeTDS as "FreeTDS"
// and points unixODBC at it. `trace` names a trace file to log every ODBC call to.
inline void registerOdbcDrivers(const TempDir &dir, const std::string &trace = {}) {
    ASSERT_TRUE(std::filesystem::exists(TEZ_SQLITE_ODBC_DRIVER))
        << "SQLite ODBC driver missing (package libsqliteodbc)";
    ASSERT_TRUE(std::filesystem::exists(TEZ_FREETDS_ODBC_DRIVER))
        << "FreeTDS ODBC driver missing (package tdsodbc)";
    std::ofstream ini(dir.file("odbcinst.ini"));
    if (!trace.empty()) ini << "[ODBC]\nTrace=Yes\nTraceFile=" << trace << "\n\n";
    ini << "[TezSQLite3]\nDriver=" << TEZ_SQLITE_ODBC_DRIVER << "\n\n"
        << "[FreeTDS]\nDriver=" << TEZ_FREETDS_ODBC_DRIVER << "\n";
    ini.close();
    ::setenv("ODBCSYSINI", dir.path().c_str(), 1);
    ::setenv("ODBCINSTINI", "odbcinst.ini", 1);
    ::setenv("ODBCINI", dir.file("odbc.ini").c_str(), 1);
}

enum class Via { Sqlite, Odbc };
inline const char *viaName(Via v) { return v == Via::Sqlite ? "Sqlite" : "Odbc"; }

// An empty database file reached through the native driver or through ODBC.
struct Database {
    TempDir dir;
    std::string file = dir.file("test.db");
    Connection conn;

    explicit Database(Via via) {
        {
            Connection create;
            OpenOptions o;
            o.createSqliteFile = true;
            create.open("Provider=SQLite;Data Source=" + file, o);
        }
        if (via == Via::Sqlite) {
            conn.open("Provider=SQLite;Data Source=" + file);
        } else {
            registerOdbcDrivers(dir);
            conn.open("Driver=TezSQLite3;Database=" + file);
        }
        EXPECT_EQ(conn.driverKind(), via == Via::Sqlite ? DriverKind::Sqlite : DriverKind::Odbc);
    }
};

// Runs fn in a child process and gives what it wrote, or nullopt when it had not finished
// after `seconds` (the child is then killed): a hang ends the test with an error.
inline std::optional<std::string> runBounded(int seconds, const std::function<std::string()> &fn) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const std::string out = fn();
        (void)!::write(fds[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    bool done = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              end - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, int(left)) <= 0) continue;
        char buf[512];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) done = true;
        else out.append(buf, size_t(n));
    }
    ::close(fds[0]);
    if (!done) ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    if (!done) return std::nullopt;
    return out;
}

} // namespace tez::ado::test
