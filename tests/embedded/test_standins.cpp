/*
 * Runs the local versions of the game server's stored procedures on SQLite copies of the demo
 * databases and reads the tables back to see what each call stored. A test opens the catalogue
 * that holds its procedure, calls it by EXEC text or as a stored-procedure command, and compares
 * the rows with those found before. Refused input must surface as ado::Error, and the writing
 * procedures are then checked for leftover rows. Times expected in the results come from the
 * fixture's fixed clock, not from the machine's.
 */
#include "fixture.h"

#include "classes/game_statements.h"
#include "embedded/samples.h"
#include "embedded/schema.h"
#include "embedded/standins.h"

#include <set>

using namespace tez;
using namespace tez::embedded;
using fixture::count;
using fixture::open;

namespace {

// GoogleTest builds a new fixture object for each test, so every test gets its own DemoCopy. That
// is what lets tests delete all items, drop an index or rename characters without disturbing one
// another.
class StandIns : public ::testing::Test {
protected:
    fixture::DemoCopy demo;
    const DemoFiles &files() const { return demo.files(); }
};

// The suspension as the game accounts screen sends it, positional values bound to "?".
std::vector<Cell> blockArgs(Cell userId, Cell start = Cell("2024-03-15 14:30"),
                            Cell operation = Cell("I")) {
    // Only the position tells the procedure what a value means, so the order and the number,
    // fourteen, must stay. Counted from 0, the operation is at 1, the user id at 3, the start time
    // at 8, the comment at 12 and the game master's id at 13.
    return {Cell("127.0.0.1"), operation, Cell(0), userId, Cell(1), Cell(0), Cell(0), Cell(""),
            start, Cell(1), Cell(0), Cell(0), Cell("Csúnya beszéd"), Cell("GM")};
}

std::string execText(const char *name, size_t args) {
    std::string sql = std::string("EXEC ") + name;
    // The first placeholder follows a blank, the later ones a comma: for 3 arguments the text ends
    // in " ?, ?, ?", for 0 it stays "EXEC name".
    for (size_t i = 0; i < args; ++i) sql += i ? ", ?" : " ?";
    return sql;
}

} // namespace

TEST_F(StandIns, LoginToRecordsTheSixTypedParametersAsTheLoginReportSendsThem) {
    auto conn = open(files(), Catalog::Tool);
    // Each call builds its own command, so the two reports differ in @aktiv alone.
    const auto call = [&](bool active) {
        ado::Command cmd(*conn, "dbo.LoginTo", ado::CommandType::StoredProcedure);
        cmd.addParameter("@gep_nev", ado::ParamType::VarChar, 64, Cell("GEP9 # bela"));
        cmd.addParameter("@verzio", ado::ParamType::VarChar, 10, Cell("1.0.0"));
        cmd.addParameter("@alk_kod", ado::ParamType::Integer, 4, Cell(1));
        cmd.addParameter("@alk_jog", ado::ParamType::Integer, 4, Cell(99));
        cmd.addParameter("@datum", ado::ParamType::Date, 8,
                         Cell(DateTime::fromParts(2024, 3, 15, 8, 1, 2, 345)));
        cmd.addParameter("@aktiv", ado::ParamType::Boolean, 2, Cell(active));
        cmd.execute();
    };
    // Counted relative to the start, so that login rows the demo may already hold do not matter.
    const std::int64_t before = count(*conn, "SELECT count(*) FROM login_to");
    call(true);
    call(false);
    EXPECT_EQ(count(*conn, "SELECT count(*) FROM login_to"), before + 2);
    // Two reports were stored for this machine, yet logins must give one row. Both carry the same
    // datum, so the time alone cannot decide which of them is the latest.
    const ado::Recordset rs = conn->query(
        "SELECT gep_nev, verzio, full_name, datum, aktiv FROM logins WHERE gep_nev = ?",
        {Cell("GEP9 # bela")});
    ASSERT_EQ(rs.rowCount(), 1u); // the latest report: the logout
    EXPECT_EQ(rs.at(0, "full_name"), Cell("Bemutató Adminisztrátor"));
    // The 345 milliseconds must survive the way through the typed parameter and the table.
    EXPECT_EQ(rs.at(0, "datum"), Cell(DateTime::fromParts(2024, 3, 15, 8, 1, 2, 345)));
    EXPECT_EQ(rs.at(0, "aktiv"), Cell(false));

    // One parameter instead of six: the call has to fail as a whole, and the count after it shows
    // that no half-filled row was stored.
    ado::Command shortCall(*conn, "dbo.LoginTo", ado::CommandType::StoredProcedure);
    shortCall.addParameter("@gep_nev", ado::ParamType::VarChar, 64, Cell("GEP9 # bela"));
    EXPECT_THROW(shortCall.execute(), ado::Error);
    EXPECT_EQ(count(*conn, "SELECT count(*) FROM login_to"), before + 2);
}

TEST_F(StandIns, ServicesTakeNoParameter) {
    auto conn = open(files(), Catalog::Tool);
    for (const char *name : {"StartServices", "StopServices"}) {
        ado::Command ok(*conn, std::string("EXEC ") + name);
        ok.setTimeout(300);
        EXPECT_NO_THROW(ok.execute()) << name;
        // A surplus argument must be refused, not silently ignored.
        EXPECT_THROW(conn->execute(std::string("EXEC ") + name + " 1"), ado::Error) << name;
    }
    EXPECT_EQ(gameStatement(*conn, GameStatement::StartServices), "EXEC StartServices");
}

TEST_F(StandIns, TheChatLogListsItsDaysAndGivesTodaysLog) {
    auto conn = open(files(), Catalog::Tool);
    const ado::Recordset days = conn->query(gameStatement(*conn, GameStatement::ChatLogTables));
    ASSERT_EQ(days.rowCount(), 4u);
    std::vector<std::string> listed;
    for (const auto &row : days.rows()) listed.push_back(chatDayOf(row[0].toString()));
    // chatDayOf reduces the first column of each row to its eight-digit day. Comparing whole
    // vectors also fixes the order: oldest day first.
    EXPECT_EQ(listed, (std::vector<std::string>{"20240312", "20240313", "20240314", "20240315"}));

    const ado::Recordset today = conn->query(gameStatement(*conn, GameStatement::ChatLogToday));
    ASSERT_EQ(today.columnCount(), chatColumns().size());
    EXPECT_EQ(static_cast<std::int64_t>(today.rowCount()),
              count(*conn, "SELECT count(*) FROM TLOG0.TCHATLOG_20240315"));
    // Without this, two empty results would satisfy the comparison above as 0 == 0.
    EXPECT_GT(today.rowCount(), 0u);

    // A day nobody chatted on: an empty log with the log's columns, no error.
    StandInOptions later;
    later.now = [] { return DateTime::fromParts(2024, 4, 1, 10); };
    // Registering again on the same connection must replace the procedures with ones that use the
    // new clock. 1 April 2024 is not among the four days listed above, so there is no table to
    // read from.
    registerStandIns(*conn, catalog::Database::Tool, later);
    const ado::Recordset empty = conn->query("exec TLOG0..GetChatLogToday");
    EXPECT_EQ(empty.columnCount(), chatColumns().size());
    EXPECT_EQ(empty.rowCount(), 0u);
}

TEST_F(StandIns, GetChatLogTakesOnlyAnEightDigitDayThatHasATable) {
    auto conn = open(files(), Catalog::Tool);
    const auto chatLog = [&](Cell day) {
        ado::Command cmd(*conn, "TLOG0..GetChatLog", ado::CommandType::StoredProcedure);
        cmd.addParameter("@datum", ado::ParamType::VarChar, 8, std::move(day));
        return cmd.query();
    };
    const ado::Recordset rs = chatLog(Cell("20240313"));
    EXPECT_EQ(static_cast<std::int64_t>(rs.rowCount()),
              count(*conn, "SELECT count(*) FROM TLOG0.TCHATLOG_20240313"));
    ASSERT_GT(rs.rowCount(), 0u);
    EXPECT_EQ(rs.columns()[0].letter, 'T');
    EXPECT_EQ(rs.at(0, "dDate").dateTime().parts().day, 13);

    // The first is well formed but has no table, since the list starts at 20240312. "2024-3-1",
    // "abcdefgh" and the one with a leading blank are all eight characters long, so a check of the
    // length alone would let them through. The last two are the empty text and NULL.
    const Cell refused[] = {Cell("20240311"), Cell("2024031"), Cell("2024-3-1"), Cell("abcdefgh"),
                            Cell(" 2024031"), Cell(""), Cell()};
    for (const Cell &day : refused) EXPECT_THROW(chatLog(day), ado::Error) << day.toString();
    // A number of eight digits converts to the day, as the server converts it.
    EXPECT_EQ(conn->query("exec TLOG0..GetChatLog 20240313").rowCount(), rs.rowCount());
}

TEST_F(StandIns, GameCharBlockAddsTheBlockRowTheAccountsScreenCountsOn) {
    auto conn = open(files(), Catalog::TGlobal);
    const std::string blocks = "select COUNT(*) from tuserprotected where dwUserID = 1";
    // The account must start without a block, otherwise the count of 1 after the call would prove
    // nothing.
    ASSERT_EQ(count(*conn, blocks), 0);
    conn->execute(execText("OPTool_GameCharBlock", 14), blockArgs(Cell(1)));
    EXPECT_EQ(count(*conn, blocks), 1);
    const ado::Recordset row = conn->query(
        "SELECT szComment, szGMID, startTime, regDate, bBlockType FROM TUSERPROTECTED "
        "WHERE dwUserID = 1");
    EXPECT_EQ(row.at(0, "szComment"), Cell("Csúnya beszéd"));
    EXPECT_EQ(row.at(0, "szGMID"), Cell("GM"));
    // The start time is sent as text and must be stored as a date-time, with the seconds at zero.
    // regDate is not among the arguments: it comes from the clock.
    EXPECT_EQ(row.at(0, "startTime"), Cell(DateTime::fromParts(2024, 3, 15, 14, 30)));
    EXPECT_EQ(row.at(0, "regDate"), Cell(fixture::fixedNow()));
    EXPECT_EQ(row.at(0, "bBlockType"), Cell(1));

    // Refused calls add nothing.
    struct Case {
        const char *what;
        std::vector<Cell> args;
    };
    std::vector<Cell> thirteen = blockArgs(Cell(1));
    thirteen.pop_back();
    // Each case departs from the accepted call in one respect only, so a missing refusal points at
    // one check.
    const Case refused[] = {{"unknown account", blockArgs(Cell(999))},
                            {"not a number", blockArgs(Cell("egy"))},
                            {"not a date", blockArgs(Cell(1), Cell("holnap"))},
                            {"unknown operation", blockArgs(Cell(1), Cell("2024-03-15 14:30"),
                                                            Cell("X"))},
                            {"thirteen arguments", thirteen}};
    // The text gets as many placeholders as the case has values. With thirteen of each the binding
    // itself fits, so the refusal has to come from the number of arguments the procedure expects.
    for (const Case &c : refused)
        EXPECT_THROW(conn->execute(execText("OPTool_GameCharBlock", c.args.size()), c.args),
                     ado::Error)
            << c.what;
    EXPECT_EQ(count(*conn, "SELECT count(*) FROM TUSERPROTECTED"), 4); // 3 samples + 1
}

TEST_F(StandIns, ManagerLogRecordsTheStaffAction) {
    auto conn = open(files(), Catalog::TGlobal);
    const std::int64_t before = count(*conn, "SELECT count(*) FROM TMANAGERLOG");
    conn->execute(execText("OPTool_ManagerLog", 4),
                  {Cell("127.0.0.1"), Cell("GM"), Cell("BLOCK DELETE"),
                   Cell("  UserID: 4, Reason: Letelt")});
    // The highest dwSeq is the row just written, found without knowing its number.
    const ado::Recordset rs = conn->query(
        "SELECT dDate, szIP, szGMID, szCommand, szLog FROM TMANAGERLOG ORDER BY dwSeq DESC LIMIT 1");
    EXPECT_EQ(rs.at(0, "szCommand"), Cell("BLOCK DELETE"));
    // The two leading blanks belong to the text as sent and must not be trimmed away.
    EXPECT_EQ(rs.at(0, "szLog"), Cell("  UserID: 4, Reason: Letelt"));
    EXPECT_EQ(rs.at(0, "dDate"), Cell(fixture::fixedNow()));

    EXPECT_THROW(conn->execute(execText("OPTool_ManagerLog", 3),
                               {Cell("127.0.0.1"), Cell("GM"), Cell("BLOCK DELETE")}),
                 ado::Error);
    // Sixteen characters, one too many: the call is refused rather than the address cut short.
    // SQLite does not enforce a declared text length on its own, so this limit needs an explicit
    // check.
    EXPECT_THROW(conn->execute(execText("OPTool_ManagerLog", 4),
                               {Cell("1234567890123456"), Cell("GM"), Cell("X"), Cell("")}),
                 ado::Error); // szIP holds 15 characters
    EXPECT_EQ(count(*conn, "SELECT count(*) FROM TMANAGERLOG"), before + 1);
}

TEST_F(StandIns, GeneratedItemIdsAreNewExactAndAbove2To53) {
    auto conn = open(files(), Catalog::TGame);
    const std::int64_t top = conn->scalar("SELECT max(dlID) FROM TITEMTABLE").i64();

    // The items screen's batch, in the connection's dialect.
    const Cell first = conn->scalar(gameStatement(*conn, GameStatement::NewItemId));
    // The type is checked before the value: an id that came back as a double could already have
    // lost its last digits.
    ASSERT_EQ(first.type(), CellType::Int64);
    EXPECT_EQ(first.i64(), top + 1);
    EXPECT_GT(first.i64(), std::int64_t{1} << 53);

    // Through an output parameter; an id in use is never given again.
    conn->execute("INSERT INTO TITEMTABLE (dlID, dwOwnerID) VALUES (?, 1)", {first});
    ado::Command cmd(*conn, "dbo.TGenerateDBItemID", ado::CommandType::StoredProcedure);
    // The parameter goes in as NULL, and its value can be read only after execute() has filled it.
    cmd.addParameter("@dlInit", ado::ParamType::BigInt, 8, Cell(), ado::ParamDirection::Output);
    cmd.execute();
    EXPECT_EQ(cmd.parameter("@dlInit").value, Cell(first.i64() + 1));

    // Round trip of the exact value; a double would have merged it with its neighbours.
    EXPECT_EQ(conn->scalar("SELECT dlID FROM TITEMTABLE WHERE dlID = ?", {first}), first);
    // Above 2^53 a double cannot hold every whole number: 2^53 and 2^53 + 1 both become
    // 9007199254740992. Here the two neighbouring ids also turn equal once converted, so ids must
    // stay 64-bit integers all the way.
    EXPECT_EQ(static_cast<double>(first.i64()), static_cast<double>(first.i64() + 1));

    // An id handed out is never handed out again, also once its items are gone.
    conn->execute("DELETE FROM TITEMTABLE");
    EXPECT_EQ(conn->scalar("EXEC TGenerateDBItemID"), Cell(first.i64() + 2));
    // A database without items and ids starts above 2^53, at a value no double holds.
    conn->execute(std::string("DELETE FROM ") + kItemIdCounter);
    EXPECT_EQ(conn->scalar("EXEC TGenerateDBItemID"), Cell(kFirstGeneratedItemId));
    // Converting the starting id to double and back changes it, so any step that passes ids
    // through a double shows up from the very first one.
    EXPECT_NE(static_cast<std::int64_t>(static_cast<double>(kFirstGeneratedItemId)),
              kFirstGeneratedItemId);
    // The id can be asked for with no argument or with one output parameter, as above; two
    // arguments are refused.
    EXPECT_THROW(conn->execute("EXEC TGenerateDBItemID 1, 2"), ado::Error);
}

// Two workstations asking for ids in turn, each between the other's request and its insert,
// never get one id twice: on the demo as built, on one an older build made (no counter, no
// unique index: both come with the first request, the counter above the highest id), and on
// an older one whose items already share an id (the index cannot be made; ids still differ).
TEST_F(StandIns, TwoConnectionsAskingInTurnNeverGetTheSameId) {
    struct Case {
        const char *what;
        std::vector<std::string> before;  // what the older build left
        bool uniqueAfter;
    };
    const std::string dropIndex = "DROP INDEX \"TITEMTABLE_dlID_egyedi\"";
    const std::string dropCounter = std::string("DROP TABLE ") + kItemIdCounter;
    // The statements run in the order given. In the last case the index must be dropped before the
    // duplicate goes in, because the unique index would refuse that row.
    const Case cases[] = {
        {"as built", {}, true},
        {"made by an older build", {dropIndex, dropCounter}, true},
        {"an older build's items sharing an id",
         {dropIndex, dropCounter,
          "INSERT INTO TITEMTABLE (dlID, dwOwnerID) SELECT max(dlID), 2 FROM TITEMTABLE"},
         false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Each case changes the schema, so it works on a copy of its own instead of the fixture's.
        fixture::DemoCopy copy;
        auto a = open(copy.files(), Catalog::TGame);
        auto b = open(copy.files(), Catalog::TGame);
        // Both connections are already open when a drops the index and the counter, so b must cope
        // with a schema that changed under it.
        for (const std::string &sql : k.before) a->execute(sql);
        // Read after the preparation, so that it is the highest id the requests below have to
        // exceed.
        const std::int64_t top = a->scalar("SELECT max(dlID) FROM TITEMTABLE").i64();
        const std::string ask = gameStatement(*a, GameStatement::NewItemId);
        std::set<std::int64_t> ids;
        for (int i = 0; i < 3; ++i) {
            // Both ask before either inserts. Taking max(dlID) + 1 at this point would give the
            // two connections the same id.
            const Cell fromA = a->scalar(ask);
            const Cell fromB = b->scalar(ask);
            ASSERT_EQ(fromA.type(), CellType::Int64);
            ASSERT_EQ(fromB.type(), CellType::Int64);
            EXPECT_GT(fromA.i64(), top);
            EXPECT_GT(fromB.i64(), top);
            ids.insert(fromA.i64());
            ids.insert(fromB.i64());
            a->execute("INSERT INTO TITEMTABLE (dlID, dwOwnerID) VALUES (?, 1)", {fromA});
            b->execute("INSERT INTO TITEMTABLE (dlID, dwOwnerID) VALUES (?, 2)", {fromB});
        }
        // Three rounds with two requests each. The set drops repeats, so a smaller size means that
        // an id was given twice.
        EXPECT_EQ(ids.size(), 6u);
        EXPECT_EQ(count(*a, "SELECT count(*) FROM sqlite_master WHERE name = "
                            "'TITEMTABLE_dlID_egyedi'"),
                  k.uniqueAfter ? 1 : 0);
        // The smallest id handed out already belongs to an inserted item, so using it again must
        // fail on the unique index. Where the items shared an id there is no index, and such an
        // insert would not be refused.
        if (k.uniqueAfter) {
            EXPECT_THROW(a->execute("INSERT INTO TITEMTABLE (dlID, dwOwnerID) VALUES (?, 3)",
                                    {Cell(*ids.begin())}),
                         ado::Error);
        }
    }
}

TEST_F(StandIns, GmItemGiveMakesTheCharacterAGameMastersAndFillsFreeSlots) {
    auto conn = open(files(), Catalog::TGame);
    const auto character = [&](const char *name) {
        return conn->query("SELECT dwCharID, bLevel, dwGold FROM TCHARTABLE WHERE szNAME = ?",
                           {Cell(name)});
    };
    const ado::Recordset before = character("Villámkard");
    const Cell id = before.at(0, "dwCharID");
    const std::string items = "SELECT count(*) FROM TITEMTABLE WHERE dwOwnerID = ? AND "
                              "dwStorageID = 255";
    const std::int64_t itemsBefore = count(*conn, items, {id});

    // The blanks around the name must be ignored: the character is stored without them.
    conn->execute("EXEC TTESTGmItemGive ?", {Cell("  Villámkard ")});
    const ado::Recordset after = character("Villámkard");
    EXPECT_EQ(after.at(0, "bLevel"), Cell(kGmLevel));
    // The gold is added to what the character had, while the level is set to a fixed value.
    EXPECT_EQ(after.at(0, "dwGold").i32(), before.at(0, "dwGold").i32() + kGmGold);
    EXPECT_EQ(count(*conn, items, {id}), itemsBefore + 5);
    // Slots 0, 1 and 3 were taken: the gift takes 2, 4, 5, 6 and 7, each item of the chart.
    const ado::Recordset gift = conn->query(
        "SELECT i.bItemID, c.szNAME FROM TITEMTABLE i LEFT JOIN TITEMCHART c ON "
        "c.wItemID = i.wItemID WHERE i.dwOwnerID = ? AND i.dwStorageID = 255 AND i.bItemID "
        "IN (2, 4, 5, 6, 7) ORDER BY i.bItemID",
        {id});
    ASSERT_EQ(gift.rowCount(), 5u);
    for (const auto &row : gift.rows()) EXPECT_FALSE(row[1].isNull()) << row[0].toString();
    // All rows minus distinct ids: 0 means that the gift's items share no id with each other or
    // with older items.
    EXPECT_EQ(count(*conn, "SELECT count(*) - count(DISTINCT dlID) FROM TITEMTABLE"), 0);

    // A deleted character, an unknown name and a full backpack are refused untouched.
    for (const char *name : {"Törölt Tamás", "Senkise", "Tündérszem", ""}) {
        // Counted anew for each name, so a partly given gift is reported under the name that
        // caused it.
        const std::int64_t all = count(*conn, "SELECT count(*) FROM TITEMTABLE");
        EXPECT_THROW(conn->execute("EXEC TTESTGmItemGive ?", {Cell(name)}), ado::Error) << name;
        EXPECT_EQ(count(*conn, "SELECT count(*) FROM TITEMTABLE"), all) << name;
    }
    // The gift changes both the character and the items, so a refusal for lack of room must leave
    // the level alone too.
    EXPECT_NE(character("Tündérszem").at(0, "bLevel"), Cell(kGmLevel));

    // A name two live characters bear (one with blanks around it) is refused with the name,
    // and neither gets anything; a deleted namesake counts for nothing.
    conn->execute("UPDATE TCHARTABLE SET szNAME = ' Ködlovag ' WHERE szNAME = 'Hópihe'");
    conn->execute("UPDATE TCHARTABLE SET szNAME = 'Szélvész' WHERE szNAME = 'Régiharcos'");
    const std::int64_t all = count(*conn, "SELECT count(*) FROM TITEMTABLE");
    // EXPECT_THROW would not show the message, and here the message must contain the ambiguous
    // name.
    try {
        conn->execute("EXEC TTESTGmItemGive ?", {Cell("Ködlovag")});
        ADD_FAILURE() << "an ambiguous name was given the gift";
    } catch (const ado::Error &e) {
        EXPECT_NE(std::string(e.what()).find("Ködlovag"), std::string::npos) << e.what();
    }
    EXPECT_EQ(count(*conn, "SELECT count(*) FROM TITEMTABLE"), all);
    // The one character at this level is the one given the gift at the start of the test, so
    // neither namesake was raised.
    EXPECT_EQ(count(*conn, "SELECT count(*) FROM TCHARTABLE WHERE bLevel = ?", {Cell(kGmLevel)}),
              1);
    // The name now stands on a live and a deleted character. It is not ambiguous, and the five
    // items are added once.
    EXPECT_NO_THROW(conn->execute("EXEC TTESTGmItemGive ?", {Cell("Szélvész")}));
    EXPECT_EQ(count(*conn, "SELECT count(*) FROM TITEMTABLE"), all + 5);
}
