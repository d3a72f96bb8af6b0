// What the game screens' widget tests run in: a QApplication on the offscreen platform, a
// fresh copy of the embedded default as the program folder (its pictures included), the
// three connections open with the stand-ins of the server's procedures, the table managers,
// the toolbar, the scripted ui port, and a staff member logged in at a chosen level.
//
//   class FiokokTest : public gametest::GameScreenTest {};
//   TEST_F(FiokokTest, ...) { logIn(4); port.onModal(...); screens().open("fiokok"); }
#pragma once

#include "common/files.h"

#include "classes/catables.h"
#include "classes/catalog.h"
#include "classes/errors.h"
#include "classes/globals.h"
#include "classes/tgame_tables.h"
#include "classes/tglobal_tables.h"
#include "controls/mycontrols.h"
#include "controls/mytoolbar.h"
#include "embedded/demo.h"
#include "embedded/standins.h"
#include "forms/register_screens.h"
#include "platform/ado/connection.h"
#include "platform/cursor/cursor.h"
#include "platform/cursor/registry.h"
#include "support/scriptedport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace gametest {

using tez::Cell;

// One demo per test program; each test works on a copy of its files.
inline const tez::embedded::DemoFiles &masterDemo() {
    static QTemporaryDir dir;
    static const tez::embedded::DemoFiles files = tez::embedded::buildDemo(dir.path()).files;
    return files;
}

class GameScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        const tez::embedded::DemoFiles &master = masterDemo();
        files = tez::embedded::demoFiles(home.path());
        const QStringList from = master.all(), to = files.all();
        for (qsizetype i = 0; i < from.size(); ++i) ASSERT_TRUE(QFile::copy(from[i], to[i]));
#ifdef TEZ_SOURCE_DIR
        // The program's pictures, as the build puts them beside the program.
        QDir().mkpath(QDir(home.path()).filePath(QStringLiteral("images")));
        const QDir images(QStringLiteral(TEZ_SOURCE_DIR "/images"));
        for (const QString &f : images.entryList({QStringLiteral("*.png")}, QDir::Files))
            QFile::copy(images.filePath(f), QDir(home.path()).filePath(QStringLiteral("images/") + f));
#endif
        // The grids' remembered layouts go to the test's own folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path());
        tez::resetGlobals();
        qputenv("TEZDESK_HOME", QFile::encodeName(home.path()));
        tez::setErrorHandler([this](const tez::ErrorInfo &e) {
            errors.push_back(e);
            return tez::Reaction::CarryOn;
        });
        tez::setQuitHandler([this] { ++quits; });
        tez::createTableManagers();
        using tez::embedded::Catalog;
        tez::globals().poconn->open(tez::embedded::toolConnectionString(files));
        tez::globals().poconntgame->open(tez::embedded::connectionString(files, Catalog::TGame));
        tez::globals().poconntglobal->open(tez::embedded::connectionString(files, Catalog::TGlobal));
        using tez::catalog::Database;
        tez::embedded::registerStandIns(*tez::globals().poconn, Database::Tool);
        tez::embedded::registerStandIns(*tez::globals().poconntgame, Database::TGame);
        tez::embedded::registerStandIns(*tez::globals().poconntglobal, Database::TGlobal);
        tez::create_toolbar();
        tez::registerScreens(nullptr);
    }
    void TearDown() override {
        tez::unregisterScreens();
        tez::dispose_toolbar();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        tez::resetGlobals();
        tez::setErrorHandler({});
        tez::setQuitHandler({});
        qunsetenv("TEZDESK_HOME");
    }

    // The staff member logged in at `level`.
    void logIn(int level, int id = 1) {
        tez::globals().alk_kod = id;
        tez::globals().alk_jog = level;
        tez::globals().kulcs_rendben = true;
    }

    tez::ado::Connection &tglobal() { return *tez::globals().poconntglobal; }
    tez::ado::Connection &tgame() { return *tez::globals().poconntgame; }
    std::int64_t count(tez::ado::Connection &c, const std::string &sql,
                       const std::vector<Cell> &args = {}) {
        return c.scalar(sql, args).toInt64().value_or(-1);
    }
    tez::cursor::Cursor *cursor(const char *name) { return tez::cursors().find(name); }
    // Another workstation's (or the game server's) connection to a database of the demo,
    // with the stand-ins of the server's procedures.
    std::unique_ptr<tez::ado::Connection> workstation(tez::embedded::Catalog c) {
        auto conn = std::make_unique<tez::ado::Connection>();
        conn->open(tez::embedded::connectionString(files, c));
        tez::embedded::registerStandIns(*conn, tez::embedded::catalogueDatabase(c));
        return conn;
    }
    std::vector<std::string> openCursors() const {
        std::vector<std::string> out;
        for (tez::cursor::Cursor *c : tez::cursors().cursors()) out.push_back(c->name());
        return out;
    }
    // The message texts said so far, in order.
    QStringList messageTexts() const {
        QStringList out;
        for (const auto &m : port.messages()) out << m.text;
        return out;
    }

    // On a fresh port: the next prompt answered with `reply` (nullopt: cancelled), then
    // `button` clicked.
    void clickAnswering(QAbstractButton *button, const std::optional<QString> &reply) {
        port.clear();
        port.reply(reply);
        button->click();
    }

    // Makes the row of `c` whose number `field` is `value` the grid's current row, at grid
    // column `column`, as a click would; false when the grid does not show it.
    static bool selectRow(tez::mygrid &grid, tez::cursor::Cursor &c, const char *field,
                          std::int64_t value, int column = 1) {
        const int col = c.requireColumn(field);
        for (int p = 0; p < c.count(); ++p)
            if (c.intValue(c.recordAt(p), col) == value) {
                grid.setCurrentIndex(grid.model()->index(p, column));
                return true;
            }
        return false;
    }

    // Types a text into the cell of the grid's current row at model column `column` and
    // presses Enter, as the operator would; the cell's commit and the message it posts come
    // before it returns.
    static void typeInto(QWidget &screen, tez::mygrid &grid, int column, const QString &text) {
        screen.show();
        const QModelIndex at = grid.model()->index(grid.currentIndex().row(), column);
        grid.setCurrentIndex(at);
        grid.edit(at);
        auto *ed = grid.viewport()->findChild<QLineEdit *>();
        ASSERT_NE(ed, nullptr);
        ed->setText(text);
        key(ed, Qt::Key_Return);
        QApplication::processEvents();
        QApplication::processEvents();
    }

    static void key(QWidget *w, int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, k, mods);
        QApplication::sendEvent(w, &press);
    }

    QTemporaryDir home;
    tez::embedded::DemoFiles files;
    tez::ui::ScriptedPort port;
    tez::ui::PortScope scope{port};
    std::vector<tez::ErrorInfo> errors;
    int quits = 0;
};

} // namespace gametest
