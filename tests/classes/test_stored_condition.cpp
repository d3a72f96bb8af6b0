// The item catalogue's WHERE text, at the table manager: read as a condition and written out
// again, refused texts loading and sending nothing; and every load on SQLite being one
// statement that only reads, whatever text a caller composed.
#include "fixture.h"

#include "platform/ado/test_support.h"
#include "platform/value/error.h"

#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

using namespace tez;
using namespace tez::testing;

namespace {

class StoredCondition : public DataLayer {
protected:
    void SetUp() override {
        DataLayer::SetUp();
        tgame().execute("INSERT INTO TITEMCHART (wItemID, bType, bKind, szNAME) VALUES "
                        "(1001, 0, 1, 'Rozsdás kard'), (1002, 0, 1, 'Acélkard'), "
                        "(2001, 1, 10, 'Bőrsisak'), (3001, 2, NULL, 'Kis életerő-ital')");
        tgame().execute("INSERT INTO TNPCITEMCHART VALUES (22217, 1001), (22217, 1002)");
        tgame().execute("INSERT INTO TCHARTABLE (dwCharID, dwUserID, szNAME) VALUES (1, 1, 'Hős')");
    }
    // The rows of the three tables a stored text has aimed at.
    std::vector<std::int64_t> counts() {
        std::vector<std::int64_t> out;
        for (const char *t : {"TITEMCHART", "TNPCITEMCHART", "TCHARTABLE"})
            out.push_back(*tgame().scalar(std::string("select count(*) from ") + t).toInt64());
        return out;
    }
    std::set<std::int64_t> loadedIds() {
        std::set<std::int64_t> out;
        cursor::Cursor *c = cur("cTITEMCHART");
        if (!c) return out;
        for (int p = 0; p < c->count(); ++p) out.insert(c->intValue(c->recordAt(p), 0));
        return out;
    }
    static std::string selectList() {
        std::string s;
        for (const ColumnDesc &c : catalog::find(catalog::Database::TGame, "TITEMCHART")->columns())
            s += (s.empty() ? "" : ", ") + c.name;
        return s + " from TITEMCHART";
    }
};

} // namespace

TEST_F(StoredCondition, ARefusedTextThrowsBeforeAnythingIsSentOrShown) {
    const char *refused[] = {
        "where wItemID in (select 1 as [x'y]); delete from TITEMCHART --'",
        "where wItemID = 1 delete from TITEMCHART",
        "where bType = 0 union select dwCharID, dwUserID, 0, szNAME from TCHARTABLE",
        "where bType = 0; delete from TNPCITEMCHART",
        "where 1=1 --",
        "bType = 0",
    };
    const std::vector<std::int64_t> before = counts();
    for (const char *text : refused) {
        SCOPED_TRACE(text);
        // Both managers' operations of the shared name read the text the same way.
        EXPECT_THROW(game().open_TITEMCHART(text), AppError);
        EXPECT_THROW(glob().open_TITEMCHART(text), AppError);
        EXPECT_EQ(cur("cTITEMCHART"), nullptr);
        EXPECT_EQ(globals().po.get("potitemchart"), nullptr);
        EXPECT_FALSE(game().titemchart_opened());
        EXPECT_EQ(counts(), before);
    }
    EXPECT_TRUE(messages().empty()) << "not even the load notice's failure";
    EXPECT_TRUE(port.waitText().isEmpty());
    EXPECT_EQ(quits, 0);
    // The refusal says what and where.
    try {
        game().open_TITEMCHART("where wItemID = 1 delete from TITEMCHART");
    } catch (const AppError &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("A feltétel nem értelmezhető a(z) 19. karakternél: "
                                 "nem megengedett szó: delete"));
    }
}

TEST_F(StoredCondition, AnAcceptedTextIsWrittenOutAgainAndSoIsEveryReread) {
    struct Case {
        const char *text;
        const char *where;  // as the object keeps and sends it
        std::vector<std::string> params;
        std::set<std::int64_t> ids;
    };
    const Case cases[] = {
        {"where bType = 0", "WHERE \"bType\" = ?", {"0"}, {1001, 1002}},
        {"WHERE  szNAME like N'%kard%' AND bType=0", "WHERE \"szNAME\" LIKE ? AND \"bType\" = ?",
         {"%kard%", "0"}, {1001, 1002}},
        {"where not (bKind = 1 or bKind is null)", "WHERE NOT (\"bKind\" = ? OR \"bKind\" IS NULL)",
         {"1"}, {2001}},
        {"where szNAME = 'Kis életerő-ital'", "WHERE \"szNAME\" = ?", {"Kis életerő-ital"}, {3001}},
        {"", "", {}, {1001, 1002, 2001, 3001}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        game().open_TITEMCHART(c.text);
        EXPECT_EQ(loadedIds(), c.ids);
        TableClass *o = globals().po.get("potitemchart");
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->swhereclause().toStdString(), c.where);
        std::vector<std::string> params;
        for (const Cell &v : o->whereParams()) params.push_back(v.toString());
        EXPECT_EQ(params, c.params);
        EXPECT_EQ(o->statement().toStdString(),
                  "SELECT " + selectList() + (*c.where ? std::string(" ") + c.where : ""));
        // A re-read sends the same clause with the same values.
        tgame().execute("INSERT INTO TITEMCHART (wItemID, bType, bKind, szNAME) "
                        "VALUES (1003, 0, 1, 'Új kard')");
        ASSERT_TRUE(o->reread());
        std::set<std::int64_t> more = c.ids;
        if (c.ids.count(1001)) more.insert(1003);
        EXPECT_EQ(loadedIds(), more);
        tgame().execute("DELETE FROM TITEMCHART WHERE wItemID = 1003");
        game().close_TITEMCHART();
    }
    EXPECT_TRUE(errors.empty());
}

// What goes over the wire is the program's text: seen in the ODBC driver manager's trace, in
// the dialect of the server the ODBC connection reached (SQLite here, so names in quotes).
TEST_F(StoredCondition, TheTextSentIsTheRegeneratedOneWithItsValuesBound) {
    ado::test::TempDir odbc;
    const std::string trace = odbc.file("trace.log");
    ado::test::registerOdbcDrivers(odbc, trace);
    tgame().open("Driver=TezSQLite3;Database=" + dir.filePath("tgame.db").toStdString());
    EXPECT_THROW(game().open_TITEMCHART("WHERE  szNAME like N'%kard%' AND bType=0 -- x"), AppError);
    EXPECT_EQ(cur("cTITEMCHART"), nullptr) << "a comment: refused, nothing sent";
    game().open_TITEMCHART("WHERE  szNAME like N'%kard%' AND bType=0");
    EXPECT_EQ(loadedIds(), (std::set<std::int64_t>{1001, 1002}));
    const std::string sent = "SELECT " + selectList() + " WHERE \"szNAME\" LIKE ? AND \"bType\" = ?";
    EXPECT_EQ(globals().po.get("potitemchart")->statement().toStdString(), sent);
    tgame().close();
    std::ifstream in(trace);
    std::stringstream all;
    all << in.rdbuf();
    const std::string log = all.str();
    // The trace cuts a long text short but gives its length, and each bound value's type.
    const auto execAt = log.find("SQL = [SELECT wItemID, bType");
    ASSERT_NE(execAt, std::string::npos) << log;
    EXPECT_EQ(log.find("SQL = [", execAt + 1), std::string::npos) << "one statement only";
    const std::string lengthMark = "][length = " + std::to_string(sent.size()) + "]";
    EXPECT_EQ(log.find(lengthMark, execAt), log.find("][length = ", execAt)) << log.substr(execAt, 300);
    const std::string binds = log.substr(0, execAt);
    EXPECT_NE(binds.find("Param Number = 1\n\t\t\tParam Type = 1\n\t\t\tC Type = -8 SQL_C_WCHAR\n\t\t\t"
                         "SQL Type = -9 SQL_WVARCHAR\n\t\t\tCol Def = 6\n"),
              std::string::npos) << "%kard%, bound";
    EXPECT_NE(binds.find("Param Number = 2\n\t\t\tParam Type = 1\n\t\t\tC Type = -16 SQL_C_SLONG\n"),
              std::string::npos) << "0, bound";
    EXPECT_EQ(binds.find("Param Number = 3"), std::string::npos);
}

// A load's statement on SQLite is one statement that only reads, also where a caller's own
// WHERE or TOP text would make it more.
TEST_F(StoredCondition, ALoadOnSqliteIsOneStatementThatOnlyReads) {
    struct Case {
        const char *where;
        const char *top;
    };
    const Case cases[] = {
        {"where bLevel > 1; delete from TLEVELCHART", ""},
        {"where bLevel > 1; delete from TLEVELCHART;", ""},
        {"", "1 1; delete from TLEVELCHART; select"},
        {"where 1 = (select count(*) from (select 1)); insert into TLEVELCHART (bLevel) values (9)", ""},
    };
    tgame().execute("INSERT INTO TLEVELCHART (bLevel, dwEXP) VALUES (1, 10), (2, 20), (3, 30)");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        errors.clear();
        std::unique_ptr<TableClass> o = ClassModules::create("caTLEVELCHART", c.where, c.top);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->cursor(), nullptr);
        EXPECT_EQ(cur("cTLEVELCHART"), nullptr);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(*tgame().scalar("select count(*) from TLEVELCHART").toInt64(), 3);
    }
    // A statement that writes is refused even alone (no caller composes one, but a text
    // could make one of a load).
    ado::Command write(tgame(), "delete from TLEVELCHART");
    write.setSingleQuery(true);
    EXPECT_THROW(write.execute(), ado::Error);
    ado::Command returning(tgame(), "insert into TLEVELCHART (bLevel) values (7) returning bLevel");
    returning.setSingleQuery(true);
    EXPECT_THROW(returning.query(), ado::Error);
    EXPECT_EQ(*tgame().scalar("select count(*) from TLEVELCHART").toInt64(), 3);
    // The loads the program composes still load, and so do their re-reads; a statement's own
    // end mark is part of it.
    std::unique_ptr<TableClass> ended = ClassModules::create("caTLEVELCHART", "where bLevel > 1;");
    ASSERT_NE(ended->cursor(), nullptr);
    EXPECT_EQ(ended->cursor()->count(), 2);
    cursors().close("cTLEVELCHART");
    std::unique_ptr<TableClass> fine = ClassModules::create("caTLEVELCHART", "where bLevel<=2  ");
    ASSERT_NE(fine->cursor(), nullptr);
    EXPECT_EQ(fine->cursor()->count(), 2);
    EXPECT_TRUE(fine->reread());
    EXPECT_EQ(fine->cursor()->count(), 2);
}

namespace {

// The stored texts as a server reads them directly and as the program writes them, on the
// embedded game database reached through SQLite's own driver and through its ODBC driver.
class WrittenAgainstOriginal : public StoredCondition, public ::testing::WithParamInterface<ado::test::Via> {
protected:
    void SetUp() override {
        StoredCondition::SetUp();
        tgame().execute("UPDATE TITEMCHART SET dwCode = 7 WHERE wItemID = 2001");
        tgame().execute("UPDATE TITEMCHART SET dwCode = -2147483648 WHERE wItemID = 1002");
        const std::string file = dir.filePath("tgame.db").toStdString();
        if (GetParam() == ado::test::Via::Odbc) {
            ado::test::registerOdbcDrivers(odbc);
            tgame().open("Driver=TezSQLite3;Database=" + file);
        } else {
            tgame().open("Provider=SQLite;Data Source=" + file);
        }
    }
    // The items a WHERE text selects with its values; nullopt when the server refuses it.
    std::optional<std::vector<std::int64_t>> select(const std::string &where, const std::vector<Cell> &params = {}) {
        try {
            const ado::Recordset rs =
                tgame().query("select wItemID from TITEMCHART " + where + " order by wItemID", params);
            std::vector<std::int64_t> ids;
            for (std::size_t r = 0; r < rs.rowCount(); ++r) ids.push_back(rs.at(r, 0).toInt64().value_or(-1));
            return ids;
        } catch (const ado::Error &) {
            return std::nullopt;
        }
    }
    static const catalog::TableInfo &chart() { return *catalog::find(catalog::Database::TGame, "TITEMCHART"); }
    // What the program sends for the text, run; the text must be accepted.
    std::optional<std::vector<std::int64_t>> written(const QString &text) {
        const condition::Parsed p = condition::parse(text, chart());
        EXPECT_TRUE(p.ok() && p.root) << p.error.toStdString();
        if (!p.ok() || !p.root) return std::nullopt;
        const condition::Clause c = condition::write(*p.root, tgame().dialect().kind());
        return select(c.text, c.params);
    }
    ado::test::TempDir odbc;
};

QString repeated(const char *s, int n) { return QString::fromLatin1(s).repeated(n); }

} // namespace

// The signs, the lowest 64-bit number and every limit of the language: what the program
// writes selects what the server selects reading the stored text itself, and the item
// catalogue loads it.
TEST_P(WrittenAgainstOriginal, TheWrittenTextSelectsWhatTheOriginalSelects) {
    const QString cases[] = {
        // SQLite reads +bType without the column's affinity: '1' is then no number.
        QStringLiteral("where +bType = '1'"),
        QStringLiteral("where +bType in ('1')"),
        QStringLiteral("where +bType between '0' and '1'"),
        QStringLiteral("where bType = '1'"),
        QStringLiteral("where - -bType = '1' or + +bKind = '10'"),
        QStringLiteral("where dwCode = -9223372036854775808"),
        QStringLiteral("where dwCode in (-9223372036854775808, 7)"),
        QStringLiteral("where dwCode > -9223372036854775808 and dwCode < -9223372036854775807 + 2147483648"),
        // The 64 levels of the text, each kind alone.
        QStringLiteral("where ") + repeated("not ", 64) + QStringLiteral("bType = 1"),
        QStringLiteral("where ") + repeated("not ", 63) + QStringLiteral("bType = 1"),
        QStringLiteral("where ") + repeated("- ", 64) + QStringLiteral("bType = 0"),
        QStringLiteral("where ") + repeated("+ ", 64) + QStringLiteral("bType = '1'"),
        QStringLiteral("where ") + repeated("(", 64) + QStringLiteral("bType = 1") + repeated(")", 64),
        QStringLiteral("where ") + repeated("not (", 32) + QStringLiteral("bType = 1") + repeated(")", 32),
        QStringLiteral("where ") + repeated("-(", 32) + QStringLiteral("bType") + repeated(")", 32) +
            QStringLiteral(" = 0"),
        // The depth of the text as written: 1 - (1 - (...)) at exactly its limit.
        QStringLiteral("where wItemID = ") + repeated("1 - (", 29) + QStringLiteral("- -bType") +
            repeated(")", 29),
    };
    for (const QString &text : cases) {
        SCOPED_TRACE(text.left(120).toStdString());
        const auto original = select(text.toStdString());
        ASSERT_TRUE(original.has_value()) << "the server reads the stored text itself";
        EXPECT_EQ(written(text), original);
        game().open_TITEMCHART(text);
        ASSERT_NE(cur("cTITEMCHART"), nullptr);
        EXPECT_EQ(static_cast<std::size_t>(cur("cTITEMCHART")->count()), original->size());
        game().close_TITEMCHART();
    }
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(errors.empty());
    // One level more of each is refused before anything is sent.
    for (const QString &text :
         {QStringLiteral("where ") + repeated("not ", 65) + QStringLiteral("bType = 1"),
          QStringLiteral("where ") + repeated("- ", 65) + QStringLiteral("bType = 0"),
          QStringLiteral("where ") + repeated("(", 65) + QStringLiteral("bType = 1") + repeated(")", 65),
          QStringLiteral("where wItemID = ") + repeated("1 - (", 29) + QStringLiteral("- - -bType") +
              repeated(")", 29)}) {
        SCOPED_TRACE(text.left(120).toStdString());
        EXPECT_FALSE(condition::parse(text, chart()).ok());
        EXPECT_THROW(game().open_TITEMCHART(text), AppError);
        EXPECT_EQ(cur("cTITEMCHART"), nullptr);
    }
}

// Conditions made at random: whatever the program accepts and the server reads as it is
// written, the program's text selects the same items.
TEST_P(WrittenAgainstOriginal, RandomConditionsSelectWhatTheOriginalSelects) {
    std::uint32_t seed = 20270104;
    auto random = [&seed](int below) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % std::uint32_t(below));
    };
    const char *values[] = {"bType", "[bKind]", "wItemID", "dwCode", "1", "0", "2.5", "'1'", "'0'",
                            "null", "-1", "-9223372036854775808", "szNAME", "'Acélkard'"};
    const char *prefixes[] = {"", "", "", "+", "-", "- -", "+ -", "+(", "-("};
    const char *ops[] = {" = ", " <> ", " < ", " >= ", " + ", " * ", " - ", " / "};
    std::function<std::string(int)> value = [&](int depth) -> std::string {
        const std::string prefix = prefixes[random(int(std::size(prefixes)))];
        std::string v = depth < 2 && random(3) == 0
                            ? value(depth + 1) + ops[4 + random(4)] + value(depth + 1)
                            : values[random(int(std::size(values)))];
        if (prefix.empty()) return random(4) == 0 ? "(" + v + ")" : v;
        return prefix + v + (prefix.back() == '(' ? ")" : "");
    };
    std::function<std::string(int)> condition = [&](int depth) -> std::string {
        switch (depth > 2 ? random(4) : random(8)) {
        case 0: return value(0) + ops[random(4)] + value(0);
        case 1: return value(0) + " in (" + values[random(int(std::size(values)))] + ", '1')";
        case 2: return value(0) + (random(2) ? " between " + value(1) + " and " + value(1) : " is null");
        case 3: return value(0) + " like '%" + std::string(random(2) ? "1" : "kard") + "%'";
        case 4: return "not " + condition(depth + 1);
        case 5: return "(" + condition(depth + 1) + ")";
        case 6: return condition(depth + 1) + " and " + condition(depth + 1);
        default: return condition(depth + 1) + " or " + condition(depth + 1);
        }
    };
    int compared = 0;
    for (int round = 0; round < 800; ++round) {
        const std::string text = "where " + condition(0);
        const condition::Parsed p = condition::parse(QString::fromStdString(text), chart());
        if (!p.ok()) continue;
        const auto original = select(text);
        if (!original) continue;
        const condition::Clause c = condition::write(*p.root, tgame().dialect().kind());
        SCOPED_TRACE(text + "  ->  " + c.text);
        EXPECT_EQ(select(c.text, c.params), original);
        ++compared;
    }
    EXPECT_GT(compared, 150);
}

INSTANTIATE_TEST_SUITE_P(Drivers, WrittenAgainstOriginal,
                         ::testing::Values(ado::test::Via::Sqlite, ado::test::Via::Odbc),
                         [](const auto &info) { return std::string(ado::test::viaName(info.param)); });
