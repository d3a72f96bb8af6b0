/*
 * Checks the conversion between QString and Windows-1250 bytes in both directions. Encoding is
 * held to fixed samples and to a lone surrogate, and decoding is followed by a round trip over all
 * 256 byte values. Where iconv.h is found, the upper half of the table is also compared with the
 * system's own converter, and that test skips itself when the converter cannot be opened.
 */
#include "platform/codepage/codepage.h"

#include <gtest/gtest.h>

#if __has_include(<iconv.h>)
#include <iconv.h>
#define TEZ_HAVE_ICONV 1
#endif

namespace {

struct EncodeCase {
    const char16_t *text;
    QByteArray bytes;
};

TEST(Windows1250, EncodesHungarianAndReplacesWhatItCannotHold) {
    const EncodeCase cases[] = {
        {u"abc 123", QByteArray("abc 123")},
        {u"őűŐŰ", QByteArray("\xF5\xFB\xD5\xDB")},
        {u"áéíóöúüÁÉÍÓÖÚÜ", QByteArray("\xE1\xE9\xED\xF3\xF6\xFA\xFC\xC1\xC9\xCD\xD3\xD6\xDA\xDC")},
        {u"€ Šž", QByteArray("\x80 \x8A\x9E")},
        {u"a中b", QByteArray("a?b")},          // not in the code page
        {u"ñ", QByteArray("?")},                // Latin-1 but not Central European
        {u"x😀y", QByteArray("x?y")},           // one character outside the BMP, one "?"
        {u"", QByteArray()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tez::toWindows1250(QString::fromUtf16(c.text)), c.bytes)
            << QString::fromUtf16(c.text).toStdString();
}

TEST(Windows1250, LoneSurrogateBecomesOneQuestionMark) {
    QString s = QStringLiteral("a");
    // D800 is the first half of a pair with no second half after it; it must give one "?" and must
    // not swallow the "b".
    s.append(QChar(0xD800));
    s.append(QLatin1Char('b'));
    EXPECT_EQ(tez::toWindows1250(s), QByteArray("a?b"));
}

TEST(Windows1250, DecodesAndEveryByteReadsBackToItself) {
    EXPECT_EQ(tez::fromWindows1250(QByteArray("\xC1rv\xEDzt\xFBr\xF5")), QStringLiteral("Árvíztűrő"));
    QByteArray all;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop.
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = tez::fromWindows1250(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(tez::toWindows1250(text), all);
    EXPECT_EQ(text.at(0x81), QChar(0x81)); // unassigned byte: its own control character
}

#ifdef TEZ_HAVE_ICONV
// Our table against the C library's own Windows-1250 converter, byte by byte.
TEST(Windows1250, MatchesTheSystemConverter) {
    iconv_t cd = iconv_open("UTF-16LE", "WINDOWS-1250");
    if (cd == reinterpret_cast<iconv_t>(-1))
        GTEST_SKIP() << "no WINDOWS-1250 converter on this system";
    int compared = 0;
    for (int b = 0x80; b < 0x100; ++b) {
        char in = static_cast<char>(b);
        char16_t out = 0;
        char *inp = &in;
        auto *outp = reinterpret_cast<char *>(&out);
        size_t inLeft = 1, outLeft = sizeof out;
        // Null arguments put the converter back in its initial state, so a byte that failed cannot
        // affect the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1))
            continue; // unassigned there
        EXPECT_EQ(tez::fromWindows1250(QByteArray(1, in)), QString(QChar(out))) << "byte " << b;
        ++compared;
    }
    iconv_close(cd);
    // 0x80 to 0xFF is 128 bytes, and 128 - 5 = 123; it is a lower bound because a converter may
    // map the unassigned ones too.
    EXPECT_GE(compared, 123); // all but the five unassigned bytes
}
#endif

} // namespace
