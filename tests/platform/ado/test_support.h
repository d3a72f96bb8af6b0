// Fixtures of the client tests: a temporary folder, and the ODBC drivers registered in an
// odbcinst.ini that the test writes itself.
#pragma once

#include "platform/ado/ado.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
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

} // namespace tez::ado::test
