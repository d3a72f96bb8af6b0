#include "classes/settings.h"

#include "classes/conf_file.h"
#include "classes/globals.h"
#include "platform/ado/connstring.h"
#include "platform/ado/error.h"
#include "platform/protect/protect.h"
#include "platform/ui/ui.h"
#include "platform/value/errnums.h"
#include "platform/value/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace tez {

namespace {

const QString kRecordName = QStringLiteral("ini");
// Defined before kPasswordFields, which copies it: constants of one source file are initialised
// from top to bottom.
const QString kSqlcs = QStringLiteral("sqlcs");
const QStringList kPasswordFields = {kSqlcs, QStringLiteral("tgame_cs"),
                                     QStringLiteral("tglobal_cs")};

[[noreturn]] void fail(int number, const QString &message, const QString &concerns = {}) {
    throw AppError(number, message.toStdString(), concerns.toStdString());
}

[[noreturn]] void failFrom(const xmlrecord::Error &e, bool writing) {
    using K = xmlrecord::Error;
    int number = errnum::kXmlError;
    switch (e.kind()) {
    case K::Missing: number = errnum::kFileNotFound; break;
    case K::Unreadable: number = errnum::kReadError; break;
    case K::Unwritable: number = errnum::kWriteError; break;
    case K::Malformed: number = errnum::kXmlError; break;
    }
    const QString what = writing ? QStringLiteral("A beállítások mentése nem sikerült: ")
                                 : QStringLiteral("A beállítások beolvasása nem sikerült: ");
    fail(number, what + e.message(), e.file());
}

// Where the password sits in a connection string.
struct Span {
    // -1 means no password was found. A password that is present but empty has a valid start and
    // length 0, so the two cases stay apart.
    qsizetype start = -1;
    qsizetype length = 0;
    bool valid() const { return start >= 0; }
};

// Must match character for character what composeSqlcs writes between password and server. A
// string with another catalog does not contain it.
const QLatin1String kCatalogMarker(";Initial Catalog=tezdesk;Data Source=");

// sqlcs: the text between ";Pwd=" and the layout's fixed ";Initial Catalog=tezdesk;Data
// Source=" (the last one, so that a password holding ";" or ";Init" stays whole), else, for
// a string in another layout, between ";Pwd=" and the next ";Init".
Span layoutPasswordSpan(const QString &cs) {
    // With "Provider=X;Uid=u;Pwd=a;b;Initial Catalog=tezdesk;Data Source=s", ";Pwd=" is at 16, so
    // the value starts at 21; the marker is at 24, which gives length 3 and the whole "a;b".
    const qsizetype pwd = cs.indexOf(QLatin1String(";Pwd="), 0, Qt::CaseInsensitive);
    if (pwd < 0)
        return {};
    const qsizetype start = pwd + 5;
    qsizetype end = cs.lastIndexOf(kCatalogMarker, -1, Qt::CaseInsensitive);
    // This covers both a marker that is absent (-1) and one that stands before the password.
    if (end < start)
        end = cs.indexOf(QLatin1String(";Init"), start, Qt::CaseInsensitive);
    // The key is there but nothing marks its end, as in a string that stops after the password.
    // passwordSpan then falls back to the search by key.
    if (end < start)
        return {};
    return {start, end - start};
}

// Any connection string, read leniently (it need not be well formed): the values of the keys
// "Pwd" and "Password", quoted values ("...", '...', {...}) taken whole with their quotes.
QList<Span> keyedPasswordSpans(const QString &cs) {
    QList<Span> found;
    const qsizetype n = cs.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype eq = cs.indexOf(u'=', i);
        const qsizetype semi = cs.indexOf(u';', i);
        if (eq < 0)
            return found;
        if (semi >= 0 && semi < eq) {
            i = semi + 1;
            continue;
        }
        const QString key = cs.mid(i, eq - i).trimmed();
        const qsizetype start = eq + 1;
        qsizetype j = start;
        while (j < n && cs[j] == u' ')
            ++j;
        qsizetype from = start;
        if (j < n && (cs[j] == u'"' || cs[j] == u'\'' || cs[j] == u'{')) {
            const QChar close = cs[j] == u'{' ? QChar(u'}') : cs[j];
            qsizetype k = j + 1;
            for (;;) {
                k = cs.indexOf(close, k);
                if (k < 0) {
                    k = n - 1;
                    break;
                }
                if (k + 1 < n && cs[k + 1] == close) {
                    k += 2;  // a doubled quote stands for itself
                    continue;
                }
                break;
            }
            from = k + 1;
        }
        qsizetype end = cs.indexOf(u';', from);
        if (end < 0)
            end = n;
        if (key.compare(QLatin1String("pwd"), Qt::CaseInsensitive) == 0 ||
            key.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
            found.push_back({start, end - start});
        i = end + 1;
    }
    return found;
}

Span keyedPasswordSpan(const QString &cs) {
    const QList<Span> spans = keyedPasswordSpans(cs);
    return spans.isEmpty() ? Span{} : spans.front();
}

// A part of a well-formed connection string, as the connection itself reads it, with its
// value's place in the text (quotes included).
struct Part {
    QString key;  // canonical: "pwd" for "Password" too
    QString value;
    Span span;
};

// The parts of a well-formed string; nullopt for one the connection would refuse as
// malformed (a string stored before values were quoted may be one: "Pwd=Ti;tok").
// UTF-8 text as it is, a U+FEFF at its start included (QString::fromUtf8 drops one there).
QString fromUtf8Whole(const std::string &s) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return utf8(QByteArrayView(s.data(), qsizetype(s.size())));
}

std::optional<QList<Part>> scanned(const QString &cs) {
    const QByteArray utf8 = cs.toUtf8();
    std::vector<ado::ConnectionPart> parts;
    try {
        parts = ado::scanConnectionString(std::string_view(utf8.constData(), utf8.size()));
    } catch (const ado::Error &) {
        return std::nullopt;
    }
    // The place in the QString of a byte of its UTF-8 form: one UTF-16 unit per character
    // begun before it, two for one beyond the basic plane (a four-byte sequence).
    auto index = [&utf8](std::size_t byte) {
        qsizetype units = 0;
        for (std::size_t i = 0; i < byte; ++i) {
            const auto b = static_cast<unsigned char>(utf8[qsizetype(i)]);
            if ((b & 0xC0) != 0x80)
                units += b >= 0xF0 ? 2 : 1;
        }
        return units;
    };
    QList<Part> out;
    for (const ado::ConnectionPart &p : parts) {
        const qsizetype begin = index(p.valueBegin);
        out.push_back({QString::fromStdString(ado::canonicalConnectionKey(p.key)),
                       fromUtf8Whole(p.value),
                       {begin, index(p.valueEnd) - begin}});
    }
    return out;
}

// The dialog's keys, each once and nothing else: such a string is read by its keys, in
// whatever order and spacing they stand. Any other string is read by position.
bool dialogKeys(const QList<Part> &parts) {
    static const QStringList kKeys = {QStringLiteral("provider"), QStringLiteral("uid"),
                                      QStringLiteral("pwd"), QStringLiteral("initial catalog"),
                                      QStringLiteral("data source")};
    if (parts.size() != kKeys.size())
        return false;
    for (const QString &k : kKeys)
        if (std::count_if(parts.cbegin(), parts.cend(), [&k](const Part &p) { return p.key == k; }) != 1)
            return false;
    return true;
}

const Part *partOf(const QList<Part> &parts, const QString &key) {
    for (const Part &p : parts)
        if (p.key == key)
            return &p;
    return nullptr;
}

bool isSqlcs(const QString &field) { return field.compare(kSqlcs, Qt::CaseInsensitive) == 0; }

// Whether start-up reads the tool string by the dialog's positions (connectableSqlcs): it
// begins with "Provider=" and holds ";Pwd=" and the layout's catalog and server keys, as
// keys when the string is well formed (not inside a quoted value).
bool readByPosition(const QString &sqlcs) {
    if (!sqlcs.startsWith(QLatin1String("Provider="), Qt::CaseInsensitive) ||
        !layoutPasswordSpan(sqlcs).valid() ||
        sqlcs.lastIndexOf(kCatalogMarker, -1, Qt::CaseInsensitive) < 0)
        return false;
    const std::optional<QList<Part>> parts = scanned(sqlcs);
    return !parts || partOf(*parts, QStringLiteral("initial catalog"));
}

// The password that the connection reads, and so the text that is protected: the value of a
// well-formed string's one "Pwd" key, except that start-up reads a tool string of the
// dialog's layout that is not just the dialog's keys by its positions (a password stored
// before values were quoted may hold ";"). A string the connection cannot read is protected
// as leniently as it can be read.
Span passwordSpan(const QString &field, const QString &cs) {
    const std::optional<QList<Part>> parts = scanned(cs);
    const bool byPosition = isSqlcs(field) && !(parts && dialogKeys(*parts));
    if (byPosition && (!parts || readByPosition(cs)))
        if (const Span s = layoutPasswordSpan(cs); s.valid())
            return s;
    if (parts) {
        const Part *pwd = partOf(*parts, QStringLiteral("pwd"));
        return pwd ? pwd->span : Span{};
    }
    return keyedPasswordSpan(cs);
}

// How many passwords the string gives. More than one leaves a reader to choose, and the
// one not protected would stay in the file in the clear.
int passwordCount(const QString &field, const QString &cs) {
    if (const std::optional<QList<Part>> parts = scanned(cs))
        return int(std::count_if(parts->cbegin(), parts->cend(),
                                 [](const Part &p) { return p.key == QLatin1String("pwd"); }));
    if (isSqlcs(field))
        if (const Span s = layoutPasswordSpan(cs); s.valid())
            return 1 + int(keyedPasswordSpans(cs.left(s.start - 5)).size() +
                           keyedPasswordSpans(cs.mid(s.start + s.length)).size());
    return int(keyedPasswordSpans(cs).size());
}

// The line of the settings file on which a field's element starts (1 for the first).
int lineOfField(const QString &xmlPath, const QString &field) {
    QFile f(xmlPath);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = f.readAll();
    const QByteArray open = "<" + field.toUtf8();
    for (qsizetype at = text.indexOf(open); at >= 0; at = text.indexOf(open, at + 1)) {
        const qsizetype after = at + open.size();
        if (after < text.size() && QByteArrayView(">/ \t\r\n").contains(text[after]))
            return int(text.left(at).count('\n')) + 1;
    }
    return 0;
}

// When the closing text is missing, the value ends at the next ";", or at the end of the string if
// there is none. A missing opening text gives an empty result.
QString textBetween(const QString &s, const QString &open, const QString &close,
                    qsizetype from = 0) {
    const qsizetype at = s.indexOf(open, from, Qt::CaseInsensitive);
    if (at < 0)
        return {};
    const qsizetype start = at + open.size();
    qsizetype end = s.indexOf(close, start, Qt::CaseInsensitive);
    if (end < 0)
        end = s.indexOf(u';', start);
    return end < 0 ? s.mid(start) : s.mid(start, end - start);
}

} // namespace

QString IniRecord::fileName() { return QStringLiteral("tezdesk.xml"); }
QString IniRecord::schemaFileName() { return QStringLiteral("tezdesk.xsd"); }

void IniRecord::open(const QString &folder) {
    xmlrecord::Record rec;
    try {
        rec = xmlrecord::read(QDir(folder).filePath(fileName()),
                              QDir(folder).filePath(schemaFileName()), kRecordName);
    } catch (const xmlrecord::Error &e) {
        failFrom(e, false);
    }
    QHash<QString, Stored> passwords, unreadable;
    QStringList problems;
    bool clearPassword = false;
    for (const QString &field : kPasswordFields) {
        const int i = rec.indexOf(field);
        if (i < 0)
            continue;
        QString value = rec.values[i];
        if (passwordCount(field, value) > 1) {
            const QString xml = QDir(folder).filePath(fileName());
            const int line = lineOfField(xml, rec.fields[i].name);
            fail(errnum::kXmlError,
                 QStringLiteral("A beállítások beolvasása nem sikerült: a(z) %1 fájl %2. sorában "
                                "a(z) %3 kapcsolati karakterlánca kétszer ad meg jelszót (Pwd=). "
                                "Csak egy maradhat benne, különben a másik titkosítatlanul "
                                "maradna a fájlban.")
                     .arg(QDir::toNativeSeparators(xml))
                     .arg(line)
                     .arg(rec.fields[i].name),
                 QStringLiteral("%1:%2").arg(QDir::toNativeSeparators(xml)).arg(line));
        }
        const Span span = passwordSpan(field, value);
        if (!span.valid())
            continue;
        const QString stored = value.mid(span.start, span.length);
        if (!protect::isProtected(stored.trimmed())) {
            // Clear text: protected at the next save, which this alone calls for.
            clearPassword = clearPassword || !stored.trimmed().isEmpty();
            continue;
        }
        const auto clear = protect::unprotect(stored.trimmed());
        if (clear.ok()) {
            passwords.insert(field, {clear.text, stored});
            value.replace(span.start, span.length, clear.text);
        } else {
            const QString original = value;
            value.remove(span.start, span.length);
            unreadable.insert(field, {value, original});
            problems << QStringLiteral("%1: %2").arg(field, clear.error);
        }
        rec.values[i] = value;
    }
    rec_ = std::move(rec);
    passwords_ = std::move(passwords);
    unreadable_ = std::move(unreadable);
    problems_ = std::move(problems);
    savedValues_ = rec_.values;
    clearPasswordRead_ = clearPassword;
    fresh_ = false;
    open_ = true;
}

void IniRecord::startFresh(const QString &folder) {
    xmlrecord::Record rec;
    const QString xsd = QDir(folder).filePath(schemaFileName());
    try {
        rec.fields = xmlrecord::readSchema(xsd, kRecordName);
    } catch (const xmlrecord::Error &e) {
        failFrom(e, false);
    }
    // One value for each field in the same order, since a field's index is used for both lists.
    rec.values = QStringList(rec.fields.size(), QString());
    // The version list's usual places: below the update root, and beside the program.
    const QList<QPair<QString, QString>> defaults = {
        {QStringLiteral("tavoliverziofajl"), QStringLiteral("/download/tezdesk/verzio.dbf")},
        {QStringLiteral("helyiverziofajl"), QStringLiteral("\\verzio.dbf")},
    };
    // A default is set only where the schema names the field; other schemas simply go without it.
    for (const auto &[name, value] : defaults)
        if (const int i = rec.indexOf(name); i >= 0)
            rec.values[i] = value;
    *this = IniRecord();
    // The members were reset only after the schema had been read, so a failure keeps the earlier
    // record, while a success leaves none of its password forms or problems behind.
    rec_ = std::move(rec);
    // The defaults count as already saved, so needsSave stays false until some value differs from
    // them.
    savedValues_ = rec_.values;
    fresh_ = true;
    open_ = true;
}

QString IniRecord::schemaProblem(const QString &xsdPath) {
    try {
        // The limit itself is allowed: 256 fields pass and 257 are refused. The reason is returned
        // rather than thrown.
        const auto fields = xmlrecord::readSchema(xsdPath, kRecordName);
        if (fields.size() > kMaxFieldCount)
            return QStringLiteral("A séma %1 mezőt nevez meg, legfeljebb %2 lehet: %3")
                .arg(fields.size())
                .arg(kMaxFieldCount)
                .arg(xsdPath);
        return {};
    } catch (const xmlrecord::Error &e) {
        return e.message();
    }
}

bool IniRecord::needsSave() const {
    // A fresh record left as it was started (the dialog closed with Esc) makes no file.
    return open_ && (clearPasswordRead_ || rec_.values != savedValues_);
}

// The steps must keep this order: storedForm and the write may throw, and only after both succeed
// are the new stored forms remembered and the values marked as saved. After a failure needsSave is
// still true, so a later call tries again.
bool IniRecord::saveIfChanged(const QString &folder) {
    if (!needsSave())
        return false;
    QHash<QString, Stored> newlyProtected;
    const xmlrecord::Record out = storedForm(&newlyProtected);
    try {
        xmlrecord::write(QDir(folder).filePath(fileName()),
                         QDir(folder).filePath(schemaFileName()), kRecordName, out);
    } catch (const xmlrecord::Error &e) {
        failFrom(e, true);
    }
    // What is on disk now: a later save keeps these stored forms while they are unchanged.
    for (auto i = newlyProtected.cbegin(); i != newlyProtected.cend(); ++i)
        passwords_.insert(i.key(), i.value());
    markUnchanged();
    return true;
}

// Changes only the bookkeeping. A clear password no longer calls for a save by itself, but
// storedForm still protects it whenever another change causes one.
void IniRecord::markUnchanged() {
    savedValues_ = rec_.values;
    clearPasswordRead_ = false;
    fresh_ = false;
}

// Writes even when nothing changed. Being const, it remembers no newly protected form and leaves
// needsSave as it was.
void IniRecord::save(const QString &folder) const {
    const xmlrecord::Record out = storedForm(nullptr);
    try {
        xmlrecord::write(QDir(folder).filePath(fileName()),
                         QDir(folder).filePath(schemaFileName()), kRecordName, out);
    } catch (const xmlrecord::Error &e) {
        failFrom(e, true);
    }
}

xmlrecord::Record IniRecord::storedForm(QHash<QString, Stored> *newlyProtected) const {
    if (!open_)
        fail(errnum::kFileNotOpen, QStringLiteral("A beállítási rekord nincs nyitva."));
    xmlrecord::Record out = rec_;
    for (const QString &field : kPasswordFields) {
        const int i = out.indexOf(field);
        if (i < 0)
            continue;
        QString &value = out.values[i];
        if (const auto kept = unreadable_.constFind(field);
            kept != unreadable_.cend() && kept->clear == value) {
            value = kept->stored;  // unchanged: keep what only its owner can read
            continue;
        }
        const Span span = passwordSpan(field, value);
        if (!span.valid())
            continue;
        const QString clear = value.mid(span.start, span.length);
        if (clear.trimmed().isEmpty() || protect::isProtected(clear.trimmed()))
            continue;
        QString stored;
        if (const auto known = passwords_.constFind(field);
            known != passwords_.cend() && known->clear == clear) {
            stored = known->stored;
        } else {
            try {
                stored = protect::protect(clear);
            } catch (const protect::Error &e) {
                // The reason goes with the file it concerns, so that the question the error
                // handler asks shows it too.
                fail(errnum::kWriteError,
                     QStringLiteral("A beállítások mentése nem sikerült: a(z) %1 jelszava nem "
                                    "védhető. %2")
                         .arg(field, e.message()),
                     e.reason().isEmpty() ? e.file()
                                          : QStringLiteral("%1: %2").arg(e.file(), e.reason()));
            }
            if (newlyProtected)
                newlyProtected->insert(field, {clear, stored});
        }
        value.replace(span.start, span.length, stored);
        // What the next start reads must find this one password where it was put: a file
        // the program would refuse, or one with part of a password in the clear, is not
        // written.
        const Span again = passwordSpan(field, value);
        if (passwordCount(field, value) != 1 || !again.valid() ||
            value.mid(again.start, again.length).trimmed() != stored.trimmed())
            fail(errnum::kValueRefused,
                 QStringLiteral("A beállítások mentése nem sikerült: a(z) %1 kapcsolati "
                                "karakterláncában a jelszó helye nem egyértelmű, így védve nem "
                                "volna újra beolvasható. Add meg a kapcsolat adatait újra a "
                                "kapcsolat beállításában.")
                     .arg(field));
    }
    return out;
}

// Drops unsaved changes along with every remembered password form. IniOwner::close_ini therefore
// saves first.
void IniRecord::close() { *this = IniRecord(); }

int IniRecord::fieldCount() const { return open_ ? int(rec_.fields.size()) : 0; }

QStringList IniRecord::fieldNames() const {
    QStringList names;
    if (open_)
        for (const auto &f : rec_.fields)
            names << f.name;
    return names;
}

bool IniRecord::hasField(const QString &name) const { return open_ && rec_.indexOf(name) >= 0; }

// -1 stands for a closed record, an unknown field and a field without a limit alike; hasField
// tells the unknown field apart.
int IniRecord::width(const QString &name) const {
    const int i = open_ ? rec_.indexOf(name) : -1;
    return i < 0 ? -1 : rec_.fields[i].maxLength();
}

QString IniRecord::value(const QString &name) const {
    const int i = open_ ? rec_.indexOf(name) : -1;
    return i < 0 ? QString() : rec_.values[i];
}

void IniRecord::setValue(const QString &name, const QString &value) {
    if (!open_)
        fail(errnum::kFileNotOpen, QStringLiteral("A beállítási rekord nincs nyitva."));
    const int i = rec_.indexOf(name);
    if (i < 0)
        fail(errnum::kValueRefused,
             QStringLiteral("A beállítási rekordnak nincs %1 mezője.").arg(name));
    if (!xmlrecord::isStorable(value))
        fail(errnum::kValueRefused,
             QStringLiteral("A(z) %1 mező értéke a beállítási fájlban nem tárolható karaktert "
                            "tartalmaz.")
                 .arg(rec_.fields[i].name));
    const int w = rec_.fields[i].maxLength();
    if (w >= 0 && value.size() > w)
        fail(errnum::kValueRefused,
             QStringLiteral("A(z) %1 mező értéke %2 karakter hosszú, legfeljebb %3 fér el benne.")
                 .arg(rec_.fields[i].name)
                 .arg(value.size())
                 .arg(w));
    rec_.values[i] = value;
}

// Looked up at each call, so an owner without a record of its own follows the shared one.
IniRecord &IniOwner::record() const { return record_ ? *record_ : globals().ini; }

namespace {

void reportPasswordProblems(ui::Port &port, const IniRecord &rec) {
    if (rec.passwordProblems().isEmpty())
        return;
    port.message(QStringLiteral("A beállítási fájl jelszava nem olvasható, a kapcsolat "
                                "jelszó nélkül próbálkozik:\n") +
                     rec.passwordProblems().join(u'\n'),
                 ui::Icon::Exclamation, ui::Buttons::Ok, QString());
}

// The table managers' store: the run's one record in the program folder. A record that
// another manager holds open is not read again (that would drop its unsaved changes).
class ProgramIniStore final : public SettingsStore {
public:
    // This store keeps no flag of its own: an open record is simply used as it stands, and
    // password problems are shown only by the call that read the file.
    void open() override {
        IniRecord &rec = globals().ini;
        if (rec.isOpen())
            return;
        rec.open(programFolder());
        reportPasswordProblems(ui::port(), rec);
    }
    void save() override { globals().ini.saveIfChanged(programFolder()); }
    // Closes without saving, so changes are lost unless save was called before.
    void close() override { globals().ini.close(); }
    bool isOpen() const override { return globals().ini.isOpen(); }
};

} // namespace

// The store is created at the first call and lives until the program ends; callers must not delete
// it.
SettingsStore &programSettingsStore() {
    static ProgramIniStore store;
    return store;
}

void IniOwner::open_ini() {
    if (opened_)
        return;
    // The flag is set only after a read has succeeded, so if open throws, this owner holds nothing
    // and may try again. An owner that joins an already open record also sets its flag, but does
    // not repeat the password message.
    IniRecord &rec = record();
    // The record is one: when another manager has it open, reading the file again would
    // drop its unsaved changes.
    const bool read = !rec.isOpen();
    if (read)
        rec.open(programFolder());
    opened_ = true;
    if (read && port_)
        reportPasswordProblems(*port_, rec);
}

void IniOwner::open_for_editing(bool callerHolds) {
    IniRecord &rec = record();
    // Tested before open_ini, because reading a file that does not exist would throw. A record
    // that is already open is never replaced by a fresh one.
    if (!rec.isOpen() && !QFileInfo::exists(QDir(programFolder()).filePath(IniRecord::fileName()))) {
        rec.startFresh(programFolder());
        if (!callerHolds)
            opened_ = true;
        return;
    }
    // With callerHolds set nothing happens here, so the caller must have the record open already.
    if (!callerHolds)
        open_ini();
}

void IniOwner::save_ini() {
    // The flag alone is not enough: another owner may have closed the shared record since.
    if (opened_ && record().isOpen())
        record().saveIfChanged(programFolder());
}

// Closing ends the shared record for other owners too. Their flags stay set, and their own
// save_ini and close_ini then find it closed and skip the saving.
void IniOwner::close_ini() {
    if (!opened_)
        return;
    if (record().isOpen()) {
        record().saveIfChanged(programFolder());
        record().close();
    }
    opened_ = false;
}

namespace {

// A user name or password as a connection-string value: quoted as {...} when it holds
// what would end or split it (";", "=", braces, a quote at its start), so that the
// connection reads the same value back.
QString connectionValue(const QString &v) {
    return fromUtf8Whole(ado::quoteConnectionValue(v.trimmed().toStdString()));
}

// The value inside {...} when the whole text is one such quoted value ("}}" inside
// standing for "}"); the text as it is otherwise.
QString unquoted(const QString &v) {
    const qsizetype n = v.size();
    if (n < 2 || v.front() != u'{' || v.back() != u'}')
        return v;
    QString inner;
    for (qsizetype i = 1; i < n - 1; ++i) {
        if (v[i] == u'}') {
            // In "{a}}b}" the doubled brace becomes one, giving "a}b". "{a}b}" comes back
            // untouched, and so does "{a}}", where the second brace is already the closing one and
            // cannot complete a pair.
            if (i + 1 >= n - 1 || v[i + 1] != u'}')
                return v;  // a brace that closes early: not one quoted value
            ++i;
        }
        inner += v[i];
    }
    return inner;
}

} // namespace

namespace {

// A value no connection string can carry so that it reads back: a control character (the
// settings file would not keep a line break or a NUL as it was typed). Refused with the
// field's caption.
void refuseUnstorable(const SqlcsParts &p) {
    const QPair<QString, QString> fields[] = {
        {QStringLiteral("Provider"), p.provider},
        {QStringLiteral("SQL felhasználónév"), p.user},
        {QStringLiteral("Jelszó"), p.password},
        {QStringLiteral("SQL kiszolgáló IP-je, port"), p.server}};
    for (const auto &[caption, value] : fields)
        for (const QChar c : value)
            if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
                fail(errnum::kValueRefused,
                     QStringLiteral("A(z) „%1” mező vezérlőkaraktert tartalmaz (U+%2), amelyet "
                                    "a kapcsolati karakterlánc nem tud megőrizni. Írd be újra.")
                         .arg(caption)
                         .arg(c.unicode(), 4, 16, QLatin1Char('0')));
}

bool samePart(const ado::ConnectionString &cs, const char *key, const QString &value) {
    const std::optional<std::string> v = cs.get(key);
    return v && fromUtf8Whole(*v) == value;
}

QString composeFor(const SqlcsParts &p, const QString &catalog) {
    refuseUnstorable(p);
    const QString head = QStringLiteral("Provider=") + connectionValue(p.provider) +
                         QStringLiteral(";Uid=") + connectionValue(p.user) +
                         QStringLiteral(";Pwd=") + connectionValue(p.password) +
                         QStringLiteral(";Initial Catalog=") + connectionValue(catalog) +
                         QStringLiteral(";Data Source=");
    // The server stands last and is the rest of the string, so a server text may carry keys
    // of its own (the embedded default's "x.db;Attach TLOG0=..."); it goes in as it is when
    // both the dialog and the connection read the string back to the same values, else
    // quoted: "ow;", "\"quoted\"", "{x", "h;Pwd=x" read back as typed.
    const QString server = p.server.trimmed();
    const QString plain = head + server;
    const SqlcsParts back = parseSqlcs(plain);
    try {
        const ado::ConnectionString cs = ado::ConnectionString::parse(plain.toStdString());
        if (back.provider == p.provider.trimmed() && back.user == p.user.trimmed() &&
            back.password == p.password.trimmed() && back.server == server &&
            samePart(cs, "Provider", p.provider.trimmed()) && samePart(cs, "Uid", p.user.trimmed()) &&
            samePart(cs, "Pwd", p.password.trimmed()) &&
            samePart(cs, "Initial Catalog", catalog))
            return plain;
    } catch (const ado::Error &) {
    }
    QString quoted = QStringLiteral("{");
    for (const QChar c : server) {
        quoted += c;
        if (c == u'}')
            quoted += c;
    }
    return head + quoted + u'}';
}

} // namespace

// With this catalog the result contains kCatalogMarker, which layoutPasswordSpan relies on to find
// the password's end. The order of the parts and the marker must change together.
QString composeSqlcs(const SqlcsParts &p) { return composeFor(p, QStringLiteral("tezdesk")); }

void fillFreshGameStrings(IniRecord &rec, const SqlcsParts &tool) {
    if (tool.provider.trimmed().compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0)
        return;
    const QPair<QString, QString> games[] = {{QStringLiteral("tgame_cs"), QStringLiteral("TGame")},
                                             {QStringLiteral("tglobal_cs"), QStringLiteral("TGlobal")}};
    // hasField is asked first because setValue throws for a field the record lacks. A string that
    // already has text is left alone.
    for (const auto &[field, catalog] : games)
        if (rec.hasField(field) && rec.value(field).trimmed().isEmpty())
            rec.setValue(field, composeFor(tool, catalog));
}

SqlcsParts parseSqlcs(const QString &cs) {
    SqlcsParts p;
    if (const std::optional<QList<Part>> parts = scanned(cs); parts && dialogKeys(*parts)) {
        // A well-formed string of the dialog's keys reads as the connection reads it.
        const auto value = [&](const char *key) {
            return partOf(*parts, QString::fromLatin1(key))->value.trimmed();
        };
        p.hasProvider = true;
        p.provider = value("provider");
        p.user = value("uid");
        p.password = value("pwd");
        p.server = value("data source");
        return p;
    }
    p.hasProvider = cs.contains(QLatin1String("Provider="), Qt::CaseInsensitive);
    p.provider = textBetween(cs, QStringLiteral("Provider="), QStringLiteral(";Uid")).trimmed();
    p.user = unquoted(textBetween(cs, QStringLiteral(";Uid="), QStringLiteral(";Pwd=")).trimmed());
    const Span pwd = layoutPasswordSpan(cs);
    qsizetype after = 0;
    if (pwd.valid()) {
        p.password = unquoted(cs.mid(pwd.start, pwd.length).trimmed());
        after = pwd.start + pwd.length;
    } else {
        p.password =
            unquoted(textBetween(cs, QStringLiteral(";Pwd="), QStringLiteral(";Init")).trimmed());
    }
    const qsizetype ds = cs.indexOf(QLatin1String("Data Source="), after, Qt::CaseInsensitive);
    if (ds >= 0)
        p.server = cs.mid(ds + 12).trimmed();
    return p;
}

QString connectableSqlcs(const QString &sqlcs) {
    const SqlcsParts p = parseSqlcs(sqlcs);
    if (!p.hasProvider || !readByPosition(sqlcs))
        return sqlcs;  // not the dialog's layout: nothing to read back by position
    return composeSqlcs(p);
}

QString programSetting(const QString &key, const QString &defaultValue) {
    const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
    const ConfFile conf = ConfFile::read(ConfFile::programPath());
    const std::optional<ConfFile::Entry> e =
        conf.last(slash < 0 ? QString() : key.left(slash), key.mid(slash + 1));
    return e ? e->value : defaultValue;
}

ado::OpenOptions connectionOptions() {
    ado::OpenOptions o;
    o.odbcDriver = programSetting(QStringLiteral("ado/odbc_driver"),
                                  QString::fromStdString(ado::defaultOdbcDriver()))
                       .trimmed()
                       .toStdString();
    o.tdsVersion = programSetting(QStringLiteral("ado/tds_version"),
                                  QString::fromLatin1(ado::kDefaultTdsVersion))
                       .trimmed()
                       .toStdString();
    return o;
}

} // namespace tez
