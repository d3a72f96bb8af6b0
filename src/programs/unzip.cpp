/*
 * Unpacks a zip archive into the folder that holds it, in two passes. The first resolves each
 * entry name through pathBelow and tests it with isSymlink, so a refused entry ends the call
 * before anything is written. The second streams the planned entries through one shared buffer
 * into their files. Failures leave through fail as an AppError with a number, a message and the
 * path concerned; files finished before a failure in the second pass stay on disk.
 */
#include "programs/unzip.h"

#include "platform/value/errnums.h"
#include "platform/value/error.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <zip.h>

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
    // The dots are resolved before this prefix test. Below /data/app, "a/../b.txt" becomes
    // /data/app/b.txt and passes; "../app2/x" becomes /data/app2/x and fails only because the
    // compared prefix ends in a slash.
    if (!full.startsWith(base + QLatin1Char('/')) || full.size() <= base.size() + 1)
        return std::nullopt;
    return QDir::toNativeSeparators(full);
}

void unzipArchive(const QString &zipfile) {
    int err = 0;
    const QByteArray name = QFile::encodeName(zipfile);
    std::unique_ptr<zip_t, decltype(&zip_discard)> z(zip_open(name.constData(), ZIP_RDONLY, &err),
                                                      &zip_discard);
    if (!z)
        fail(errnum::kReadError, QStringLiteral("A tömörített fájl nem olvasható: %1").arg(zipfile),
             zipfile);
    const QString folder = QFileInfo(zipfile).absolutePath();
    const zip_int64_t n = zip_get_num_entries(z.get(), 0);

    // Every entry is checked before the first is written.
    struct Entry {
        zip_uint64_t index;
        QString path;
        bool dir;
    };
    std::vector<Entry> entries;
    for (zip_int64_t i = 0; i < n; ++i) {
        const char *raw = zip_get_name(z.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const QString entry = raw ? QString::fromUtf8(raw) : QString();
        const auto target = pathBelow(folder, entry);
        // pathBelow drops one leading separator, so a rooted name has to be refused here from the
        // raw text. An entry without a name arrives as an empty string, which pathBelow answers
        // with nullopt.
        if (!target || entry.startsWith(QLatin1Char('/')) || entry.startsWith(QLatin1Char('\\')) ||
            isSymlink(z.get(), zip_uint64_t(i)))
            fail(errnum::kInvalidPath,
                 QStringLiteral("A tömörített fájl a mappáján kívülre mutat: %1 (%2)")
                     .arg(entry, zipfile),
                 zipfile);
        // The folder mark is read from the raw name because cleanPath has already removed the
        // trailing separator from the target.
        entries.push_back({zip_uint64_t(i), QDir::fromNativeSeparators(*target),
                           entry.endsWith(QLatin1Char('/')) || entry.endsWith(QLatin1Char('\\'))});
    }

    std::vector<char> buf(1 << 16);
    for (const Entry &e : entries) {
        if (e.dir) {
            QDir().mkpath(e.path);
            continue;
        }
        QDir().mkpath(QFileInfo(e.path).absolutePath());
        // Declared after the archive handle, so it is closed first, also when an exception
        // unwinds.
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> in(zip_fopen_index(z.get(), e.index, 0),
                                                               &zip_fclose);
        if (!in)
            fail(errnum::kReadError, QStringLiteral("A tömörített fájl nem olvasható: %1").arg(zipfile),
                 zipfile);
        // The target is replaced only by commit, so a throw inside the loop leaves an existing
        // file as it was.
        QSaveFile out(e.path);
        if (!out.open(QIODevice::WriteOnly))
            fail(errnum::kWriteError, QStringLiteral("A fájl nem írható: %1").arg(e.path), e.path);
        for (;;) {
            const zip_int64_t got = zip_fread(in.get(), buf.data(), buf.size());
            if (got < 0)
                fail(errnum::kReadError,
                     QStringLiteral("A tömörített fájl nem olvasható: %1").arg(zipfile), zipfile);
            if (got == 0)
                break;
            if (out.write(buf.data(), got) != got)
                fail(errnum::kWriteError, QStringLiteral("A fájl nem írható: %1").arg(e.path), e.path);
        }
        if (!out.commit())
            fail(errnum::kWriteError, QStringLiteral("A fájl nem írható: %1").arg(e.path), e.path);
    }
}

} // namespace tez
