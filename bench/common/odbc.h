// A bare ODBC statement for the baselines: connected, a select run, released at the end.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace benchodbc {

// Allocates environment, connection and statement in that order, because each handle comes from
// the one before, and the destructor releases them in reverse. Construction either leaves an
// executed select in st or ends the process, so bareOdbc can bind and fetch without checking for a
// failed setup.
struct Select {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT st = SQL_NULL_HSTMT;

    Select(const std::string &connection, const std::string &sql) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        // The driver manager needs the ODBC version declared before it will allocate a connection
        // from this environment.
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR *)connection.c_str(), SQL_NTS,
                                            nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)) ||
            !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st)) ||
            !SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR *)sql.c_str(), SQL_NTS))) {
            std::fprintf(stderr, "the bare ODBC select failed\n");
            std::exit(1);
        }
    }
    ~Select() {
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    // Not copyable: a second owner would free the same three handles again.
    Select(const Select &) = delete;
    Select &operator=(const Select &) = delete;
};

} // namespace benchodbc
