// The shapes of SQL that differ between the servers: SQL Server's text, and a SQLite text that
// does the same thing.
#include "test_support.h"

using namespace tez;
using namespace tez::ado;
using namespace tez::ado::test;

TEST(Dialect, SqlServerShapes) {
    const Dialect &d = Dialect::sqlServer();
    EXPECT_EQ(d.selectTop(1, "a from t"), "SELECT TOP (1) a from t");
    EXPECT_EQ(d.withIdentity("insert into u (a) values (?)"),
              "set nocount on;insert into u (a) values (?); select scope_identity() as id;");
    EXPECT_EQ(d.updateOne("t", "a = ?", "b = ? AND c IS NULL"),
              "UPDATE TOP (1) t SET a = ? WHERE b = ? AND c IS NULL");
    EXPECT_EQ(d.deleteOne("t", "b = ?"), "DELETE TOP (1) FROM t WHERE b = ?");
}

// Two rows satisfy each condition: the one-row shapes touch exactly one of them.
TEST(Dialect, SqliteShapesTouchAtMostOneRow) {
    Database db(Via::Sqlite);
    Connection &conn = db.conn;
    const Dialect &d = conn.dialect();
    ASSERT_EQ(d.kind(), DialectKind::Sqlite);
    conn.execute("create table t (a INT, b INT)");
    conn.execute("insert into t values (1, 7), (2, 7), (3, 8)");

    EXPECT_EQ(conn.execute(d.updateOne("t", "a = ?", "b = ?"), {Cell(9), Cell(7)}), 1);
    EXPECT_EQ(conn.scalar("select count(*) from t where a = 9").toInt64(), 1);
    EXPECT_EQ(conn.execute(d.deleteOne("t", "b = ?"), {Cell(7)}), 1);
    EXPECT_EQ(conn.scalar("select count(*) from t where b = 7").toInt64(), 1);
    EXPECT_EQ(conn.execute(d.deleteOne("t", "b = ?"), {Cell(5)}), 0);

    EXPECT_EQ(conn.query(d.selectTop(1, "a from t order by a")).rowCount(), 1u);
    conn.execute("create table u (id INTEGER PRIMARY KEY, a INT)");
    conn.execute("insert into u (a) values (1)");
    EXPECT_EQ(conn.scalar(d.withIdentity("insert into u (a) values (?)"), {Cell(2)}).toInt64(), 2);
}
