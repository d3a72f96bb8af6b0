/*
 * Builds a demo in one folder: four SQLite databases filled with samples, a settings file and its
 * schema. The file names are worked out first, and the connection strings are derived from them.
 * The build then checks the folder, makes an administrator password, writes everything under
 * temporary names beside the final ones and renames the files at the end. Failures noticed here
 * are thrown as AppError, and a scope object deletes the temporary files when the build is left
 * early.
 */
#include "embedded/demo.h"

#include "classes/md5.h"
#include "embedded/standins.h"
#include "platform/ado/connection.h"
#include "platform/value/errnums.h"
#include "platform/value/error.h"
#include "platform/xmlrecord/xmlrecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tez::embedded {

namespace {

const QString kDocumentElement = QStringLiteral("beallitasok");
const QString kRecord = QStringLiteral("ini");
constexpr int kPathWidth = 254;

const Catalog kCatalogs[] = {Catalog::Tool, Catalog::TGlobal, Catalog::TGame, Catalog::ChatLog};

struct SettingsField {
    QString name;
    QString value;
    int width; // 0: no limit
};

// Paths pass through here before entering a connection string, where a semicolon in a folder name
// would otherwise end the value.
std::string quoted(const QString &path) { return ado::quoteConnectionValue(path.toStdString()); }

// A missing file is no error; one that exists and cannot be deleted throws.
void removeIfThere(const QString &path) {
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw AppError(errnum::kWriteError, "A(z) " + path.toStdString() + " fájl nem törölhető.",
                       path.toStdString());
}

// Removes the files of a build that did not finish.
struct Scratch {
    // Deleted by the destructor, which also runs when an exception leaves buildDemo. Paths not
    // created yet may be listed, since QFile::remove merely returns false for them.
    QStringList files;
    bool keep = false;
    ~Scratch() {
        if (keep) return;
        for (const QString &f : files) QFile::remove(f);
    }
};

} // namespace

QString DemoFiles::database(Catalog c) const {
    switch (c) {
    case Catalog::Tool: return tool;
    case Catalog::TGlobal: return tglobal;
    case Catalog::TGame: return tgame;
    case Catalog::ChatLog: return chatlog;
    }
    return {};
}

// buildDemo checks, builds and renames by this list; a file missing from it would keep its
// temporary name.
QStringList DemoFiles::all() const { return {tool, tglobal, tgame, chatlog, settings, schema}; }

// Computes names without touching the disk. A relative folder is made absolute, so the connection
// strings do not depend on the working directory.
DemoFiles demoFiles(const QString &folder) {
    const QDir dir(QDir(folder).absolutePath());
    DemoFiles f;
    f.folder = QDir::cleanPath(dir.absolutePath());
    f.tool = dir.filePath(QStringLiteral("tezdesk.db"));
    f.tglobal = dir.filePath(QStringLiteral("TGlobal.db"));
    f.tgame = dir.filePath(QStringLiteral("TGame.db"));
    f.chatlog = dir.filePath(QStringLiteral("TLOG0.db"));
    f.settings = dir.filePath(QStringLiteral("tezdesk.xml"));
    f.schema = dir.filePath(QStringLiteral("tezdesk.xsd"));
    return f;
}

std::string toolConnectionString(const DemoFiles &files) {
    // The layout the connection settings dialog reads back by position; the SQLite driver
    // ignores the user, password and catalog.
    return "Provider=SQLite;Uid=;Pwd=;Initial Catalog=tezdesk;Data Source=" + quoted(files.tool) +
           ";Attach TLOG0=" + quoted(files.chatlog);
}

std::string connectionString(const DemoFiles &files, Catalog c) {
    // Only the tool database's string also attaches the chat log; the others name a single file.
    if (c == Catalog::Tool) return toolConnectionString(files);
    return "Provider=SQLite;Data Source=" + quoted(files.database(c));
}

// The two path arguments say where to write, while the contents come from `files`. buildDemo can
// therefore write tezdesk.xml.uj whose connection strings already name tezdesk.db and the other
// final files.
void writeDemoSettings(const DemoFiles &files, const QString &settingsPath,
                       const QString &schemaPath) {
    const QList<SettingsField> fields = {
        {QStringLiteral("sqlcs"), QString::fromStdString(toolConnectionString(files)), 0},
        {QStringLiteral("tgame_cs"),
         QString::fromStdString(connectionString(files, Catalog::TGame)), 0},
        {QStringLiteral("tglobal_cs"),
         QString::fromStdString(connectionString(files, Catalog::TGlobal)), 0},
        {QStringLiteral("tavoliverziofajl"), QStringLiteral("/download/tezdesk/verzio.dbf"),
         kPathWidth},
        // Appended directly to the program folder.
        {QStringLiteral("helyiverziofajl"), QDir::separator() + QStringLiteral("verzio.dbf"),
         kPathWidth},
        {QString::fromLatin1(kSixthSettingsField), QString(), kPathWidth},
    };
    xmlrecord::Record record;
    record.documentElement = kDocumentElement;
    for (const SettingsField &f : fields) {
        xmlrecord::Field field;
        field.name = f.name;
        if (f.width > 0)
            field.facets.append({QStringLiteral("maxLength"), QString::number(f.width)});
        // Fields and values are parallel lists, so both must be appended in the same pass.
        record.fields.append(field);
        record.values.append(f.value);
    }
    // Turns the XML library's error into an AppError, keeping its message and the file concerned.
    try {
        xmlrecord::write(settingsPath, schemaPath, kRecord, record,
                         QFileInfo(files.schema).fileName());
    } catch (const xmlrecord::Error &e) {
        throw AppError(errnum::kWriteError, e.message().toStdString(), e.file().toStdString());
    }
}

// Refuses an existing file instead of adding to it. With null samples the database gets its schema
// and no sample rows.
void createDatabase(const QString &file, Catalog c, const SampleOptions *samples) {
    if (QFileInfo::exists(file))
        throw AppError(errnum::kWriteError,
                       "A(z) " + file.toStdString() + " adatbázis már létezik.", file.toStdString());
    ado::OpenOptions open;
    open.createSqliteFile = true;
    ado::Connection conn;
    conn.open("Provider=SQLite;Data Source=" + quoted(file), open);
    createSchema(conn, c);
    if (samples) fillSamples(conn, c, *samples);
    // Closed before returning because buildDemo renames the file next, and Windows does not rename
    // a file that is still open in SQLite.
    conn.close();
}

DemoResult buildDemo(const QString &folder, bool overwrite) {
    DemoResult result;
    result.files = demoFiles(folder);
    const DemoFiles &files = result.files;

    // Collects all the names already present, so that the refusal can list them together.
    QStringList present;
    for (const QString &f : files.all())
        if (QFileInfo::exists(f)) present << QFileInfo(f).fileName();
    if (!present.isEmpty() && !overwrite)
        throw AppError(errnum::kOther,
                       "A(z) " + files.folder.toStdString() +
                           " mappában már van bemutató (" + present.join(", ").toStdString() +
                           "); felülírni csak kifejezett kérésre lehet.",
                       files.folder.toStdString());
    if (!QDir().mkpath(files.folder))
        throw AppError(errnum::kWriteError,
                       "A(z) " + files.folder.toStdString() + " mappa nem hozható létre.",
                       files.folder.toStdString());

    result.adminLogin = QString::fromLatin1(kAdminLogin);
    // The samples get the digest of this password; the plain text goes back to the caller in the
    // result.
    result.adminPassword = randomPassword();
    SampleOptions samples;
    // Taken once, so the four databases share the same moment.
    samples.now = DateTime::now();
    samples.adminDigest = cmd5::digest(result.adminPassword);

    // Everything is built beside the final names first, so a build that fails half-way
    // leaves the folder (and an old demo in it) as it was.
    const QString suffix = QStringLiteral(".uj");
    Scratch scratch;
    for (const QString &f : files.all()) {
        // Clears what an interrupted run may have left, since createDatabase would refuse the
        // existing file. The name is listed for clean-up before anything is built, so a failure in
        // any later step is covered.
        removeIfThere(f + suffix);
        scratch.files << f + suffix;
    }
    for (Catalog c : kCatalogs) createDatabase(files.database(c) + suffix, c, &samples);
    writeDemoSettings(files, files.settings + suffix, files.schema + suffix);

    for (const QString &f : files.all()) {
        // QFile::rename does not replace an existing file, so the old one has to go first; then
        // TGame.db.uj becomes TGame.db.
        removeIfThere(f);
        if (!QFile::rename(f + suffix, f))
            throw AppError(errnum::kWriteError,
                           "A(z) " + f.toStdString() + " fájl nem hozható létre.", f.toStdString());
    }
    // Reached once all the files bear their final names, when no temporary file is left to delete.
    scratch.keep = true;
    return result;
}

} // namespace tez::embedded
