#include "programs/startup.h"

#include "classes/errors.h"
#include "classes/globals.h"
#include "classes/settings.h"
#include "platform/ado/connstring.h"
#include "platform/ado/error.h"
#include "platform/ui/ui.h"
#include "platform/value/error.h"
#include "programs/hibakezelo.h"
#include "programs/unzip.h"
#include "programs/update_script.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <exception>
#include <filesystem>
#include <memory>

namespace tez {

namespace {

const QString kSite = QStringLiteral("MAIN");
const QString kVersionListPath = QStringLiteral("/download/tezdesk/verzio.dbf");
const QString kSchemaPath = QStringLiteral("/download/tezdesk/tezdesk.xsd");

QString readWhole(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

bool writeWhole(const QString &path, const QString &text) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(text.toUtf8());
    return f.commit();
}

// The error's number and text for the connection messages: a server's own number where the
// client reports one, else the program's.
QString numberAndText(const std::exception &e) {
    int number = 0;
    if (const auto *a = dynamic_cast<const ado::Error *>(&e))
        number = a->nativeNumber() ? a->nativeNumber() : a->number();
    else if (const auto *a = dynamic_cast<const AppError *>(&e))
        number = a->number();
    return QString::number(number) + QLatin1Char(' ') + QString::fromUtf8(e.what());
}

// One run of the order: the seams and whether a step has ended the program.
class Sequence {
public:
    explicit Sequence(const StartupSeams &s) : s_(s) {}

    StartupResult run();

private:
    // Runs a seam (when it is there) under the installed error handler.
    void step(const std::function<void()> &fn) {
        if (fn)
            guard(kSite, fn);
    }
    bool quitting() const { return *quit_; }
    // Ends the program through the quit seam; what the order gives when the quit returns (tests).
    StartupResult quit() {
        quitProgram();
        *quit_ = true;
        return StartupResult::Quit;
    }

    IniRecord *record() const { return s_.ini ? &s_.ini() : nullptr; }
    QString field(const QString &name) const {
        IniRecord *r = record();
        return r && r->isOpen() ? r->value(name) : QString();
    }
    QString caption() const { return s_.caption ? s_.caption() : QString(); }
    QString workstation() const { return s_.workstation ? s_.workstation() : workstationIdentity(); }
    QString toolString() const {
        return toolConnectionString(field(QStringLiteral("sqlcs")), caption(), workstation());
    }

    void readSettings();
    void closeSettings();
    bool connectTool(const QString &cs);
    bool connectGame(Db db, const QString &cs, const QString &notice, const QString &title);

    const StartupSeams &s_;
    std::shared_ptr<bool> quit_ = std::make_shared<bool>(false);
    bool writeFailureTold_ = false;
    QString gameCs_, globalCs_;  // the game databases' connection strings (step 15)
};

void Sequence::readSettings() {
    const QString folder = programFolder();
    const QString settings = QDir(folder).filePath(IniRecord::fileName());
    const QString schema = QDir(folder).filePath(IniRecord::schemaFileName());
    // A new workstation: say which file is missing and where; the connection settings dialog
    // then starts a fresh record and saves it.
    const bool haveSettings = QFileInfo::exists(settings);
    if (!haveSettings)
        ui::message(QStringLiteral("A beállítási fájl (%1) nem található a program mappájában:\n%2")
                        .arg(IniRecord::fileName(), QDir::toNativeSeparators(folder)),
                    ui::Icon::Exclamation, ui::Buttons::Ok, QString());
    // A schema that is missing or cannot be read as one is out of date like one of another
    // field count: a record without it has no fields to count.
    bool stale = !IniRecord::schemaProblem(schema).isEmpty();
    if (!stale && haveSettings) {
        step(s_.openIni);
        IniRecord *r = record();
        stale = r && r->isOpen() && r->fieldCount() != IniRecord::kExpectedFieldCount;
    }
    if (!stale)
        return;
    ui::message(QStringLiteral("Az INI fájl nem friss, újabbat próbálok letölteni."),
                ui::Icon::Exclamation, ui::Buttons::Ok, QString());
    closeSettings();
    if (s_.download) {
        // Fetched beside the schema and put in its place only when it reads as a schema of
        // this record: an error page, or a file that would break every later start, never
        // replaces the schema.
        const QString part = schema + QStringLiteral(".part");
        try {
            s_.download(globals().supdateurl + kSchemaPath, part);
            if (IniRecord::schemaProblem(part).isEmpty()) {
                std::error_code ec;  // a schema that cannot be replaced stays as it was
                std::filesystem::rename(part.toStdU16String(), schema.toStdU16String(), ec);
            }
        } catch (const std::exception &) {
            // The old schema stays; the record opens with what it has.
        }
        QFile::remove(part);
    }
    if (haveSettings)
        step(s_.openIni);
}

// Closes the settings record, writing it only when something changed. A write that fails is
// told once, with its file and reason, and start-up goes on with what it read: a read-only
// program folder must not stop the program.
void Sequence::closeSettings() {
    if (IniRecord *r = record(); r && r->isOpen() && r->needsSave()) {
        try {
            r->saveIfChanged(programFolder());
        } catch (const std::exception &e) {
            if (!writeFailureTold_) {
                writeFailureTold_ = true;
                ui::message(QString::fromUtf8(e.what()) +
                                QStringLiteral("\n\nA program a beolvasott beállításokkal "
                                               "folytatódik."),
                            ui::Icon::Exclamation, ui::Buttons::Ok, QString());
            }
            r->markUnchanged();
        }
    }
    step(s_.closeIni);
    // A fresh record that the connection settings dialog started belongs to no manager.
    if (IniRecord *r = record(); r && r->isOpen())
        r->close();
}

bool Sequence::connectTool(const QString &initial) {
    if (s_.hasConnection && !s_.hasConnection(Db::Tool)) {
        ui::message(QStringLiteral("Az SQL AdoDB kapcsolat nem használható!"),
                    ui::Icon::Exclamation, ui::Buttons::Ok, QStringLiteral("HIBA"));
        return true;
    }
    QString cs = initial;
    for (;;) {
        ui::port().showWait(QStringLiteral("Kapcsolódás az SQL kiszolgálóhoz..."));
        try {
            if (s_.openConnection)
                s_.openConnection(Db::Tool, cs);
            break;
        } catch (const std::exception &e) {
            ui::port().clearWait();
            ui::message(numberAndText(e), ui::Icon::Stop, ui::Buttons::Ok,
                        QStringLiteral("Hiba történt"));
        }
        if (ui::message(QStringLiteral("Belépsz az SQL kiszolgáló beállításába?"),
                        ui::Icon::Question, ui::Buttons::YesNo, QString()) == ui::Answer::Yes) {
            // Without a settings file the dialog starts a fresh record itself.
            if (QFileInfo::exists(QDir(programFolder()).filePath(IniRecord::fileName())))
                step(s_.openIni);
            step(s_.sqlConnectionDialog);
            if (quitting())
                return false;
            cs = toolString();
            // A new workstation's record, started by the dialog: the game databases' strings
            // come from it too.
            if (IniRecord *r = record(); r && r->isFresh()) {
                gameCs_ = field(QStringLiteral("tgame_cs")).trimmed();
                globalCs_ = field(QStringLiteral("tglobal_cs")).trimmed();
            }
            closeSettings();
        } else if (ui::message(QStringLiteral("Kilépsz a programból?\nHa nem, akkor helyi "
                                              "adatbázisra vissza fog állni a program."),
                               ui::Icon::Question, ui::Buttons::YesNo,
                               QStringLiteral("FONTOS")) == ui::Answer::Yes) {
            quit();
            return false;
        }
        if (quitting())
            return false;
    }
    ui::port().clearWait();
    return true;
}

bool Sequence::connectGame(Db db, const QString &cs, const QString &notice, const QString &title) {
    if (s_.hasConnection && !s_.hasConnection(db)) {
        ui::message(QStringLiteral("Az SQL AdoDB kapcsolat nem használható!"),
                    ui::Icon::Exclamation, ui::Buttons::Ok, QStringLiteral("HIBA"));
        return true;
    }
    if (cs.trimmed().isEmpty()) {
        // A fresh record of a provider other than SQL Server leaves the game strings empty;
        // the driver would only say it knows no host of that name.
        const QString name = QLatin1String(catalog::databaseName(db));
        const QString field = db == Db::TGame ? QStringLiteral("tgame_cs") : QStringLiteral("tglobal_cs");
        ui::message(QStringLiteral("Nincs megadva a %1 adatbázis kapcsolati szövege. A program "
                                   "mappájában a %2 beállítási fájl %3 mezője adja meg (SQLite "
                                   "adatbázisfájlhoz például: Provider=SQLite;Data Source=%4.db).")
                        .arg(name, IniRecord::fileName(), field, name.toLower()),
                    ui::Icon::Stop, ui::Buttons::Ok, title);
        quit();
        return false;
    }
    ui::port().showWait(notice);
    try {
        if (s_.openConnection)
            s_.openConnection(db, cs);
    } catch (const std::exception &e) {
        ui::port().clearWait();
        ui::message(numberAndText(e), ui::Icon::Stop, ui::Buttons::Ok, title);
        quit();
        return false;
    }
    ui::port().clearWait();
    return true;
}

StartupResult Sequence::run() {
    Globals &g = globals();
    // 1. Until the shared objects exist an error is only shown.
    setErrorHandler(hibakezelo_dev);
    // 2, 3. The run-wide values, the handles and the unopened connections exist from the
    // program's start (globals()).

    // 4. The update root.
    const QString folder = programFolder();
    g.supdateurl = readUpdateRoot(folder, s_.defaultUpdateRoot);

    // 5. Until the shutdown routine is installed, ending the program ends it at once.
    {
        auto flag = quit_;
        auto end = s_.endAtOnce;
        setQuitHandler([flag, end] {
            *flag = true;
            if (end)
                end();
        });
    }

    // 6. The version and the main window.
    g.verzioszam = s_.version;
    step(s_.showMainWindow);
    if (s_.setCaption)
        s_.setCaption(QStringLiteral("tezdesk ") + g.verzioszam);

    // 7. The download facility is part of the program: nothing to fetch or load.
    // 8, 9. The environment and the shared objects.
    step(s_.sets);
    if (quitting())
        return StartupResult::Quit;
    step(s_.createSharedObjects);
    if (quitting())
        return StartupResult::Quit;

    // 10. From now on every end of the program runs the shutdown routine, once.
    {
        auto flag = quit_;
        auto down = s_.shutdown;
        setQuitHandler([flag, down] {
            *flag = true;
            if (down)
                down();
        });
    }
    // 11. Errors are logged and reacted to by their number.
    setErrorHandler(hibakezelo);

    // 12. The local database with the local error log.
    step(s_.openLocalDb);
    if (quitting())
        return StartupResult::Quit;

    // 13. Leftovers of the updater: an extraction a kill interrupted is finished or undone,
    // the downloads and archives go, and an update the script had to undo is told.
    {
        finishInterruptedUnzips(folder);
        QDir dir(folder);
        const QStringList leftovers =
            dir.entryList({QStringLiteral("*.zip"), QStringLiteral("*.tmp")}, QDir::Files);
        for (const QString &f : leftovers)
            dir.remove(f);
        if (dir.remove(UpdateScript::startFailedFile()))
            ui::message(QStringLiteral("A frissítés után az új program nem indult el, ezért a korábbi "
                                       "változata került vissza."),
                        ui::Icon::Exclamation, ui::Buttons::Ok, QStringLiteral("Frissítés"));
    }

    // 14. The settings record, with one fetch of a newer schema when it is out of date.
    readSettings();
    if (quitting())
        return StartupResult::Quit;

    // 15. The connection strings.
    const QString toolCs = toolString();
    gameCs_ = field(QStringLiteral("tgame_cs")).trimmed();
    globalCs_ = field(QStringLiteral("tglobal_cs")).trimmed();

    // 16. The version list: always below the update root.
    if (IniRecord *r = record(); r && r->isOpen()) {
        if (field(QStringLiteral("tavoliverziofajl")).trimmed().startsWith(QLatin1String("http")))
            step([r] { r->setValue(QStringLiteral("tavoliverziofajl"), kVersionListPath); });
        g.verziofajlurl = g.supdateurl + field(QStringLiteral("tavoliverziofajl")).trimmed();
        // The field begins with a separator (written as a backslash by the earlier program).
        QString local = field(QStringLiteral("helyiverziofajl")).trimmed();
        local.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!local.startsWith(QLatin1Char('/')))
            local.prepend(QLatin1Char('/'));
        g.verziofajlhelyi = folder + local;
    }
    closeSettings();
    if (quitting())
        return StartupResult::Quit;

    // 17. Nobody is logged in; no menu until the menu builder runs.
    g.alk_kod = 0;
    g.alk_jog = 0;
    step(s_.clearMenuBar);

    // 18-20. The three connections.
    if (!connectTool(toolCs))
        return StartupResult::Quit;
    if (!connectGame(Db::TGame, gameCs_, QStringLiteral("Kapcsolódás a TGame SQL kiszolgálóhoz..."),
                     QStringLiteral("Hiba történt (TGame)")))
        return StartupResult::Quit;
    if (!connectGame(Db::TGlobal, globalCs_,
                     QStringLiteral("Kapcsolódás a TGlobal SQL kiszolgálóhoz..."),
                     QStringLiteral("Hiba történt (TGlobal)")))
        return StartupResult::Quit;

    // 21, 22. The local error log goes up; the table check.
    step(s_.bugUpload);
    step(s_.tableCheck);
    if (quitting())
        return StartupResult::Quit;

    // 23. The login: without an accepted password the program ends here.
    g.kulcs_rendben = false;
    step(s_.login);
    if (quitting())
        return StartupResult::Quit;
    if (!g.kulcs_rendben)
        return quit();

    // 24-28. The key that closed the login reaches nothing else; menu, update check, login
    // scripts, toolbar.
    step(s_.discardKeys);
    step(s_.buildMenu);
    step(s_.openUpdateCheck);
    step(s_.runLoginScripts);
    step(s_.createToolbar);
    if (quitting())
        return StartupResult::Quit;

    // 29. The game server in the caption; any failure leaves the caption as it is.
    if (s_.serverCaption && s_.setCaption) {
        try {
            const QString suffix = s_.serverCaption();
            if (!suffix.isEmpty())
                s_.setCaption(caption() + suffix);
        } catch (const std::exception &) {
        }
    }
    if (quitting())
        return StartupResult::Quit;

    // 30. No screen prints, so there is no report preview to start. 31: the caller's loop.
    return StartupResult::EventLoop;
}

} // namespace

QString readUpdateRoot(const QString &folder, const QString &defaultRoot) {
    const QString path = QDir(folder).filePath(QString::fromLatin1(kUpdateRootFile));
    QString root;
    try {
        if (!QFileInfo::exists(path))
            writeWhole(path, defaultRoot);
        root = readWhole(path).trimmed();
        if (root.contains(QLatin1String(".dbf"))) {
            writeWhole(path, defaultRoot);
            root = readWhole(path).trimmed();
        }
    } catch (const std::exception &) {
        root.clear();
    }
    return root.isEmpty() ? defaultRoot : root;
}

QString toolConnectionString(const QString &sqlcs, const QString &caption,
                             const QString &workstation) {
    // A password holding ";" in a file written before the dialog quoted it is read back by
    // its position first, so the connection sees it whole.
    // The caption and the identity (a machine and a user name) are quoted like any value, so
    // that neither can end its own value and add keys to the string.
    auto value = [](const QString &v) {
        return QString::fromStdString(ado::quoteConnectionValue(v.toStdString()));
    };
    return connectableSqlcs(sqlcs.trimmed()) + QStringLiteral(";Encrypt=yes;Application Name=") +
           value(caption) + QStringLiteral(";Workstation ID=") + value(workstation);
}

StartupResult runStartup(const StartupSeams &s) {
    Sequence seq(s);
    return seq.run();
}

} // namespace tez
