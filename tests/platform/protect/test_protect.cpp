#include "platform/xmlrecord/fixtures.h"
#include "platform/protect/protect.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace tez;

// The key file exists only where the system offers no data protection.
#ifndef _WIN32

namespace {

class ProtectTest : public ::testing::Test {
protected:
    void SetUp() override { protect::setKeyFile(dir.filePath("sub/protect.key")); }
    void TearDown() override { protect::setKeyFile({}); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(ProtectTest, ProtectedTextReadsBackAndHidesTheClearText) {
    const QString clear = QStringLiteral("Jelszó;őű=1");
    const QString a = protect::protect(clear), b = protect::protect(clear);
    EXPECT_TRUE(protect::isProtected(a));
    EXPECT_TRUE(a.startsWith(protect::prefix()));
    EXPECT_FALSE(a.contains("Jelsz"));
    EXPECT_FALSE(a.contains(';'));   // safe inside a connection string
    EXPECT_NE(a, b);                 // a fresh nonce each time
    for (const QString &stored : {a, b}) {
        const auto r = protect::unprotect(stored);
        EXPECT_TRUE(r.ok()) << qPrintable(r.error);
        EXPECT_EQ(r.text, clear);
    }
    // Clear text is still read.
    const auto plain = protect::unprotect("titok");
    EXPECT_TRUE(plain.ok());
    EXPECT_EQ(plain.text, "titok");
    EXPECT_EQ(protect::unprotect(protect::protect("")).text, "");
    // A password may begin with U+FEFF: it is part of it, not a byte order mark.
    const QString marked = QChar(0xFEFF) + QStringLiteral("titok");
    EXPECT_EQ(protect::unprotect(protect::protect(marked)).text, marked);
}

TEST_F(ProtectTest, KeyFileIsCreatedForTheUserOnly) {
    protect::protect("x");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(protect::keyFile()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    // The key is kept: a second protect reads what the first wrote.
    const QByteArray key = fixtures::readFile(protect::keyFile());
    protect::protect("y");
    EXPECT_EQ(fixtures::readFile(protect::keyFile()), key);
}

TEST_F(ProtectTest, AnotherUsersValueIsAnErrorNotACrash) {
    const QString mine = protect::protect("titok");
    protect::setKeyFile(dir.filePath("other/protect.key"));

    // No key yet for this user: an error, and reading creates no key.
    auto r = protect::unprotect(mine);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.text.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(protect::keyFile()));

    protect::protect("sajat");  // now this user has a key of their own
    r = protect::unprotect(mine);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.text.isEmpty());
    EXPECT_TRUE(r.error.contains("más felhasználó")) << qPrintable(r.error);

    const QString body = mine.mid(protect::prefix().size() + 3);
    const QString damaged[] = {
        protect::prefix() + "s1:" + body.left(10),          // cut short
        protect::prefix() + "s1:%%%",                        // not base64
        protect::prefix() + "w1:" + body,                    // protected by the Windows facility
        protect::prefix() + "zz:" + body,                    // unknown form
    };
    for (const QString &stored : damaged)
        EXPECT_FALSE(protect::unprotect(stored).ok()) << qPrintable(stored);
}

TEST_F(ProtectTest, AKeyFileOthersCanReadIsRefused) {
    const QString stored = protect::protect("titok");
    ASSERT_TRUE(QFile::setPermissions(protect::keyFile(), QFile::ReadOwner | QFile::WriteOwner |
                                                              QFile::ReadOther));
    const auto r = protect::unprotect(stored);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.error.contains("0600")) << qPrintable(r.error);
    EXPECT_THROW(protect::protect("x"), protect::Error);
}

#endif
