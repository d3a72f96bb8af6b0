#include "programs/unzip.h"

#include "platform/fileinfo/fileinfo.h"
#include "platform/value/errnums.h"
#include "platform/value/error.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>

#include <zip.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace tez {

namespace {

[[noreturn]] void fail(int number, const QString &message, const QString &concerns) {
    throw AppError(number, message.toStdString(), concerns.toStdString());
}

constexpr unsigned kTypeMask = 0170000, kSymlink = 0120000;

bool isSymlink(zip_t *z, zip_uint64_t i) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(z, i, 0, &system, &attributes) != 0)
        return false;
    // The Unix mode is in the upper 16 bits: 0xA1FF0000 shifted gives octal 0120777, which the
    // type mask reduces to 0120000, a link. The bits are read this way only for entries marked as
    // made on Unix.
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & kTypeMask) == kSymlink;
}

} // namespace

namespace {

// Whether a link on the way from `base` to `full` (the last part not counted: a file put in
// place replaces a link there, it does not write through it) leads out of `base`. A link
// that leads nowhere counts as leading out.
bool leavesThroughLink(const QString &base, const QString &full) {
    const QString real = QFileInfo(base).canonicalFilePath();
    if (real.isEmpty())
        return false;  // no folder yet: nothing in it links anywhere
    const QStringList parts = full.mid(base.size() + 1).split(QLatin1Char('/'));
    QString at = base;
    for (int i = 0; i + 1 < parts.size(); ++i) {
        at += QLatin1Char('/') + parts[i];
        const QFileInfo fi(at);
        if (fi.isSymLink()) {
            const QString to = fi.canonicalFilePath();
            if (to.isEmpty() || (to != real && !to.startsWith(real + QLatin1Char('/'))))
                return true;
        } else if (!fi.exists()) {
            return false;  // what follows is made by the program
        }
    }
    return false;
}

} // namespace

std::optional<QString> pathBelow(const QString &folder, const QString &relative) {
    QString rel = relative.trimmed();
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    // A second separator (a network path), a rooted path or a drive letter is no file below.
    if (rel.isEmpty() || rel.startsWith(QLatin1Char('/')) || rel.contains(QLatin1Char(':')))
        return std::nullopt;
    const QString base = QDir::cleanPath(QDir(folder).absolutePath());
    const QString full = QDir::cleanPath(base + QLatin1Char('/') + rel);
    if (!full.startsWith(base + QLatin1Char('/')) || full.size() <= base.size() + 1)
        return std::nullopt;
    if (leavesThroughLink(base, full))
        return std::nullopt;
    return QDir::toNativeSeparators(full);
}

namespace {

// The path with the links of its existing part resolved: the canonical path of the deepest
// part that exists, followed by the rest.
QString resolvedPath(const QString &path) {
    QString at = QDir::cleanPath(path);
    QStringList rest;
    for (;;) {
        const QFileInfo fi(at);
        const QString real = fi.exists() ? fi.canonicalFilePath() : QString();
        if (!real.isEmpty()) {
            rest.prepend(real);
            return rest.join(QLatin1Char('/'));
        }
        const int slash = at.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return QDir::cleanPath(path);
        rest.prepend(at.mid(slash + 1));
        at.truncate(slash);
    }
}

// The placement of an extraction, written into its work folder before the first entry moves,
// so that a run killed on the way can be finished or undone at the next start. Paths of
// targets and folders are relative to the archive's folder, with "/"; work and backup files
// are names in the work folder.
struct Plan {
    struct File {
        QString work, target, backup;
    };
    QStringList folders;  // made for the entries, parents first (missing when planned)
    std::vector<File> files;
};

const QString kPlanFile = QStringLiteral("terv.json");

bool writePlan(const QString &work, const Plan &plan) {
    QJsonArray folders, files;
    for (const QString &f : plan.folders)
        folders.append(f);
    for (const Plan::File &f : plan.files)
        files.append(QJsonObject{{QStringLiteral("work"), f.work},
                                 {QStringLiteral("target"), f.target},
                                 {QStringLiteral("backup"), f.backup}});
    QSaveFile out(QDir(work).filePath(kPlanFile));
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes =
        QJsonDocument(QJsonObject{{QStringLiteral("folders"), folders}, {QStringLiteral("files"), files}}).toJson();
    return out.write(bytes) == bytes.size() && out.commit();
}

// The plan of a work folder; nullopt when it holds none that can be followed (every path must
// stay below the archive's folder, every name in the work folder a bare name).
std::optional<Plan> readPlan(const QString &folder, const QString &work) {
    QFile in(QDir(work).filePath(kPlanFile));
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject root = QJsonDocument::fromJson(in.readAll()).object();
    auto below = [&folder](const QString &rel) { return !rel.isEmpty() && pathBelow(folder, rel).has_value(); };
    auto bare = [](const QString &name) {
        return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
               name != QLatin1String("..") && name != QLatin1String(".");
    };
    Plan plan;
    for (const QJsonValue &v : root.value(QStringLiteral("folders")).toArray()) {
        if (!below(v.toString()))
            return std::nullopt;
        plan.folders << v.toString();
    }
    for (const QJsonValue &v : root.value(QStringLiteral("files")).toArray()) {
        const QJsonObject o = v.toObject();
        Plan::File f{o.value(QStringLiteral("work")).toString(), o.value(QStringLiteral("target")).toString(),
                     o.value(QStringLiteral("backup")).toString()};
        if (!bare(f.work) || !bare(f.backup) || !below(f.target))
            return std::nullopt;
        plan.files.push_back(f);
    }
    return plan;
}

bool there(const QString &path) {
    const QFileInfo fi(path);
    return fi.exists() || fi.isSymLink();
}

// Moves `entry` to `target`, the file there first to `backup`, with that file's permissions.
bool moveIntoPlace(const QString &entry, const QString &target, const QString &backup) {
    if (!QFileInfo(QFileInfo(target).absolutePath()).isDir())
        return false;  // a file where the entry's folder must be
    if (there(target)) {
        if (there(backup) || !QFileInfo(target).isFile())
            return false;
        QFile::setPermissions(entry, QFile::permissions(target));
        if (!QFile::rename(target, backup))
            return false;
    } else if (there(backup)) {
        QFile::setPermissions(entry, QFile::permissions(backup));  // moved aside by a run that stopped
    }
    return QFile::rename(entry, target);
}

// Moves every entry that is still in the work folder into place, the file there first aside
// into the work folder; the entry takes the permissions of the file it replaces. Picks up
// where a run stopped: an entry gone from the work folder is in place, a target gone with
// its backup there was moved aside. False (with `failed`, the target) on the first that
// cannot be moved.
bool complete(const QString &folder, const QString &work, const Plan &plan,
              const std::function<void()> &keepAlive, QString *failed) {
    const QDir base(folder), dir(work);
    for (const QString &f : plan.folders) {
        const QString path = base.filePath(f);
        if (!QFileInfo(path).isDir() && !QDir().mkdir(path)) {
            *failed = path;
            return false;
        }
    }
    for (const Plan::File &f : plan.files) {
        const QString entry = dir.filePath(f.work), target = base.filePath(f.target),
                      backup = dir.filePath(f.backup);
        if (!QFileInfo::exists(entry))
            continue;
        if (!moveIntoPlace(entry, target, backup)) {
            *failed = target;
            return false;
        }
        if (keepAlive)
            keepAlive();
    }
    return true;
}

// Puts back what was there before the placement began, however far it went: an entry gone
// from the work folder is taken away again, every file moved aside comes back, the folders
// made for the entries go where they are empty. False when something could not be put back.
bool undo(const QString &folder, const QString &work, const Plan &plan) {
    const QDir base(folder), dir(work);
    bool ok = true;
    for (auto f = plan.files.rbegin(); f != plan.files.rend(); ++f) {
        const QString target = base.filePath(f->target), backup = dir.filePath(f->backup);
        if (!QFileInfo::exists(dir.filePath(f->work)) && there(target))
            ok = QFile::remove(target) && ok;
        if (there(backup))
            ok = QFile::rename(backup, target) && ok;
    }
    for (auto f = plan.folders.crbegin(); f != plan.folders.crend(); ++f)
        QDir().rmdir(base.filePath(*f));
    return ok;
}

} // namespace

void finishInterruptedUnzips(const QString &folder) {
    QDirIterator it(folder, {QStringLiteral(".*.kibontas-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QStringList works;
    while (it.hasNext())
        works << it.next();
    for (const QString &work : works) {
        QDir dir(work);
        const QString archiveFolder = QFileInfo(work).absolutePath();
        if (!QFileInfo::exists(dir.filePath(kPlanFile))) {
            dir.removeRecursively();  // stopped while writing: nothing was moved yet
            continue;
        }
        const std::optional<Plan> plan = readPlan(archiveFolder, work);
        if (!plan)
            continue;  // nothing this program can follow: the originals in it stay
        // Every entry is either still in the work folder or in place: the placement can be
        // finished. Where it cannot, everything goes back.
        bool finishable = true;
        for (const Plan::File &f : plan->files)
            finishable = finishable && (QFileInfo::exists(dir.filePath(f.work)) ||
                                        there(QDir(archiveFolder).filePath(f.target)));
        QString failed;
        if ((finishable && complete(archiveFolder, work, *plan, {}, &failed)) ||
            undo(archiveFolder, work, *plan))
            dir.removeRecursively();
    }
}

void unzipArchive(const QString &zipfile, const std::function<void()> &keepAlive,
                  const UnzipLimits &limits) {
    int err = 0;
    const QByteArray name = QFile::encodeName(zipfile);
    std::unique_ptr<zip_t, decltype(&zip_discard)> z(zip_open(name.constData(), ZIP_RDONLY, &err),
                                                      &zip_discard);
    auto unreadable = [&zipfile] {
        fail(errnum::kReadError, QStringLiteral("A tömörített fájl nem olvasható: %1").arg(zipfile),
             zipfile);
    };
    if (!z)
        unreadable();
    const QString folder = QFileInfo(zipfile).absolutePath();
    const zip_int64_t n = zip_get_num_entries(z.get(), 0);

    // Every entry is checked before the first is written.
    struct Entry {
        zip_uint64_t index;
        QString path;
        bool dir;
        qint64 size;
    };
    std::vector<Entry> entries;
    // The places the entries land on, links resolved and without regard to letter case, as
    // the program folder's file system on Windows sees them: a name that comes twice is no
    // sound archive (which copy would win?) and is refused like the other faults.
    QSet<QString> places;
    qint64 declared = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        const char *raw = zip_get_name(z.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const QString entry = raw ? QString::fromUtf8(raw) : QString();
        const auto target = pathBelow(folder, entry);
        if (!target || entry.startsWith(QLatin1Char('/')) || entry.startsWith(QLatin1Char('\\')) ||
            isSymlink(z.get(), zip_uint64_t(i)))
            fail(errnum::kInvalidPath,
                 QStringLiteral("A tömörített fájl a mappáján kívülre mutat: %1 (%2)")
                     .arg(entry, zipfile),
                 zipfile);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            unreadable();
        const bool dir = entry.endsWith(QLatin1Char('/')) || entry.endsWith(QLatin1Char('\\'));
        const QString path = QDir::fromNativeSeparators(*target);
        const QFileInfo onDisk(path);
        if (onDisk.exists() && (dir ? !onDisk.isDir() : !onDisk.isFile()))
            fail(errnum::kInvalidPath,
                 QStringLiteral("A tömörített fájl bejegyzésének helyén más van: %1 (%2)")
                     .arg(path, zipfile),
                 zipfile);
        const QString place = resolvedPath(path).toCaseFolded();
        if (places.contains(place))
            fail(errnum::kInvalidPath,
                 QStringLiteral("A tömörített fájlban egy név kétszer szerepel: %1 (%2)").arg(entry, zipfile),
                 zipfile);
        places.insert(place);
        const qint64 size = dir ? 0 : qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(LLONG_MAX / 2)));
        declared += size;
        declared = std::min(declared, LLONG_MAX / 2);
        entries.push_back({zip_uint64_t(i), path, dir, size});
    }

    // An archive that would fill the disk is refused before anything is written.
    const qint64 archiveSize = QFileInfo(zipfile).size();
    const qint64 limit = std::min(limits.maxBytes, archiveSize > LLONG_MAX / limits.maxRatio
                                                       ? LLONG_MAX
                                                       : archiveSize * limits.maxRatio);
    if (declared > limit)
        fail(errnum::kWriteError,
             QStringLiteral("A tömörített fájl kibontva túl nagy: %1 bájt, legfeljebb %2 bájt "
                            "lehet (%3)")
                 .arg(declared)
                 .arg(limit)
                 .arg(zipfile),
             zipfile);
    const qint64 free = limits.freeBytes ? limits.freeBytes(folder) : fileinfo::freeBytes(folder);
    if (free >= 0 && declared > free)
        fail(errnum::kWriteError,
             QStringLiteral("Nincs elég szabad hely a kibontáshoz: %1 bájt kellene, %2 bájt szabad (%3)")
                 .arg(declared)
                 .arg(free)
                 .arg(zipfile),
             zipfile);

    // Everything is written beside the archive first.
    QTemporaryDir work(QDir(folder).filePath(QStringLiteral(".%1.kibontas-XXXXXX")
                                                 .arg(QFileInfo(zipfile).fileName())));
    if (!work.isValid())
        fail(errnum::kWriteError, QStringLiteral("A mappa nem írható: %1").arg(folder), folder);
    std::vector<char> buf(1 << 16);
    qint64 written = 0;
    for (const Entry &e : entries) {
        if (e.dir)
            continue;
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> in(zip_fopen_index(z.get(), e.index, 0),
                                                               &zip_fclose);
        if (!in)
            unreadable();
        const QString part = work.filePath(QString::number(e.index));
        QFile out(part);
        if (!out.open(QIODevice::WriteOnly))
            fail(errnum::kWriteError, QStringLiteral("A fájl nem írható: %1").arg(part), e.path);
        qint64 entryWritten = 0;
        for (;;) {
            const zip_int64_t got = zip_fread(in.get(), buf.data(), buf.size());
            if (got < 0)
                unreadable();
            if (got == 0)
                break;
            entryWritten += got;
            written += got;
            // An entry that gives more than it declared is no sound archive.
            if (entryWritten > e.size || written > limit)
                unreadable();
            if (out.write(buf.data(), got) != got)
                fail(errnum::kWriteError, QStringLiteral("A fájl nem írható: %1").arg(e.path), e.path);
            if (keepAlive)
                keepAlive();
        }
        if (!out.flush() || out.error() != QFileDevice::NoError)
            fail(errnum::kWriteError, QStringLiteral("A fájl nem írható: %1").arg(e.path), e.path);
        out.close();
        if (keepAlive)
            keepAlive();
    }

    // All of it is written. The plan goes down first, so that a run killed from here on is
    // finished or undone at the next start (finishInterruptedUnzips); then into place, or
    // back as it was.
    Plan plan;
    const QDir base(folder);
    for (const Entry &e : entries) {
        QStringList missing;
        for (QString at = e.dir ? e.path : QFileInfo(e.path).absolutePath();
             at.size() > folder.size() && !QFileInfo::exists(at); at = QFileInfo(at).absolutePath())
            missing.prepend(base.relativeFilePath(at));
        for (const QString &m : missing)
            if (!plan.folders.contains(m))
                plan.folders << m;
        if (!e.dir)
            plan.files.push_back({QString::number(e.index), base.relativeFilePath(e.path),
                                  QStringLiteral("regi-%1").arg(e.index)});
    }
    if (!writePlan(work.path(), plan))
        fail(errnum::kWriteError, QStringLiteral("A mappa nem írható: %1").arg(work.path()), folder);
    QString failed;
    if (!complete(folder, work.path(), plan, keepAlive, &failed)) {
        // Should something not go back, the work folder keeps it for the next start.
        if (!undo(folder, work.path(), plan))
            work.setAutoRemove(false);
        fail(errnum::kWriteError, QStringLiteral("A fájl nem tehető a helyére: %1").arg(failed), failed);
    }
}

} // namespace tez
