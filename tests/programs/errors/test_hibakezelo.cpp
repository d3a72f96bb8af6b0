/*
 * Follows one failure from the moment it is raised to the logged row, the message box and the
 * Reaction it ends in. The first tests call the handlers directly with an ErrorInfo. The later
 * ones go through guard, which runs a function, passes what it throws to the installed handler,
 * and then runs it again, gives up or asks for a quit. The log is read back by opening the same
 * file that the handler wrote, so a test sees what was really stored. The last tests damage or
 * block that file before raising an error. Tables of cases share one fixture, so the loops reset
 * the recorded messages, events or files where a check counts them.
 */
#include "env.h"

#include "platform/value/errnums.h"
#include "platform/value/error.h"
#include "programs/localdb.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <sqlite3.h>

#include <functional>
#include <stdexcept>

using namespace tez;
using ui::Answer;
using ui::Buttons;
using ui::Icon;

namespace {

// Opens the log on a connection of its own, after the handler has finished with it. pendingBugs
// leaves uploaded rows out, which hides nothing here because no test in this program file uploads
// one.
class Handler : public ErrorEnv {
protected:
    std::vector<BugRow> logged() {
        LocalDb db;
        db.open();
        return db.pendingBugs();
    }
};

// Text and line are fixed, so two calls with the same program give the same message key and differ
// only by number; LogMergesByNumberAndKey relies on that. What is passed as concerns turns up in
// brackets in the Retry/Cancel questions.
ErrorInfo err(int number, const QString &program = "FIOKOK.CMDJELSZO.CLICK",
              const QString &concerns = QString()) {
    return ErrorInfo{number, "valami hiba", "", program, 12, concerns};
}

} // namespace

TEST(MessageKey, IsTextLineAndProgramTrimmed) {
    struct Case { const char *text; int line; const char *program; const char *key; };
    const Case cases[] = {
        {"X", 12, "P", "X A 12.SORBAN, A P RÉSZNÉL."},
        {"  X y  ", 0, "  FIOKOK.INIT ", "X y A 0.SORBAN, A FIOKOK.INIT RÉSZNÉL."},
        {"", 5, "P", "A 5.SORBAN, A P RÉSZNÉL."},
        {"X", 7, "", "X A 7.SORBAN, A  RÉSZNÉL."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(errorMessageKey(c.text, c.line, c.program), QString(c.key)) << c.text;
}

TEST_F(Handler, ReactsByNumberWithItsMessage) {
    const char *quitLater = "\nA programból a további hibák elkerülése végett ki kell lépni!";
    struct Case {
        int number;
        const char *program;
        std::optional<Answer> answer;  // for the Retry/Cancel question
        Reaction reaction;
        QString message;               // empty: no message box
    };
    // Number 1 is the only one here decided by the program name: FIOKOK.INIT,
    // FIOKOK.KARAKTEREK.INIT and even FIOKOK.INITX quit, while a bare INIT and a click carry on
    // without a box. Numbers with a question appear with Retry or Cancel, and Cancel means Quit.
    const Case cases[] = {
        {1, "FIOKOK.INIT", {}, Reaction::Quit, QString("A fájl nem található!") + quitLater},
        {1, "FIOKOK.KARAKTEREK.INIT", {}, Reaction::Quit, QString("A fájl nem található!") + quitLater},
        {1, "FIOKOK.CMDJELSZO.CLICK", {}, Reaction::CarryOn, ""},
        {1, "FIOKOK.INITX", {}, Reaction::Quit, QString("A fájl nem található!") + quitLater},
        {1, "INIT", {}, Reaction::CarryOn, ""},
        {107, "P", {}, Reaction::Quit, QString("Operator/operand type mismatch!") + quitLater},
        {110, "P", {}, Reaction::Quit, "A fájlt kizárólagosan kellett volna megnyitni!!!"},
        {202, "P", Answer::Retry, Reaction::Retry, "Érvénytelen útvonal vagy fájlnév (c:\\x.dbf)!\nÚjra próbálkozzam?"},
        {202, "P", Answer::Cancel, Reaction::Quit, "Érvénytelen útvonal vagy fájlnév (c:\\x.dbf)!\nÚjra próbálkozzam?"},
        {1104, "P", Answer::Retry, Reaction::Retry, "Olvasási hiba! Újra próbálkozzam az olvasással (c:\\x.dbf)?"},
        {1105, "P", Answer::Cancel, Reaction::Quit, "Írási hiba! Újra próbálkozzam az írással (c:\\x.dbf)?"},
        {1106, "P", Answer::Retry, Reaction::Retry, "A fájl nem elérheto, tranzakció folyik éppen! Újra próbálkozzam (c:\\x.dbf)?"},
        {1111, "P", {}, Reaction::Quit, "Érvénytelen fájl leíró!!!"},
        {1113, "P", {}, Reaction::Quit, "A fájl nincs nyitva!!!"},
        {1435, "P", {}, Reaction::Quit, "XML fájl feldolgozási hiba történt!"},
        {1534, "P", {}, Reaction::Quit, "Az adatbázis nincs nyitva!!!"},
        {1561, "P", {}, Reaction::Quit, "Az helyi adatbázis sérült, a programot újra kell telepíteni!"},
        {1705, "P", Answer::Retry, Reaction::Retry, "Fájl hozzáférési hiba! Újra próbálkozzam az írással (c:\\x.dbf)?"},
        {1705, "P", Answer::Cancel, Reaction::Quit, "Fájl hozzáférési hiba! Újra próbálkozzam az írással (c:\\x.dbf)?"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.number << " " << c.program);
        ui.messages.clear();
        ui.events.clear();
        // The log goes before each case, because the check below expects exactly one row. Rows
        // left by the cases before would add to the count.
        QFile::remove(LocalDb::defaultPath());
        // Only questions get a queued answer. A fatal box has a single Ok button, and the fake
        // port answers Ok by itself when its queue is empty.
        if (c.answer)
            ui.answers = {*c.answer};
        // The same file is passed to every case, so the table also shows which messages quote it:
        // the questions do, the fatal ones do not.
        EXPECT_EQ(hibakezelo(err(c.number, c.program, "c:\\x.dbf")), c.reaction);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(ui.messages.empty());
        } else {
            ASSERT_EQ(ui.messages.size(), 1u);
            // A fatal message tells the failure that led to it below its own text.
            EXPECT_EQ(ui.messages[0].text,
                      c.answer ? c.message
                               : c.message + QStringLiteral("\n\nHiba kód: %1 valami hiba").arg(c.number));
            // A question leaves the operator a choice, so it carries the two buttons and the
            // milder title. A fatal message can only be acknowledged, which is why its Ok leads to
            // Quit whatever the port returns.
            if (c.answer) {
                EXPECT_EQ(ui.messages[0].icon, Icon::Question);
                EXPECT_EQ(ui.messages[0].buttons, Buttons::RetryCancel);
                EXPECT_EQ(ui.messages[0].title, "Súlyos hiba");
            } else {
                EXPECT_EQ(ui.messages[0].icon, Icon::Exclamation);
                EXPECT_EQ(ui.messages[0].buttons, Buttons::Ok);
                EXPECT_EQ(ui.messages[0].title, "Végzetes hiba");
            }
        }
        // Logged before the reaction, and the notice never left behind.
        ASSERT_GE(ui.events.size(), 2);
        // The notice is the first thing that happens and its removal the last, with a message box,
        // if there is one, in between. That also holds for the cases that answer Quit.
        EXPECT_EQ(ui.events.first(), "wait Hiba naplózása...");
        EXPECT_EQ(ui.events.last(), "clear");
        const auto log = logged();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].muvelet, QString::number(c.number));
        EXPECT_EQ(quits, 0);  // the handler answers Quit; carrying it out is the caller's
    }
}

// A locked row brings no question, only a timed notice of 1000 ms and the answer Retry. The fake
// port records the wait and returns at once, so the test does not take a second. The repeating
// itself is guard's work.
TEST_F(Handler, LockedRowIsWaitedForASecondThenRetried) {
    EXPECT_EQ(hibakezelo(err(errnum::kRecordLocked)), Reaction::Retry);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(ui.events, QStringList({"wait Hiba naplózása...",
                                      "waitFor 1000 Várakozás a rekordra...", "clear"}));
}

// Numbers without a reaction of their own are logged and then ignored. The second notice replaces
// the first before the clear, and the exact event list also proves that no "message" came between
// them.
TEST_F(Handler, AnyOtherNumberCarriesOnWithTheNotice) {
    for (int number : {errnum::kOther, 2, 1526, 99999}) {
        ui.events.clear();
        EXPECT_EQ(hibakezelo(err(number)), Reaction::CarryOn) << number;
        EXPECT_EQ(ui.events, QStringList({"wait Hiba naplózása...",
                                          "wait Hiba naplózása megtörtént.", "clear"}));
    }
    EXPECT_TRUE(ui.messages.empty());
}

// A row is found by number and key together. The first error creates the 1105 row, the second
// raises its count to 2, and the third has the same key but the number 1104, so it starts a row
// with a count of 1.
TEST_F(Handler, LogMergesByNumberAndKey) {
    globals().verzioszam = "1.0.0";
    hibakezelo(err(1105, "P"));  // before any login
    // Staff number and version change between the two 1105 errors. The merged row must still show
    // 0 and 1.0.0, the values of its first occurrence, while the new 1104 row takes 42 and 1.0.1.
    globals().alk_kod = 42;
    globals().verzioszam = "1.0.1";
    hibakezelo(err(1105, "P"));  // the same error again
    hibakezelo(err(1104, "P"));  // the same key under another number

    const auto log = logged();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].muvelet, "1105");
    EXPECT_EQ(log[0].megjegyzes, "valami hiba A 12.SORBAN, A P RÉSZNÉL.");
    EXPECT_EQ(log[0].szamlalo, 2);
    EXPECT_EQ(log[0].alkalmazot, 0);
    EXPECT_EQ(log[0].verzio, "1.0.0");
    EXPECT_EQ(log[1].muvelet, "1104");
    EXPECT_EQ(log[1].megjegyzes, log[0].megjegyzes);
    EXPECT_EQ(log[1].szamlalo, 1);
    EXPECT_EQ(log[1].alkalmazot, 42);
    EXPECT_EQ(log[1].verzio, "1.0.1");
}

// hibakezelo_dev puts number, text, code, program and line into one box, and leaves out the last
// field, "y". It always carries on here, even for 1105, which hibakezelo would turn into a
// question.
TEST_F(Handler, StartUpHandlerOnlyShowsAndNoOpHandlerIgnores) {
    EXPECT_EQ(hibakezelo_dev({1105, "Írási hiba", "COPY x TO y", "MAIN", 12, "y"}),
              Reaction::CarryOn);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Hiba kód: 1105 Írási hiba\nCOPY x TO y\nMAIN\n12");
    EXPECT_EQ(ui.messages[0].icon, Icon::Stop);
    EXPECT_EQ(ui.messages[0].title, "HIBA");

    // 107 is fatal for hibakezelo, so a silent CarryOn shows that this handler does not look at
    // the number. The message count stays at the one box from above.
    EXPECT_EQ(hibakezelo_semmi(err(107)), Reaction::CarryOn);
    EXPECT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.events.filter("wait").isEmpty());
    EXPECT_FALSE(QFile::exists(LocalDb::defaultPath()));  // neither writes the log
}

// Passwords are hidden under any letter case of the two names, with or without blanks around the
// equals sign. A value in braces may hold a semicolon: {ti;tok2} must go as a whole, since
// stopping at the semicolon would leave "tok2}" in the log.
TEST_F(Handler, NoPasswordReachesTheLogOrTheMessage) {
    const QString text = "Login failed: Server=db;Password=titok1;PWD = {ti;tok2};pwd=titok3";
    hibakezelo({errnum::kOther, text, "", "MAIN", 3, ""});
    // Here the code field carries a password too, so both fields have to be masked before the
    // message is put together.
    hibakezelo_dev({errnum::kOther, text, "Uid=sa;Pwd=titok4", "MAIN", 3, ""});
    const QString key = logged()[0].megjegyzes;
    EXPECT_EQ(key, "Login failed: Server=db;Password=***;PWD = ***;pwd=*** A 3.SORBAN, A MAIN RÉSZNÉL.");
    // hibakezelo shows no box for kOther, so the only message is the one from hibakezelo_dev.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_FALSE(ui.messages[0].text.contains("titok"));
    EXPECT_TRUE(ui.messages[0].text.contains("Uid=sa;Pwd=***"));
}

// The value ends at its closing mark, not at the first semicolon, and a doubled closing mark
// belongs to the value. In {ti}};tok} the pair }} is skipped and the last } closes it, so
// ";Uid=sa" survives. A value that is never closed is hidden to the end of the text, because
// nothing tells where it stops.
TEST_F(Handler, AQuotedPasswordIsHiddenToItsClosingMark) {
    struct Case { const char *text; const char *key; };
    const Case cases[] = {
        {"Pwd=\"ti;tok\";Uid=sa", "Pwd=***;Uid=sa"},
        {"Pwd='ti;tok';Uid=sa", "Pwd=***;Uid=sa"},
        {"Pwd=\"ti\"\";tok\";Uid=sa", "Pwd=***;Uid=sa"},
        {"Pwd={ti}};tok};Uid=sa", "Pwd=***;Uid=sa"},
        {"Pwd={ti;tok", "Pwd=***"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        ui.messages.clear();
        // The same string goes in as text and as code, so masking just one of them would fail the
        // check below.
        hibakezelo_dev({errnum::kOther, c.text, c.text, "MAIN", 3, ""});
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_FALSE(ui.messages[0].text.contains("tok"));
        // Qt's arg fills both %1 marks with the one value, which gives the masked text and the
        // masked code line.
        EXPECT_EQ(ui.messages[0].text, QString("Hiba kód: 0 %1\n%1\nMAIN\n3").arg(c.key));
    }
    // Once hidden, the first four texts read the same and may share a row. The loop below
    // therefore looks at each row's content and not at the number of rows.
    for (const auto &c : cases)
        hibakezelo({errnum::kOther, c.text, "", "MAIN", 3, ""});
    for (const BugRow &row : logged())
        EXPECT_FALSE(row.megjegyzes.contains("tok")) << row.megjegyzes.toStdString();
    // The handler in force before start-up installs its own hides it too.
    setErrorHandler({});
    ui.messages.clear();
    // This handler shows number and text alone, without the code, program and line that
    // hibakezelo_dev adds.
    EXPECT_FALSE(guard("main", [] { throw AppError(errnum::kOther, "Pwd={ti}};tok};Uid=sa"); }));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, QString("Hiba kód: 0 Pwd=***;Uid=sa"));
}

// --- guard: the handler's answer given to C++ code -------------------------------------

TEST_F(Handler, GuardRetriesALockedRowUntilItIsFree) {
    int calls = 0;
    // The log names the line of the guard call, not that of the throw inside it. The call must
    // therefore stay directly below this line, or the expected key no longer fits.
    const int line = __LINE__ + 1;
    EXPECT_TRUE(guard("fiokok.mentes", [&] {
        if (++calls < 4)
            throw AppError(errnum::kRecordLocked, "A rekord zárolva");
    }));
    // Calls one to three throw and the fourth returns. That gives three waits and three logged
    // errors, which share a key and end up as one row with a count of 3. The program name is
    // stored in capitals.
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(ui.events.filter("waitFor 1000").size(), 3);
    const auto log = logged();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].szamlalo, 3);
    EXPECT_EQ(log[0].megjegyzes,
              QString("A rekord zárolva A %1.SORBAN, A FIOKOK.MENTES RÉSZNÉL.").arg(line));
}

// Retry runs the function again, Quit calls the quit handler and returns false, and CarryOn
// returns false without quitting. False therefore means only that the function did not finish.
TEST_F(Handler, GuardFollowsTheQuestionAndTheTable) {
    struct Case {
        std::function<void()> fail;
        std::vector<Answer> answers;
        bool done;     // guard's result
        int calls;     // how often fn ran
        int quits;
        const char *muvelet;
    };
    // An exception that is not an AppError has no number of its own and is logged as 0, so it
    // carries on like any unlisted number.
    const Case cases[] = {
        {[] { throw AppError(errnum::kWriteError, "írás", "a.xml"); }, {Answer::Retry}, true, 2, 0, "1105"},
        {[] { throw AppError(errnum::kWriteError, "írás", "a.xml"); }, {Answer::Cancel}, false, 1, 1, "1105"},
        {[] { throw AppError(errnum::kXmlError, "xml"); }, {}, false, 1, 1, "1435"},
        {[] { throw AppError(errnum::kFileNotFound, "nincs"); }, {}, false, 1, 0, "1"},
        {[] { throw std::runtime_error("database went away"); }, {}, false, 1, 0, "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.muvelet);
        quits = 0;
        ui.answers.assign(c.answers.begin(), c.answers.end());
        int calls = 0;
        // The function fails on its first call only, so after Retry the second call succeeds and
        // guard returns true with two calls counted.
        EXPECT_EQ(guard("p", [&] { if (++calls == 1) c.fail(); }), c.done);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(quits, c.quits);
        // The log is kept from case to case. The Cancel case repeats number, text and line of the
        // Retry case, so its row is still the last one, and each later case adds its own at the
        // end.
        EXPECT_EQ(logged().back().muvelet, c.muvelet);
    }
    // The question named the file the error concerns.
    EXPECT_EQ(ui.messages[0].text, "Írási hiba! Újra próbálkozzam az írással (a.xml)?");
}

TEST_F(Handler, GuardUsesWhicheverHandlerIsInstalled) {
    setErrorHandler(hibakezelo_dev);
    EXPECT_FALSE(guard("main", [] { throw AppError(errnum::kWriteError, "x"); }));
    ASSERT_EQ(ui.messages.size(), 1u);
    // The empty line stands where the code would be, since an AppError brings none. "main" appears
    // as MAIN.
    EXPECT_TRUE(ui.messages[0].text.startsWith("Hiba kód: 1105 x\n\nMAIN\n"));
    EXPECT_EQ(quits, 0);

    int seen = 0;
    // The handler is asked again after each failed retry: it answers Retry at seen 1 and 2, then
    // Quit at 3, which makes one quit. It holds seen by reference, so it must not outlive this
    // test body; TearDown replaces it.
    setErrorHandler([&](const ErrorInfo &e) {
        ++seen;
        return e.number == 7 && seen < 3 ? Reaction::Retry : Reaction::Quit;
    });
    EXPECT_FALSE(guard("main", [] { throw AppError(7, "x"); }));
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(quits, 1);
    // A function that does not throw never reaches the handler, so the result is true.
    EXPECT_TRUE(guard("main", [] {}));
}

// --- a broken local error log ----------------------------------------------------------

namespace {

// Overwrites whatever stands at the path. It returns void because a failed ASSERT returns from the
// function it stands in; the calling test goes on after it.
void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Talks to SQLite directly, so the file gets a table that LocalDb would not create. The open call
// creates the file if there is none, but not its folder.
void runSql(const QString &path, const char *sql) {
    sqlite3 *raw = nullptr;
    sqlite3_open(path.toUtf8().constData(), &raw);
    ASSERT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
}

// A sound log with enough rows to span pages.
void fillLog(int rows) {
    LocalDb db;
    db.open();
    // The running number makes each key different, otherwise all rows would merge into one. With
    // 100 filler characters each, 200 rows take more than 20,000 bytes.
    for (int i = 0; i < rows; ++i)
        db.logError("1", QString("hiba %1 ").arg(i) + QString(100, 'x'), 0, "v");
    db.close();
}

} // namespace

// For each kind of damage two errors are raised. The first finds the log unusable, moves it aside
// and starts a new one; the second must find the new one sound and say nothing. Neither ends the
// program.
TEST_F(Handler, ADamagedLogIsPutAsideWithItsDateAndAFreshOneStartedTellingTheOperatorOnce) {
    const QString path = LocalDb::defaultPath();
    struct Case { const char *name; std::function<void()> make; };
    const Case cases[] = {
        {"random bytes", [&] { writeBytes(path, QByteArray("not a database at all\n").repeated(300)); }},
        {"damaged pages", [&] {
             fillLog(200);
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             // The first 4196 bytes stay good, SQLite's file header among them, so the file still
             // begins like a database. The 8000 bytes written over it end well inside the filled
             // log.
             f.seek(4096 + 100);
             f.write(QByteArray(8000, '\x5a'));
         }},
        {"cut short", [&] {
             fillLog(200);
             QFile f(path);
             // The beginning stays intact and the later pages are missing.
             ASSERT_TRUE(f.resize(f.size() / 2));
         }},
        {"foreign bug table", [&] { runSql(path, "CREATE TABLE bug (x TEXT)"); }},
        {"foreign table with a hot journal beside it", [&] {
             // This is a sound SQLite file, but its bug table has none of the columns the log
             // needs, so a wrong table counts as damage as well.
             runSql(path, "CREATE TABLE bug (x TEXT)");
             // SQLite ties a journal to a database by its name alone. Left behind, it could be
             // taken for the new log's, so the test expects it to be gone.
             writeBytes(path + "-journal", "stale journal");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QDir adatok(home.path() + "/adatok");
        // Clears the file put aside by the case before, otherwise more than one would match below.
        // The folder is made again at once because the helpers that write the damage do not create
        // it.
        QDir(adatok).removeRecursively();
        QDir().mkpath(adatok.path());
        c.make();
        QFile before(path);
        ASSERT_TRUE(before.open(QIODevice::ReadOnly));
        // Read after the damage and before the handler runs, to compare with the file put aside
        // byte for byte.
        const QByteArray damaged = before.readAll();
        before.close();
        setErrorHandler(hibakezelo);
        ui.messages.clear();
        quits = 0;

        // The handler logs into the log it opens: the damaged file no longer stops it.
        EXPECT_FALSE(guard("main", [] { throw AppError(errnum::kOther, "elso"); }));
        EXPECT_FALSE(guard("main", [] { throw AppError(errnum::kOther, "masodik"); }));
        EXPECT_EQ(quits, 0);
        // kOther itself shows no box, so the single message is the one about the log, and it comes
        // with the first error only.
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].icon, Icon::Exclamation);
        EXPECT_TRUE(ui.messages[0].text.startsWith(
            "A helyi hibanapló sérült volt, ezért félretettem, és újat kezdtem."));

        // Kept whole beside the new log, the date in its name.
        const QStringList aside =
            adatok.entryList({"tezdesk_serult_" + QDate::currentDate().toString("yyyyMMdd") + "_*.db"},
                             QDir::Files);
        ASSERT_EQ(aside.size(), 1) << adatok.entryList().join(", ").toStdString();
        EXPECT_TRUE(ui.messages[0].text.contains(aside[0]));
        QFile kept(adatok.filePath(aside[0]));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), damaged);
        EXPECT_FALSE(QFile::exists(path + "-journal"));

        // The new log starts empty: it holds the two errors raised here and none of the 200 rows
        // from before.
        const auto log = logged();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_TRUE(log[0].megjegyzes.startsWith("elso"));
        EXPECT_TRUE(log[1].megjegyzes.startsWith("masodik"));
    }
}

// When the log can be neither opened nor replaced, that failure takes over. Error 1105 would
// normally ask Retry or Cancel, but here one fatal box reports the log's failure, adds the error
// that was to be logged, and guard quits.
TEST_F(Handler, ALogThatCannotBeOpenedIsFatalNamingTheFileTheStepAndTheSystemsWords) {
    const QString path = LocalDb::defaultPath();
    struct Case { const char *name; std::function<void()> make; const char *says; };
    const Case cases[] = {
        {"a folder in the log's place", [&] { QDir().mkpath(path); },
         "A helyi adatbázis megnyitása nem sikerült: "},
        {"a file in the folder's place", [&] { writeBytes(home.path() + "/adatok", "x"); },
         "A helyi adatbázis mappája nem hozható létre: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The folder's name may be left over as a folder or as a plain file, depending on the case
        // before, so both are removed.
        QDir(home.path() + "/adatok").removeRecursively();
        QFile::remove(home.path() + "/adatok");
        c.make();
        setErrorHandler(hibakezelo);
        ui.messages.clear();
        quits = 0;

        // The same text is expected on stderr, which has to be captured before the error is
        // raised.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(guard("main", [] { throw AppError(errnum::kWriteError, "x", "a.xml"); }));
        const std::string printed = testing::internal::GetCapturedStderr();
        ASSERT_EQ(ui.messages.size(), 1u);
        const QString text = ui.messages[0].text;
        EXPECT_TRUE(text.startsWith("Végzetes hiba történt, a programból ki kell lépni!\n\n"))
            << text.toStdString();
        EXPECT_TRUE(text.contains(c.says)) << text.toStdString();
        EXPECT_TRUE(text.contains(home.path() + "/adatok")) << text.toStdString();
        // The system's own words close the failure's line.
        const QString failure = text.section('\n', 2, 2);
        EXPECT_TRUE(failure.endsWith(')') && failure.contains(": ")) << failure.toStdString();
        EXPECT_TRUE(text.endsWith("A naplózandó hiba: Hiba kód: 1105 x")) << text.toStdString();
        EXPECT_EQ(ui.messages[0].icon, Icon::Exclamation);
        EXPECT_EQ(ui.messages[0].title, "Végzetes hiba");
        EXPECT_EQ(quits, 1);
        EXPECT_NE(printed.find(text.toLocal8Bit().toStdString()), std::string::npos) << printed;

        // Errors while the program shuts down are ignored.
        EXPECT_FALSE(guard("kilepes", [] { throw AppError(errnum::kXmlError, "x"); }));
        // kXmlError would normally bring a fatal box and a quit, so both counts staying at 1 shows
        // that the second error was dropped.
        EXPECT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(quits, 1);
    }
}
