/*
 * Joins the parts of the program: the constructor makes the main window and the local database
 * object and fills two sets of callbacks, and run() hands over the shutdown set before it goes
 * through the start-up set. Most callbacks look up the shared globals when they are called, so
 * they find managers and connections that are made after the constructor has ended. Some hold the
 * window's pointer or a reference to the local database, so this object must outlive their use.
 */
#include "forms/tezdesk_program.h"

#include "classes/catables.h"
#include "classes/errors.h"
#include "classes/globals.h"
#include "classes/screens.h"
#include "classes/settings.h"
#include "classes/settings_store.h"
#include "classes/tgame_tables.h"
#include "classes/tglobal_tables.h"
#include "controls/mainwindow.h"
#include "controls/mytoolbar.h"
#include "forms/belepes.h"
#include "forms/main_window.h"
#include "forms/register_screens.h"
#include "forms/sql_connection.h"
#include "platform/ado/connection.h"
#include "platform/cursor/registry.h"
#include "platform/ui/ui.h"
#include "programs/bug_feltoltes.h"
#include "programs/frissites.h"
#include "programs/http_download.h"
#include "programs/localdb.h"
#include "programs/login_script.h"
#include "programs/menu_epites.h"
#include "programs/sets.h"
#include "programs/tooldata.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>

#include <cstdio>
#include <cstdlib>

namespace tez {

namespace {

ado::Connection *connectionOf(Db db) {
    Globals &g = globals();
    switch (db) {
    case Db::Tool: return g.poconn.get();
    case Db::TGame: return g.poconntgame.get();
    case Db::TGlobal: return g.poconntglobal.get();
    }
    // Reached only if `db` holds none of the three values above.
    return nullptr;
}

// The objects alive at shutdown: the open screens, the toolbar, the shared objects.
std::vector<LiveObject> liveObjects(QMainWindow *main) {
    std::vector<LiveObject> out;
    mytoolbar *toolbar = tbar();
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // A toolbar dragged off the window is a window of its own: it is listed once, below.
        if (w == main || w == toolbar || !w->isVisible())
            continue;
        // The pointer turns null when its widget is destroyed, for instance because hiding an
        // earlier screen led to its deletion; the entry then does nothing.
        QPointer<QWidget> p(w);
        out.push_back({w->objectName(), [p] {
                           if (p) p->hide();
                       }});
    }
    if (toolbar)
        out.push_back({toolbar->objectName(), [] { dispose_toolbar(); }});
    // Listed last, so that going through the list in order ends the screens and the toolbar before
    // the managers whose tables they use.
    for (LiveObject &o : sharedObjects())
        out.push_back(std::move(o));
    return out;
}

std::optional<QString> activeWindow(QMainWindow *main) {
    // A modal dialog is taken before the active window. The main window gives the same answer as
    // no window at all.
    QWidget *w = QApplication::activeModalWidget();
    if (!w)
        w = QApplication::activeWindow();
    if (!w || w == main)
        return std::nullopt;
    return w->objectName();
}

void registerSharedObjects() {
    // These two have nothing to release; they are registered for their names, with an empty
    // action.
    registerSharedObject(QStringLiteral("utils"), [] {});
    registerSharedObject(QStringLiteral("md5"), [] {});
    // Releasing a manager closes the settings record it holds (written back first) and every
    // cursor of its tables.
    registerSharedObject(QStringLiteral("catables"), [] {
        // The manager may be gone already, hence the test. release() needs the object alive, so it
        // comes before reset(), and after that other code sees a null pointer.
        if (auto &m = globals().catables) m->release();
        globals().catables.reset();
    });
    registerSharedObject(QStringLiteral("catgame_tables"), [] {
        if (auto &m = globals().catgame_tables) m->release();
        globals().catgame_tables.reset();
    });
    registerSharedObject(QStringLiteral("catglobal_tables"), [] {
        if (auto &m = globals().catglobal_tables) m->release();
        globals().catglobal_tables.reset();
    });
}

} // namespace

TezdeskProgram::TezdeskProgram(const QString &version)
    : window_(new MainWindow), localDb_(std::make_unique<LocalDb>()) {
    setMainWindow(window_);
    // Every window of the program shows its icon.
    QApplication::setWindowIcon(MainWindow::programIcon());
    globals().settings = &programSettingsStore();

    StartupSeams &s = startup;
    // The callbacks capture these locals instead of `this`. The window is a plain pointer in them,
    // so they must not run once the destructor has deleted it.
    MainWindow *window = window_;
    LocalDb &localDb = *localDb_;
    s.version = version;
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
    // Needs the table manager, so createSharedObjects has to run before this, and before closeIni
    // too.
    s.openIni = [] { globals().catables->open_ini(); };
    s.closeIni = [] { globals().catables->close_ini(); };
    s.ini = []() -> IniRecord & { return globals().ini; };
    s.sqlConnectionDialog = [window] {
        // Start-up holds the record open: the dialog neither opens nor closes it.
        IniOwner held(&ui::port());
        // The second true skips the access level check, so the dialog opens whatever level is set
        // at this point of start-up.
        sql_connection::run(ui::port(), held, true, true, window);
    };
    s.hasConnection = [](Db db) { return connectionOf(db) != nullptr; };
    // Read once, here in the constructor, and copied into the callback: all three connections are
    // opened with the same options.
    const ado::OpenOptions openOptions = connectionOptions();
    s.openConnection = [openOptions](Db db, const QString &cs) {
        // The connection object must exist already; hasConnection tells whether it does.
        connectionOf(db)->open(cs.toStdString(), openOptions);
    };
    s.workstation = [] { return workstationIdentity(); };
    s.bugUpload = [] {
        // A local database object of its own, which ends with this upload; the one held in
        // localDb_ is left alone.
        LocalDb log;
        bug_feltoltes(log, workstationIdentity());
    };
    s.tableCheck = [] { frissites(toolData().closeAll); };
    s.login = [window] { Screen::run(Screen::make<belepes>(belepes::toolData(), window)); };
    // The key that closed the login dialog reaches no other window.
    s.discardKeys = [] { MainWindow::discardTypeAhead(); };
    s.buildMenu = [] { menu_epites(); };
    s.openUpdateCheck = [] { screens().open(QStringLiteral("frissites_ellenorzese")); };
    s.runLoginScripts = [] { login_script(); };
    s.createToolbar = [] { create_toolbar(); };
    s.serverCaption = [] {
        tglobal_tables *m = globals().catglobal_tables.get();
        // The text is empty both without a manager and when the manager yields no caption.
        return m ? gameServerCaption(*m).value_or(QString()) : QString();
    };

    ShutdownSeams &down = shutdown;
    down.logout = [] {
        if (catables *m = globals().catables.get()) m->logout();
    };
    down.liveObjects = [window] { return liveObjects(window); };
    down.activeWindow = [window] { return activeWindow(window); };
    down.endEventLoop = [] { QCoreApplication::exit(EXIT_SUCCESS); };
    // The order matters. Closing a window can run its closing steps, which may still use cursors
    // and connections, as when valtozasok closes its versions table. The cursors therefore go
    // after the windows, and the database connections come last.
    down.closeEverything = [&localDb] {
        QApplication::closeAllWindows();
        cursor::registry().closeAll();
        localDb.close();
        for (Db db : {Db::Tool, Db::TGame, Db::TGlobal})
            if (ado::Connection *c = connectionOf(db))
                c->close();
    };
    down.endProcess = [] {
        std::fflush(nullptr);
        // std::exit does not unwind the stack, so the destructors of local objects do not run,
        // including that of a TezdeskProgram held in a local variable.
        std::exit(EXIT_SUCCESS);
    };

    registerScreens(window);
}

TezdeskProgram::~TezdeskProgram() {
    // The screens were registered with the window, so they are taken out before it goes, and the
    // global pointer is cleared before the delete so that it never points to a dead window.
    unregisterScreens();
    setMainWindow(nullptr);
    // data() is null if Qt has destroyed the window already, and deleting null does nothing.
    // localDb_ is destroyed after this body, so it outlives the window.
    delete window_.data();
}

StartupResult TezdeskProgram::run() {
    // Installed first, because start-up can itself end the program through its shutdown callback.
    // Callbacks replaced before this call are the ones that take effect.
    setShutdownSeams(shutdown);
    return runStartup(startup);
}

} // namespace tez
