// The digest object: the unsalted MD5 digest by which staff and game account passwords are
// stored. The digest is taken over the Windows-1250 bytes of the text trimmed of blanks,
// so the digests that the earlier Windows workstation program stored keep matching.
#pragma once

#include <QByteArray>
#include <QString>

namespace tez {

class cmd5 {
public:
    // 32 lower-case hexadecimal digits of the MD5 of the trimmed text's Windows-1250 bytes;
    // a character outside that code page is hashed as "?".
    static QString digest(const QString &text);

    // The bytes digest() hashes.
    static QByteArray digestInput(const QString &text);

    // Whether two digest texts are the same digest: blanks around either and the letter
    // case of the hexadecimal digits do not count. An empty text matches nothing.
    static bool sameDigest(const QString &a, const QString &b);

    // The first character of the text that Windows-1250 cannot hold (digest() would hash it
    // as "?", so that every such password of one length shares one digest); empty when
    // there is none. A character outside the Basic Multilingual Plane is given whole.
    static QString unstorableCharacter(const QString &text);

    // Why the text cannot be set as a password: the Hungarian message naming its first
    // character outside Windows-1250; empty when it can be.
    static QString passwordRefusal(const QString &text);
};

} // namespace tez
