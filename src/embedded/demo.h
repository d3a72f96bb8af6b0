// The demo: the four SQLite databases of the embedded default with their sample rows, and a
// settings file pointing at them, built into one folder that serves as the program folder
// (TEZDESK_HOME). The staff member of the highest level gets a random password, which the
// builder gives back once; no password is built into the program.
#pragma once

#include "embedded/samples.h"
#include "embedded/schema.h"

#include <QString>
#include <QStringList>

#include <string>

namespace tez::embedded {

// The files of a demo folder, as absolute paths.
struct DemoFiles {
    QString folder;
    QString tool;      // tezdesk.db
    QString tglobal;   // TGlobal.db
    QString tgame;     // TGame.db
    QString chatlog;   // TLOG0.db
    QString settings;  // tezdesk.xml
    QString schema;    // tezdesk.xsd

    QString database(Catalog c) const;
    QStringList all() const;
};
DemoFiles demoFiles(const QString &folder);

// The connection strings the settings file holds: "Provider=SQLite;Data Source=<file>",
// for the tool database in the layout of `sqlcs` with the chat log attached as TLOG0.
std::string toolConnectionString(const DemoFiles &files);
std::string connectionString(const DemoFiles &files, Catalog c);

// The sixth field of the settings record, which the program does not read.
inline constexpr const char *kSixthSettingsField = "megjegyzes";

// Writes tezdesk.xsd and tezdesk.xml (the record `ini` with its six fields) for the demo's
// databases. Throws AppError (kWriteError) when a file cannot be written.
void writeDemoSettings(const DemoFiles &files, const QString &settingsPath,
                       const QString &schemaPath);

// Creates one database file from nothing: the schema and, when `samples` is given, the
// sample rows. An existing file is an error. Throws ado::Error.
void createDatabase(const QString &file, Catalog c, const SampleOptions *samples = nullptr);

struct DemoResult {
    DemoFiles files;
    QString adminLogin;
    QString adminPassword;
};

// Builds the demo into `folder` (created when missing). A folder that already holds a demo
// file is refused (AppError) and left untouched unless `overwrite` is set; then the old
// files are replaced only once the new ones are complete.
DemoResult buildDemo(const QString &folder, bool overwrite = false);

} // namespace tez::embedded
