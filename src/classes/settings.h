// The settings record `ini`: the one record of tezdesk.xml, whose fields the schema file
// tezdesk.xsd beside it names, both in the program folder.
//
// The record always holds clear text. In the file, the password of each of the three
// connection strings is stored protected for the current user; a clear password in the
// file still reads and is stored protected at the next save. A password that cannot be
// unprotected (another user's or machine's) reads as empty, is reported, and is written
// back exactly as it was found as long as its connection string is left unchanged.
//
// Failures are tez::AppError with the error numbers below; a failed read leaves the record
// closed, a failed write leaves both files as they were.
#pragma once

#include "classes/settings_store.h"
#include "platform/ado/connection.h"
#include "platform/xmlrecord/xmlrecord.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace tez {

namespace ui {
class Port;
}

// The record's failures raise AppError with the numbers of platform/value/errnums.h:
// kFileNotFound (tezdesk.xml or tezdesk.xsd does not exist), kReadError (a file exists but
// cannot be read), kWriteError (writing failed, or no key to protect a password),
// kFileNotOpen (the record is not open), kXmlError (not XML, no `ini` record, or a broken
// schema), kValueRefused (a value too long for its field, or not storable).
class IniRecord {
public:
    // Start-up expects this many fields; a schema with another count is out of date.
    static constexpr int kExpectedFieldCount = 6;
    // A schema of more fields than this is no schema of this record (a downloaded one that
    // names more is refused).
    static constexpr int kMaxFieldCount = 256;
    static QString fileName();        // "tezdesk.xml"
    static QString schemaFileName();  // "tezdesk.xsd"

    // Why the file is no schema of the settings record: it cannot be read as one (see
    // xmlrecord::readSchema), or it names more than kMaxFieldCount fields. Empty when it is.
    static QString schemaProblem(const QString &xsdPath);

    bool isOpen() const { return open_; }
    // Reads the settings file and its schema from `folder`. Throws AppError.
    void open(const QString &folder);
    // A new workstation's record, before any settings file exists: the fields of the schema
    // in `folder`, empty but for the version list's usual paths. Saving it makes the settings
    // file once a value was stored in it. Throws AppError (the schema missing or broken).
    void startFresh(const QString &folder);
    bool isFresh() const { return open_ && fresh_; }
    // Writes the schema file and the settings file into `folder`, replacing both.
    // Throws AppError; each file is replaced whole or left as it was.
    void save(const QString &folder) const;
    // Whether saving would change the settings file: a value differs from what was read (or
    // from what a fresh record started with), or a password read as clear text is still to
    // be protected.
    bool needsSave() const;
    // Saves only when needsSave(); afterwards the record counts as unchanged. True when it
    // wrote. Throws AppError as save does, leaving the record as it was.
    bool saveIfChanged(const QString &folder);
    // Takes the record's values as they stand as the ones on disk: nothing is left to save
    // (after a save that failed and is not to be tried again).
    void markUnchanged();
    void close();

    // The fields as the schema gave them; 0 / empty while the record is closed.
    int fieldCount() const;
    QStringList fieldNames() const;
    bool hasField(const QString &name) const;
    // The field's width in characters; -1 when the schema sets none.
    int width(const QString &name) const;

    // A field's clear value by name (ignoring case); "" for a field the record lacks.
    QString value(const QString &name) const;
    // Refuses (AppError kValueRefused) a value longer than the field's width, a field the
    // record lacks and text a settings file cannot hold; nothing is cut.
    void setValue(const QString &name, const QString &value);

    // The connection strings whose stored password could not be read at open, each as
    // "<field>: <reason>".
    QStringList passwordProblems() const { return problems_; }

    QString sqlcs() const { return value(QStringLiteral("sqlcs")); }
    QString tgame_cs() const { return value(QStringLiteral("tgame_cs")); }
    QString tglobal_cs() const { return value(QStringLiteral("tglobal_cs")); }
    QString tavoliverziofajl() const { return value(QStringLiteral("tavoliverziofajl")); }
    QString helyiverziofajl() const { return value(QStringLiteral("helyiverziofajl")); }

private:
    struct Stored {
        QString clear;   // the password, or the whole field for an unreadable one
        QString stored;  // what the file held for it
    };

    // The record as the file would be written: passwords protected. Passwords protected for
    // the first time are added to `newlyProtected` (by field: clear and stored form).
    xmlrecord::Record storedForm(QHash<QString, Stored> *newlyProtected) const;

    xmlrecord::Record rec_;
    bool open_ = false;
    bool fresh_ = false;
    // The values as the file holds them (clear), and whether it held a clear password.
    QStringList savedValues_;
    bool clearPasswordRead_ = false;
    // Stored forms as read, so that an unchanged password is written back as it was.
    QHash<QString, Stored> passwords_;
    QHash<QString, Stored> unreadable_;
    QStringList problems_;
};

// One table manager's hold on the settings record: its own `ini_opened` flag over the one
// record. Each manager owns one and forwards its open_ini / save_ini / close_ini here.
// The settings store the table managers' open_ini / save_ini / close_ini work on: the run's
// one record `ini` (globals().ini) and tezdesk.xml / tezdesk.xsd of the program folder.
SettingsStore &programSettingsStore();

class IniOwner {
public:
    // `port` (optional) is told when a stored password could not be read; `record`
    // defaults to the run's one record `ini` (globals().ini).
    explicit IniOwner(ui::Port *port = nullptr, IniRecord *record = nullptr)
        : port_(port), record_(record) {}

    bool ini_opened() const { return opened_; }
    IniRecord &record() const;

    // Unless this owner holds it: read the settings file of the program folder (when no
    // other owner has the record open) and set ini_opened. Throws AppError.
    void open_ini();
    // The connection settings dialog's way in. When the settings file does not exist yet and
    // the record is not open: a fresh record (IniRecord::startFresh), so that a new
    // workstation's settings can be saved; held by this owner unless `callerHolds`, in which
    // case the caller saves and closes it. Otherwise: open_ini, unless `callerHolds`.
    void open_for_editing(bool callerHolds);
    // If this owner holds it: write the record and its schema into the program folder, when
    // anything changed (IniRecord::needsSave).
    void save_ini();
    // If this owner holds it: save (when anything changed), close the record, clear
    // ini_opened. A failed save leaves the record open and the flag set, so nothing typed is
    // lost.
    void close_ini();

private:
    ui::Port *port_;
    IniRecord *record_;
    bool opened_ = false;
};

// The tool database's connection string as the connection settings dialog writes it:
// "Provider=" p ";Uid=" u ";Pwd=" pw ";Initial Catalog=tezdesk;Data Source=" server.
// A user name or password holding ";", "=" or braces is written quoted as {...} ("}"
// inside doubled), so that the connection reads it as one value; reading back unquotes it.
struct SqlcsParts {
    QString provider;
    QString user;
    QString password;
    QString server;
    bool hasProvider = false;  // the string named a provider at all
};
QString composeSqlcs(const SqlcsParts &parts);  // each value trimmed
// Reads the values back by position, each trimmed. A password holding ";" (even ";Init"),
// quoted or written before quoting was used, and a server after it are kept whole.
SqlcsParts parseSqlcs(const QString &sqlcs);

// A fresh record's game database strings, from what the dialog stored for the tool database:
// the same provider, user, password and server with the catalogs TGame and TGlobal, in the
// fields `tgame_cs` and `tglobal_cs` that are still empty. Nothing for the embedded SQLite
// provider, whose databases are separate files. Refused values throw AppError as setValue.
void fillFreshGameStrings(IniRecord &rec, const SqlcsParts &tool);

// The tool connection string as the connection reads it: a string in the layout above whose
// user name or password was stored before values were quoted (one holding ";") gets them
// quoted; any other string is given back as it is. Start-up composes its connection from
// this, so that a settings file from before still connects with its whole password.
QString connectableSqlcs(const QString &sqlcs);

// A program setting "group/key" from the optional file tezdesk.conf of the program folder
// (read as classes/conf_file.h reads it; a key given twice: its last line); `defaultValue`
// when the file or the key is missing.
QString programSetting(const QString &key, const QString &defaultValue);

// How the program opens its connections: the ODBC driver of the SQL Server providers
// ("ado/odbc_driver", else the platform's default) and the protocol version FreeTDS strings
// name unless they name one themselves ("ado/tds_version", else 7.4).
ado::OpenOptions connectionOptions();

} // namespace tez
