#include "embedded/demo.h"

#include "classes/md5.h"
#include "embedded/standins.h"
#include "platform/ado/connection.h"
#include "platform/value/errnums.h"
#include "platform/value/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamWriter>

namespace tez::embedded {

namespace {

const QString kXsdNs = QStringLiteral("http://www.w3.org/2001/XMLSchema");
const QString kXsiNs = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
const QString kDocumentElement = QStringLiteral("beallitasok");
const QString kRecord = QStringLiteral("ini");
constexpr int kPathWidth = 254;

const Catalog kCatalogs[] = {Catalog::Tool, Catalog::TGlobal, Catalog::TGame, Catalog::ChatLog};

struct SettingsField {
    QString name;
    QString value;
    int width; // 0: no limit
};

std::string quoted(const QString &path) { return ado::quoteConnectionValue(path.toStdString()); }

void writeFile(const QString &path, const QByteArray &bytes) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw AppError(errnum::kWriteError,
                       "A(z) " + path.toStdString() + " fájl nem írható: " +
                           f.errorString().toStdString(),
                       path.toStdString());
}

QByteArray schemaXml(const QList<SettingsField> &fields) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeNamespace(kXsdNs, QStringLiteral("xs"));
    w.writeStartElement(kXsdNs, QStringLiteral("schema"));
    w.writeStartElement(kXsdNs, QStringLiteral("element"));
    w.writeAttribute(QStringLiteral("name"), kDocumentElement);
    w.writeStartElement(kXsdNs, QStringLiteral("complexType"));
    w.writeStartElement(kXsdNs, QStringLiteral("sequence"));
    w.writeStartElement(kXsdNs, QStringLiteral("element"));
    w.writeAttribute(QStringLiteral("name"), kRecord);
    w.writeStartElement(kXsdNs, QStringLiteral("complexType"));
    w.writeStartElement(kXsdNs, QStringLiteral("sequence"));
    for (const SettingsField &f : fields) {
        w.writeStartElement(kXsdNs, QStringLiteral("element"));
        w.writeAttribute(QStringLiteral("name"), f.name);
        w.writeAttribute(QStringLiteral("minOccurs"), QStringLiteral("0"));
        if (f.width == 0) {
            w.writeAttribute(QStringLiteral("type"), QStringLiteral("xs:string"));
        } else {
            w.writeStartElement(kXsdNs, QStringLiteral("simpleType"));
            w.writeStartElement(kXsdNs, QStringLiteral("restriction"));
            w.writeAttribute(QStringLiteral("base"), QStringLiteral("xs:string"));
            w.writeEmptyElement(kXsdNs, QStringLiteral("maxLength"));
            w.writeAttribute(QStringLiteral("value"), QString::number(f.width));
            w.writeEndElement();
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndDocument();
    return out;
}

QByteArray documentXml(const QList<SettingsField> &fields, const QString &schemaFile) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeNamespace(kXsiNs, QStringLiteral("xsi"));
    w.writeStartElement(kDocumentElement);
    w.writeAttribute(kXsiNs, QStringLiteral("noNamespaceSchemaLocation"), schemaFile);
    w.writeStartElement(kRecord);
    for (const SettingsField &f : fields) w.writeTextElement(f.name, f.value);
    w.writeEndDocument();
    return out;
}

void removeIfThere(const QString &path) {
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw AppError(errnum::kWriteError, "A(z) " + path.toStdString() + " fájl nem törölhető.",
                       path.toStdString());
}

// Removes the files of a build that did not finish.
struct Scratch {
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

QStringList DemoFiles::all() const { return {tool, tglobal, tgame, chatlog, settings, schema}; }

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
    if (c == Catalog::Tool) return toolConnectionString(files);
    return "Provider=SQLite;Data Source=" + quoted(files.database(c));
}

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
    writeFile(schemaPath, schemaXml(fields));
    writeFile(settingsPath, documentXml(fields, QFileInfo(files.schema).fileName()));
}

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
    conn.close();
}

DemoResult buildDemo(const QString &folder, bool overwrite) {
    DemoResult result;
    result.files = demoFiles(folder);
    const DemoFiles &files = result.files;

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
    result.adminPassword = randomPassword();
    SampleOptions samples;
    samples.now = localNow();
    samples.adminDigest = cmd5::digest(result.adminPassword);

    // Everything is built beside the final names first, so a build that fails half-way
    // leaves the folder (and an old demo in it) as it was.
    const QString suffix = QStringLiteral(".uj");
    Scratch scratch;
    for (const QString &f : files.all()) {
        removeIfThere(f + suffix);
        scratch.files << f + suffix;
    }
    for (Catalog c : kCatalogs) createDatabase(files.database(c) + suffix, c, &samples);
    writeDemoSettings(files, files.settings + suffix, files.schema + suffix);

    for (const QString &f : files.all()) {
        removeIfThere(f);
        if (!QFile::rename(f + suffix, f))
            throw AppError(errnum::kWriteError,
                           "A(z) " + f.toStdString() + " fájl nem hozható létre.", f.toStdString());
    }
    scratch.keep = true;
    return result;
}

} // namespace tez::embedded
