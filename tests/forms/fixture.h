// The staff windows' tests: a program folder of its own, the scripted ui port, a tool
// database with the embedded default's schema and the toolbar, whose switches are recorded.
#pragma once

#include "support/env.h"

#include "classes/catables.h"
#include "classes/md5.h"
#include "controls/mytoolbar.h"
#include "embedded/schema.h"
#include "forms/screen.h"
#include "platform/ado/connection.h"
#include "platform/cursor/registry.h"

#include <QDialog>
#include <QEventLoop>
#include <QTimer>

namespace staff_test {

class ToolTest : public startup_test::HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        tez::ado::OpenOptions o;
        o.createSqliteFile = true;
        conn().open(("Provider=SQLite;Data Source=" + path("tool.db")).toStdString(), o);
        tez::embedded::createSchema(conn(), tez::embedded::Catalog::Tool);
        tez::createTableManagers();
        tez::create_toolbar();
        QObject::connect(tez::tbar(), &tez::mytoolbar::buttonsSwitched,
                         [this](bool on) { toolbar << (on ? "enable" : "disable"); });
    }
    void TearDown() override {
        tez::dispose_toolbar();
        HomeTest::TearDown();
    }

    tez::ado::Connection &conn() { return *tez::globals().poconn; }

    void addUser(int id, const QString &login, int level, const QString &password,
                 const QString &name) {
        conn().execute("insert into users (user_id, login_id, password_hash, access_level, "
                       "full_name) values (?, ?, ?, ?, ?)",
                       {tez::Cell(std::int32_t(id)), tez::Cell(login.toStdString()),
                        tez::Cell(tez::cmd5::digest(password).toStdString()),
                        tez::Cell(std::int32_t(level)), tez::Cell(name.toStdString())});
    }
    // A column of the users row as the table holds it.
    QString stored(int id, const char *column) {
        const tez::Cell v = conn().scalar(std::string("select ") + column +
                                              " from users where user_id = ?",
                                          {tez::Cell(std::int32_t(id))});
        return v.isNull() ? QString() : QString::fromStdString(v.toString());
    }
    // Every change of users refused by the database with this message.
    void refuseChanges(const char *message) {
        conn().execute(std::string("create trigger no_update before update on users begin "
                                   "select raise(abort, '") +
                       message + "'); end");
    }
    void logIn(int id, int level) {
        tez::globals().alk_kod = id;
        tez::globals().alk_jog = level;
    }
    bool usersOpen() { return tez::cursor::registry().isOpen("cusers"); }

    QStringList toolbar;
};

// Runs the event loop until the dialog has finished, at most `ms` milliseconds; false when
// it did not finish in that time.
inline bool waitFinished(tez::Screen &d, int ms) {
    if (d.finished())
        return true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] { loop.exit(1); });
    QObject::connect(&d, &QDialog::finished, &loop, [&] { loop.exit(0); });
    limit.start(ms);
    return loop.exec() == 0;
}

} // namespace staff_test
