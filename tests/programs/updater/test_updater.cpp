#include "support/builders.h"
#include "common/http_server.h"

#include "classes/globals.h"
#include "platform/dbf/dbf.h"
#include "support/scriptedport.h"
#include "programs/curl_download.h"
#include "programs/letoltes.h"
#include "programs/updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <set>

#ifndef _WIN32
#include <sys/resource.h>
#endif

using namespace tez;
using namespace builders;
using testfiles::readFile;
using testfiles::writeFile;

namespace {

// The window's side of the run, recorded.
class FakeView : public UpdaterView {
public:
    // A row of the window's list: its text and the name of its picture.
    struct Item {
        QString text, picture;
    };
    // An index outside the list adds a row, and one inside it replaces that row. The returned
    // index is what later calls use to change the same row.
    int add_list_item(const QString &text, int i, const QString &picture) override {
        if (i < 0 || i >= int(items.size())) {
            items.push_back({text, picture});
            return int(items.size()) - 1;
        }
        items[std::size_t(i)] = {text, picture};
        return i;
    }
    void change_list_picture(int i, const QString &picture) override {
        // The bounds-checked access makes a wrong index throw instead of passing unnoticed.
        items.at(std::size_t(i)).picture = picture;
    }
    void showProgress(bool shown) override { progressShown = shown; }
    void showDownloadCaption(bool shown) override { captionShown = shown; }
    // Real widgets, so the download code can move them as it would the window's.
    QObject *progressControl() override { return &bar; }
    QObject *percentControl() override { return &label; }
    void setKeepAlive(bool on) override { keepAlive = on; }

    // Tells how many rows of one kind were shown, such as error or extraction rows, wherever they
    // stand in the list.
    int rowsStartingWith(const QString &prefix) const {
        int n = 0;
        for (const Item &i : items)
            n += i.text.startsWith(prefix);
        return n;
    }

    std::vector<Item> items;
    bool progressShown = false, captionShown = false, keepAlive = false;
    QProgressBar bar;
    QLabel label;
};

// A file's product version in these tests: the text after "VER:" on its first line.
std::optional<QString> fakeVersion(const QString &path) {
    // Stands in for reading a version resource. In "VER:1.0.6\nprogram" the line break is at 9, so
    // 9 - 4 = 5 characters give "1.0.6"; a file without the mark has no version.
    const QByteArray b = readFile(path);
    if (!b.startsWith("VER:"))
        return std::nullopt;
    return QString::fromLatin1(b.mid(4, b.indexOf('\n') - 4));
}

// Used both to publish the list and to build the address the updater asks for, so the two cannot
// drift apart.
const QString kList = QStringLiteral("/download/tezdesk/verzio.dbf");

// A row that fetches `url` into `cel`, verified by its size.
Row fileRow(const QByteArray &cel, qint64 meret, const QByteArray &url) {
    Row r;
    r.cel = cel;
    r.meret = meret;
    r.url = url;
    return r;
}

class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetGlobals();
        ui::setPort(&port);
        // The program folder is one level down, which lets tests look beside it for files that got
        // out.
        folder = QDir(dir.path()).filePath("prog");
        QDir().mkpath(folder);
    }
    void TearDown() override {
        // The injected failure is not part of the fixture and would otherwise reach the next test.
        setLetoltesSetupFailure(std::nullopt);
        ui::setPort(nullptr);
        resetGlobals();
    }

    QString at(const QString &rel) const { return QDir(folder).filePath(rel); }

    UpdaterSeams seams() {
        UpdaterSeams s;
        s.folder = folder;
        s.supdateurl = server.url("");
        s.verziofajlurl = server.url(kList);
        s.verziofajlhelyi = at("verzio.dbf");
        s.firstAttempt = [](const QString &url, const QString &file, QObject *bar, QObject *label,
                            const DownloadLimits &limits) {
            bool result = false;
            return letoltes(url, file, bar, label, result, limits);
        };
        s.secondAttempt = [](const QString &url, const QString &file, const DownloadLimits &limits) {
            curlDownload(url, file, [] { QCoreApplication::processEvents(); }, limits);
        };
        s.bounds.stallSeconds = 2;
        s.productVersion = fakeVersion;
        s.startFile = [this](const QString &p) { started << p; };
        s.startScript = [this](const QString &p) { scripts << p; };
        s.quit = [this] { ++quits; };
        s.rename = [this](const QString &from, const QString &to) {
            if (inUse.count(QFileInfo(from).fileName()) || inUse.count(QFileInfo(to).fileName()))
                return false;
            return QFile::rename(from, to);
        };
        s.process = {4242, "tezdesk.exe", at("tezdesk.exe")};
        s.scriptKind = UpdateScript::Kind::Batch;
        return s;
    }
    void publish(const std::vector<Row> &rows) { server.serve(kList, versionList(rows)); }
    // Publishes one row that fetches the archive `name` and extracts it into the program folder.
    void publishArchive(const QString &name, const std::vector<ZipEntry> &entries) {
        const QString zip = dir.filePath(name);
        writeZip(zip, entries);
        server.serve("/files/" + name, readFile(zip));
        Row r;
        r.cel = "\\" + name.toUtf8();
        r.url = "/files/" + name.toUtf8();
        r.kicsomagol = true;
        publish({r});
    }
    UpdateOutcome run() {
        Updater u(seams(), view);
        return u.run();
    }
    QString closingMessage() const {
        const auto m = port.messages();
        return m.empty() ? QString() : m.back().text;
    }

    testhttp::Server server;
    QTemporaryDir dir;
    QString folder;
    ui::ScriptedPort port;
    FakeView view;
    QStringList started, scripts;
    int quits = 0;
    std::set<QString> inUse;  // bare names whose renames fail
};

// The program is verified by its version and the library by its size, 5 bytes for "12345", so both
// checks for an up-to-date file are covered.
TEST_F(UpdaterTest, EverythingMatchingDownloadsNothingAndCountsZero) {
    writeFile(at("tezdesk.exe"), "VER:1.0.6\nprogram");
    QDir().mkpath(at("lib"));
    writeFile(at("lib/a.dll"), "12345");
    Row exe;
    exe.foprogram = true;
    exe.cel = "\\tezdesk.exe";
    exe.verzio = "1.0.6";
    exe.url = "/download/tezdesk/tezdesk.exe";
    Row lib;
    lib.cel = "\\lib\\a.dll";
    lib.meret = 5;
    lib.url = "/download/tezdesk/a.dll";
    publish({exe, lib});
    const UpdateOutcome out = run();
    EXPECT_EQ(out.end, UpdateEnd::Installed);
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(server.totalHits(), 1);  // the version list alone
    EXPECT_EQ(closingMessage(), QStringLiteral("0 frissítés végrehajtva."));
    EXPECT_EQ(port.messages().back().icon, ui::Icon::Information);
    EXPECT_EQ(port.messages().back().title, QString());
    // The first two rows belong to the version list: its address, then its download.
    EXPECT_EQ(view.items.front().text, server.url(kList));
    EXPECT_EQ(view.items.front().picture, pic::process);
    EXPECT_EQ(view.items[1].text, QStringLiteral("Letöltés: ") + at("verzio.dbf"));
    EXPECT_EQ(view.items[1].picture, pic::accept);
    // Whatever the download switched on must be off again when the run ends.
    EXPECT_FALSE(view.progressShown || view.captionShown || view.keepAlive);
    EXPECT_TRUE(scripts.empty());
    EXPECT_EQ(quits, 0);
}

TEST_F(UpdaterTest, RowsDecideWhatIsFetchedAndInstalled) {
    // Each case: one row, what is on disk, what the server gives; then whether it was fetched
    // and what the target holds.
    struct Case {
        const char *what;
        Row row;
        // What the folder holds before the run, which also decides whether there is a version to
        // compare.
        QByteArray onDisk;     // empty: no target
        QByteArray served;
        bool conditionFile = false;
        int fetched;
        QByteArray after;      // the target afterwards (empty: none)
        int count;
    };
    // An empty verzio or a zero meret switches the corresponding test off, so the two arguments
    // choose which tests apply.
    auto row = [](QByteArray verzio, qint64 meret) {
        Row r;
        r.cel = "\\a.dll";
        r.verzio = verzio;
        r.meret = meret;
        r.url = "/files/a.dll";
        return r;
    };
    Row conditional = row("", 9);
    // The row counts only if the named file exists in the program folder.
    conditional.felteteles = true;
    conditional.feltetel_f = "feltetel.txt";
    // The sizes follow from the contents: "VER:1\nnew" is 9 bytes and "VER:1\nol" is 8. One
    // passing test is enough to install, so version 3 instead of 2 still goes in when 9 bytes are
    // asked for, but not when 5 are.
    const Case cases[] = {
        {"target missing, size test", row("", 9), "", "VER:1\nnew", false, 1, "VER:1\nnew", 1},
        {"size differs", row("", 9), "VER:1\nol", "VER:1\nnew", false, 1, "VER:1\nnew", 1},
        {"version differs", row("2", 0), "VER:1\nold", "VER:2\nnew", false, 1, "VER:2\nnew", 1},
        {"no version information gives no verdict", row("2", 0), "plain", "VER:2\nnew", false, 0,
         "plain", 0},
        {"wrong version but right size", row("2", 9), "", "VER:3\nnew", false, 1, "VER:3\nnew", 1},
        {"neither test passes: not installed", row("2", 5), "", "VER:3\nnew", false, 1, "", 0},
        {"neither field: fetched while missing, never installed", row("", 0), "", "VER:3\nnew",
         false, 1, "", 0},
        {"conditional, condition file missing", conditional, "", "VER:1\nnew", false, 0, "", 0},
        {"conditional, condition file there", conditional, "", "VER:1\nnew", true, 1, "VER:1\nnew", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the local version list as well, so no case starts with the marks of the one
        // before.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        port.clear();
        server.forget("/files/a.dll");
        server.serve("/files/a.dll", c.served);
        // Requests are compared as a difference, because the address is shared by all the cases.
        const int before = server.hits("/files/a.dll");
        if (!c.onDisk.isEmpty())
            writeFile(at("a.dll"), c.onDisk);
        if (c.conditionFile)
            writeFile(at("feltetel.txt"), "x");
        publish({c.row});
        const UpdateOutcome out = run();
        EXPECT_EQ(out.end, UpdateEnd::Installed);
        EXPECT_EQ(server.hits("/files/a.dll") - before, c.fetched);
        // An empty "after" means the target stays as it was. Where there was none, the missing
        // file reads as empty and matches the empty onDisk.
        EXPECT_EQ(readFile(at("a.dll")), c.after.isEmpty() ? c.onDisk : c.after);
        EXPECT_EQ(out.count, c.count);
        EXPECT_EQ(closingMessage(), QStringLiteral("%1 frissítés végrehajtva.").arg(c.count));
    }
}

TEST_F(UpdaterTest, AFileInUseIsLeftToTheScriptOnceAndTheProgramQuits) {
    writeFile(at("tezdesk.exe"), "VER:1.0.5\nrunning");
    Row exe;
    exe.foprogram = true;
    exe.cel = "\\tezdesk.exe";
    exe.verzio = "1.0.6";
    exe.meret = 13;  // also right by size: the version test alone installs it
    exe.url = "/download/tezdesk/tezdesk.exe";
    server.serve("/download/tezdesk/tezdesk.exe", "VER:1.0.6\nnew");
    publish({exe});
    inUse = {"tezdesk.exe"};
    const UpdateOutcome out = run();
    EXPECT_EQ(out.end, UpdateEnd::LeftToScript);
    EXPECT_EQ(out.count, 1);
    EXPECT_EQ(scripts, QStringList{at("frissites.bat")});
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(port.messages().empty());
    const QByteArray script = readFile(at("frissites.bat"));
    const QByteArray target = QDir::toNativeSeparators(at("tezdesk.exe")).toLocal8Bit();
    EXPECT_EQ(script.count("ren \"" + target + ".tmp\" \"tezdesk.exe\"\r\n"), 1);
    EXPECT_EQ(script.count("ren \"" + target + "\" \"tezdesk.exe.del\"\r\n"), 1);  // kept aside
    EXPECT_TRUE(script.endsWith("del *.tmp > nul\r\n"));
    EXPECT_EQ(readFile(at("tezdesk.exe.tmp")), QByteArray("VER:1.0.6\nnew"));
    // The local copy remembers that the row is done.
    const auto t = dbf::Table::open(at("verzio.dbf"));
    EXPECT_FALSE(t->logical(0, t->fieldIndex(u"kell")));
}

// The target is the archive itself: it is extracted and also kept, and its size decides in the
// next run whether it is up to date.
TEST_F(UpdaterTest, AnArchiveKeptAsTheTargetIsVerifiedBySizeAndNotFetchedAgain) {
    const QString zip = dir.filePath("pack.zip");
    writeZip(zip, {{"inner.txt", "inside"}, {"data/b.txt", "bee"}});
    const QByteArray zipBytes = readFile(zip);
    server.serve("/files/pack.zip", zipBytes);
    Row keep;
    keep.cel = "\\pack.zip";
    // Taken from the archive just made, because its compressed size is not known beforehand.
    keep.meret = zipBytes.size();
    keep.url = "/files/pack.zip";
    keep.kicsomagol = keep.megtart = true;
    publish({keep});
    UpdateOutcome out = run();
    EXPECT_EQ(out.count, 1);
    EXPECT_EQ(readFile(at("inner.txt")), QByteArray("inside"));
    EXPECT_EQ(readFile(at("data/b.txt")), QByteArray("bee"));
    EXPECT_EQ(readFile(at("pack.zip")), zipBytes);
    EXPECT_EQ(view.rowsStartingWith(QStringLiteral("Kicsomagolás: ")), 1);
    EXPECT_EQ(server.hits("/files/pack.zip"), 1);
    // The kept archive has the right size, so the second run adds no request and counts nothing.
    out = run();
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(server.hits("/files/pack.zip"), 1);

    // Without megtart the archive goes once it is extracted, and nothing counts.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    // With the archive gone there is no installed target left to count, although its contents are
    // extracted as before.
    keep.megtart = false;
    publish({keep});
    out = run();
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(readFile(at("inner.txt")), QByteArray("inside"));
    // The archive must be gone under its own name and under both working names.
    EXPECT_FALSE(QFile::exists(at("pack.zip")));
    EXPECT_FALSE(QFile::exists(at("pack.zip.zip")));
    EXPECT_FALSE(QFile::exists(at("pack.zip.tmp")));
}

TEST_F(UpdaterTest, AnArchiveLeavingItsFolderIsRefusedWhole) {
    publishArchive("evil.zip", {{"fine.txt", "x"}, {"../outside.txt", "y"}});
    const UpdateOutcome out = run();
    EXPECT_EQ(out.count, 0);
    EXPECT_FALSE(QFile::exists(at("fine.txt")));
    EXPECT_FALSE(QFile::exists(dir.filePath("outside.txt")));
    EXPECT_EQ(view.rowsStartingWith(QStringLiteral("HIBA: ")), 1);
}

// An address that begins with lower-case "http" is used as it stands. Anything else is put after
// the root, with no separator added: "/root" and "HTTP/b.bin" make "/rootHTTP/b.bin".
TEST_F(UpdaterTest, OnlyLowerCaseHttpIsAnAddressOfItsOwn) {
    Row whole;
    whole.cel = "\\a.bin";
    whole.meret = 3;
    whole.url = server.url("/elsewhere/a.bin").toUtf8();
    Row upper;
    upper.cel = "\\b.bin";
    upper.meret = 3;
    upper.url = "HTTP/b.bin";
    server.serve("/elsewhere/a.bin", "aaa");
    server.serve("HTTP/b.bin", "bbb");       // never asked for
    server.serve("/rootHTTP/b.bin", "bbb");  // the root followed by the field
    publish({whole, upper});
    UpdaterSeams s = seams();
    // Changes the root for the rows alone; the version list has its own full address and is still
    // found.
    s.supdateurl = server.url("/root");
    Updater u(s, view);
    const UpdateOutcome out = u.run();
    EXPECT_EQ(out.count, 2);
    EXPECT_EQ(server.hits("/elsewhere/a.bin"), 1);
    EXPECT_EQ(server.hits("/rootHTTP/b.bin"), 1);
    EXPECT_EQ(readFile(at("b.bin")), QByteArray("bbb"));
}

// Three rows with three endings: installed and counted, fetched and started without being counted,
// and failed.
TEST_F(UpdaterTest, TheCountCountsInstalledFilesOnlyAndStartedFilesRun) {
    Row installed;
    installed.cel = "\\a.bin";
    installed.meret = 3;
    installed.url = "/f/a.bin";
    Row startedOnly;  // fetched, fails its test, started all the same
    startedOnly.cel = "\\sub\\setup.exe";
    // The served "setup" is 5 bytes, so a size of 99 makes the test fail.
    startedOnly.meret = 99;
    startedOnly.url = "/f/setup.exe";
    startedOnly.indit = true;
    Row failed;
    failed.cel = "\\c.bin";
    failed.meret = 3;
    failed.url = "/f/missing.bin";
    server.serve("/f/a.bin", "aaa");
    server.serve("/f/setup.exe", "setup");
    publish({installed, startedOnly, failed});
    const UpdateOutcome out = run();
    // Just the first row counts; starting a file is no installation.
    EXPECT_EQ(out.count, 1);
    EXPECT_EQ(closingMessage(), QStringLiteral("1 frissítés végrehajtva."));
    EXPECT_EQ(started, QStringList{at("setup.exe")});  // the bare name in the program folder
    EXPECT_EQ(view.rowsStartingWith(QStringLiteral("HIBA: ")), 1);  // the 404
    // The rows still needed stay marked in the local copy.
    const auto t = dbf::Table::open(at("verzio.dbf"));
    // The rows are published with kell false, so a true value here was set by the run and stayed
    // because the row was not finished.
    const int kell = t->fieldIndex(u"kell");
    EXPECT_FALSE(t->logical(0, kell));
    EXPECT_TRUE(t->logical(1, kell));
    EXPECT_TRUE(t->logical(2, kell));
}

// Both rows name an address that would answer, so zero requests show that the target is checked
// before the download.
TEST_F(UpdaterTest, TargetsOutsideTheProgramFolderAreRefused) {
    Row evil;
    evil.cel = "\\..\\evil.exe";
    evil.url = "/f/evil.exe";
    Row drive;
    drive.cel = "C:\\Windows\\evil.dll";
    drive.url = "/f/evil.exe";
    server.serve("/f/evil.exe", "evil");
    publish({evil, drive});
    const UpdateOutcome out = run();
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(server.hits("/f/evil.exe"), 0);
    // One error row for each refused target, and the run carries on after the first.
    EXPECT_EQ(view.rowsStartingWith(QStringLiteral("HIBA: ")), 2);
    EXPECT_FALSE(QFile::exists(dir.filePath("evil.exe")));
}

// The two ways to end early have different outcomes and messages: the list cannot be fetched, or
// it arrives but is no table.
TEST_F(UpdaterTest, AMissingOrUnreadableVersionListEndsTheRun) {
    UpdateOutcome out = run();  // nothing published: 404
    EXPECT_EQ(out.end, UpdateEnd::ListMissing);
    ASSERT_EQ(port.messages().size(), 1u);
    EXPECT_EQ(port.messages()[0].text, QStringLiteral("A letöltés nem sikerült!"));
    EXPECT_EQ(port.messages()[0].icon, ui::Icon::Stop);
    EXPECT_EQ(port.messages()[0].title, QStringLiteral("Hiba"));

    // Drops the first message so that the count below belongs to the second run.
    port.clear();
    server.serve(kList, "this is no table at all, but long enough to be read as one.....");
    out = run();
    EXPECT_EQ(out.end, UpdateEnd::ListUnreadable);
    ASSERT_EQ(port.messages().size(), 1u);
    EXPECT_EQ(port.messages()[0].text, QStringLiteral("A verziólista nem olvasható!"));
    EXPECT_EQ(port.messages()[0].icon, ui::Icon::Stop);
    EXPECT_EQ(port.messages()[0].title, QStringLiteral("Hiba"));
}

TEST_F(UpdaterTest, DownloadfileMakesItsSecondAttemptOnlyWhenTheFirstCannotStart) {
    server.serve("/f/a.bin", "aaa");
    Updater u(seams(), view);
    // The first attempt now fails before it sends a request, which is the one case that leads to
    // the second.
    setLetoltesSetupFailure(QStringLiteral("nincs"));
    EXPECT_TRUE(u.downloadfile(server.url("/f/a.bin"), at("a.bin")));
    // One row remains for the download, with the text of the second attempt.
    ASSERT_EQ(view.items.size(), 1u);
    EXPECT_EQ(view.items[0].text, QStringLiteral("Letöltés újra: ") + at("a.bin"));
    EXPECT_EQ(view.items[0].picture, pic::accept);
    EXPECT_EQ(readFile(at("a.bin")), QByteArray("aaa"));

    view.items.clear();
    // The set-up failure is still in force, so this 404 comes from the second attempt.
    EXPECT_FALSE(u.downloadfile(server.url("/f/none"), at("b.bin")));
    EXPECT_EQ(view.items[0].picture, pic::clock);  // the library's error: the row keeps it
    EXPECT_EQ(view.rowsStartingWith(QStringLiteral("HIBA: ")), 1);

    // A failed fetch of the first attempt is an error row, with no second attempt.
    setLetoltesSetupFailure(std::nullopt);
    view.items.clear();
    const int before = server.hits("/f/none");
    EXPECT_FALSE(u.downloadfile(server.url("/f/none"), at("c.bin")));
    // Exactly one request: a second attempt would have asked the server again.
    EXPECT_EQ(server.hits("/f/none") - before, 1);
    ASSERT_EQ(view.items.size(), 2u);
    EXPECT_EQ(view.items[0].text, QStringLiteral("Letöltés: ") + at("c.bin"));
    EXPECT_EQ(view.items[0].picture, pic::next);  // the row in progress keeps its picture
    EXPECT_TRUE(view.items[1].text.startsWith(QStringLiteral("HIBA: ")));
    EXPECT_EQ(view.items[1].picture, pic::warning);
    // The failure path has to switch off the progress display and the keep-alive too.
    EXPECT_FALSE(view.progressShown || view.captionShown || view.keepAlive);
}

TEST_F(UpdaterTest, ALeftoverDownloadIsNeverTakenForThisRunsOwn) {
    // Three bytes, just what the row asks for: if the leftover were taken for the download, it
    // would pass the size test and be installed.
    writeFile(at("a.bin.tmp"), "old");
    Row r;
    r.cel = "\\a.bin";
    r.meret = 3;
    r.url = "/f/gone.bin";  // 404
    publish({r});
    const UpdateOutcome out = run();
    EXPECT_EQ(out.count, 0);
    EXPECT_FALSE(QFile::exists(at("a.bin")));
}

TEST_F(UpdaterTest, AFailedRenameOnLinuxToo) {
    // The renames of a file that is not in use succeed; one that fails leaves the file to the
    // script however the platform treats running files.
    writeFile(at("a.bin"), "old");
    writeFile(at("b.bin"), "old");
    Row a = fileRow("\\a.bin", 3, "/f/a.bin");
    Row b = fileRow("\\b.bin", 3, "/f/b.bin");
    server.serve("/f/a.bin", "new");
    server.serve("/f/b.bin", "new");
    publish({a, b});
    a.meret = b.meret = 3;
    writeFile(at("a.bin"), "older");
    writeFile(at("b.bin"), "older");
    inUse = {"b.bin.del"};
    const UpdateOutcome out = run();
    EXPECT_EQ(out.end, UpdateEnd::LeftToScript);
    EXPECT_EQ(out.count, 2);
    EXPECT_EQ(readFile(at("a.bin")), QByteArray("new"));
    EXPECT_EQ(readFile(at("b.bin")), QByteArray("older"));
    EXPECT_EQ(readFile(at("b.bin.tmp")), QByteArray("new"));
    const QByteArray script = readFile(at("frissites.bat"));
    EXPECT_EQ(script.count(".tmp\" \""), 1);  // one file to rename into place
    EXPECT_TRUE(script.contains("b.bin.tmp"));
    EXPECT_FALSE(script.contains("a.bin"));
}

} // namespace

namespace {

// ---- the work flag in a version list with a wide text field -------------------------------

TEST_F(UpdaterTest, KellIsWrittenWhereItIsReadBehindAWideTextField) {
    // `cel` 266 wide: the low byte of its width is 10, the high byte 1 sits in the decimals.
    std::vector<FieldSpec> fields = versionFields();
    fields[1] = {"CEL", 'C', 266, 1};
    const QByteArray longName = "\\lib\\" + QByteArray(170, 'n') + ".dll";
    writeFile(at("match.bin"), "abc");
    auto record = [](const QByteArray &cel, qint64 meret, const QByteArray &url, bool kell) {
        auto l = [](bool v) { return QByteArray(v ? "T" : "F"); };
        return Record{false,
                      {l(false), cel, "", QByteArray::number(meret), url, l(false), l(false),
                       l(false), l(false), "", l(kell)}};
    };
    // The downloaded flags are the opposite of what the run decides.
    const QByteArray served =
        dbfBytes(0x03, fields,
                 {record(longName, 7, "/f/missing.dll", false), record("\\match.bin", 3, "/f/m", true)});
    server.serve(kList, served);
    const UpdateOutcome out = run();
    EXPECT_EQ(out.end, UpdateEnd::Installed);

    int headerLength = 32 + 32 * int(fields.size()) + 1, recordLength = 1, kellAt = 1;
    for (const FieldSpec &f : fields)
        recordLength += f.width;
    for (std::size_t i = 0; i + 1 < fields.size(); ++i)
        kellAt += fields[i].width;
    QByteArray expected = served;
    expected[headerLength + kellAt] = 'T';                 // missing, its fetch failed: still needed
    expected[headerLength + recordLength + kellAt] = 'F';  // on disk as listed
    const QByteArray local = readFile(at("verzio.dbf"));
    ASSERT_EQ(local.size(), expected.size());
    for (int i = 0; i < local.size(); ++i)
        ASSERT_EQ(local[i], expected[i]) << "byte " << i;
    const auto t = dbf::Table::open(at("verzio.dbf"));
    EXPECT_EQ(t->text(0, t->fieldIndex(u"cel")), QString::fromLatin1(longName));
    EXPECT_TRUE(t->logical(0, t->fieldIndex(u"kell")));
    EXPECT_FALSE(t->logical(1, t->fieldIndex(u"kell")));
}

} // namespace

namespace {

// ---- a target that is not a file ------------------------------------------------------------

TEST_F(UpdaterTest, ATargetThatIsAFolderIsRefusedAndNothingIsFetchedForIt) {
    QDir().mkpath(at("adatok"));
    writeFile(at("adatok/tezdesk.db"), "local database");
    Row folderRow;
    folderRow.cel = "\\adatok";
    folderRow.meret = 5;
    folderRow.url = "/f/adatok";
    Row other;
    other.cel = "\\a.bin";
    other.meret = 3;
    other.url = "/f/a.bin";
    server.serve("/f/adatok", "12345");
    server.serve("/f/a.bin", "aaa");
    publish({folderRow, other});
    inUse = {"adatok", "adatok.del"};  // were it renamed, it would be left to the script
    const UpdateOutcome out = run();
    EXPECT_EQ(out.end, UpdateEnd::Installed);
    EXPECT_EQ(out.count, 1);
    EXPECT_EQ(server.hits("/f/adatok"), 0);
    EXPECT_EQ(readFile(at("adatok/tezdesk.db")), QByteArray("local database"));
    EXPECT_FALSE(QFile::exists(at("adatok.del")));
    EXPECT_FALSE(QFile::exists(at("adatok.tmp")));
    EXPECT_FALSE(readFile(at("frissites.bat")).contains("adatok"));
    ASSERT_EQ(view.rowsStartingWith(QStringLiteral("HIBA: ")), 1);
    for (const auto &item : view.items) {
        if (item.text.startsWith(QStringLiteral("HIBA: "))) {
            EXPECT_EQ(item.text, QStringLiteral("HIBA: A cél nem fájl: \\adatok"));
        }
    }
    EXPECT_EQ(readFile(at("a.bin")), QByteArray("aaa"));
}

} // namespace

namespace {

// ---- archives: whole or not at all ----------------------------------------------------------

TEST_F(UpdaterTest, AnArchiveBeyondTheExpansionLimitIsAnErrorRowWithTheReason) {
    publishArchive("bomb.zip", {{"first.txt", "1"}, {"zeros.bin", QByteArray(4 << 20, '\0')}});
    const UpdateOutcome out = run();
    EXPECT_EQ(out.count, 0);
    EXPECT_FALSE(QFile::exists(at("first.txt")));
    EXPECT_FALSE(QFile::exists(at("zeros.bin")));
    ASSERT_EQ(view.rowsStartingWith(QStringLiteral("HIBA: ")), 1);
    EXPECT_EQ(view.rowsStartingWith(
                  QStringLiteral("HIBA: A tömörített fájl kibontva túl nagy: %1 bájt").arg(1 + (4 << 20))),
              1);
    EXPECT_TRUE(QDir(folder).entryList({".bomb.zip.*"}, QDir::Dirs | QDir::Hidden).isEmpty());
}

TEST_F(UpdaterTest, TheWindowsEventsRunWhileAnArchiveIsExtracted) {
    QByteArray noise(3 << 20, '\0');
    quint32 x = 12345;
    for (char &c : noise) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    publishArchive("big.zip", {{"big.bin", noise}});
    int ticksWhileExtracting = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!QDir(folder).entryList({".big.zip.zip.*"}, QDir::Dirs | QDir::Hidden).isEmpty())
            ++ticksWhileExtracting;
    });
    timer.start();
    run();
    timer.stop();
    EXPECT_GT(ticksWhileExtracting, 1);
    EXPECT_EQ(readFile(at("big.bin")), noise);
}

} // namespace

namespace {

// ---- every download of the updater within its bounds ----------------------------------------

#ifndef _WIN32
// While it lives, no file of this process may grow beyond `bytes`: the next write fails as
// on a full disk (with the signal that would end the process ignored).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &before_);
        signal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = before_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, signal_);
    }

private:
    rlimit before_{};
    void (*signal_)(int) = nullptr;
};
#endif

TEST_F(UpdaterTest, TheProgramsDownloadsAreBoundedLikeTheCheck) {
    const UpdaterSeams s = programUpdaterSeams();
    EXPECT_EQ(s.bounds.listMs, 20000);
    EXPECT_EQ(s.bounds.listBytes, 1 << 20);
    EXPECT_EQ(s.bounds.fileMs, 10 * 60 * 1000);
    EXPECT_EQ(s.bounds.fileBytes, qint64(256) << 20);
}

TEST_F(UpdaterTest, AnEndlessTricklingOrUnwritableDownloadEndsWithinItsBoundAndLeavesNothing) {
    struct Case {
        const char *what;
        bool list;             // the version list itself, else a row's file
        qint64 meret;          // the row's
        const char *failure;   // the start of the error row after "HIBA: "
        bool unwritable = false;
    };
    const QByteArray endless(8192, 'x');
    const Case cases[] = {
        {"an endless version list", true, 0, "A válasz nagyobb a megengedett 65536 bájtnál"},
        {"a trickling version list", true, 0, "A letöltés nem fejeződött be 1 másodperc alatt"},
        {"an endless file larger than its meret", false, 5000, "A válasz nagyobb a megengedett 5000 bájtnál"},
        {"an endless file without meret", false, 0, "A válasz nagyobb a megengedett 131072 bájtnál"},
        {"an endless file beyond the free space", false, 0, "A válasz nagyobb a megengedett 100000 bájtnál"},
        {"a trickling file", false, 0, "A letöltés nem fejeződött be 1 másodperc alatt"},
#ifndef _WIN32
        {"an endless file on a full disk", false, 0, "A fájl nem írható: ", true},
#endif
    };
    const UpdaterSeams program = programUpdaterSeams();
    for (const bool curl : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (curl ? " (libcurl)" : " (Qt Network)"));
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
            port.clear();
            view.items.clear();
            setLetoltesSetupFailure(curl ? std::optional<QString>(QStringLiteral("nincs")) : std::nullopt);
            const bool trickle = QByteArray(c.what).contains("trickling");
            const QString path = c.list ? kList : QStringLiteral("/f/a.bin");
            const int hitsBefore = server.hits(path);
            if (trickle)
                server.trickle(path, "xx", 50, -1);
            else
                server.trickle(path, endless, 1, -1);
            if (!c.list)
                publish({fileRow("\\a.bin", c.meret, "/f/a.bin")});
            UpdaterSeams s = seams();
            // The program's own attempts, with bounds small enough for a test.
            s.firstAttempt = program.firstAttempt;
            s.secondAttempt = program.secondAttempt;
            s.bounds.listMs = 1000;
            s.bounds.listBytes = 65536;
            s.bounds.fileMs = c.unwritable ? 60000 : 1000;
            s.bounds.fileBytes = c.unwritable ? (qint64(1) << 30) : 131072;
            const bool roomy = !QByteArray(c.what).contains("free space");
            s.bounds.freeBytes = [roomy](const QString &) { return roomy ? qint64(1) << 40 : qint64(100000); };
#ifndef _WIN32
            std::optional<FileSizeLimit> full;
            if (c.unwritable) {
                auto first = s.firstAttempt;
                auto second = s.secondAttempt;
                s.firstAttempt = [first, &full](const QString &url, const QString &file, QObject *bar,
                                                QObject *label, const DownloadLimits &limits) {
                    full.emplace(200000);
                    const bool ok = first(url, file, bar, label, limits);
                    full.reset();
                    return ok;
                };
                s.secondAttempt = [second, &full](const QString &url, const QString &file,
                                                  const DownloadLimits &limits) {
                    full.emplace(200000);
                    second(url, file, limits);
                    full.reset();
                };
            }
#endif
            int ticks = 0;
            QTimer timer;  // stands for the window's events
            timer.setInterval(0);
            QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
            timer.start();
            QElapsedTimer t;
            t.start();
            Updater u(s, view);
            const UpdateOutcome out = u.run();
#ifndef _WIN32
            full.reset();
#endif
            EXPECT_LT(t.elapsed(), 15000);
            timer.stop();
            EXPECT_GT(ticks, 0);
            EXPECT_EQ(out.end, c.list ? UpdateEnd::ListMissing : UpdateEnd::Installed);
            EXPECT_EQ(out.count, 0);
            ASSERT_EQ(view.rowsStartingWith(QStringLiteral("HIBA: ")), 1);
            EXPECT_EQ(view.rowsStartingWith(QStringLiteral("HIBA: ") + QString::fromUtf8(c.failure)), 1)
                << view.items.back().text.toStdString();
            EXPECT_EQ(server.hits(path) - hitsBefore, 1);  // a failed fetch is not tried again
            // Nothing of the download is left: no target, no temporary file.
            const QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            EXPECT_EQ(left, c.list ? QStringList() : (QStringList{"frissites.bat", "verzio.dbf"}));
            server.forget(path);
        }
    }
}

} // namespace

namespace {

// ---- a replaced program keeps its mode; a restart that fails is undone ----------------------

#ifndef _WIN32
const QFileDevice::Permissions kRwxrx = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                         QFileDevice::WriteUser | QFileDevice::ExeUser |
                                         QFileDevice::ReadGroup | QFileDevice::ExeGroup;

TEST_F(UpdaterTest, AFileInPlaceKeepsTheModeOfTheOneItReplacesAndANewProgramIsExecutable) {
    writeFile(at("tool"), "older");
    QFile::setPermissions(at("tool"), kRwxrx);
    const QFileDevice::Permissions created = [this] {
        writeFile(at("probe"), "p");
        const auto p = QFile::permissions(at("probe"));
        QFile::remove(at("probe"));
        return p;
    }();
    Row program = fileRow("\\tezdesk", 3, "/f/tezdesk");
    program.foprogram = true;
    for (const char *p : {"/f/tool", "/f/tezdesk", "/f/lib.so"})
        server.serve(p, "new");
    publish({fileRow("\\tool", 3, "/f/tool"), program, fileRow("\\lib.so", 3, "/f/lib.so")});
    const UpdateOutcome out = run();
    EXPECT_EQ(out.count, 3);
    EXPECT_EQ(readFile(at("tool")), QByteArray("new"));
    EXPECT_EQ(QFile::permissions(at("tool")), kRwxrx);
    EXPECT_TRUE(QFileInfo(at("tezdesk")).isExecutable());
    EXPECT_EQ(QFile::permissions(at("lib.so")), created);
}

TEST_F(UpdaterTest, TheScriptChecksTheRestartedProgramAndPutsTheOldOneBackWhenItCannotStart) {
    const QByteArray old = "#!/bin/sh\n# the program before the update\necho old >> \"$(dirname \"$0\")/starts.txt\"\n";
    const struct {
        const char *what;
        QByteArray served;
        bool starts;
    } cases[] = {
        {"a good new program", "#!/bin/sh\necho new >> \"$(dirname \"$0\")/starts.txt\"\n", true},
        {"a new program that cannot start", "#!/nonexistent/interpreter\necho new >> starts.txt\n", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        writeFile(at("tezdesk"), old);
        QFile::setPermissions(at("tezdesk"), kRwxrx);
        server.serve("/f/tezdesk", c.served);
        Row exe;
        exe.foprogram = true;
        exe.cel = "\\tezdesk";
        exe.meret = c.served.size();
        exe.url = "/f/tezdesk";
        publish({exe});
        inUse = {"tezdesk"};  // the running program's file: left to the script
        QProcess program;     // stands for this process, which has ended when the script runs
        program.start("true", {});
        ASSERT_TRUE(program.waitForStarted());
        const qint64 pid = program.processId();
        ASSERT_TRUE(program.waitForFinished());
        UpdaterSeams s = seams();
        s.scriptKind = UpdateScript::Kind::Shell;
        s.process = {pid, "tezdesk", at("tezdesk")};
        Updater u(s, view);
        ASSERT_EQ(u.run().end, UpdateEnd::LeftToScript);
        ASSERT_EQ(scripts.size(), 1);

        QProcess script;
        script.start("/bin/sh", {scripts.takeFirst()});
        ASSERT_TRUE(script.waitForStarted());
        ASSERT_TRUE(script.waitForFinished(30000));
        // The program the script started last writes its line in the background.
        QElapsedTimer t;
        t.start();
        while (!readFile(at("starts.txt")).endsWith('\n') && t.elapsed() < 10000)
            QThread::msleep(20);
        EXPECT_EQ(readFile(at("starts.txt")), QByteArray(c.starts ? "new\n" : "old\n"));
        EXPECT_EQ(readFile(at("tezdesk")), c.starts ? c.served : old);
        EXPECT_EQ(QFile::permissions(at("tezdesk")), kRwxrx);
        EXPECT_EQ(readFile(at(UpdateScript::startFailedFile())),
                  QByteArray(c.starts ? "" : "A frissitett program nem indult el.\n"));
        QStringList expected{"frissites.sh", "starts.txt", "tezdesk", "verzio.dbf"};
        if (!c.starts)
            expected.insert(0, UpdateScript::startFailedFile());
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), expected);
    }
}
#endif

} // namespace
