// The stored-command language: what texts say, what runs, what is refused.
#include "classes/errors.h"
#include "classes/screens.h"
#include "controls/mytoolbar.h"
#include "support/scriptedport.h"
#include "programs/parancs.h"
#include "platform/value/error.h"

#include "app.h"

#include <gtest/gtest.h>

using namespace tez;
using tez::parancs::OnError;

namespace {

// Records what the commands asked for; a screen or operation named "fails" throws.
struct Recorder {
    // One entry per command asked for, in the order they ran. The tests join the entries with "|"
    // before comparing, so the order counts as well as the set.
    QStringList log;
    // The lambdas hold a pointer to this Recorder, so it must stay alive and in place for as long
    // as the returned Targets is in use.
    parancs::Targets targets() {
        parancs::Targets t;
        t.openScreen = [this](const QString &s, const std::vector<Cell> &args) {
            QString line = "open " + s;
            for (const Cell &a : args)
                line += " [" + QString::fromStdString(a.toString()) + "]";
            // Logged before the throw below, so a screen that fails still leaves its entry. The
            // retry and carry-on tests count on that.
            log << line;
            if (s == failing)
                throw AppError(0, "screen failed");
        };
        // An operation is logged as object, dot, name and bracketed arguments. It never throws;
        // failing is looked at for screens alone.
        t.call = [this](const QString &o, const QString &op, const std::vector<Cell> &args) {
            QString line = "call " + o + "." + op;
            for (const Cell &a : args)
                line += " [" + QString::fromStdString(a.toString()) + "]";
            log << line;
        };
        t.quit = [this] { log << "quit"; };
        return t;
    }
    // Compared with the name as it arrives from the parser, which lower-cases screen names ("OPEN
    // Fiokok" arrives as "fiokok"), so it has to be set in lower case.
    QString failing;  // the screen that fails to open
};

// One text with the outcome expected from both parse and run.
struct Case {
    const char *text;
    // The empty string and nullptr differ: "" means the text is accepted and has nothing to run,
    // nullptr means it is refused as a whole.
    const char *expected;  // the commands run, "|"-joined; nullptr: refused, nothing runs
};

// Screen and object names come out in lower case, while an operation keeps its spelling: "CALL
// CatGame_Tables.OPEN_titemchart" logs "call catgame_tables.OPEN_titemchart". Inside a quoted
// argument a doubled delimiter stands for one, so ''it''''s in single quotes reaches the screen as
// 'it''s, which is again a correctly quoted literal of the condition. With double quotes outside,
// the inner single quotes need no doubling. Semicolons and line ends part commands, and empty
// commands between them are skipped.
const Case kCases[] = {
    {"open fiokok", "open fiokok"},
    {"  OPEN Fiokok  ", "open fiokok"},
    {"open sql_connection", "open sql_connection"},
    {"open cuccok 'where szNAME like ''%kard%'''", "open cuccok [where szNAME like '%kard%']"},
    {"open cuccok \"where szNAME = 'x'\"", "open cuccok [where szNAME = 'x']"},
    {"open cuccok \"where szNAME = 'a;b' or szNAME = '--' or szNAME = '/*'\"",
     "open cuccok [where szNAME = 'a;b' or szNAME = '--' or szNAME = '/*']"},
    {"open cuccok 'where szNAME = ''it''''s; -- /*'''", "open cuccok [where szNAME = 'it''s; -- /*']"},
    {"open cuccok 'where wItemID - 1 > 5 / 2'", "open cuccok [where wItemID - 1 > 5 / 2]"},
    {"open cuccok ''", "open cuccok []"},
    {"open hatizsak 42", "open hatizsak [42]"},
    {"open hatizsak -2147483648", "open hatizsak [-2147483648]"},
    {"open karakterek", "open karakterek"},
    {"open alap; open hibak\nquit", "open alap|open hibak|quit"},
    {"open alap;;\r\n\r\n ; open valtozasok", "open alap|open valtozasok"},
    {"call catgame_tables.open_TITEMCHART", "call catgame_tables.open_TITEMCHART"},
    {"CALL CatGame_Tables.OPEN_titemchart", "call catgame_tables.OPEN_titemchart"},
    {"call catglobal_tables.reindex_TACCOUNT", "call catglobal_tables.reindex_TACCOUNT"},
    {"call catables.close_users", "call catables.close_users"},
    {"call catables.close_tables", "call catables.close_tables"},
    {"call utils.create_toolbar; call utils.hide_toolbar", "call utils.create_toolbar|call utils.hide_toolbar"},
    {"quit", "quit"},
    {"", ""},
    // Refused: unknown names, wrong arguments.
    {"open nincsilyen", nullptr},
    {"open hatizsak", nullptr},
    {"open hatizsak 'x'", nullptr},
    {"open hatizsak 4.5", nullptr},
    {"open hatizsak 4294967297", nullptr},  // would be 1 once narrowed to the id's 32 bits
    {"open hatizsak 99999999999999999999", nullptr},
    // The connection dialog's flags (the record held open, no rights test) are start-up's:
    // a stored command opens it with no arguments.
    {"open sql_connection .F. .T.", nullptr},
    {"open sql_connection .T. .f.", nullptr},
    {"open sql_connection true FALSE", nullptr},
    {"open sql_connection .T.", nullptr},
    {"open sql_connection .T..F.", nullptr},
    {"open sql_connection .T.x", nullptr},
    {"open alap 1", nullptr},
    {"open sql_connection 1 2", nullptr},
    {"open cuccok x", nullptr},
    // A WHERE text is the menu's own filter and is a condition of the condition language:
    // a separator or a comment mark outside its literals, a literal left open, a second
    // statement, a subquery, a function or a clause that widens the load refuses the command.
    {"open cuccok 'a;b'", nullptr},
    {"open cuccok \"where wItemID in (select 1 as [x'y]); delete from TITEMCHART --'\"", nullptr},
    {"open cuccok 'where wItemID in (select 1 as \"x''y\"); delete from TITEMCHART --'''", nullptr},
    {"open cuccok \"where wItemID in (select 1 as `x'y`); delete from TNPCITEMCHART --'\"", nullptr},
    {"open cuccok 'where wItemID = 1 delete from TITEMCHART'", nullptr},
    {"open cuccok 'where wItemID = 1 union select dwCharID, szNAME from TCHARTABLE'", nullptr},
    {"open cuccok 'where bType = 1 order by wItemID'", nullptr},
    {"open cuccok 'where bType = 1 limit 1'", nullptr},
    {"open cuccok 'where len(szNAME) > 3'", nullptr},
    {"open cuccok 'where nincsilyen = 1'", nullptr},
    {"open cuccok 'bType = 1'", nullptr},
    {"open cuccok 'where 1=1; drop table users'", nullptr},
    {"open cuccok 'where wItemID > 5 -- and bType = 1'", nullptr},
    {"open cuccok 'where wItemID > 5 /* and bType = 1 */'", nullptr},
    {"open cuccok \"where szNAME = 'x' or 1=1 --'\"", nullptr},
    {"open cuccok \"where szNAME = 'x\"", nullptr},
    {"open cuccok \"where szNAME = 'x''; delete from TITEMCHART\"", nullptr},
    {"open cuccok 'where wItemID > 5'; open alap 1", nullptr},
    {"open", nullptr},
    {"quit now", nullptr},
    {"call catables", nullptr},
    {"call catables.open_TACCOUNT", nullptr},
    {"call catgame_tables.open_", nullptr},
    {"call catables.close_users 1", nullptr},
    {"call catables.open_users 5", nullptr},
    {"call catglobal_tables.open_TACCOUNT 'where 1=1; drop table users'", nullptr},
    {"call catables.execute_sql_command 'DELETE FROM users'", nullptr},
    {"call catables.login", nullptr},
    {"call utils.ToString 5", nullptr},
    {"call utils.create_toolbar 1", nullptr},
    {"call a.b.c", nullptr},
    // Refused: anything outside the language, and a text with one bad command runs nothing.
    {"DO FORM fiokok", nullptr},
    {"RUN rm -rf /", nullptr},
    {"! rm -rf /", nullptr},
    {"call system.run 'rm -rf /'", nullptr},
    {"open fiokok && quit", nullptr},
    {"open fiokok | rm", nullptr},
    {"open fiokok`whoami`", nullptr},
    {"open $(rm)", nullptr},
    {"open cuccok &macro", nullptr},
    {"open alap; DELETE FROM users", nullptr},
    {"open cuccok 'unclosed", nullptr},
    {"open cuccok 'broken\nquit'", nullptr},
    {"open alap()", nullptr},
    {"open alap 12abc", nullptr},
};

// Catches what reaches the program's error handler. The handler is installed through a free
// function and so outlives a single call, which is why it is set and removed around each test.
class Parancs : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler captures the fixture, so TearDown has to take it out again; otherwise a
        // later error would call into a destroyed object.
        setErrorHandler([this](const ErrorInfo &e) {
            handled << e.text;
            return reaction;
        });
    }
    void TearDown() override { setErrorHandler(nullptr); }
    QStringList handled;
    // What the handler answers. CarryOn goes on with the next command, while Retry makes run
    // execute the failing one again.
    Reaction reaction = Reaction::CarryOn;
};

// Each text goes through parse and run separately, so a refusal must show in both: no commands in
// the parse result, and nothing asked of the targets.
TEST_F(Parancs, TableOfTexts) {
    for (const Case &c : kCases) {
        // Adds the text to the failure messages of this round, since the line numbers are the same
        // for all cases.
        SCOPED_TRACE(c.text);
        const parancs::Parsed p = parancs::parse(QString::fromUtf8(c.text));
        // A new Recorder per case keeps the log of one text out of the next, while handled belongs
        // to the fixture and has to be emptied by hand.
        Recorder r;
        handled.clear();
        const bool ran = parancs::run(QString::fromUtf8(c.text), OnError::Handler, r.targets());
        if (c.expected) {
            EXPECT_TRUE(p.ok()) << p.error.toStdString();
            EXPECT_TRUE(ran);
            // For "open alap; open hibak\nquit" the log joins to "open alap|open hibak|quit". An
            // empty text gives an empty log, which joins to "".
            EXPECT_EQ(r.log.join('|').toStdString(), c.expected);
            EXPECT_TRUE(handled.isEmpty());
        } else {
            EXPECT_FALSE(p.ok());
            // A refused text yields no commands at all, not even the good ones before the bad one:
            // "open alap; DELETE FROM users" must not leave "open alap" behind.
            EXPECT_TRUE(p.commands.empty());
            EXPECT_FALSE(ran);
            EXPECT_TRUE(r.log.isEmpty()) << r.log.join('|').toStdString();
            // From a menu the refusal reaches the error handler, with its reason.
            ASSERT_EQ(handled.size(), 1);
            // Indexing is fine here because the ASSERT above leaves the test when the size is not
            // 1. That also ends the table, so later cases are not tried after such a failure.
            EXPECT_FALSE(handled[0].isEmpty());
        }
    }
}

// With OnError::Ignore the false result is the one sign of the refusal; the handler is not called.
TEST_F(Parancs, RefusalIsSilentInALoginScript) {
    Recorder r;
    EXPECT_FALSE(parancs::run("open nincsilyen", OnError::Ignore, r.targets()));
    EXPECT_TRUE(handled.isEmpty());
    EXPECT_TRUE(r.log.isEmpty());
}

// A command that fails while running differs from a text that is refused: the remaining commands
// still run. The result is false all the same, so false does not mean that nothing ran.
TEST_F(Parancs, AFailingCommandDoesNotStopTheRest) {
    for (OnError mode : {OnError::Handler, OnError::Ignore}) {
        handled.clear();
        Recorder r;
        r.failing = "hibak";
        EXPECT_FALSE(parancs::run("open hibak; open alap", mode, r.targets()));
        EXPECT_EQ(r.log.join('|'), "open hibak|open alap");
        // The mode changes who is told, not what runs: one call of the handler for the failing
        // screen, or none.
        EXPECT_EQ(handled.size(), mode == OnError::Handler ? 1 : 0);
    }
}

TEST_F(Parancs, HandlerRetryRunsTheCommandAgain) {
    Recorder r;
    r.failing = "hibak";
    int calls = 0;
    // Replaces the fixture's handler. It answers Retry on the first call and CarryOn from the
    // second on, so the screen, which fails both times, is tried exactly twice; a handler that
    // kept answering Retry would not let the run end.
    setErrorHandler([&](const ErrorInfo &) { return ++calls == 1 ? Reaction::Retry : Reaction::CarryOn; });
    parancs::run("open hibak", OnError::Handler, r.targets());
    EXPECT_EQ(r.log.join('|'), "open hibak|open hibak");
}

// The recorder's quit merely logs and returns, so it is run itself that must drop the commands
// after it.
TEST_F(Parancs, NothingRunsAfterQuit) {
    Recorder r;
    parancs::run("quit; open alap", OnError::Handler, r.targets());
    EXPECT_EQ(r.log.join('|'), "quit");
}

// find gives nullptr for an undeclared name. EXPECT rather than ASSERT lets one run report all the
// missing names.
TEST(Screens, EveryScreenOfTheProgramIsDeclared) {
    for (const char *n : {"alap", "jelszo_modositas", "alkalmazott_kezeles", "valtozasok", "hibak",
                          "parameterek", "szornyek", "kereskedok", "chat", "sql_connection",
                          "fiokok", "karakterek", "cuccok", "hatizsak", "hatizsak_hk", "hatasok",
                          "frissites", "frissites_ellenorzese", "feltoltes"})
        EXPECT_NE(screens().find(QString::fromLatin1(n)), nullptr) << n;
}

// Three outcomes of open are told apart: a declared screen without an opener shows a message and
// returns false, one with an opener returns true, and an unknown name or wrong arguments throw.
TEST(Screens, UnavailableScreenSaysSoAndARegisteredOneOpens) {
    ui::ScriptedPort port;
    ui::PortScope scope(port);
    ScreenRegistry reg;
    EXPECT_FALSE(reg.open("Szornyek"));
    ASSERT_EQ(port.messages().size(), 1u);
    // The name was given as "Szornyek", yet the text is that of the lower-case name: the lookup
    // ignores case and the message uses the declared spelling.
    EXPECT_EQ(port.messages()[0].text, ScreenRegistry::notAvailableText("szornyek"));
    EXPECT_EQ(port.messages()[0].icon, ui::Icon::Information);

    std::vector<Cell> got;
    ASSERT_TRUE(reg.setOpener("cuccok", [&](const std::vector<Cell> &a) { got = a; }));
    EXPECT_TRUE(reg.open("CUCCOK", {Cell("where 1=1")}));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text(), "where 1=1");
    // An opener can be set for a declared screen only; for another name the call returns false and
    // does not throw.
    EXPECT_FALSE(reg.setOpener("nincsilyen", [](const std::vector<Cell> &) {}));
    EXPECT_THROW(reg.open("nincsilyen"), AppError);
    // No opener is set for this screen either, yet it throws instead of showing the message, so
    // the arguments are checked before availability.
    EXPECT_THROW(reg.open("hatizsak"), AppError);  // its id is required
}

// Calls the registry directly, without the command parser, to show that open checks the condition
// itself. checkArgs returns the reason as text, empty when the arguments are acceptable.
TEST(Screens, AWhereTextOfMoreThanOneClauseNeverReachesTheScreen) {
    ScreenRegistry reg;
    int opened = 0;
    // Counts how often the opener is reached; it must stay at 0 through all the refused texts.
    ASSERT_TRUE(reg.setOpener("cuccok", [&](const std::vector<Cell> &) { ++opened; }));
    for (const char *bad : {"where 1=1; delete from TITEMCHART", "where 1=1 --", "where /* x */ 1=1",
                            "where szNAME = 'open", "where wItemID in (select 1 as [x'y]); --'",
                            "where wItemID = 1 delete from TITEMCHART", "where nincsilyen = 1"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(reg.checkArgs("cuccok", {Cell(bad)}).isEmpty());
        EXPECT_THROW(reg.open("cuccok", {Cell(bad)}), AppError);
    }
    EXPECT_EQ(opened, 0);
    // The refusal names the screen, the parameter, what was not understood and where.
    EXPECT_EQ(reg.checkArgs("cuccok", {Cell("where wItemID = 1 delete from TITEMCHART")}),
              QStringLiteral("A(z) cuccok képernyő 1. paramétere nem elfogadható feltétel. "
                             "A feltétel nem értelmezhető a(z) 19. karakternél: "
                             "nem megengedett szó: delete"));
    // The same marks inside a literal are plain characters, so this text passes and the opener
    // runs for the first time.
    EXPECT_TRUE(reg.open("cuccok", {Cell("where szNAME = 'a;b--c/*d'")}));
    EXPECT_EQ(opened, 1);
}

} // namespace
