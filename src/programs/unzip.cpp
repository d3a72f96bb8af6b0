#include "programs/unzip.h"

#include "platform/fileinfo/fileinfo.h"
#include "platform/value/errnums.h"
#include "platform/value/error.h"

#include <QDir>
#include <QFileInfo>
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
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & kTypeMask) == kSymlink;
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
    return QDir::toNativeSeparators(full);
}

namespace {

// What an extraction has changed in the folder so far, undone in reverse unless committed.
class Placement {
public:
    ~Placement() {
        if (committed_)
            return;
        for (auto it = placed_.rbegin(); it != placed_.rend(); ++it)
            QFile::remove(*it);
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            QFile::remove(it->first);  // an entry named twice placed its first copy there
            QFile::rename(it->second, it->first);
        }
        for (auto it = madeFolders_.rbegin(); it != madeFolders_.rend(); ++it)
            QDir().rmdir(*it);
    }
    // Makes `path` and the folders above it that are missing; false when it cannot.
    bool makeFolder(const QString &path) {
        QStringList missing;
        for (QString p = QDir::cleanPath(path); !QFileInfo::exists(p);
             p = QFileInfo(p).absolutePath())
            missing.prepend(p);
        for (const QString &m : missing) {
            if (!QDir().mkdir(m))
                return false;
            madeFolders_.push_back(m);
        }
        return QFileInfo(path).isDir();
    }
    // Moves `file` to `target`, the file there first to `backup`.
    bool place(const QString &file, const QString &target, const QString &backup) {
        if (QFileInfo::exists(target)) {
            if (!QFileInfo(target).isFile() || !QFile::rename(target, backup))
                return false;
            saved_.emplace_back(target, backup);
        }
        if (!QFile::rename(file, target))
            return false;
        placed_.push_back(target);
        return true;
    }
    void commit() { committed_ = true; }

private:
    std::vector<QString> madeFolders_;
    std::vector<std::pair<QString, QString>> saved_;
    std::vector<QString> placed_;
    bool committed_ = false;
};

} // namespace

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
        const QFileInfo there(path);
        if (there.exists() && (dir ? !there.isDir() : !there.isFile()))
            fail(errnum::kInvalidPath,
                 QStringLiteral("A tömörített fájl bejegyzésének helyén más van: %1 (%2)")
                     .arg(path, zipfile),
                 zipfile);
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

    // All of it is written: into place, or back as it was.
    Placement placement;
    for (const Entry &e : entries) {
        const bool ok = e.dir ? placement.makeFolder(e.path)
                              : placement.makeFolder(QFileInfo(e.path).absolutePath()) &&
                                    placement.place(work.filePath(QString::number(e.index)), e.path,
                                                    work.filePath(QStringLiteral("regi-%1").arg(e.index)));
        if (!ok)
            fail(errnum::kWriteError, QStringLiteral("A fájl nem tehető a helyére: %1").arg(e.path),
                 e.path);
    }
    placement.commit();
}

} // namespace tez
