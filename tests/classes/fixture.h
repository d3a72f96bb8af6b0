// Small SQLite databases for the data layer's tests: the tool database, TGlobal and TGame made
// from the catalogue (a table's identity key as INTEGER PRIMARY KEY, other keys not unique),
// opened on the three connections of the globals, with the scripted ui port, an error handler
// that records and carries on, and a quit seam that only counts.
#pragma once

#include "classes/catables.h"
#include "classes/catalog.h"
#include "classes/errors.h"
#include "classes/globals.h"
#include "classes/tgame_tables.h"
#include "classes/tglobal_tables.h"
#include "embedded/schema.h"
#include "platform/ado/connection.h"
#include "platform/cursor/cursor.h"
#include "platform/cursor/registry.h"
#include "support/scriptedport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tez::testing {

// CREATE TABLE of a catalogue table: an identity key (a key the table supplies) is the
// integer primary key; the other columns that are never written default to 0.
inline std::string tableDdl(const catalog::TableInfo &t) {
    std::string sql = "CREATE TABLE " + std::string(t.name) + " (";
    const auto &cols = t.columns();
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (i) sql += ", ";
        sql += cols[i].name + " ";
        if (i == 0 && !t.isWritten(cols[i].name))
            sql += "INTEGER PRIMARY KEY";
        else {
            sql += embedded::sqlType(cols[i]);
            if (!t.isWritten(cols[i].name)) sql += " DEFAULT 0";
        }
    }
    return sql + ")";
}

inline void createTables(ado::Connection &conn, catalog::Database db) {
    ado::Transaction unit(conn);
    for (const catalog::TableInfo *t : catalog::tablesOf(db)) conn.execute(tableDdl(*t));
    unit.commit();
}

class DataLayer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        resetGlobals();
        ado::OpenOptions create;
        create.createSqliteFile = true;
        openDb(*globals().poconn, "tezdesk.db", catalog::Database::Tool, create);
        openDb(*globals().poconntglobal, "tglobal.db", catalog::Database::TGlobal, create);
        openDb(*globals().poconntgame, "tgame.db", catalog::Database::TGame, create);
        createTableManagers();
        setErrorHandler([this](const ErrorInfo &e) {
            errors.push_back(e);
            return Reaction::CarryOn;
        });
        setQuitHandler([this] { ++quits; });
    }
    void TearDown() override {
        resetGlobals();
        setErrorHandler({});
        setQuitHandler({});
    }

    void openDb(ado::Connection &conn, const char *file, catalog::Database db,
                const ado::OpenOptions &o) {
        conn.open("Provider=SQLite;Data Source=" + dir.filePath(file).toStdString(), o);
        // Throw-away files: no waiting for the disk.
        conn.execute("PRAGMA synchronous = OFF");
        conn.execute("PRAGMA journal_mode = MEMORY");
        createTables(conn, db);
    }

    ado::Connection &tool() { return *globals().poconn; }
    ado::Connection &tgame() { return *globals().poconntgame; }
    ado::Connection &tglobal() { return *globals().poconntglobal; }
    catables &ca() { return *globals().catables; }
    tglobal_tables &glob() { return *globals().catglobal_tables; }
    tgame_tables &game() { return *globals().catgame_tables; }
    cursor::Cursor *cur(const char *name) { return cursors().find(name); }

    std::vector<ui::ScriptedPort::Said> messages() const { return port.messages(); }

    QTemporaryDir dir;
    ui::ScriptedPort port;
    ui::PortScope scope{port};
    std::vector<ErrorInfo> errors;
    int quits = 0;
};

} // namespace tez::testing
