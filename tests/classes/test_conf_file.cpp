// tezdesk.conf: one reader for every group, lines in UTF-8 or Windows-1250, and the FTP
// password written back protected only where it read exactly.
#include "classes/conf_file.h"
#include "classes/ftp_settings.h"
#include "classes/globals.h"
#include "classes/settings.h"
#include "platform/protect/protect.h"
#include "platform/xmlrecord/fixtures.h"
#include "home_fixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tez;
using fixtures::readFile;
using fixtures::writeFile;

namespace {

class ConfTest : public test::ProgramHomeTest {
protected:
    QString conf = dir.filePath("tezdesk.conf");
};

TEST_F(ConfTest, EveryGroupIsReadByTheOneReader) {
    struct Case {
        const char *what;
        QByteArray file;
        const char *key;
        QString value;  // null: the default
    };
    const Case cases[] = {
        {"a UTF-8 line", "[ftp]\nhost=h\xC3\xB3.hu\n", "ftp/host", QStringLiteral("hó.hu")},
        {"a Windows-1250 line", "[ftp]\nhost=h\xF3\xF5.hu\n", "ftp/host", QStringLiteral("hóő.hu")},
        {"lines of both kinds", "[ftp]\nuser=\xC3\xA1rv\xC3\xADz\nhost=t\xFBr\xF5\n", "ftp/user",
         QStringLiteral("árvíz")},
        {"lines of both kinds, the other", "[ftp]\nuser=\xC3\xA1rv\xC3\xADz\nhost=t\xFBr\xF5\n",
         "ftp/host", QStringLiteral("tűrő")},
        {"a byte-order mark", "\xEF\xBB\xBF[ado]\r\ntds_version=7.3\r\n", "ado/tds_version", "7.3"},
        {"a comment after the header", "[ftp] ; a feltöltés\nhost=h\n", "ftp/host", "h"},
        {"a comment after the header, #", "[ado]  # ODBC\nodbc_driver=x\n", "ado/odbc_driver", "x"},
        {"letter case of groups and keys", "[FTP]\nHost=h\n", "ftp/host", "h"},
        {"a value with commas and semicolons", "[frissites]\nupdate_root=http://a/b?x=1,2;3\n",
         "frissites/update_root", "http://a/b?x=1,2;3"},
        {"quotes around a value", "[ado]\nodbc_driver=\" ODBC Driver 18 \"\n", "ado/odbc_driver",
         " ODBC Driver 18 "},
        {"blanks around", "[ado]\n  odbc_driver =  FreeTDS  \n", "ado/odbc_driver", "FreeTDS"},
        {"a key given twice: the last", "[ado]\ntds_version=7.1\ntds_version=7.2\n",
         "ado/tds_version", "7.2"},
        {"another group's key", "[ado]\nhost=x\n[ftp]\nuser=u\n", "ftp/host", QString()},
        {"a commented key", "[ftp]\n;host=x\n#host=y\n", "ftp/host", QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(conf, c.file);
        const QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(programSetting(key, QStringLiteral("(alap)")),
                  c.value.isNull() ? QStringLiteral("(alap)") : c.value);
        // The upload's reader and the general one agree.
        if (key.startsWith(QLatin1String("ftp/host"))) {
            EXPECT_EQ(readFtpSettings().host, c.value.isNull() ? QString() : c.value);
        }
        if (key.startsWith(QLatin1String("ftp/user"))) {
            EXPECT_EQ(readFtpSettings().user, c.value);
        }
    }
    QFile::remove(conf);
    EXPECT_EQ(programSetting(QStringLiteral("ftp/host"), QStringLiteral("d")), "d");
}

// An ANSI editor on a Hungarian Windows writes "jelszó" in Windows-1250: it is read whole
// and written back protected; nothing else in the file changes.
TEST_F(ConfTest, AWindows1250PasswordIsReadWholeAndStoredProtected) {
    const QByteArray head = "; felt\xF6lt\xE9s\r\n[ftp] ; kiszolg\xE1l\xF3\r\nhost=h\r\n";
    writeFile(conf, head + "password=jelsz\xF3\r\nuser=u\r\n");
    const FtpSettings first = readFtpSettings();
    EXPECT_EQ(first.password, QStringLiteral("jelszó"));
    EXPECT_EQ(first.host, "h");
    const QByteArray after = readFile(conf);
    EXPECT_TRUE(after.startsWith(head + "password=" + protect::prefix().toUtf8())) << after.toStdString();
    EXPECT_TRUE(after.endsWith("\r\nuser=u\r\n"));
    EXPECT_FALSE(after.contains("jelsz"));
    const FtpSettings again = readFtpSettings();
    EXPECT_EQ(again.password, QStringLiteral("jelszó"));
    EXPECT_TRUE(again.passwordProblem.isEmpty());
}

// A second password line would stay in the clear once the other is protected, and which of
// the two counts would be a guess: both are refused, naming the file and the line.
TEST_F(ConfTest, ASecondFtpPasswordIsRefusedWithItsLine) {
    const QByteArray file = "[ftp]\nhost=h\npassword=egy\n; masik\npassword=ketto\n";
    writeFile(conf, file);
    const FtpSettings s = readFtpSettings();
    EXPECT_TRUE(s.password.isEmpty());
    EXPECT_TRUE(s.passwordProblem.contains(QDir::toNativeSeparators(conf)))
        << s.passwordProblem.toStdString();
    EXPECT_TRUE(s.passwordProblem.contains(QStringLiteral("5. sorában"))) << s.passwordProblem.toStdString();
    EXPECT_TRUE(s.passwordProblem.contains(QStringLiteral("3. sorban"))) << s.passwordProblem.toStdString();
    EXPECT_EQ(readFile(conf), file);  // nothing protected, nothing lost
    EXPECT_EQ(s.host, "h");
}

// Only a line that reads back to its own bytes is ever written back.
TEST_F(ConfTest, OnlyALineThatReadExactlyIsReplaced) {
    writeFile(conf, "[ftp]\npassword=a\n");
    ConfFile f = ConfFile::read(conf);
    auto e = f.last(QStringLiteral("ftp"), QStringLiteral("password"));
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->exact);
    e->exact = false;
    EXPECT_FALSE(f.replaceValue(*e, QStringLiteral("b")));
    EXPECT_EQ(readFile(conf), QByteArray("[ftp]\npassword=a\n"));
    e->exact = true;
    EXPECT_TRUE(f.replaceValue(*e, QStringLiteral("b")));
    EXPECT_EQ(readFile(conf), QByteArray("[ftp]\npassword=b\n"));
}

} // namespace
