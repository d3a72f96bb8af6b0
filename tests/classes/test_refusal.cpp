// The database's usual refusals of a write, as SQLite and SQL Server word them, told in
// Hungarian with the table and the column (or the constraint) and what to do.
#include "classes/refusal.h"

#include <gtest/gtest.h>

using namespace tez;

namespace {

// Feeds raw error texts of the two database servers to refusalText and checks the Hungarian
// sentence that comes back. The first test runs a table of recognised refusals (duplicate, empty,
// check, foreign key, lock) through one loop and looks at the start, the named place and the end
// of each answer. The second covers the opposite path, where a text that is not recognised passes
// through unchanged. The tests share no state, so they can run in any order.
TEST(Refusal, TheUsualRefusalsOfBothServersNameTheirTableAndColumn) {
    // The rows are filled by position, so a new member or a changed order here means changing each
    // row below.
    const struct {
        const char *server;
        const char *table;    // the table the program wrote, when the server names none
        const char *starts;   // the sentence's first words
        // Both brackets are part of the expected text: "(tábla: TITEMTABLE)" would not match an
        // answer that added a column after the table.
        const char *names;    // the place it names
    } cases[] = {
        {"UNIQUE constraint failed: TACCOUNT.szUserID", "", "Ez az érték már foglalt",
         "(tábla: TACCOUNT, oszlop: szUserID)"},
        {"UNIQUE constraint failed: TPETTABLE.dwUserID, TPETTABLE.wPetID", "", "Ez az érték már foglalt",
         "(tábla: TPETTABLE, oszlop: dwUserID, wPetID)"},
        {"[SQLite]UNIQUE constraint failed: TACCOUNT.szUserID (19)", "", "Ez az érték már foglalt",
         "(tábla: TACCOUNT, oszlop: szUserID)"},
        {"NOT NULL constraint failed: TMACHINE.szNAME", "", "Egy kötelező mező üresen maradt",
         "(tábla: TMACHINE, oszlop: szNAME)"},
        {"CHECK constraint failed: bCheck >= 0", "TACCOUNT", "Az érték nem felel meg",
         "(tábla: TACCOUNT, megszorítás: bCheck >= 0)"},
        {"FOREIGN KEY constraint failed", "TITEMTABLE", "A sor egy másik tábla sorához kötődik",
         "(tábla: TITEMTABLE)"},
        {"database is locked", "TMACHINE", "A rekordot most egy másik munkaállomás",
         "(tábla: TMACHINE)"},
        {"database table is locked: TMACHINE", "", "A rekordot most egy másik munkaállomás",
         "(tábla: TMACHINE)"},
        {"[Microsoft][ODBC Driver 18 for SQL Server][SQL Server]Violation of UNIQUE KEY constraint "
         "'UQ_TACCOUNT'. Cannot insert duplicate key in object 'dbo.TACCOUNT'. The duplicate key "
         "value is (foglalt).",
         "", "Ez az érték már foglalt", "(tábla: TACCOUNT, megszorítás: UQ_TACCOUNT)"},
        {"Cannot insert duplicate key row in object 'dbo.TACCOUNT' with unique index "
         "'IX_szUserID'. The duplicate key value is (x).",
         "", "Ez az érték már foglalt", "(tábla: TACCOUNT, megszorítás: IX_szUserID)"},
        {"Cannot insert the value NULL into column 'szNAME', table 'TGlobal.dbo.TMACHINE'; column "
         "does not allow nulls. UPDATE fails.",
         "", "Egy kötelező mező üresen maradt", "(tábla: TMACHINE, oszlop: szNAME)"},
        {"The UPDATE statement conflicted with the CHECK constraint \"CK_bCheck\". The conflict "
         "occurred in database \"TGlobal\", table \"dbo.TACCOUNT\", column 'bCheck'.",
         "", "Az érték nem felel meg", "(tábla: TACCOUNT, oszlop: bCheck)"},
        {"The INSERT statement conflicted with the FOREIGN KEY constraint \"FK_item_char\". The "
         "conflict occurred in database \"TGame\", table \"dbo.TCHARTABLE\", column 'dwCharID'.",
         "TITEMTABLE", "A sor egy másik tábla sorához kötődik", "(tábla: TCHARTABLE, oszlop: dwCharID)"},
        {"The DELETE statement conflicted with the REFERENCE constraint \"FK_item_char\". The "
         "conflict occurred in database \"TGame\", table \"dbo.TITEMTABLE\", column 'dwCharID'.",
         "", "A sor egy másik tábla sorához kötődik", "(tábla: TITEMTABLE, oszlop: dwCharID)"},
        {"Lock request time out period exceeded.", "TACCOUNT", "A rekordot most egy másik munkaállomás",
         "(tábla: TACCOUNT)"},
        {"[FreeTDS][SQL Server]Query timeout expired", "", "A rekordot most egy másik munkaállomás",
         "(tábla: ismeretlen)"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.server);
        const QString server = QString::fromUtf8(k.server);
        // The table passed in is a fallback. In the FK_item_char INSERT row it is TITEMTABLE, yet
        // TCHARTABLE is expected because the server's text names that one. With neither, as in the
        // FreeTDS time-out row, the place reads "ismeretlen". Database and schema are dropped from
        // a name: 'TGlobal.dbo.TMACHINE' gives TMACHINE.
        const QString told = refusalText(server, QString::fromUtf8(k.table));
        EXPECT_TRUE(told.startsWith(QString::fromUtf8(k.starts))) << told.toStdString();
        EXPECT_TRUE(told.contains(QString::fromUtf8(k.names))) << told.toStdString();
        // A carriage return separates the sentence from the server's text, which must follow
        // whole, with driver prefixes such as "[SQLite]" and the trailing "(19)" still in it.
        EXPECT_TRUE(told.endsWith(QStringLiteral("\r") + server)) << "the server's own text after it";
    }
}

TEST(Refusal, AnyOtherTextComesBackAsItWas) {
    // The list mixes an empty text, sentences already in Hungarian and a server error outside the
    // handled kinds.
    for (const char *text : {"", "A hosszú érték nem fér el: szNAME", "no such table: TNINCS",
                             "A sor időközben eltűnt"})
        EXPECT_EQ(refusalText(QString::fromUtf8(text), QStringLiteral("TMACHINE")), QString::fromUtf8(text));
}

} // namespace
