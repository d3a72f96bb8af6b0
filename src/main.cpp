// The program `tezdesk`: start-up in its fixed order, then the event loop until the shutdown
// routine ends the process. The program reads no command line.
#include "classes/catables.h"
#include "classes/errors.h"
#include "classes/globals.h"
#include "classes/screens.h"
#include "classes/settings.h"
#include "classes/tgame_tables.h"
#include "classes/tglobal_tables.h"
#include "controls/mainwindow.h"
#include "controls/mytoolbar.h"
#include "forms/hibak.h"
#include "forms/main_window.h"
#include "forms/sql_connection.h"
#include "platform/ado/connection.h"
#include "platform/cursor/registry.h"
#include "platform/ui/qtport.h"
#include "programs/bug_feltoltes.h"
#include "programs/frissites.h"
#include "programs/http_download.h"
#include "programs/kilepes.h"
#include "programs/localdb.h"
#include "programs/sets.h"
#include "programs/startup.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QToolBar>

#include <cstdio>
#include <cstdlib>

#ifndef TEZ_VERSION
#define TEZ_VERSION "0.0.0"
#endif

namespace {

using namespace tez;

ado::Connection *connectionOf(Db db) {
    Globals &g = globals();
    switch (db) {
    case Db::Tool: return g.poconn.get();
    case Db::TGame: return g.poconntgame.get();
    case Db::TGlobal: return g.poconntglobal.get();
    }
    return nullptr;
}

// Eats the key presses that wait to be read, so that the key that closed the login dialog
// reaches no other window.
class KeyEater : public QObject {
protected:
    bool eventFilter(QObject *, QEvent *e) override {
        return e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease ||
               e->type() == QEvent::ShortcutOverride;
    }
};

void discardKeys() {
    KeyEater eater;
    qApp->installEventFilter(&eater);
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&eater);
}

// The objects alive at shutdown: the open screens, the toolbar, the shared objects.
std::vector<LiveObject> liveObjects(QMainWindow *main) {
    std::vector<LiveObject> out;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w == main || !w->isVisible())
            continue;
        QPointer<QWidget> p(w);
        out.push_back({w->objectName(), [p] {
                           if (p) p->hide();
                       }});
    }
    if (mytoolbar *t = tbar())
        out.push_back({t->objectName(), [] { dispose_toolbar(); }});
    for (LiveObject &o : sharedObjects())
        out.push_back(std::move(o));
    return out;
}

std::optional<QString> activeWindow(QMainWindow *main) {
    QWidget *w = QApplication::activeModalWidget();
    if (!w)
        w = QApplication::activeWindow();
    if (!w || w == main)
        return std::nullopt;
    return w->objectName();
}

void registerSharedObjects() {
    registerSharedObject(QStringLiteral("utils"), [] {});
    registerSharedObject(QStringLiteral("md5"), [] {});
    registerSharedObject(QStringLiteral("catables"), [] { globals().catables.reset(); });
    registerSharedObject(QStringLiteral("catgame_tables"), [] { globals().catgame_tables.reset(); });
    registerSharedObject(QStringLiteral("catglobal_tables"),
                         [] { globals().catglobal_tables.reset(); });
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tezdesk"));
    QApplication::setApplicationVersion(QStringLiteral(TEZ_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);

    static ui::QtPort port;
    ui::setPort(&port);

    auto *window = new MainWindow;
    setMainWindow(window);
    LocalDb localDb;
    IniOwner ini(&port);

    StartupSeams s;
    s.version = QStringLiteral(TEZ_VERSION);
    s.defaultUpdateRoot =
        programSetting(QStringLiteral("frissites/update_root"), QStringLiteral("http://localhost"));
    s.showMainWindow = [window] { window->showMaximisedWithWallpaper(); };
    s.setCaption = [window](const QString &c) { window->setWindowTitle(c); };
    s.caption = [window] { return window->windowTitle(); };
    s.clearMenuBar = [window] { window->clearMenuBar(); };
    s.endAtOnce = [] { std::exit(EXIT_SUCCESS); };
    s.shutdown = [] { kilepes(); };
    s.download = [](const QString &url, const QString &file) { httpDownload(url, file); };
    s.sets = [] { sets(); };
    s.createSharedObjects = [] {
        createTableManagers();
        registerSharedObjects();
    };
    s.openLocalDb = [&localDb] { localDb.open(); };
    s.openIni = [&ini] { ini.open_ini(); };
    s.closeIni = [&ini] { ini.close_ini(); };
    s.ini = []() -> IniRecord & { return globals().ini; };
    s.sqlConnectionDialog = [&ini, window] {
        sql_connection::run(ui::port(), ini, true, true, window);
    };
    s.hasConnection = [](Db db) { return connectionOf(db) != nullptr; };
    s.openConnection = [](Db db, const QString &cs) { connectionOf(db)->open(cs.toStdString()); };
    s.workstation = [] { return workstationIdentity(); };
    s.bugUpload = [] {
        LocalDb log;
        bug_feltoltes(log, *globals().poconn, workstationIdentity());
    };
    s.tableCheck = [] { frissites(); };
    s.login = [] {
        // The login dialog is not part of this build yet: nobody is let in.
        std::fputs("tezdesk: the login dialog is not available in this build\n", stderr);
    };
    s.discardKeys = [] { discardKeys(); };
    s.createToolbar = [] { create_toolbar(); };

    ShutdownSeams down;
    down.liveObjects = [window] { return liveObjects(window); };
    down.activeWindow = [window] { return activeWindow(window); };
    down.endEventLoop = [] { QCoreApplication::exit(EXIT_SUCCESS); };
    down.closeEverything = [&localDb, &ini] {
        ini.close_ini();
        QApplication::closeAllWindows();
        cursor::registry().closeAll();
        localDb.close();
        for (Db db : {Db::Tool, Db::TGame, Db::TGlobal})
            if (ado::Connection *c = connectionOf(db))
                c->close();
    };
    down.endProcess = [] {
        std::fflush(nullptr);
        std::exit(EXIT_SUCCESS);
    };
    setShutdownSeams(std::move(down));

    screens().setOpener(QStringLiteral("hibak"), [window](const std::vector<Cell> &) {
        HibakSeams hs = hibakSeamsOver(*globals().poconn);
        hs.disableToolbar = [] {
            if (mytoolbar *t = tbar()) t->disable_buttons();
        };
        hs.enableToolbar = [] {
            if (mytoolbar *t = tbar()) t->enable_buttons();
        };
        hibak::run(std::move(hs), window);
    });

    if (runStartup(s) != StartupResult::EventLoop)
        return EXIT_SUCCESS;
    app.exec();
    // The loop only ends through the shutdown routine, which ends the process; should it end
    // otherwise, the shutdown still runs.
    quitProgram();
    return EXIT_SUCCESS;
}
