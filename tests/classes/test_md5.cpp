#include "classes/md5.h"

#include <gtest/gtest.h>

namespace {

using tez::cmd5;

// Expected digests computed independently over the Windows-1250 bytes of each text.
TEST(Md5, DigestsTheTrimmedWindows1250Text) {
    // The last two rows share one digest: a character that Windows-1250 lacks becomes a single
    // question mark, even the emoji, which is two UTF-16 units.
    struct Case {
        const char16_t *text;
        const char *hex;
    } cases[] = {
        {u"", "d41d8cd98f00b204e9800998ecf8427e"},
        {u"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {u"   abc  ", "900150983cd24fb0d6963f7d28e17f72"},   // blanks around do not count
        {u"őű", "0b6ac9a74ff0cd5f6403e240d9933b2f"},        // F5 FB, not the UTF-8 bytes
        {u"Árvíztűrő tükörfúrógép", "b0d7091408eee70a8481235ee41b813b"},
        {u"€", "8d39dd7eef115ea6975446ef4082951f"},
        {u"jelszó中x", "8da52b3c6ffc0fe8e616b484e6ea6640"},   // hashed as "jelszó?x"
        {u"jelszó😀x", "8da52b3c6ffc0fe8e616b484e6ea6640"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cmd5::digest(QString::fromUtf16(c.text)), QLatin1String(c.hex))
            << QString::fromUtf16(c.text).toStdString();
}

TEST(Md5, InnerBlanksCount) {
    EXPECT_NE(cmd5::digest(QStringLiteral("a b")), cmd5::digest(QStringLiteral("ab")));
    EXPECT_EQ(cmd5::digestInput(QStringLiteral("  a b ")), QByteArray("a b"));
}

TEST(Md5, ComparesDigestsWithoutRegardToCase) {
    const QString d = cmd5::digest(QStringLiteral("titok"));
    EXPECT_TRUE(cmd5::sameDigest(d, d.toUpper()));
    EXPECT_TRUE(cmd5::sameDigest(d.toUpper() + QStringLiteral("  "), d)); // padded column
    EXPECT_FALSE(cmd5::sameDigest(d, cmd5::digest(QStringLiteral("Titok"))));
    // Empty never matches empty, so a row without a stored digest cannot equal a missing one; a
    // column of blanks counts as empty too.
    EXPECT_FALSE(cmd5::sameDigest(QString(), QString()));
    EXPECT_FALSE(cmd5::sameDigest(QStringLiteral("   "), QString()));
}

// A character the code page cannot hold would be hashed as "?": it is named so that a
// password holding it can be refused.
TEST(Md5, NamesTheFirstCharacterOutsideWindows1250) {
    struct Case {
        const char16_t *text;
        const char16_t *found;
    } cases[] = {
        {u"", u""},
        {u"Árvíztűrő tükörfúrógép €", u""},
        {u"a?b", u""},                // a question mark typed is a question mark
        {u"\u0081\u0098", u""},       // the unassigned bytes map back to themselves
        {u"abЖc\u4E2D", u"Ж"},
        {u"jelszó😀x", u"😀"},        // outside the BMP: the whole character
        {u"x\xD800y", u"\xD800"},     // a lone surrogate
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(cmd5::unstorableCharacter(text), QString::fromUtf16(c.found));
        const QString refusal = cmd5::passwordRefusal(text);
        EXPECT_EQ(refusal.isEmpty(), QString::fromUtf16(c.found).isEmpty());
        if (!refusal.isEmpty()) {
            EXPECT_TRUE(refusal.contains(QString::fromUtf16(c.found))) << refusal.toStdString();
        }
    }
    EXPECT_EQ(cmd5::passwordRefusal(QStringLiteral("ЖЖЖЖ")),
              QStringLiteral("A jelszó nem tartalmazhatja a(z) „Ж” karaktert (U+0416), mert a "
                             "jelszavak tárolása ezt a karaktert nem ismeri!"));
}

} // namespace
