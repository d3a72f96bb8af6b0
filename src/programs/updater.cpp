#include "programs/updater.h"

#include "classes/errors.h"
#include "classes/globals.h"
#include "platform/dbf/dbf.h"
#include "platform/fileinfo/fileinfo.h"
#include "platform/ui/ui.h"
#include "programs/curl_download.h"
#include "programs/letoltes.h"
#include "programs/unzip.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

#include <algorithm>
#include <exception>
#include <memory>

namespace tez {

namespace {

bool exists(const QString &path) { return QFileInfo::exists(path); }

// The permissions with execute wherever read is given.
QFileDevice::Permissions withExecute(QFileDevice::Permissions p) {
    using P = QFileDevice;
    const std::pair<P::Permission, P::Permission> pairs[] = {{P::ReadOwner, P::ExeOwner},
                                                             {P::ReadUser, P::ExeUser},
                                                             {P::ReadGroup, P::ExeGroup},
                                                             {P::ReadOther, P::ExeOther}};
    for (const auto &[read, exe] : pairs)
        if (p & read)
            p |= exe;
    return p;
}

#ifdef _WIN32
void shellStart(const QString &path, int show) {
    const std::wstring file = QDir::toNativeSeparators(path).toStdWString();
    const std::wstring dir = QDir::toNativeSeparators(QFileInfo(path).absolutePath()).toStdWString();
    ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, dir.c_str(), show);
}
#endif

} // namespace

std::vector<VersionRow> readVersionList(const dbf::Table &t) {
    const int foprogram = t.fieldIndex(u"foprogram"), cel = t.fieldIndex(u"cel"),
              verzio = t.fieldIndex(u"verzio"), meret = t.fieldIndex(u"meret"),
              url = t.fieldIndex(u"url"), kicsomagol = t.fieldIndex(u"kicsomagol"),
              megtart = t.fieldIndex(u"megtart"), indit = t.fieldIndex(u"indit"),
              felteteles = t.fieldIndex(u"felteteles"), feltetel_f = t.fieldIndex(u"feltetel_f");
    std::vector<VersionRow> rows;
    for (int r = 0; r < t.recordCount(); ++r) {
        if (t.isDeleted(r))
            continue;
        VersionRow row;
        // This is the table's own record number, not the position in rows: with record 1 deleted,
        // rows[1] holds record 2. run needs it to write the kell flag back to the right record.
        row.record = r;
        row.foprogram = t.logical(r, foprogram);
        row.cel = t.text(r, cel);
        row.verzio = t.text(r, verzio);
        row.meret = qint64(t.number(r, meret));
        row.url = t.text(r, url);
        row.kicsomagol = t.logical(r, kicsomagol);
        row.megtart = t.logical(r, megtart);
        row.indit = t.logical(r, indit);
        row.felteteles = t.logical(r, felteteles);
        row.feltetel_f = t.text(r, feltetel_f);
        rows.push_back(row);
    }
    return rows;
}

QString mainProgramVersion(const QString &path) {
    const auto table = dbf::Table::open(path);
    for (const VersionRow &row : readVersionList(*table))
        if (row.foprogram)
            return row.verzio;
    return QString();
}

UpdaterSeams programUpdaterSeams() {
    const Globals &g = globals();
    UpdaterSeams s;
    s.folder = programFolder();
    s.supdateurl = g.supdateurl;
    s.verziofajlurl = g.verziofajlurl;
    s.verziofajlhelyi = g.verziofajlhelyi;
    s.firstAttempt = [](const QString &url, const QString &file, QObject *bar, QObject *label,
                        const DownloadLimits &limits) {
        bool result = false;
        return letoltes(url, file, bar, label, result, limits);
    };
    s.secondAttempt = [](const QString &url, const QString &file, const DownloadLimits &limits) {
        curlDownload(url, file, [] { QCoreApplication::processEvents(); }, limits);
    };
    s.productVersion = [](const QString &path) { return fileinfo::productVersion(path); };
    s.startFile = [](const QString &path) {
#ifdef _WIN32
        shellStart(path, SW_SHOWMAXIMIZED);
#else
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
#endif
    };
    s.startScript = [](const QString &script) {
#ifdef _WIN32
        shellStart(script, SW_HIDE);
#else
        QProcess::startDetached(QStringLiteral("/bin/sh"), {script}, QFileInfo(script).absolutePath());
#endif
    };
    s.quit = [] { quitProgram(); };
    s.process.pid = QCoreApplication::applicationPid();
    s.process.restartProgram = QCoreApplication::applicationFilePath();
    s.process.exeName = QFileInfo(s.process.restartProgram).fileName();
    return s;
}

// s_ is declared before script_, so it already holds the moved seams when script_ reads them; the
// parameter itself is moved from by then. The view is kept by reference and must outlive the
// updater.
Updater::Updater(UpdaterSeams seams, UpdaterView &view)
    : s_(std::move(seams)), view_(view), script_(s_.folder, s_.process, s_.scriptKind) {}

// QFile::rename does not overwrite an existing file, which is why filerename first moves the old
// target out of the way.
bool Updater::rename(const QString &from, const QString &to) const {
    return s_.rename ? s_.rename(from, to) : QFile::rename(from, to);
}

bool Updater::remove(const QString &path) const {
    return s_.remove ? s_.remove(path) : QFile::remove(path);
}

void Updater::error(const QString &text) {
    view_.add_list_item(QStringLiteral("HIBA: ") + text, -1, pic::warning);
}

qint64 Updater::filesize(const QString &sFile) { return fileinfo::size(sFile); }

DownloadLimits Updater::fileLimits(const QString &file, qint64 meret) const {
    const UpdaterBounds &b = s_.bounds;
    DownloadLimits limits;
    limits.stallSeconds = b.stallSeconds;
    limits.totalMs = b.fileMs;
    limits.maxBytes = meret > 0 ? meret : b.fileBytes;
    const QString folder = QFileInfo(file).absolutePath();
    const qint64 free = b.freeBytes ? b.freeBytes(folder) : fileinfo::freeBytes(folder);
    // (A limit of 0 would be none: a full disk still allows no more than one byte.)
    if (free >= 0)
        limits.maxBytes = std::min(limits.maxBytes, std::max<qint64>(free, 1));
    return limits;
}

bool Updater::downloadfile(const QString &lcURL, const QString &lcFileA) {
    return downloadfile(lcURL, lcFileA, fileLimits(lcFileA, 0));
}

bool Updater::downloadfile(const QString &lcURL, const QString &lcFileA, const DownloadLimits &limits) {
    view_.setKeepAlive(true);
    try {
        view_.showProgress(true);
        view_.showDownloadCaption(true);
        const int row = view_.add_list_item(QStringLiteral("Letöltés: ") + lcFileA, -1, pic::next);
        const bool ok = s_.firstAttempt && s_.firstAttempt(lcURL, lcFileA, view_.progressControl(),
                                                           view_.percentControl(), limits);
        view_.change_list_picture(row, ok ? pic::accept : pic::failed);
        view_.showProgress(false);
        if (!ok) {
            view_.add_list_item(QStringLiteral("Letöltés újra: ") + lcFileA, row, pic::clock);
            if (s_.secondAttempt)
                s_.secondAttempt(lcURL, lcFileA, limits);
            view_.change_list_picture(row, exists(lcFileA) ? pic::accept : pic::failed);
        }
    } catch (const std::exception &e) {
        error(QString::fromUtf8(e.what()));
    }
    view_.setKeepAlive(false);
    view_.showProgress(false);
    view_.showDownloadCaption(false);
    return exists(lcFileA);
}

void Updater::filerename(const QString &celfajl, bool program) {
    const QString tmp = celfajl + QStringLiteral(".tmp");
    const QString del = celfajl + QStringLiteral(".del");
    if (exists(celfajl) && !QFileInfo(celfajl).isFile())
        throw std::runtime_error(QStringLiteral("A cél nem fájl: %1").arg(celfajl).toStdString());
    // The download was made with the mode of any new file; the file in place keeps what the
    // replaced one had (a program stays executable), here and through the update script.
    if (exists(celfajl))
        QFile::setPermissions(tmp, QFile::permissions(celfajl));
    else if (program)
        QFile::setPermissions(tmp, withExecute(QFile::permissions(tmp)));
    const bool done = exists(celfajl) ? rename(celfajl, del) && remove(del) && rename(tmp, celfajl)
                                      : rename(tmp, celfajl);
    if (!done) {
        batch_ = true;
        script_.appendFile(QDir::toNativeSeparators(celfajl));
    }
}

void Updater::unzip(const QString &zipfile) {
    const int row = view_.add_list_item(QStringLiteral("Kicsomagolás: ") + zipfile, -1, pic::next);
    unzipArchive(zipfile, [] { QCoreApplication::processEvents(); });
    view_.change_list_picture(row, pic::accept);
}

UpdateOutcome Updater::run() {
    UpdateOutcome out;
    view_.add_list_item(s_.verziofajlurl, -1, pic::process);
    if (exists(s_.verziofajlhelyi))
        remove(s_.verziofajlhelyi);
    {
        DownloadLimits list;
        list.stallSeconds = s_.bounds.stallSeconds;
        list.totalMs = s_.bounds.listMs;
        list.maxBytes = s_.bounds.listBytes;
        downloadfile(s_.verziofajlurl, s_.verziofajlhelyi, list);
    }
    if (!exists(s_.verziofajlhelyi)) {
        ui::message(QStringLiteral("A letöltés nem sikerült!"), ui::Icon::Stop, ui::Buttons::Ok,
                    QStringLiteral("Hiba"));
        out.end = UpdateEnd::ListMissing;
        return out;
    }
    std::unique_ptr<dbf::Table> table;
    std::vector<VersionRow> rows;
    try {
        table = dbf::Table::open(s_.verziofajlhelyi, dbf::Table::Mode::ReadWrite);
        rows = readVersionList(*table);
    } catch (const std::exception &) {
        ui::message(QStringLiteral("A verziólista nem olvasható!"), ui::Icon::Stop,
                    ui::Buttons::Ok, QStringLiteral("Hiba"));
        out.end = UpdateEnd::ListUnreadable;
        return out;
    }
    const int kell = table->fieldIndex(u"kell");
    auto setKell = [&](const VersionRow &row, bool value) {
        if (kell >= 0) {
            try {
                table->setLogical(row.record, kell, value);
            } catch (const std::exception &) {
                // The flag is the run's own note; the run goes on with what it holds.
            }
        }
    };

    // First pass: which rows must be fetched.
    std::vector<std::optional<QString>> targets(rows.size());
    std::vector<bool> needed(rows.size(), false);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const VersionRow &row = rows[i];
        targets[i] = pathBelow(s_.folder, row.cel);
        bool need = false;
        if (!targets[i]) {
            error(QStringLiteral("A cél nem a program mappájában van: %1").arg(row.cel));
        } else if (exists(*targets[i]) && !QFileInfo(*targets[i]).isFile()) {
            // A folder (or a device) is never renamed away for a file, nor is anything
            // fetched for it.
            error(QStringLiteral("A cél nem fájl: %1").arg(row.cel));
            targets[i].reset();
        } else if (exists(*targets[i])) {
            try {
                if (!row.verzio.isEmpty() && s_.productVersion) {
                    const auto v = s_.productVersion(*targets[i]);
                    if (v && *v != row.verzio)
                        need = true;
                }
            } catch (const std::exception &) {
            }
            if (row.meret != 0 && filesize(*targets[i]) != row.meret)
                need = true;
        } else {
            need = true;
        }
        if (row.felteteles) {
            const QString cond = QDir::isAbsolutePath(row.feltetel_f)
                                     ? row.feltetel_f
                                     : QDir(s_.folder).filePath(QString(row.feltetel_f).replace(
                                           QLatin1Char('\\'), QLatin1Char('/')));
            if (row.feltetel_f.isEmpty() || !exists(cond))
                need = false;
        }
        needed[i] = need;
        setKell(row, need);
    }

    count_ = 0;
    batch_ = false;
    script_.writeHead();

    // Second pass: fetch, unpack, verify, put in place, start.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!needed[i])
            continue;
        const VersionRow &row = rows[i];
        const QString target = QDir::fromNativeSeparators(*targets[i]);
        const QString tmp = target + QStringLiteral(".tmp");
        try {
            const QString url =
                row.url.startsWith(QLatin1String("http")) ? row.url : s_.supdateurl + row.url;
            // A leftover of an earlier run is never taken for this run's download; a target in
            // a folder the program does not have yet gets its folder.
            if (exists(tmp))
                remove(tmp);
            QDir().mkpath(QFileInfo(target).absolutePath());
            // `meret` bounds the download where it is the size of the file downloaded (not of
            // an archive that goes once extracted).
            const bool sized = !row.kicsomagol || row.megtart;
            downloadfile(url, tmp, fileLimits(tmp, sized ? row.meret : 0));
            if (!exists(tmp))
                continue;
            if (row.kicsomagol) {
                const QString zip = target + QStringLiteral(".zip");
                if (exists(zip))
                    remove(zip);
                if (!rename(tmp, zip))
                    throw std::runtime_error(
                        QStringLiteral("Nem nevezhető át: %1").arg(tmp).toStdString());
                unzip(zip);
                if (!row.megtart)
                    remove(zip);
                else if (!rename(zip, tmp))
                    throw std::runtime_error(
                        QStringLiteral("Nem nevezhető át: %1").arg(zip).toStdString());
            }
            bool placed = false;
            if (!row.verzio.isEmpty() && s_.productVersion && exists(tmp)) {
                const auto v = s_.productVersion(tmp);
                if (v && *v == row.verzio) {
                    filerename(target, row.foprogram);
                    ++count_;
                    needed[i] = false;
                    setKell(row, false);
                    placed = true;
                }
            }
            if (!placed && row.meret != 0 && filesize(tmp) == row.meret) {
                filerename(target, row.foprogram);
                ++count_;
                needed[i] = false;
                setKell(row, false);
            }
            if (row.indit && s_.startFile)
                s_.startFile(QDir(s_.folder).filePath(QFileInfo(target).fileName()));
        } catch (const std::exception &e) {
            error(QString::fromUtf8(e.what()));
        }
    }

    table->close();
    script_.writeTail();
    out.count = count_;
    if (batch_) {
        if (s_.startScript)
            s_.startScript(script_.path());
        out.end = UpdateEnd::LeftToScript;
        if (s_.quit)
            s_.quit();
        return out;
    }
    ui::message(QString::number(count_) + QStringLiteral(" frissítés végrehajtva."),
                ui::Icon::Information, ui::Buttons::Ok, QString());
    out.end = UpdateEnd::Installed;
    return out;
}

} // namespace tez
